// The persisted options: defaults, reading them out of fe_app.ini, the DIP
// words, and writing everything back to settings.ini.
#pragma once

#include "frontend/fe_app.h"

// Resets fe_app.settings (DIP words and gadgets included) to the defaults.
void fe_settings_defaults();
// Every input binding takes its input's defaults; every hotkey its default.
void fe_bindings_defaults();
// Reads the settings, ROM paths, bindings, hotkeys, DIP words and gadgets out
// of fe_app.ini (already loaded) and clamps them.
void fe_settings_read();
// Reads what belongs to the selected version (bindings, gadgets, DIP words)
// out of fe_app.ini again, after a version switch.
void fe_settings_read_version();
void fe_dips_load();
// Copies every persisted value into fe_app.ini and writes settings.ini.
void fe_settings_save();

// "%d,%d,%d" of key, alternate key and pad; false (binding unchanged) when the
// text is not exactly three integers.
bool fe_binding_parse(const char *text, fe_binding *binding);
void fe_binding_format(const fe_binding &binding, char *out, size_t size);
