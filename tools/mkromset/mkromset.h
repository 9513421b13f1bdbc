// Synthetic ROM sets for tests: from a program binary (and optional NAND and
// sound images) build the files of one game's set, each padded to its
// catalogue size, byte-swapped as the catalogue says and with four bytes chosen
// so that its CRC-32 is the catalogue value; write them as a zip archive or a
// folder. Adjustments per file make the broken sets tests need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Changes to one file of the set, named by its catalogue name.
struct mkromset_file_opts {
    std::string name;
    std::string store_as;     // member or file name to use instead of the catalogue name
    bool has_raw = false;     // `raw` replaces the file's content (padded, not swapped)
    std::vector<uint8_t> raw; // the file as stored in the set
    int64_t patch_at = -1;    // file offset of the four CRC bytes; -1: the last four bytes
    int64_t truncate = -1;    // keep only this many bytes (after the CRC is forced)
    bool corrupt = false;     // change one byte after the CRC is forced
    bool omit = false;        // leave the file out
};

struct mkromset_spec {
    int game = 0;
    std::vector<uint8_t> program; // program ROM as the CPU reads it, up to 2 MiB
    std::vector<uint8_t> nand;    // NAND image, up to 0x8400000 bytes
    std::vector<uint8_t> sound;   // sound region as the chip reads it, up to 8 MiB
    std::vector<mkromset_file_opts> files;
    std::string prefix;  // zip: put before each member name; folder: a sub-folder path
    bool folder = false; // write a folder instead of a zip archive
};

// One file of a built set, as it will be stored.
struct mkromset_output {
    std::string name; // including the prefix
    std::vector<uint8_t> data;
};

// Chooses data[at .. at+3] so that the CRC-32 (zlib's) of all `size` bytes is
// `crc`; false when the four bytes do not fit.
bool mkromset_force_crc(uint8_t *data, size_t size, size_t at, uint32_t crc);

// Builds the files of the set in memory.
bool mkromset_make_files(const mkromset_spec &spec, std::vector<mkromset_output> *out, char *msg, size_t msg_size);

// Builds the set and writes it to `out_path` (a zip file, or a folder that is
// created when missing; files already in it stay unless overwritten).
bool mkromset_build(const mkromset_spec &spec, const char *out_path, char *msg, size_t msg_size);

// Game index for "0".."2" or a set id; -1 when neither.
int mkromset_game_from_text(const char *text);

bool mkromset_read_file(const char *path, std::vector<uint8_t> *out, char *msg, size_t msg_size);
