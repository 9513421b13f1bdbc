// Helpers shared by the ROM-set tests: a scratch folder and small images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkromset/mkromset.h"

// A fresh folder under /tmp, removed with everything in it by scratch_remove.
std::string scratch_create();
void scratch_remove(const std::string &dir);

// Deterministic non-trivial bytes.
std::vector<uint8_t> pattern_bytes(size_t size, uint32_t seed);

// A spec with a small program, NAND and sound image for `game`.
mkromset_spec sample_spec(int game);

// Adds (or returns) the options of one file of the spec.
mkromset_file_opts &file_opts(mkromset_spec &spec, const char *name);

// Builds the set; an empty string on success, else the builder's message.
std::string build_set(const mkromset_spec &spec, const std::string &path);

bool write_file(const std::string &path, const std::vector<uint8_t> &data);
std::vector<uint8_t> read_file(const std::string &path);
