// The display and audio settings screens. Each change takes effect at once
// (the window, the frame texture's filter, the renderer's vsync, the colour
// table, the audio device); settings.ini is written when the screen is left
// with Back.
#include "frontend/fe_audio.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_menu_settings.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Scales n in hundredths of the UI unit, with integer division truncating: for a ui_unit of 40,
// ui(150) gives 60 and ui(48) gives 19.
int ui(int n) { return fe_app.ui_unit * n / 100; }

fe_settings &settings() { return fe_app.settings; }

// ---------------------------------------------------------------------------
// Effects of the display settings

void apply_window() { fe_window_apply(); }

// Picks nearest or linear sampling for the frame texture from the filter setting; with no frame
// texture, nothing is changed here.
void apply_filter()
{
    if (fe_app.frame_texture)
        SDL_SetTextureScaleMode(fe_app.frame_texture, settings().filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

// Turns vsync on or off on the existing renderer; with no renderer, nothing is changed here.
void apply_vsync()
{
    if (fe_app.renderer)
        SDL_RenderSetVSync(fe_app.renderer, settings().vsync ? 1 : 0);
}

// The colour table is rebuilt on the next upload. No frames run while the
// menu is open, so the last frame is uploaded again at once: the preview
// shows the new brightness and gamma.
void apply_colour()
{
    // The flag is set even when no game runs, so the next upload rebuilds the table with the new
    // values.
    fe_app.lut_dirty = 1;
    if (fe_app.running)
        fe_video_upload();
}

// ---------------------------------------------------------------------------
// Values and help texts

bool original_is_4_3()
{
    // With no adapter the aspect counts as 0, so it is never 4:3; the open range 1.32–1.34 takes
    // in 4/3 ≈ 1.333.
    double aspect = fe_app.adapter ? fe_app.adapter->aspect : 0.0;
    return aspect > 1.32 && aspect < 1.34;
}

void describe_aspect(int32_t value, char *out, size_t size)
{
    // Only value 1 means square pixels; every other value shows the original shape, named 4:3 when
    // the game's aspect is.
    std::snprintf(out, size, "%s", value == 1 ? "Square pixels" : original_is_4_3() ? "Original 4:3" : "Original");
}

const char *aspect_help()
{
    return original_is_4_3() ? "4:3 matches the original arcade monitor."
                             : "Original shows the handheld screen's own shape (square pixels).";
}

void describe_rotation(int32_t value, char *out, size_t size)
{
    static const char *const degrees[4] = {"0", "90", "180", "270"};
    // Only the low two bits count, so a stored 5 shows as "90"; it is marked original when the
    // adapter's own rotation has the same two bits.
    int turns = value & 3;
    bool original = fe_app.adapter && (fe_app.adapter->rotation & 3) == turns;
    std::snprintf(out, size, "%s%s", degrees[turns], original ? " (original)" : "");
}

// Gamma is kept in hundredths: 120 shows as "1.20".
void describe_gamma(int32_t value, char *out, size_t size) { std::snprintf(out, size, "%.2f", value / 100.0); }

bool windowed() { return settings().fullscreen == 0; }
bool mask_chosen() { return settings().mask > 0; }

// Each list is indexed by the setting's value minus its rule's low bound, so it needs one name per
// value in the rule's range.
const char *const mode_names[] = {"Windowed", "Fullscreen"};
const char *const scaling_names[] = {"Fit to screen", "Integer"};
const char *const filter_names[] = {"Nearest (sharp)", "Bilinear (smooth)"};
const char *const on_off_names[] = {"Off", "On"};
const char *const pacing_names[] = {"Exact game rate", "Display sync"};
const char *const mask_names[] = {"Off", "Aperture grille", "Shadow mask", "Slot mask"};
const char *const border_names[] = {"Black", "Gradient wallpaper", "Ambient glow"};

// A toggle, a wrapping cycle over 0..count-1, and a clamped range with a step.
constexpr fe_step_rule TOGGLE = {FE_STEP_TOGGLE, 0, 1, 1};
constexpr fe_step_rule cycle(int32_t count) { return {FE_STEP_CYCLE, 0, count - 1, 1}; }
constexpr fe_step_rule within(int32_t lo, int32_t hi, int32_t step) { return {FE_STEP_WITHIN, lo, hi, step}; }

// One row that edits one setting. The value is shown by the first of names
// (indexed by the value; toggles by off or on), format or describe.
struct setting_row {
    const char *label;
    // A pointer to member, so one table entry can read and write any int32_t setting through
    // settings().*field.
    int32_t fe_settings::*field;
    fe_step_rule rule;
    const char *const *names = nullptr;
    const char *format = nullptr;
    void (*describe)(int32_t value, char *out, size_t size) = nullptr;
    bool (*enabled)() = nullptr; // null: always
    const char *help = nullptr;
    const char *(*help_now)() = nullptr; // help that depends on the game
    void (*apply)() = nullptr;           // null: the next frame shows it
    bool restored = false;               // "Restore Defaults" resets it
};

// Rows are drawn in table order. Menu Accent is the only row without restored; its cycle covers
// 0..FE_ACCENT_COUNT, so fe_accent_names needs FE_ACCENT_COUNT + 1 entries.
const setting_row display_rows[] = {
    {.label = "Mode",
     .field = &fe_settings::fullscreen,
     .rule = TOGGLE,
     .names = mode_names,
     .help = "Borderless fullscreen or a window.",
     .apply = apply_window,
     .restored = true},
    {.label = "Window Size",
     .field = &fe_settings::window_scale,
     .rule = within(1, 8, 1),
     .format = "%dx",
     .enabled = windowed,
     .help = "Initial window size as a multiple of the native height.",
     .apply = apply_window,
     .restored = true},
    {.label = "Scaling",
     .field = &fe_settings::scale_mode,
     .rule = cycle(2),
     .names = scaling_names,
     .help = "Integer keeps every source line the same height (pixel-perfect).",
     .restored = true},
    {.label = "Aspect Ratio",
     .field = &fe_settings::aspect_mode,
     .rule = cycle(2),
     .describe = describe_aspect,
     .help_now = aspect_help,
     .restored = true},
    {.label = "Filtering",
     .field = &fe_settings::filter,
     .rule = cycle(2),
     .names = filter_names,
     .apply = apply_filter,
     .restored = true},
    {.label = "VSync",
     .field = &fe_settings::vsync,
     .rule = TOGGLE,
     .names = on_off_names,
     .help = "Synchronise presentation with the display refresh.",
     .apply = apply_vsync,
     .restored = true},
    {.label = "Frame Pacing",
     .field = &fe_settings::pacing,
     .rule = cycle(2),
     .names = pacing_names,
     .help = "Exact keeps the game's own frame rate; Display sync locks one game frame per refresh when the display "
             "is 59-61 Hz.",
     .restored = true},
    {.label = "Rotation",
     .field = &fe_settings::rotation,
     .rule = cycle(4),
     .describe = describe_rotation,
     .help = "Rotate the picture for rotated or vertical monitors.",
     .restored = true},
    {.label = "Scanlines",
     .field = &fe_settings::scanlines,
     .rule = within(0, 100, 10),
     .format = "%d%%",
     .help = "Darkens every other line of the scaled picture.",
     .restored = true},
    {.label = "Phosphor Mask",
     .field = &fe_settings::mask,
     .rule = cycle(4),
     .names = mask_names,
     .help = "Simulated CRT phosphor pattern.",
     .restored = true},
    {.label = "Mask Strength",
     .field = &fe_settings::mask_strength,
     .rule = within(0, 100, 10),
     .format = "%d%%",
     .enabled = mask_chosen,
     .restored = true},
    {.label = "Brightness",
     .field = &fe_settings::brightness,
     .rule = within(50, 150, 5),
     .format = "%d%%",
     .apply = apply_colour,
     .restored = true},
    {.label = "Gamma",
     .field = &fe_settings::gamma,
     .rule = within(50, 200, 5),
     .describe = describe_gamma,
     .apply = apply_colour,
     .restored = true},
    {.label = "Background",
     .field = &fe_settings::border,
     .rule = cycle(3),
     .names = border_names,
     .help = "What fills the space around the picture.",
     .restored = true},
    {.label = "Menu Accent",
     .field = &fe_settings::accent,
     .rule = cycle(FE_ACCENT_COUNT + 1),
     .names = fe_accent_names},
};

void describe(const setting_row &row, int32_t value, char *out, size_t size)
{
    if (row.names) {
        // Any nonzero toggle shows the second name, and a value outside lo..hi shows the first
        // name. For example, a mask of 2 shows "Shadow mask", while a stored 7 shows "Off".
        int32_t index = row.rule.kind == FE_STEP_TOGGLE              ? (value ? 1 : 0)
                        : value < row.rule.lo || value > row.rule.hi ? 0
                                                                     : value - row.rule.lo;
        std::snprintf(out, size, "%s", row.names[index]);
    } else if (row.format) {
        // The format gets the raw value: "%d%%" with 80 gives "80%".
        std::snprintf(out, size, row.format, value);
    } else {
        // Rows with neither names nor a format must supply describe, which is called without a
        // null check.
        row.describe(value, out, size);
    }
}

void draw_setting_row(const setting_row &row)
{
    // A reference into the live settings, so fe_setting_item edits the setting in place.
    int32_t &value = settings().*row.field;
    char text[96];
    describe(row, value, text, sizeof text);
    bool enabled = !row.enabled || row.enabled();
    const char *help = row.help_now ? row.help_now() : row.help;
    // The row's effect runs only when fe_setting_item returns true; rows without apply rely on the
    // next drawn frame.
    if (fe_setting_item(row.label, text, enabled, row.rule, &value, help) && row.apply)
        row.apply();
}

// Only the display settings take their defaults; the accent, the audio, the
// bindings and everything else keep their values.
void restore_display_defaults()
{
    // fe_settings_defaults overwrites every setting, so the whole set is copied first and put
    // back. After that, only rows marked restored take the default: volume, bindings and the
    // accent keep their values.
    fe_settings kept = settings();
    fe_settings_defaults();
    fe_settings defaults = settings();
    settings() = kept;
    for (const setting_row &row : display_rows)
        if (row.restored)
            settings().*row.field = defaults.*row.field;
    // Several values may have changed at once, so every display effect is applied, not only one.
    apply_colour();
    apply_filter();
    apply_vsync();
    apply_window();
    fe_toast("Display settings restored");
}

// The game as the current settings draw it, beside the list.
void draw_preview()
{
    // The preview box runs from 52% of the output width to ui(48) short of the right edge, and
    // from ui(150) down to ui(120) above the bottom. At 1280×720 with a unit of 40 this gives x
    // 665, y 60, w 596, h 612.
    int U = fe_app.ui_unit, out_w = fe_app.output_w, out_h = fe_app.output_h;
    SDL_Rect area;
    area.x = out_w * 52 / 100;
    area.y = ui(150);
    area.w = out_w - ui(48) - area.x;
    area.h = out_h - ui(120) - area.y;
    // It is skipped when the box is no wider than two units or has no height.
    if (area.w <= 2 * U || area.h <= 0)
        return;
    // The viewport confines fe_draw_picture to the box; it is reset to the whole target straight
    // after, or later drawing would land inside the box.
    SDL_RenderSetViewport(fe_app.renderer, &area);
    fe_draw_picture(area.w, area.h, 0);
    SDL_RenderSetViewport(fe_app.renderer, nullptr);
}

void leave_on_back(int id)
{
    // Settings are written once, when Back leaves this screen while it is on top, not on every
    // change.
    if (fe_app.nav.back && fe_menu_top() == id) {
        fe_settings_save();
        fe_menu_pop();
    }
}

// ---------------------------------------------------------------------------
// Audio

void reopen_audio()
{
    // After the device is reopened, it is paused again while the menu is open, so a latency or
    // device change does not start sound under the menu.
    fe_audio_open();
    if (fe_app.menu_open && fe_app.audio.device)
        fe_audio_pause(1);
}

const setting_row audio_volume = {
    .label = "Master Volume", .field = &fe_settings::volume, .rule = within(0, 100, 5), .format = "%d%%"};
const setting_row audio_mute = {.label = "Mute", .field = &fe_settings::mute, .rule = TOGGLE, .names = on_off_names};
const setting_row audio_latency = {.label = "Latency Target",
                                   .field = &fe_settings::latency_ms,
                                   .rule = within(16, 250, 8),
                                   .format = "%d ms",
                                   .help = "Lower is more responsive; raise it only if you hear crackling.",
                                   .apply = reopen_audio};

// The output device row: "System default" (-1) and SDL's output devices in
// its order, wrapping at both ends.
void draw_device_row()
{
    // The argument 0 asks for output devices; a negative count (error) is taken as none.
    std::vector<const char *> names(size_t(std::max(0, SDL_GetNumAudioDevices(0))));
    for (size_t i = 0; i < names.size(); i++)
        names[i] = SDL_GetAudioDeviceName(int(i), 0);
    int listed = int(names.size());
    fe_settings &s = settings();
    // A result below 0 shows "System default"; otherwise the stored name is shown.
    int32_t current = fe_audio_device_index(s.device, names.data(), listed);
    const char *value = current >= 0 ? s.device : "System default";
    // A copy is edited because the setting stores a name, not an index. The cycle runs from -1 to
    // the last device and wraps, so stepping past the last device returns to the system default;
    // with no devices the row is disabled.
    int32_t chosen = current;
    if (!fe_setting_item("Output Device", value, listed > 0, {FE_STEP_CYCLE, -1, listed - 1, 1}, &chosen,
                         "Changes take effect immediately."))
        return;
    // The default (-1), or a device that SDL names as null, is stored as an empty name.
    std::snprintf(s.device, sizeof s.device, "%s", chosen >= 0 && names[size_t(chosen)] ? names[size_t(chosen)] : "");
    reopen_audio();
}

} // namespace

void fe_menu_display()
{
    fe_menu_header("Display", nullptr);
    for (const setting_row &row : display_rows)
        draw_setting_row(row);
    if (fe_menu_item("Restore Defaults", nullptr, true, nullptr, "Reset display settings only."))
        restore_display_defaults();
    fe_menu_footer();
    // The preview is drawn only while a game runs, after the footer, beside the list.
    if (fe_app.running)
        draw_preview();
    leave_on_back(FE_MENU_DISPLAY);
}

void fe_menu_audio()
{
    fe_menu_header("Audio", nullptr);
    draw_setting_row(audio_volume);
    draw_setting_row(audio_mute);
    draw_device_row();
    draw_setting_row(audio_latency);

    char text[96];
    // The adapter's rate is rounded to the nearest hertz: 48000.6 gives 48001. It shows 0 without
    // an adapter, and the device side shows 0 when no device is open.
    int rate = fe_app.adapter ? int(std::trunc(fe_app.adapter->audio_rate + 0.5)) : 0;
    std::snprintf(text, sizeof text, "%d Hz -> %d Hz", rate, fe_app.audio.device ? int(fe_app.audio.spec.freq) : 0);
    fe_menu_item("Output Format", text, false, nullptr,
                 "The game's sound chip runs at its native rate and is resampled to the device.");
    // Both counters are shown as they stand; this screen never resets them.
    std::snprintf(text, sizeof text, "%d underruns, %d drops", int(fe_app.audio.underruns), int(fe_app.audio.drops));
    fe_menu_item("Diagnostics", text, false, nullptr,
                 "Counts since start. Non-zero values point to a timing problem; see the log.");
    fe_menu_item("Music / Effects Volume", "Not exposed", false, nullptr,
                 "The original hardware mixes music and effects on the same sound chips, so separate levels are not "
                 "available.");
    fe_menu_footer();
    leave_on_back(FE_MENU_AUDIO);
}
