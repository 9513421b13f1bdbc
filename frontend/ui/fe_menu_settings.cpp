// Rows that step one setting: the three kinds of range a setting has, and the
// row that applies a step from Left, Right or accept.
#include "frontend/ui/fe_menu_settings.h"
#include "frontend/ui/fe_menu.h"

#include <algorithm>
#include <cstring>

int32_t fe_step_value(const fe_step_rule &rule, int32_t value, int direction)
{
    switch (rule.kind) {
    case FE_STEP_TOGGLE:
        return value ? 0 : 1;
    case FE_STEP_CYCLE: {
        // Cycle wraps within span = hi - lo + 1 values. A value outside lo..hi is treated as lo
        // (offset 0). The double modulo keeps a negative step in range: with lo 0, hi 3, value 0
        // and direction -1, (0 - 1) % 4 is -1, and (-1 + 4) % 4 gives 3.
        int32_t span = rule.hi - rule.lo + 1;
        int32_t at = value < rule.lo || value > rule.hi ? 0 : value - rule.lo;
        return rule.lo + ((at + direction) % span + span) % span;
    }
    case FE_STEP_WITHIN:
    default:
        // Overshooting a limit lands exactly on it. With lo 0, hi 10, step 3, value 9 and
        // direction +1, the result is 10, not 12.
        return std::clamp(value + rule.step * direction, rule.lo, rule.hi);
    }
}

bool fe_setting_item(const char *label, const char *value_text, bool enabled, const fe_step_rule &rule, int32_t *value,
                     const char *help)
{
    int delta = 0;
    // An accept on the row counts as a +1 step, whatever delta fe_menu_item left.
    if (fe_menu_item(label, value_text, enabled, &delta, help))
        delta = 1;
    if (delta == 0)
        return false;
    int32_t next = fe_step_value(rule, *value, delta);
    // Nothing is written when the step leaves the value unchanged, as at a WITHIN limit.
    if (next == *value)
        return false;
    *value = next;
    return true;
}

int fe_audio_device_index(const char *configured, const char *const *names, int n)
{
    int found = -1;
    if (!configured || !configured[0])
        return found;
    // The loop does not stop at a match, so the last equal name wins. Null names are skipped.
    for (int i = 0; i < n; i++)
        if (names[i] && std::strcmp(names[i], configured) == 0)
            found = i;
    return found;
}
