// Builds the board's 8 MiB sound region for the YMZ770: the phrase table
// (256 entries at 0), the sequence table (256 entries at 0x400) and the data
// they point to (from 0x800), then splits it into the two ROM files u23
// (region bytes 0..4 MiB) and u24 (4..8 MiB), each stored with the two bytes
// of every 16-bit word swapped. Unused bytes are 0xFF, so an unused table
// entry points beyond the ROM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t SOUNDROM_SIZE = 0x800000;
constexpr size_t SOUNDROM_CHIP_SIZE = 0x400000;
constexpr uint32_t SOUNDROM_PHRASE_TABLE = 0;
constexpr uint32_t SOUNDROM_SEQUENCE_TABLE = 0x400;
constexpr uint32_t SOUNDROM_DATA = 0x800;

struct soundrom_phrase {
    int32_t index;               // 0..255
    uint8_t attr;                // 0..7, bits 4..6 of the entry's first byte
    std::vector<uint8_t> stream; // compact frames
};

struct soundrom_sequence {
    int32_t index;              // 0..255
    std::vector<uint8_t> steps; // register, value pairs
};

// Lays out the region; the data goes in order, phrases first. On success
// region is the 8 MiB image and addresses (when given) holds each phrase's
// and then each sequence's byte address in the order passed.
bool soundrom_build(const std::vector<soundrom_phrase> &phrases, const std::vector<soundrom_sequence> &sequences,
                    std::vector<uint8_t> &region, std::vector<uint32_t> *addresses, char *msg, size_t msg_size);

// The two chip images of a region (u23 first), bytes of each 16-bit word swapped.
void soundrom_split(const std::vector<uint8_t> &region, std::vector<uint8_t> &u23, std::vector<uint8_t> &u24);

// Writes dir/u23 and dir/u24.
bool soundrom_write(const char *dir, const std::vector<uint8_t> &region, char *msg, size_t msg_size);
