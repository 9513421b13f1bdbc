// The SDL side of the hotkeys: whether an event fires a hotkey, whether the
// controller chord that opens the menu is held, and the names bindings are
// shown with.
#include "frontend/fe_hotkeys.h"

#include <SDL.h>

#include <cstdio>

namespace {

// Names are indexed by SDL controller button number. The static_assert keeps one name per button,
// so any pad below NAMED_BUTTONS has a name.
const char *const button_names[] = {"A",       "B",    "X",       "Y",       "Back",    "Guide",   "Start",
                                    "L3",      "R3",   "LB",      "RB",      "D-Up",    "D-Down",  "D-Left",
                                    "D-Right", "Misc", "Paddle1", "Paddle2", "Paddle3", "Paddle4", "Touchpad"};
constexpr int NAMED_BUTTONS = int(sizeof button_names / sizeof button_names[0]);
static_assert(NAMED_BUTTONS == SDL_CONTROLLER_BUTTON_MAX, "one name per SDL controller button");

bool button(SDL_GameController *c, SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; }

// combo uses the order of fe_menu_combo_names; any other value never holds.
bool chord_held(SDL_GameController *c, int combo)
{
    switch (combo) {
    case 0:
        return button(c, SDL_CONTROLLER_BUTTON_BACK) && button(c, SDL_CONTROLLER_BUTTON_START);
    case 1:
        return button(c, SDL_CONTROLLER_BUTTON_GUIDE);
    case 2:
        return button(c, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    case 3:
        return button(c, SDL_CONTROLLER_BUTTON_LEFTSTICK) && button(c, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    default:
        return false;
    }
}

} // namespace

bool fe_hotkey_match(const SDL_Event *event, int hotkey)
{
    if (!event || hotkey < 0 || hotkey >= FE_HOTKEY_COUNT)
        return false;
    const fe_binding &b = fe_app.hotkeys[hotkey];
    // Only pads below FE_PAD_AXIS match a button press, so an axis binding never fires here. Key
    // repeats are ignored, so holding a key fires its hotkey once.
    if (event->type == SDL_CONTROLLERBUTTONDOWN)
        return b.pad >= 0 && b.pad < FE_PAD_AXIS && event->cbutton.button == b.pad;
    if (event->type == SDL_KEYDOWN && !event->key.repeat) {
        const int scancode = event->key.keysym.scancode;
        // A key of -1 means none and never matches.
        return (b.key >= 0 && scancode == b.key) || (b.alt_key >= 0 && scancode == b.alt_key);
    }
    return false;
}

bool fe_menu_combo_held()
{
    // The chord on any one of the open controllers is enough.
    for (int i = 0; i < fe_app.controller_count; i++)
        if (chord_held(fe_app.controllers[i], fe_app.settings.menu_combo))
            return true;
    return false;
}

void fe_pad_binding_name(int pad, char *out, size_t size)
{
    if (pad < 0) {
        std::snprintf(out, size, "-");
    } else if (pad < NAMED_BUTTONS) {
        std::snprintf(out, size, "%s", button_names[pad]);
    } else if (pad < FE_PAD_AXIS) {
        std::snprintf(out, size, "Button %d", pad);
    } else {
        // Each axis takes two pad values past FE_PAD_AXIS: FE_PAD_AXIS + 3 gives axis 1. The sign
        // is "+" when pad itself is odd, else "-".
        const int axis = (pad - FE_PAD_AXIS) / 2;
        const char *name = nullptr;
        // Axes beyond those SDL knows are shown as "axis".
        if (axis < SDL_CONTROLLER_AXIS_MAX)
            name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis));
        std::snprintf(out, size, "%s%s", name ? name : "axis", (pad & 1) ? "+" : "-");
    }
}

void fe_key_binding_name(int scancode, char *out, size_t size)
{
    if (scancode < 0) {
        std::snprintf(out, size, "-");
        return;
    }
    // A scancode beyond SDL's range, or one SDL gives no name for, is shown as "?".
    const char *name = scancode < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(scancode)) : nullptr;
    std::snprintf(out, size, "%s", name && name[0] ? name : "?");
}
