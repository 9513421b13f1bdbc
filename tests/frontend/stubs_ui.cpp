// Stand-ins for what the menus call outside their own files; see stubs_ui.h.
#include "tests/frontend/stubs_ui.h"

#include "frontend/fe_audio.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_rom.h"
#include "frontend/fe_screenshot.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

ui_stub_calls ui_stub;

namespace {

// Returns ui_stub.clock, so a test moves time simply by changing that field.
uint64_t stub_counter() { return ui_stub.clock; }

void fill_defaults() { fe_hotkeys_defaults(); }

} // namespace

// Only the counter seam is set; the other five stay null.
fe_loop_seams fe_seams = {stub_counter, nullptr, nullptr, nullptr, nullptr, nullptr};

// The memsets come first, so every default below survives; with perf_freq at 1000000, a clock of
// 1000000000 reads as 1000 seconds, and loads succeed until a test clears their result flags.
void ui_stub_reset()
{
    std::memset(&fe_app, 0, sizeof fe_app);
    std::memset(&ui_stub, 0, sizeof ui_stub);
    std::memset(&fe_recorder, 0, sizeof fe_recorder);
    fe_app.perf_freq = 1000000;
    fe_app.slot = 1;
    fe_app.menu.highlight_y = -1;
    ui_stub.clock = 1000000000;
    ui_stub.state_load_result = true;
    ui_stub.rom_load_result = true;
    ui_stub.picture_colour = 0xff808080;
    for (int &rows : ui_stub.rows)
        rows = 6;
    // Runs after fe_app has been zeroed, so the hotkey defaults are not wiped out.
    fill_defaults();
}

// Audio, inputs, game start and end
void fe_audio_open() { ui_stub.audio_open++; }
void fe_audio_close() {}
void fe_audio_flush() { ui_stub.audio_flush++; }
// Counts pausing and resuming in separate fields, so a test can check each one.
void fe_audio_pause(int paused) { (paused ? ui_stub.audio_pause_on : ui_stub.audio_pause_off)++; }

// Counts the call, zeroes the last input and the pulse counters, and sets held to 1 for every
// input up to the adapter's input_count.
void fe_input_clear()
{
    ui_stub.input_clear++;
    fe_app.input.last_input = 0;
    std::memset(fe_app.input.pulse_left, 0, sizeof fe_app.input.pulse_left);
    for (int j = 0; fe_app.adapter && j < fe_app.adapter->input_count; j++)
        fe_app.input.held[j] = 1;
}

// Counts every call but sets running only when a ROM is loaded, so a failed load leaves the game
// stopped.
void fe_game_start()
{
    ui_stub.game_start++;
    if (fe_app.rom_loaded)
        fe_app.running = 1;
}

// Keeps the autosave flag for the test and always clears running.
void fe_game_end(int autosave)
{
    ui_stub.game_end++;
    ui_stub.game_end_autosave = autosave;
    fe_app.running = 0;
}

#ifndef VTQ_STUBS_REAL_VIDEO
// Picture and window
void fe_draw_picture(int output_w, int output_h, int dim)
{
    ui_stub.draw_picture++;
    ui_stub.draw_picture_dim = dim;
    // A fitted 4:3 picture, as the real one places it.
    int w = output_h * 4 / 3, h = output_h;
    if (w > output_w)
        w = output_w, h = output_w * 3 / 4;
    SDL_Rect rect = {(output_w - w) / 2, (output_h - h) / 2, w, h};
    if (fe_app.frame_texture) {
        // When dimmed, red and green are modulated to 90 and blue to 100; otherwise the picture is
        // drawn at full colour.
        uint8_t level = dim ? 90 : 255;
        SDL_SetTextureColorMod(fe_app.frame_texture, level, level, dim ? 100 : 255);
        SDL_RenderCopy(fe_app.renderer, fe_app.frame_texture, nullptr, &rect);
    } else {
        fe_fill_rect(fe_app.renderer, rect.x, rect.y, rect.w, rect.h, ui_stub.picture_colour);
    }
}

