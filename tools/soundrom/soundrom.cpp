/*
 * Copies phrase streams and then sequence step lists back to back into an 8 MiB image filled with
 * 0xFF, starting at SOUNDROM_DATA, and writes a four-byte table entry for each one. The caller's
 * region and addresses change only when every item is checked and placed, because the results are
 * swapped in at the very end. The finished region is then split into two chip images with the
 * bytes of each 16-bit word swapped, and these are written as two files.
 */
#include "tools/soundrom/soundrom.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/common/tool_files.h"

namespace {

// An entry holds the given first byte, then the address high byte first: address 0x000812 gives 00
// 08 12. Only the low 24 bits are kept, which is enough for the 8 MiB region.
void put_entry(std::vector<uint8_t> &region, uint32_t entry, uint8_t first, uint32_t address)
{
    region[entry] = first;
    region[entry + 1] = uint8_t(address >> 16);
    region[entry + 2] = uint8_t(address >> 8);
    region[entry + 3] = uint8_t(address);
}

bool place(std::vector<uint8_t> &region, uint32_t *next, const std::vector<uint8_t> &data, const char *what,
           int32_t index, uint32_t *address, char *msg, size_t msg_size)
{
    // The check compares the size with the room that is left instead of adding it to *next, so the
    // sum cannot overflow. With next at 0x7FFFF0 there are 16 bytes left: a 16-byte item fits
    // exactly and a 17-byte one fails.
    if (data.size() > SOUNDROM_SIZE - *next) {
        std::snprintf(msg, msg_size, "%s %d does not fit: %zu bytes at 0x%06X pass the end of the 8 MiB sound ROM",
                      what, index, data.size(), *next);
        return false;
    }
    *address = *next;
    // Items are packed with no alignment or padding, so after an odd-length item the next one
    // starts at an odd address.
    std::copy(data.begin(), data.end(), region.begin() + *next);
    *next += uint32_t(data.size());
    return true;
}

// The index is marked as used only after both checks pass. Phrases and sequences each have their
// own array, so phrase 3 and sequence 3 can both exist.
bool check_index(bool used[256], int32_t index, const char *what, char *msg, size_t msg_size)
{
    if (index < 0 || index > 255) {
        std::snprintf(msg, msg_size, "%s number %d is outside 0..255", what, index);
        return false;
    }
    if (used[index]) {
        std::snprintf(msg, msg_size, "%s %d is given twice", what, index);
        return false;
    }
    used[index] = true;
    return true;
}

} // namespace

bool soundrom_build(const std::vector<soundrom_phrase> &phrases, const std::vector<soundrom_sequence> &sequences,
                    std::vector<uint8_t> &region, std::vector<uint32_t> *addresses, char *msg, size_t msg_size)
{
    std::vector<uint8_t> image(SOUNDROM_SIZE, 0xFF);
    std::vector<uint32_t> placed;
    bool used_phrases[256] = {};
    bool used_sequences[256] = {};
    uint32_t next = SOUNDROM_DATA;
    for (const auto &p : phrases) {
        if (!check_index(used_phrases, p.index, "phrase", msg, msg_size))
            return false;
        if (p.attr > 7) {
            std::snprintf(msg, msg_size, "phrase %d: attribute %d is outside 0..7", p.index, p.attr);
            return false;
        }
        uint32_t address = 0;
        if (!place(image, &next, p.stream, "phrase", p.index, &address, msg, msg_size))
            return false;
        // The attribute moves into bits 4..6, so attr 5 gives a first byte of 0x50. Entry 255 sits
        // at 0x3FC, just below the sequence table at 0x400.
        put_entry(image, SOUNDROM_PHRASE_TABLE + 4 * uint32_t(p.index), uint8_t(p.attr << 4), address);
        placed.push_back(address);
    }
    for (const auto &s : sequences) {
        if (!check_index(used_sequences, s.index, "sequence", msg, msg_size))
            return false;
        // An empty step list passes, because 0 is even. It gets an address but takes no bytes, so
        // the next item gets the same address.
        if (s.steps.size() % 2) {
            std::snprintf(msg, msg_size, "sequence %d has an odd number of bytes (steps are register, value pairs)",
                          s.index);
            return false;
        }
        uint32_t address = 0;
        if (!place(image, &next, s.steps, "sequence", s.index, &address, msg, msg_size))
            return false;
        put_entry(image, SOUNDROM_SEQUENCE_TABLE + 4 * uint32_t(s.index), 0, address);
        placed.push_back(address);
    }
    // On every early return above, region and addresses are left as they were.
    region.swap(image);
    if (addresses)
        addresses->swap(placed);
    return true;
}

void soundrom_split(const std::vector<uint8_t> &region, std::vector<uint8_t> &u23, std::vector<uint8_t> &u24)
{
    u23.assign(SOUNDROM_CHIP_SIZE, 0xFF);
    u24.assign(SOUNDROM_CHIP_SIZE, 0xFF);
    // i ^ 1 swaps each pair of bytes: u23[0] = region[1] and u23[1] = region[0]. Chip bytes with
    // no matching byte in a shorter region stay 0xFF.
    for (size_t i = 0; i < SOUNDROM_CHIP_SIZE; i++) {
        if ((i ^ 1) < region.size())
            u23[i] = region[i ^ 1];
        if (SOUNDROM_CHIP_SIZE + (i ^ 1) < region.size())
            u24[i] = region[SOUNDROM_CHIP_SIZE + (i ^ 1)];
    }
}

bool soundrom_write(const char *dir, const std::vector<uint8_t> &region, char *msg, size_t msg_size)
{
    std::vector<uint8_t> u23, u24;
    soundrom_split(region, u23, u24);
    const std::string base = std::string(dir) + "/";
    // u24 is written only if writing u23 succeeded, so msg describes the write that failed.
    return tool_write_file((base + "u23").c_str(), u23.data(), u23.size(), msg, msg_size) &&
           tool_write_file((base + "u24").c_str(), u24.data(), u24.size(), msg, msg_size);
}
