// NVRAM files: the board's NVRAM blob kept per set and ROM revision.
#pragma once

#include <cstddef>

bool fe_nvram_path(char *path, size_t size);
void fe_nvram_save();
// Hands a stored file to the adapter after a ROM load.
void fe_nvram_restore();
