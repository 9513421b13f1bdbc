// The extras screen: rewind and its memory budget, the autosave and focus
// options, input-movie recording and playback, the screenshot, the data
// folder, and the reset of every setting. One table row per line of the
// screen; each row says when it shows, what it reads, whether it can be
// used, and what accepting or stepping it does.
#include "frontend/fe_movie.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_screenshot.h"
#include "frontend/fe_settings.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int REWIND_MB_STEP = 16;
constexpr int REWIND_MB_MIN = 16;
constexpr int REWIND_MB_MAX = 512;

enum row_kind {
    ROW_TOGGLE, // accept, left and right all flip it
    ROW_STEP,   // left and right step; accept steps up
    ROW_ACTION, // accept only
    ROW_INFO,   // shows a value, never acts
};

struct extras_row {
    const char *label;
    row_kind kind;
    bool (*shown)();                       // null: always
    bool (*value)(char *out, size_t size); // false: no value
    bool (*enabled)();                     // null: always
    const char *(*help)();                 // null result: no help
    void (*change)(int direction);         // +1 for accept and right, -1 for left
};

fe_settings &settings() { return fe_app.settings; }

bool feature(int which) { return fe_app.features[which] != 0; }

bool on_off(int flag, char *out, size_t size)
{
    std::snprintf(out, size, "%s", flag ? "On" : "Off");
    return true;
}

bool no_value(char *, size_t) { return false; }

// Rewind
bool rewind_value(char *out, size_t size)
{
    if (!feature(FE_FEATURE_REWIND)) {
        std::snprintf(out, size, "Unsupported");
        return true;
    }
    return on_off(settings().rewind, out, size);
}
bool rewind_enabled() { return feature(FE_FEATURE_REWIND); }
const char *rewind_help() { return "Hold the Rewind hotkey (Backspace) to step back in time."; }
void rewind_change(int)
{
    settings().rewind = !settings().rewind;
    if (fe_app.running)
        fe_rewind_reset();
}

bool rewind_mb_value(char *out, size_t size)
{
    std::snprintf(out, size, "%d MB", settings().rewind_mb);
    return true;
}
// A profile that switches rewind off leaves the budget nothing to limit.
bool rewind_mb_enabled() { return settings().rewind && feature(FE_FEATURE_REWIND); }
const char *rewind_mb_help() { return "Older history is discarded beyond this budget."; }
void rewind_mb_change(int direction)
{
    int &mb = settings().rewind_mb;
    mb = std::clamp(mb + direction * REWIND_MB_STEP, REWIND_MB_MIN, REWIND_MB_MAX);
    fe_app.rewind.budget_bytes = uint64_t(mb) * 1048576u;
}

bool history_shown() { return fe_app.rewind.entries != nullptr; }
bool history_value(char *out, size_t size)
{
    const fe_rewind_ring &ring = fe_app.rewind;
    double fps = fe_app.adapter ? fe_app.adapter->fps : 0.0;
    double seconds = fps > 0 ? ring.count * 4.0 / fps : 0.0;
    std::snprintf(out, size, "%.1f s, %.1f MB", seconds, double(ring.total_bytes) / 1048576.0);
    return true;
}
bool never() { return false; }

// Autosave and focus
bool autosave_exit_value(char *out, size_t size) { return on_off(settings().autosave_exit, out, size); }
void autosave_exit_change(int) { settings().autosave_exit = !settings().autosave_exit; }
bool autosave_menu_value(char *out, size_t size) { return on_off(settings().autosave_menu, out, size); }
void autosave_menu_change(int) { settings().autosave_menu = !settings().autosave_menu; }
bool focus_value(char *out, size_t size) { return on_off(settings().pause_on_focus_loss, out, size); }
void focus_change(int) { settings().pause_on_focus_loss = !settings().pause_on_focus_loss; }

// Input movies
bool recording() { return fe_app.movie.record != nullptr; }
bool not_recording() { return !recording(); }
bool record_enabled() { return feature(FE_FEATURE_INPUT_MOVIES) && fe_app.running; }
const char *record_help() { return "Records your inputs from the current moment; replays exactly."; }
void record_change(int)
{
    fe_movie_record_start();
    // Whether it started or not, the player returns to the game.
    if (fe_app.menu_open)
        fe_game_resume();
}

