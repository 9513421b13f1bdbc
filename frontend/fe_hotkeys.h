// Hotkeys, the controller chord that opens the menu, and binding names.
#pragma once

#include "frontend/fe_app.h"

union SDL_Event;

struct fe_hotkey_name {
    const char *key;   // settings key
    const char *label; // menu label
    fe_binding defaults;
};

extern const fe_hotkey_name fe_hotkey_names[FE_HOTKEY_COUNT];
extern const char *const fe_gadget_position_names[6];
extern const char *const fe_builtin_gadget_labels[FE_BUILTIN_GADGETS];
extern const char *const fe_menu_combo_names[4];

void fe_hotkeys_defaults();
bool fe_hotkey_match(const SDL_Event *event, int hotkey);
bool fe_menu_combo_held();
void fe_pad_binding_name(int pad, char *out, size_t size); // out of 48 bytes
void fe_key_binding_name(int scancode, char *out, size_t size);
