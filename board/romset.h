// ROM sets: the catalogue of the three games, opening a set (folder or zip
// archive), finding its files by name or by size and CRC-32, verification with
// a message for the user, and loading into the board's three memory regions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sched/host_memory.h"

struct zip;

enum : uint32_t {
    ROMSET_REGION_PROGRAM = 0,
    ROMSET_REGION_NAND = 1,
    ROMSET_REGION_SOUND = 2,
};

constexpr int ROMSET_GAME_COUNT = 3;
constexpr uint32_t ROMSET_PROGRAM_REGION_SIZE = 0x400000; // the 2 MiB program file, twice
constexpr uint32_t ROMSET_NAND_SIZE = 0x8400000;          // 65,536 pages of 2,112 bytes
constexpr uint32_t ROMSET_SOUND_SIZE = 0x800000;
constexpr uint64_t ROMSET_FOLDER_FILE_LIMIT = 0x10000000; // larger folder files are not listed
constexpr uint64_t ROMSET_READ_LIMIT = 0x20000000;        // archives and files read whole

// One expected file of a set.
struct romset_file {
    const char *name;
    uint32_t size;
    uint32_t crc32;
    uint32_t region; // ROMSET_REGION_*
    uint32_t offset; // where the file starts in its region
    uint8_t swap;    // XOR applied to the byte index while copying (1 swaps 16-bit words)
};

// One catalogue record; `files` ends with a row whose name is null.
struct romset_game {
    int32_t index;
    const char *id;
    const char *short_name;
    const char *title;
    const char *full_title;
    const char *archive;
    const romset_file *files;
    uint32_t idle_offset;
    uint32_t idle_pc;
    uint8_t has_dips;
};

// One file of an opened source.
struct romset_entry {
    std::string name; // zip members: the last path component
    uint32_t size;    // zip members: the uncompressed size
    uint32_t crc32;
    int32_t zip_index; // -1 for folder files
    uint8_t crc_known; // folder files get their CRC on first use
};

struct romset_zip_closer {
    void operator()(zip *z) const;
};

enum : uint8_t {
    ROMSET_SOURCE_FOLDER = 0,
    ROMSET_SOURCE_ZIP = 1,
};

// An opened path: a folder, or a zip archive held in memory.
struct romset_source {
    uint8_t kind = ROMSET_SOURCE_FOLDER;
    uint8_t ok = 0;
    std::string path;
    std::vector<uint8_t> archive;                       // the whole zip file
    std::unique_ptr<zip, romset_zip_closer> zip_reader; // reader over `archive`; declared after it
    std::vector<romset_entry> entries;
};

// A loaded set.
struct romset_loaded {
    int32_t game = 0;
    page_buffer<uint64_t> program; // 0x80000 words, 8 bytes each in big-endian order
    page_buffer<uint8_t> nand;     // ROMSET_NAND_SIZE bytes, a page image the flash shares
    page_buffer<uint8_t> sound;    // ROMSET_SOUND_SIZE bytes
    uint32_t program_crc = 0;      // CRC-32 of the program file as read
};

// The catalogue record of game 0..2; null for any other index.
const romset_game *romset_game_by_index(int index);

std::vector<romset_source> romset_open(const char *path);
// The entry matching a file row (by name ignoring case, else by size and CRC-32),
// or null; `source_out` (optional) receives the source holding it.
romset_entry *romset_find(std::vector<romset_source> &sources, const romset_file *row, romset_source **source_out);
uint32_t romset_entry_crc(romset_source *source, romset_entry *entry);
bool romset_read_entry(romset_source *source, const romset_entry *entry, std::vector<uint8_t> *out);

// True when every file of the game is present with the right size and CRC-32;
// otherwise false with the message set. With `guess` given, it receives another
// game whose set the path holds, or null.
bool romset_verify(int game, const char *path, std::string *message, const romset_game **guess);
bool romset_load(int game, const char *path, romset_loaded *out, std::string *message);
