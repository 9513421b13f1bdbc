// What the settings screens share: rows whose value Left and Right step, with
// the rule of each setting's range, and the choice of the audio output device.
#pragma once

#include <cstdint>

enum fe_step_kind {
    FE_STEP_TOGGLE, // off and on: any step flips it (every value but 0 counts as on)
    FE_STEP_CYCLE,  // lo..hi one at a time, wrapping at both ends (a value outside counts as lo)
    FE_STEP_WITHIN, // lo..hi by `step`, stopping at the limits
};

struct fe_step_rule {
    fe_step_kind kind;
    int32_t lo, hi, step;
};

// The value after one step in direction -1 or +1.
int32_t fe_step_value(const fe_step_rule &rule, int32_t value, int direction);

// A row whose value Left and Right step, and accept steps like Right. True
// when *value changed (a step at a limit changes nothing).
bool fe_setting_item(const char *label, const char *value_text, bool enabled, const fe_step_rule &rule, int32_t *value,
                     const char *help);

// Among the n output device names, the configured one: the last that equals
// it exactly, or -1 (the system default) when none does or it is empty.
int fe_audio_device_index(const char *configured, const char *const *names, int n);
