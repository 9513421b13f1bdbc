// The persisted options: defaults, reading them out of fe_app.ini, the DIP
// words, and writing everything back to settings.ini.
#pragma once

#include "frontend/fe_app.h"

// Loads settings.ini into fe_app.ini; false when it could not be read (the
// defaults then stand). A file that is there but could not be read is kept
// as "settings.ini.bad" before the first save replaces it, and is not
// replaced at all in this run when no such copy can be made.
bool fe_settings_load();
// Resets fe_app.settings (DIP words and gadgets included) to the defaults of
// the current adapter; nothing outside fe_app.settings changes.
void fe_settings_defaults();
// Every input binding takes its input's defaults; every hotkey its default.
void fe_bindings_defaults();
// Reads the settings, ROM paths, last-played times, bindings, hotkeys, DIP
// words and gadgets out of fe_app.ini (already loaded) and clamps them; a
// key that is absent or does not parse keeps the current value. What follows
// at start-up (the rewind feature, the command line) is the caller's.
void fe_settings_read();
// Reads what belongs to the selected version (DIP words, input bindings, the
// adapter's gadgets, each from its defaults) out of fe_app.ini again, after a
// version switch. The built-in gadgets and the hotkeys stay as they are.
void fe_settings_read_version();
void fe_dips_load();
// Copies every persisted value into fe_app.ini and writes settings.ini;
// failures are logged.
void fe_settings_save();

// "%d,%d,%d" of key, alternate key and pad; false (binding unchanged) when the
// text does not begin with three integers so separated. Text after the third
// is ignored.
bool fe_binding_parse(const char *text, fe_binding *binding);
void fe_binding_format(const fe_binding &binding, char *out, size_t size);