void fe_window_apply() { ui_stub.window_apply++; }

// Clears lut_dirty as an upload would, so the caller does not ask again.
void fe_video_upload()
{
    ui_stub.video_upload++;
    fe_app.lut_dirty = 0;
}
#endif

// Save states
bool fe_state_path(int slot, char *path, size_t size)
{
    std::snprintf(path, size, "%s/slot%d.state", ui_stub.states_dir, slot);
    return true;
}

void fe_state_save_slot(int slot)
{
    ui_stub.state_save++;
    ui_stub.state_save_slot = slot;
}

// Sets running only when the configured result is true, and returns that result.
bool fe_state_load_slot(int slot)
{
    ui_stub.state_load++;
    ui_stub.state_load_slot = slot;
    if (ui_stub.state_load_result)
        fe_app.running = 1;
    return ui_stub.state_load_result;
}

// Clears slots_dirty, so the menus see the slots as freshly scanned.
void fe_slots_scan()
{
    ui_stub.slots_scan++;
    fe_app.slots_dirty = 0;
}

// ROMs and versions
bool fe_rom_load(const char *path)
{
    ui_stub.rom_load++;
    std::snprintf(ui_stub.rom_load_path, sizeof ui_stub.rom_load_path, "%s", path);
    fe_app.rom_loaded = ui_stub.rom_load_result;
    std::snprintf(fe_app.status_text, sizeof fe_app.status_text, "%s",
                  ui_stub.rom_load_result ? "" : "The set is missing files.");
    return ui_stub.rom_load_result;
}

void fe_version_switch(int version)
{
    ui_stub.version_switch++;
    ui_stub.version_switch_index = version;
    fe_app.version = version;
}

// Records the choice; an accepted one leaves the browser as the real one
// does (listing freed, places view left, one screen popped).
void fe_rom_choose(const char *path)
{
    // The path is recorded even when the choice is refused; the pop is skipped when no screen is
    // on the stack.
    ui_stub.rom_choose++;
    std::snprintf(ui_stub.rom_choose_path, sizeof ui_stub.rom_choose_path, "%s", path);
    if (!ui_stub.rom_choose_accepts)
        return;
    std::free(fe_app.browser.entries);
    fe_app.browser.entries = nullptr;
    fe_app.browser.count = 0;
    fe_app.browser.places = 0;
    if (fe_app.menu.depth > 0)
        fe_menu_pop();
}

// Movies, rewind, screenshots
void fe_movie_record_start() { ui_stub.movie_record++; }
// Clears both movie pointers and the status text, so nothing reads as playing or recording.
void fe_movie_stop()
{
    ui_stub.movie_stop++;
    fe_app.movie.record = nullptr;
    fe_app.movie.play = nullptr;
    fe_app.movie.status[0] = 0;
}
void fe_rewind_reset() { ui_stub.rewind_reset++; }
void fe_screenshot() { ui_stub.screenshot++; }

// The static buffer gives play a pointer that outlives the call, and it is set only when
// movie_starts is true.
void fe_movie_play_latest()
{
    ui_stub.movie_play++;
    static uint8_t movie[8];
    if (ui_stub.movie_starts)
        fe_app.movie.play = movie;
}

// Settings and bindings
void fe_settings_defaults()
{
    ui_stub.settings_defaults++;
    std::memset(&fe_app.settings, 0, sizeof fe_app.settings);
    fe_app.settings.volume = 100;
    fe_app.settings.deadzone = 30;
    fe_app.settings.filter = 1;
    fe_app.settings.vsync = 1;
}

// Each adapter input gets its definition's default key, alternate key and button; then the hotkey
// defaults are filled in.
void fe_bindings_defaults()
{
    ui_stub.bindings_defaults++;
    for (int j = 0; fe_app.adapter && j < fe_app.adapter->input_count; j++) {
        const fe_input_def &def = fe_app.adapter->inputs[j];
        fe_app.bindings[j] = {def.default_key, def.default_alt_key, def.default_button};
    }
    fill_defaults();
}

void fe_settings_save() { ui_stub.settings_save++; }


