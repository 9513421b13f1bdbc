// The ordered section/key/value store behind settings.ini.
//
// Sections and keys are cut to the fields of fe_ini_entry (47 and 63 bytes),
// values to FE_INI_VALUE_MAX (2047); lookups cut the names they are given the
// same way, so a long name finds what was stored under it. Pointers returned by fe_ini_get
// stay valid until the next fe_ini_set, fe_ini_load or fe_ini_clear.
#pragma once

#include "frontend/fe_app.h"

void fe_ini_clear(fe_ini *ini);
// Adds every entry of the file to the store; false (store unchanged) when
// the file cannot be read.
bool fe_ini_load(fe_ini *ini, const char *path);
// Adds every entry of the text (length bytes, or up to a NUL byte) to the
// store. A carriage return inside a line is kept as read, so that a save
// writes the line back as it was.
void fe_ini_parse(fe_ini *ini, const char *text, size_t length);
// Replaces the value of an existing pair or appends a new entry. False when
// a name or the value would corrupt the file (it holds a line break) or the
// store cannot grow; the store is then unchanged.
bool fe_ini_set(fe_ini *ini, const char *section, const char *key, const char *value);
// The text of the file (malloc'd, the caller frees it), or null when memory is short.
char *fe_ini_format(const fe_ini *ini, size_t *length);
bool fe_ini_save(const fe_ini *ini, const char *path);
const char *fe_ini_get(const fe_ini *ini, const char *section, const char *key);
// Base-0 strtol of the value (decimal, 0x hexadecimal, leading 0 octal),
// saturated to the int32_t range; fallback when the pair is absent or holds
// no number.
int32_t fe_ini_get_int(const fe_ini *ini, const char *section, const char *key, int32_t fallback);
void fe_ini_set_int(fe_ini *ini, const char *section, const char *key, int32_t value);
