// The input screens: the game's controls (with the menu chord and the stick
// dead zone), the hotkeys, and which controller drives each player. Bindings
// are changed through the key-capture dialog or cleared in place; every change
// holds at once and settings.ini is written when the screen is left with Back.
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_settings.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_menu_settings.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char *BINDING_HELP =
    "Enter: set key.  Right: set alternate key.  Y or Tab: set controller button.  Delete/X: clear.";

void leave_on_back(int id)
{
    if (fe_app.nav.back && fe_menu_top() == id) {
        fe_settings_save();
        fe_menu_pop();
    }
}

// Whether the row just requested is the cursor row of the screen on top (and
// in view), the only row that takes the keys of the pass.
bool on_cursor_row()
{
    const fe_menu_layout &layout = fe_app.layout;
    int id = layout.menu_id, row = layout.item_index - 1;
    if (id != fe_menu_top() || id < 0 || id >= FE_MENU_COUNT)
        return false;
    int scroll = fe_app.menu.scroll[id];
    return fe_app.menu.cursor[id] == row && row >= scroll && row < scroll + layout.visible;
}

// "key / alternate key   |   controller".
void binding_text(const fe_binding &binding, char *out, size_t size)
{
    char key[64], alt_key[64], pad[48];
    fe_key_binding_name(binding.key, key, sizeof key);
    fe_key_binding_name(binding.alt_key, alt_key, sizeof alt_key);
    fe_pad_binding_name(binding.pad, pad, sizeof pad);
    std::snprintf(out, size, "%s / %s   |   %s", key, alt_key, pad);
}

void start_capture(int index, int kind, bool hotkey)
{
    fe_app.capture.index = index;
    fe_app.capture.kind = kind;
    fe_app.capture.is_hotkey = hotkey ? 1 : 0;
    fe_app.capture.started = fe_ui_now();
    fe_menu_push(FE_MENU_KEY_CAPTURE);
}

// One binding row: accept (or a click) captures a key, Right an alternate
// key, Tab/Y a controller button or stick, Delete/X clears all three.
void binding_row(const char *label, fe_binding &binding, int index, bool hotkey, const char *help)
{
    char value[200];
    binding_text(binding, value, sizeof value);
    bool activated = fe_menu_item(label, value, true, nullptr, help);
    if (!on_cursor_row())
        return;
    const fe_menu_input &nav = fe_app.nav;
    if (activated)
        start_capture(index, 0, hotkey);
    else if (nav.right)
        start_capture(index, 1, hotkey);
    else if (nav.action == 1)
        start_capture(index, 2, hotkey);
    else if (nav.action == 2)
        binding = {-1, -1, -1};
}

int input_count() { return fe_app.adapter ? std::clamp(fe_app.adapter->input_count, 0, FE_MAX_INPUTS) : 0; }

int player_count()
{
    int players = fe_app.adapter ? fe_app.adapter->players : 0;
    return players < 1 ? 2 : std::min(players, FE_MAX_PLAYERS);
}

const char *controller_name(int index)
{
    const char *name = SDL_GameControllerName(fe_app.controllers[index]);
    return name ? name : "?";
}

} // namespace

void fe_menu_controls()
{
    fe_settings &s = fe_app.settings;
    fe_menu_header("Controls", "Enter: keyboard   Right: alternate key   Y/Tab: controller   Del: clear");
    fe_setting_item("Quick Menu (controller)", fe_menu_combo_names[s.menu_combo & 3], true, {FE_STEP_CYCLE, 0, 3, 1},
                    &s.menu_combo, "Controller shortcut that opens the in-game menu. Esc always works.");
    if (fe_menu_item("Hotkeys", nullptr, true, nullptr, "Quick save/load, slots, screenshot, rewind, pause."))
        fe_menu_push(FE_MENU_HOTKEYS);
    if (fe_menu_item("Player Controllers", nullptr, true, nullptr,
                     "Which connected controller drives Player 1 and Player 2."))
        fe_menu_push(FE_MENU_PLAYER_CONTROLLERS);
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", s.deadzone);
    fe_setting_item("Stick Dead Zone", text, true, {FE_STEP_WITHIN, 5, 90, 5}, &s.deadzone,
                    "Analog sticks act as the D-pad beyond this deflection.");
    for (int j = 0; j < input_count(); j++) {
        const char *label = fe_app.adapter->inputs[j].label;
        binding_row(label ? label : "", fe_app.bindings[j], j, false, BINDING_HELP);
    }
    if (fe_menu_item("Restore Default Controls", nullptr, true, nullptr, nullptr))
        fe_confirm(FE_CONFIRM_DEFAULT_CONTROLS, 0, "Restore all default keyboard and controller mappings?");
    fe_menu_footer();
    leave_on_back(FE_MENU_CONTROLS);
}

void fe_menu_hotkeys()
{
    fe_menu_header("Hotkeys", "Enter: key   Right: alternate key   Y/Tab: controller   Del: clear");
    for (int i = 0; i < FE_HOTKEY_COUNT; i++)
        binding_row(fe_hotkey_names[i].label, fe_app.hotkeys[i], i, true,
                    i == FE_HOTKEY_MENU ? "Esc is always available as a fallback for the menu." : nullptr);
    fe_menu_footer();
    leave_on_back(FE_MENU_HOTKEYS);
}

void fe_menu_player_controllers()
{
    fe_settings &s = fe_app.settings;
    fe_menu_header("Player Controllers", nullptr);
    char label[32], value[160];
    for (int p = 0; p < player_count(); p++) {
        int32_t &chosen = s.controller_of_player[p];
        // Any negative value follows the player's own position, as the
        // held test does.
        if (chosen < 0)
            std::snprintf(value, sizeof value, "Automatic");
        else if (chosen < fe_app.controller_count)
            std::snprintf(value, sizeof value, "%d: %s", chosen + 1, controller_name(chosen));
        else
            std::snprintf(value, sizeof value, "Controller %d (not connected)", chosen + 1);
        std::snprintf(label, sizeof label, "Player %d", p + 1);
        fe_setting_item(label, value, true, {FE_STEP_WITHIN, -1, 7, 1}, &chosen,
                        "Coin, service and test accept every controller.");
    }
    int open = std::min(fe_app.controller_count, FE_MAX_CONTROLLERS);
    for (int i = 0; i < open; i++) {
        std::snprintf(label, sizeof label, "Connected %d", i + 1);
        fe_menu_item(label, controller_name(i), false, nullptr, nullptr);
    }
    if (open <= 0)
        fe_menu_item("No controllers connected", nullptr, false, nullptr,
                     "Plug one in at any time; it is detected automatically.");
    fe_menu_footer();
    leave_on_back(FE_MENU_PLAYER_CONTROLLERS);
}
