// Whole-file reads and writes for the command-line tools, on the program's
// own file helpers (frontend/fe_files.h): only regular files are read, and a
// file is written through a temporary and a rename, so a failed write leaves
// what was there before. Failures return false with a message naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

bool tool_read_file(const char *path, std::vector<uint8_t> *out, char *msg, size_t msg_size);
bool tool_write_file(const char *path, const void *data, size_t len, char *msg, size_t msg_size);