const char *stop_help() { return fe_app.movie.status; }
void stop_change(int) { fe_movie_stop(); }

// Playback restores a save state, so it needs the same feature as recording.
bool play_enabled() { return !recording() && fe_app.rom_loaded && feature(FE_FEATURE_INPUT_MOVIES); }
const char *play_help() { return "Loads the movie's starting point and replays its inputs."; }
void play_change(int)
{
    if (fe_app.running) {
        fe_confirm(FE_CONFIRM_PLAY_MOVIE, 99, "Play the latest movie? Unsaved progress will be lost.");
        return;
    }
    fe_movie_play_latest();
    if (fe_app.movie.play)
        fe_game_resume();
}

// Screenshot, data folder, reset
bool screenshot_enabled() { return fe_app.running != 0; }
const char *screenshot_help() { return fe_app.screenshots_dir; }
void screenshot_change(int) { fe_screenshot(); }

bool data_value(char *out, size_t size)
{
    std::snprintf(out, size, "%s", fe_app.data_dir);
    return true;
}
const char *data_help() { return "Settings, save states, screenshots, movies and the log live here."; }

const char *reset_help() { return "Restores every setting and mapping. Save states are kept."; }
void reset_change(int)
{
    fe_confirm(FE_CONFIRM_RESET_SETTINGS, 0, "Reset all settings and controls to defaults? Save states are kept.");
}

const extras_row rows[] = {
    {"Rewind", ROW_TOGGLE, nullptr, rewind_value, rewind_enabled, rewind_help, rewind_change},
    {"Rewind Memory Limit", ROW_STEP, nullptr, rewind_mb_value, rewind_mb_enabled, rewind_mb_help, rewind_mb_change},
    {"Rewind History", ROW_INFO, history_shown, history_value, never, nullptr, nullptr},
    {"Autosave on Exit", ROW_TOGGLE, nullptr, autosave_exit_value, nullptr, nullptr, autosave_exit_change},
    {"Autosave on Main Menu", ROW_TOGGLE, nullptr, autosave_menu_value, nullptr, nullptr, autosave_menu_change},
    {"Pause When Unfocused", ROW_TOGGLE, nullptr, focus_value, nullptr, nullptr, focus_change},
    {"Record Input Movie", ROW_ACTION, not_recording, no_value, record_enabled, record_help, record_change},
    {"Stop Recording", ROW_ACTION, recording, no_value, nullptr, stop_help, stop_change},
    {"Play Latest Movie", ROW_ACTION, nullptr, no_value, play_enabled, play_help, play_change},
    {"Take Screenshot", ROW_ACTION, nullptr, no_value, screenshot_enabled, screenshot_help, screenshot_change},
    {"Data Folder", ROW_INFO, nullptr, data_value, never, data_help, nullptr},
    {"Reset All Settings", ROW_ACTION, nullptr, no_value, nullptr, reset_help, reset_change},
};

} // namespace

void fe_menu_extras()
{
    fe_menu_header("Extras", nullptr);
    for (const extras_row &row : rows) {
        if (row.shown && !row.shown())
            continue;
        char value[FE_MAX_PATH];
        bool has_value = row.value(value, sizeof value);
        bool enabled = !row.enabled || row.enabled();
        bool steps = row.kind == ROW_TOGGLE || row.kind == ROW_STEP;
        int delta = 0;
        bool accepted = fe_menu_item(row.label, has_value ? value : nullptr, enabled, steps ? &delta : nullptr,
                                     row.help ? row.help() : nullptr);
        if (!row.change || row.kind == ROW_INFO)
            continue;
        if (accepted)
            row.change(1);
        else if (delta != 0)
            row.change(delta);
    }
    fe_menu_footer();
    if (fe_app.nav.back && fe_menu_top() == FE_MENU_EXTRAS) {
        fe_settings_save();
        fe_menu_pop();
    }
}
