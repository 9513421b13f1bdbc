// The PNG writer: 8-bit RGB, one IDAT chunk, written atomically.
#pragma once

#include <cstdint>

bool fe_png_write(const char *path, const uint8_t *rgb, int width, int height);
