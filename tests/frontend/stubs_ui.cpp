// Stand-ins for what the menus call outside their own files; see stubs_ui.h.
#include "tests/frontend/stubs_ui.h"

#include "frontend/fe_audio.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_rom.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

ui_stub_calls ui_stub;

namespace {

uint64_t stub_counter() { return ui_stub.clock; }

void fill_defaults()
{
    for (int i = 0; i < FE_HOTKEY_COUNT; i++)
        fe_app.hotkeys[i] = fe_hotkey_names[i].defaults;
}

} // namespace

fe_loop_seams fe_seams = {stub_counter, nullptr, nullptr, nullptr};

const fe_hotkey_name fe_hotkey_names[FE_HOTKEY_COUNT] = {
    {"menu", "Quick Menu", {41, -1, -1}},
    {"quick_save", "Quick Save", {62, -1, -1}},
    {"quick_load", "Quick Load", {66, -1, -1}},
    {"slot_prev", "Previous Slot", {63, -1, -1}},
    {"slot_next", "Next Slot", {64, -1, -1}},
    {"screenshot", "Screenshot", {69, -1, -1}},
    {"fullscreen", "Toggle Fullscreen", {68, -1, -1}},
    {"rewind", "Rewind (hold)", {42, -1, -1}},
    {"pause", "Pause", {72, 19, -1}},
    {"toggle_fps", "Toggle FPS", {67, -1, -1}},
    {"reset", "Reset Game", {60, -1, -1}},
};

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
    fill_defaults();
}

// Audio, inputs, game start and end
void fe_audio_open() { ui_stub.audio_open++; }
void fe_audio_close() {}
void fe_audio_flush() { ui_stub.audio_flush++; }
void fe_audio_pause(int paused) { (paused ? ui_stub.audio_pause_on : ui_stub.audio_pause_off)++; }

void fe_input_clear()
{
    ui_stub.input_clear++;
    fe_app.input.last_input = 0;
    std::memset(fe_app.input.pulse_left, 0, sizeof fe_app.input.pulse_left);
    for (int j = 0; fe_app.adapter && j < fe_app.adapter->input_count; j++)
        fe_app.input.held[j] = 1;
}

void fe_game_start()
{
    ui_stub.game_start++;
    if (fe_app.rom_loaded)
        fe_app.running = 1;
}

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
        uint8_t level = dim ? 90 : 255;
        SDL_SetTextureColorMod(fe_app.frame_texture, level, level, dim ? 100 : 255);
        SDL_RenderCopy(fe_app.renderer, fe_app.frame_texture, nullptr, &rect);
    } else {
        fe_fill_rect(fe_app.renderer, rect.x, rect.y, rect.w, rect.h, ui_stub.picture_colour);
    }
}

void fe_window_apply() { ui_stub.window_apply++; }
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

bool fe_state_load_slot(int slot)
{
    ui_stub.state_load++;
    ui_stub.state_load_slot = slot;
    if (ui_stub.state_load_result)
        fe_app.running = 1;
    return ui_stub.state_load_result;
}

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

// Movies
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

void fe_bindings_defaults()
{
    ui_stub.bindings_defaults++;
    for (int j = 0; fe_app.adapter && j < fe_app.adapter->input_count; j++) {
        const fe_input_def &def = fe_app.adapter->inputs[j];
        fe_app.bindings[j] = {def.default_key, def.default_alt_key, def.default_button};
    }
    fill_defaults();
}

void fe_hotkeys_defaults()
{
    ui_stub.hotkeys_defaults++;
    fill_defaults();
}

void fe_settings_save() { ui_stub.settings_save++; }

// The screens not built here yet: plain lists whose Back pops.
namespace {

bool on_top(int id) { return fe_menu_top() == id; }

void list_screen(int id, const char *title)
{
    ui_stub.drawn[id]++;
    if (ui_stub.screen && ui_stub.screen(id))
        return;
    fe_menu_header(title, nullptr);
    char label[32];
    for (int i = 0; i < ui_stub.rows[id]; i++) {
        std::snprintf(label, sizeof label, "Row %d", i);
        if (fe_menu_item(label, i % 2 ? "value" : nullptr, true, nullptr, "A row of a stand-in screen."))
            ui_stub.activated[id]++;
    }
    fe_menu_footer();
    if (fe_app.nav.back && on_top(id))
        fe_menu_pop();
}

} // namespace

void fe_menu_controls() { list_screen(FE_MENU_CONTROLS, "Controls"); }
void fe_menu_player_controllers() { list_screen(FE_MENU_PLAYER_CONTROLLERS, "Player Controllers"); }
void fe_menu_hotkeys() { list_screen(FE_MENU_HOTKEYS, "Hotkeys"); }
void fe_menu_display() { list_screen(FE_MENU_DISPLAY, "Display"); }
void fe_menu_audio() { list_screen(FE_MENU_AUDIO, "Audio"); }
void fe_menu_gameplay() { list_screen(FE_MENU_GAMEPLAY, "Gameplay"); }
void fe_menu_gadgets() { list_screen(FE_MENU_GADGETS, "Gadgets"); }
void fe_menu_gadget_editor() { list_screen(FE_MENU_GADGET_EDITOR, "FPS"); }
void fe_menu_extras() { list_screen(FE_MENU_EXTRAS, "Extras"); }
void fe_menu_rom_browser() { list_screen(FE_MENU_ROM_BROWSER, "ROM Selection"); }
void fe_menu_versions() { list_screen(FE_MENU_VERSIONS, "Select Version"); }
void fe_menu_rom_config() { list_screen(FE_MENU_ROM_CONFIG, "ROM Configuration"); }
void fe_versions_refresh() { ui_stub.versions_refresh++; }
