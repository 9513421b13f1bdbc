// The data half of the hotkeys: names, labels and default bindings, and the
// names the gadget and controller screens show. The SDL side (matching
// events, the chord, binding names) lives with the input code.
#include "frontend/fe_hotkeys.h"

// Key numbers are SDL scancodes; -1 is "none".
const fe_hotkey_name fe_hotkey_names[FE_HOTKEY_COUNT] = {
    {"menu", "Quick Menu", {41, -1, -1}},              // Escape
    {"quick_save", "Quick Save", {62, -1, -1}},        // F5
    {"quick_load", "Quick Load", {66, -1, -1}},        // F9
    {"slot_prev", "Previous Slot", {63, -1, -1}},      // F6
    {"slot_next", "Next Slot", {64, -1, -1}},          // F7
    {"screenshot", "Screenshot", {69, -1, -1}},        // F12
    {"fullscreen", "Toggle Fullscreen", {68, -1, -1}}, // F11
    {"rewind", "Rewind (hold)", {42, -1, -1}},         // Backspace
    {"pause", "Pause", {72, 19, -1}},                  // Pause, P
    {"toggle_fps", "Toggle FPS", {67, -1, -1}},        // F10
    {"reset", "Reset Game", {60, -1, -1}},             // F3
};

const char *const fe_gadget_position_names[6] = {"Top left",     "Top right",  "Bottom left",
                                                 "Bottom right", "Top centre", "Bottom centre"};

const char *const fe_builtin_gadget_labels[FE_BUILTIN_GADGETS] = {"FPS", "Frame Time", "Input Display"};

const char *const fe_menu_combo_names[4] = {"Back + Start", "Guide", "Right stick click", "L3 + R3"};

void fe_hotkeys_defaults()
{
    for (int i = 0; i < FE_HOTKEY_COUNT; i++)
        fe_app.hotkeys[i] = fe_hotkey_names[i].defaults;
}
