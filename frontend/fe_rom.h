// ROM loading, search, choice and version switch.
#pragma once

#include <cstddef>

bool fe_rom_load(const char *path);
void fe_rom_search(const char *archive, char *path, size_t size);
void fe_rom_choose(const char *path);
void fe_version_switch(int version);
// status_text when the selected version has no ROM path.
void fe_rom_status_no_path();
