// Helpers of the frontend's SDL tests: a scratch folder, reading a file back,
// and a small PNG writer for the tests that write out what they drew.
#pragma once

#include <cstdint>
#include <string>

// A fresh folder under /tmp that removes itself with what it holds.
struct scratch_dir {
    std::string path;
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
};

// The whole file, or "" when it cannot be read.
std::string read_file_text(const std::string &path);

// 0x00RRGGBB pixels, w x h, as an 8-bit RGB PNG; false when it cannot be written.
bool picture_png_write(const std::string &path, const uint32_t *pixels, int w, int h);
