// The ordered section/key/value store behind settings.ini.
#pragma once

#include "frontend/fe_app.h"

void fe_ini_clear(fe_ini *ini);
// Adds every entry of the file to the store; false (store unchanged) when
// the file cannot be read.
bool fe_ini_load(fe_ini *ini, const char *path);
// Replaces the value of an existing pair or appends a new entry. False when
// the value would corrupt the file (it holds a line break) or the store
// cannot grow; the store is then unchanged.
bool fe_ini_set(fe_ini *ini, const char *section, const char *key, const char *value);
bool fe_ini_save(const fe_ini *ini, const char *path);
const char *fe_ini_get(const fe_ini *ini, const char *section, const char *key);
int32_t fe_ini_get_int(const fe_ini *ini, const char *section, const char *key, int32_t fallback);
void fe_ini_set_int(fe_ini *ini, const char *section, const char *key, int32_t value);
