// The main menu (the home screen: start, continue and load games, every
// settings screen, a preview card of the selected game) and the pause menu
// that Escape opens over a running game. Both are tables of rows; each row
// says when it is shown, what it shows and what it does.
#include "frontend/fe_files.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_state.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_preview.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <cstdio>
#include <iterator>

namespace {

// One row of a list screen; what a row leaves out is absent (a text), holds
// (a condition) or does nothing.
struct screen_row {
    // Fixed label, used when label_of is null.
    const char *label = nullptr;
    const char *(*label_of)() = nullptr; // in place of label, when it depends on the state
    // Null: always shown.
    bool (*shown)() = nullptr;
    // May write into buffer or return its own text. A null result shows no value.
    const char *(*value)(char *buffer, size_t size) = nullptr;
    // Null: always enabled.
    bool (*enabled)() = nullptr;
    const char *help = nullptr;
    const char *(*help_of)() = nullptr; // in place of help
    // Zero or more takes precedence over act.
    int opens = -1;                     // the screen pushed on activation
    void (*act)() = nullptr;            // else what activation does
};

// Same scaling as the menu kit: n hundredths of the UI unit.
int ui(int n) { return fe_app.ui_unit * n / 100; }

const char *adapter_title() { return fe_app.adapter && fe_app.adapter->title ? fe_app.adapter->title : ""; }

bool descriptor_mode() { return fe_app.descriptor != nullptr; }
bool no_descriptor() { return fe_app.descriptor == nullptr; }
bool running() { return fe_app.running != 0; }
bool rom_loaded() { return fe_app.rom_loaded != 0; }
bool save_states() { return fe_app.features[FE_FEATURE_SAVE_STATES] != 0; }
bool save_states_running() { return save_states() && running(); }
// Slot 0 holds the autosave; Continue needs it both present and valid.
bool autosave_valid() { return fe_app.slots[0].exists && fe_app.slots[0].valid; }
bool continue_enabled() { return autosave_valid() && rom_loaded(); }
bool version_noun_set() { return fe_app.descriptor && fe_app.descriptor->version_noun; }

const char *title_value(char *, size_t) { return adapter_title(); }
const char *title_in_descriptor_mode(char *, size_t) { return descriptor_mode() ? adapter_title() : nullptr; }

const char *current_slot(char *buffer, size_t size)
{
    // The selected slot number, for example "Slot 3".
    std::snprintf(buffer, size, "Slot %d", fe_app.slot);
    return buffer;
}

// A game that could not start leaves the menu showing rather than closing
// it over nothing.
void resume_if_running()
{
    if (fe_app.running)
        fe_game_resume();
}

// Back, and "Resume", over a game; without one the screen just goes away and
// the main menu shows.
void resume_or_pop()
{
    if (fe_app.running)
        fe_game_resume();
    else
        fe_menu_pop();
}

void open_slots(int menu)
{
    fe_menu_push(menu);
    // fe_menu_main rescans the slots while this flag is set.
    fe_app.slots_dirty = 1;
}

void open_save_slots() { open_slots(FE_MENU_SAVE_SLOTS); }
void open_load_slots() { open_slots(FE_MENU_LOAD_SLOTS); }

void open_versions()
{
    // The version list is refreshed before the screen is pushed, so its first frame is current.
    fe_versions_refresh();
    fe_menu_push(FE_MENU_VERSIONS);
}

void open_rom_config()
{
    fe_versions_refresh();
    fe_menu_push(FE_MENU_ROM_CONFIG);
}

void open_rom_browser()
{
    // The browser opens at the version in use.
    fe_app.browse_version = fe_app.version;
    fe_menu_push(FE_MENU_ROM_BROWSER);
}

// Main menu

const char *start_label() { return running() ? "Start New Game" : "Start Game"; }
const char *start_help() { return rom_loaded() ? "Start the game from power-on." : "Select a ROM set first."; }

void start_game()
{
    // Over a running game a new start asks first, and the confirmation dialog takes over from
    // there.
    if (fe_app.running) {
        fe_confirm(FE_CONFIRM_NEW_GAME, 0, "Start a new game? Unsaved progress in the current game will be lost.");
        return;
    }
    fe_game_start();
    resume_if_running();
}

const char *versions_label()
{
    // A descriptor without its own menu title falls back to the generic label.
    const char *title = fe_app.descriptor ? fe_app.descriptor->version_menu_title : nullptr;
    return title ? title : "Select Version";
}

const char *versions_help()
{
    return fe_app.descriptor && fe_app.descriptor->version_menu_title
               ? "Choose the game Start Game and Continue use."
               : "Choose which version Start Game and Continue use.";
}

const char *continue_value(char *, size_t)
{
    if (!autosave_valid())
        return "none";
    return descriptor_mode() ? adapter_title() : "Autosave";
}

void continue_game()
{
    if (fe_app.running) {
        fe_confirm(FE_CONFIRM_LOAD_SLOT, 0, "Continue from the autosave? Unsaved progress will be lost.");
        return;
    }
    // Slot 0 is the autosave. If the load fails, the menu stays.
    if (fe_state_load_slot(0))
        resume_if_running();
}

const char *rom_config_help()
{
    return version_noun_set() ? "Choose the game files of each game." : "Choose the ROM set of each version.";
}

// Only the file name shows as the value; the full path goes into the help line.
const char *rom_selection_value(char *, size_t) { return rom_loaded() ? fe_path_basename(fe_app.rom_path) : "not set"; }

const char *rom_selection_help() { return rom_loaded() ? fe_app.rom_path : "Choose the ROM archive to play."; }

void exit_from_main()
{
    // With no game running, exit quits at once without a dialog.
    if (!fe_app.running) {
        fe_app.quit = 1;
        return;
    }
    // The message goes through "%s", so it is never read as a format.
    fe_confirm(FE_CONFIRM_EXIT, 0, "%s",
               fe_app.settings.autosave_exit ? "Exit the game? Progress will be autosaved."
                                             : "Exit the game? Unsaved progress will be lost.");
}

// Table order is screen order; the shown conditions decide which rows appear, so a row's cursor
// index depends on the current state.
const screen_row main_rows[] = {
    {.label = "Resume", .shown = running, .help = "Return to the game in progress.", .act = fe_game_resume},
    {.label_of = start_label,
     .value = title_in_descriptor_mode,
     .enabled = rom_loaded,
     .help_of = start_help,
     .act = start_game},
    {.label_of = versions_label,
     .shown = descriptor_mode,
     .value = title_value,
     .help_of = versions_help,
     .act = open_versions},
    {.label = "Continue",
     .shown = save_states,
     .value = continue_value,
     .enabled = continue_enabled,
     .help = "Resume from the automatic save made when you last left a game.",
     .act = continue_game},
    {.label = "Load State",
     .shown = save_states,
     .enabled = rom_loaded,
     .help = "Pick one of the save-state slots.",
     .act = open_load_slots},
    {.label = "Save State",
     .shown = save_states_running,
     .help = "Save the current game to a slot.",
     .act = open_save_slots},
    {.label = "ROM Configuration", .shown = descriptor_mode, .help_of = rom_config_help, .act = open_rom_config},
    {.label = "ROM Selection",
     .shown = no_descriptor,
     .value = rom_selection_value,
     .help_of = rom_selection_help,
     .act = open_rom_browser},
    {.label = "Display Settings",
     .help = "Scaling, filtering, CRT effects, colour and borders.",
     .opens = FE_MENU_DISPLAY},
    {.label = "Audio Settings", .help = "Volume, output device and latency.", .opens = FE_MENU_AUDIO},
    {.label = "Controller Settings",
     .help = "Keyboard and controller mappings for both players.",
     .opens = FE_MENU_CONTROLS},
    {.label = "Gameplay Settings",
     .help = "Cabinet DIP switches: difficulty, coinage and cabinet options.",
     .opens = FE_MENU_GAMEPLAY},
    {.label = "Gadgets",
     .help = "On-screen panels: FPS, frame time, input display and game information.",
     .opens = FE_MENU_GADGETS},
    {.label = "Extras", .help = "Rewind, input movies, screenshots and folders.", .opens = FE_MENU_EXTRAS},
    {.label = "About", .help = "Version, credits and licences.", .opens = FE_MENU_ABOUT},
    {.label = "Exit", .help = "Quit to the desktop.", .act = exit_from_main},
};

// Pause menu

const char *restart_label()
{
    // Only a descriptor without a version noun gets the version wording.
    return fe_app.descriptor && !fe_app.descriptor->version_noun ? "Restart Current Version" : "Restart Game";
}

void restart_game() { fe_confirm(FE_CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost."); }

const char *switch_label() { return version_noun_set() ? "Switch Game" : "Switch Version"; }

const char *switch_help()
{
    return version_noun_set() ? "End this game and play another one." : "End this game and play another version.";
}

const char *main_menu_help()
{
    return fe_app.settings.autosave_menu ? "Leaves the game; it is autosaved first."
                                         : "Leaves the game without saving.";
}

void return_to_main_menu()
{
    fe_confirm(FE_CONFIRM_MAIN_MENU, 0, "%s",
               fe_app.settings.autosave_menu ? "Return to the main menu? The game will be autosaved."
                                             : "Return to the main menu? Unsaved progress will be lost.");
}

void exit_from_pause()
{
    fe_confirm(FE_CONFIRM_EXIT, 0, "%s",
               fe_app.settings.autosave_exit ? "Exit to the desktop? The game will be autosaved."
                                             : "Exit to the desktop? Unsaved progress will be lost.");
}

// Resume here falls back to popping the screen when no game runs, unlike the main menu's Resume
// row.
const screen_row pause_rows[] = {
    {.label = "Resume", .help = "Return to the game.", .act = resume_or_pop},
    {.label_of = restart_label, .help = "Reset the board. Unsaved progress is lost.", .act = restart_game},
    {.label = "Save State",
     .shown = save_states,
     .value = current_slot,
     .help = "Choose a slot to save to.",
     .act = open_save_slots},
    {.label = "Load State",
     .shown = save_states,
     .value = current_slot,
     .help = "Choose a slot to load.",
     .act = open_load_slots},
    {.label = "Display Settings", .opens = FE_MENU_DISPLAY},
    {.label = "Audio Settings", .opens = FE_MENU_AUDIO},
    {.label = "Controller Configuration", .opens = FE_MENU_CONTROLS},
    {.label = "Gadgets", .opens = FE_MENU_GADGETS},
    {.label = "Extras", .help = "Rewind, input movie recording, screenshots.", .opens = FE_MENU_EXTRAS},
    {.label_of = switch_label,
     .shown = descriptor_mode,
     .value = title_value,
     .help_of = switch_help,
     .act = open_versions},
    {.label = "Return to Main Menu", .help_of = main_menu_help, .act = return_to_main_menu},
    {.label = "Exit", .act = exit_from_pause},
};

// Draws the rows that are shown, in table order, and returns the one the
// user activated (only the highlighted row can be), to act on once the
// whole screen is drawn.
const screen_row *draw_rows(const screen_row *rows, size_t count)
{
    const screen_row *chosen = nullptr;
    for (size_t i = 0; i < count; i++) {
        const screen_row &row = rows[i];
        if (row.shown && !row.shown())
            continue;
        // Value functions may write into this buffer; FE_MAX_PATH leaves room for a full path.
        char value[FE_MAX_PATH];
        const char *label = row.label_of ? row.label_of() : row.label;
        const char *shown_value = row.value ? row.value(value, sizeof value) : nullptr;
        const char *help = row.help_of ? row.help_of() : row.help;
        bool enabled = !row.enabled || row.enabled();
        // No delta pointer is passed, so these rows never show arrows or step.
        if (fe_menu_item(label, shown_value, enabled, nullptr, help))
            chosen = &row;
    }
    return chosen;
}

void act(const screen_row *row)
{
    if (!row)
        return;
    // A row that opens a screen never runs act.
    if (row->opens >= 0)
        fe_menu_push(row->opens);
    else if (row->act)
        row->act();
}

// With an empty stack, the main menu counts as the screen on top.
bool on_top(int id) { return fe_app.menu.depth == 0 ? id == FE_MENU_MAIN : fe_menu_top() == id; }

// The card right of the list: the running game's picture, or what is ready
// to start.
void draw_preview_card()
{
    // Without a ROM or a running game, there is nothing to preview.
    if (!fe_app.rom_loaded && !fe_app.running)
        return;
    SDL_Renderer *r = fe_app.renderer;
    int U = fe_app.ui_unit, out_w = fe_app.output_w, out_h = fe_app.output_h;
    // The right half, less margins: at 1920x1080 with ui_unit 100 that is 912 by 830. Room under
    // 2U wide or ui(150) tall shows no card.
    int room_w = out_w - ui(48) - out_w / 2, room_h = out_h - ui(110) - ui(140);
    if (room_w < 2 * U || room_h < ui(150))
        return;
    int w = 0, h = 0;
    fe_preview_size(room_w, room_h, &w, &h);
    // Centres the preview within that room.
    int left = out_w / 2 + (room_w - w) / 2, top = ui(140) + (room_h - h) / 2;
    fe_fill_rounded_rect(r, left - ui(6), top - ui(6), w + ui(12), h + ui(12), U / 10, 0xff2e221e);

    if (fe_app.running && fe_app.frame_texture) {
        // The picture behind the menus is drawn dimmed; the card shows it as it is.
        SDL_SetTextureColorMod(fe_app.frame_texture, 255, 255, 255);
        fe_preview_copy(fe_app.frame_texture, left, top, w, h);
        return;
    }
    fe_fill_rect(r, left, top, w, h, 0xff120c0a);
    int cx = left + w / 2, cy = top + h / 2;
    fe_draw_text(r, "Ready", cx, cy - U / 5, ui(30), 0xffd6ccc8, 1);
    fe_draw_text(r, fe_path_basename(fe_app.rom_path), cx, cy + U / 5, ui(18), 0xff968882, 1);
    if (!fe_app.descriptor)
        return;
    // An out-of-range version reads entry 0.
    int version = fe_app.version >= 0 && fe_app.version < FE_MAX_VERSIONS ? fe_app.version : 0;
    int64_t played = fe_app.last_played[version];
    char when[64], line[96];
    // Zero means never played. A time that cannot be formatted shows as unknown.
    if (played == 0)
        std::snprintf(line, sizeof line, "Never played");
    else if (fe_format_saved_time(played, when, sizeof when))
        std::snprintf(line, sizeof line, "Last played %s", when);
    else
        std::snprintf(line, sizeof line, "Last played: unknown");
    fe_draw_text(r, line, cx, cy + U / 2, ui(18), 0xff968882, 1);
}

// Why nothing can be played yet.
void draw_status()
{
    // Shows only while no ROM is loaded and there is a status message.
    if (fe_app.rom_loaded || !fe_app.status_text[0])
        return;
    int out_w = fe_app.output_w;
    // An adapter with an unplayable reason gets a different heading.
    const char *heading = fe_app.adapter && fe_app.adapter->unplayable_reason ? "In development" : "ROM not ready";
    fe_draw_text(fe_app.renderer, heading, out_w / 2, ui(150), ui(26), 0xff78a0ff, 0);
    fe_draw_text_wrapped(fe_app.status_text, out_w / 2, ui(190), out_w - ui(40) - out_w / 2, ui(18), ui(26), 0xffd2c8c8,
                         0);
}

} // namespace

void fe_menu_main()
{
    // Scans before drawing, so the Continue row's autosave checks see current slots.
    if (fe_app.slots_dirty)
        fe_slots_scan();
    const char *subtitle = fe_app.adapter && fe_app.adapter->subtitle ? fe_app.adapter->subtitle : "";
    fe_menu_header("Main Menu", subtitle);
    const screen_row *chosen = draw_rows(main_rows, std::size(main_rows));
    fe_menu_footer();
    draw_preview_card();
    draw_status();
    // Acts only after the footer, card and status are drawn, so the frame is complete before a
    // push, resume or dialog.
    if (chosen) {
        act(chosen);
    } else if (fe_app.nav.back && fe_app.running && on_top(FE_MENU_MAIN)) {
        fe_game_resume();
    }
}

void fe_menu_pause()
{
    // The movie status, when not empty, serves as the subtitle.
    fe_menu_header("Paused", fe_app.movie.status[0] ? fe_app.movie.status : nullptr);
    const screen_row *chosen = draw_rows(pause_rows, std::size(pause_rows));
    fe_menu_footer();
    if (chosen)
        act(chosen);
    else if (fe_app.nav.back && on_top(FE_MENU_PAUSE))
        resume_or_pop();
}
