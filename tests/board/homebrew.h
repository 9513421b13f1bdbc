// The homebrew programs' ROM sets: the assembled program of a game, its NAND
// image (the sprite sheet and the bytes the demo reads each frame) and a
// sound ROM holding one phrase, written as a set folder by the synthetic
// ROM-set builder. Shared by the board tests and the board benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum homebrew_kind {
    HOMEBREW_DEMO, // idles at the game's idle PC, draws, plays, stores
    HOMEBREW_BUSY, // never idles
};

// The demo's variables in RAM (offsets from HOMEBREW_VARS), as the programs lay them out.
enum : uint32_t {
    HOMEBREW_VARS = 0x0C003000,
    HB_FRAME = 0,
    HB_INPUT = 4,
    HB_PX = 8,
    HB_PY = 12,
    HB_FACE = 16,
    HB_BOOTS = 20,
    HB_PRESSES = 24,
    HB_NAND = 28,
    HB_PATCHED = 32,
    HB_SOUNDS = 36,
    HB_TICKS = 40,
    HB_INTEVT = 44,
    HB_SUM = 48,
    HB_SEEN = 52,
    HB_ID = 56,
};

constexpr int HOMEBREW_SHEET_W = 64;
constexpr int HOMEBREW_SHEET_H = 32;
constexpr uint32_t HOMEBREW_NAND_PAGE_BYTES = 2112;

// The 64 x 32 sprite sheet as upload pixel words (bit 15 opaque, 5-bit red,
// green, blue at bits 10, 5, 0); two 32 x 32 sprites side by side.
const std::vector<uint16_t> &homebrew_sheet();
// Byte `column` of NAND page 2, which the demo reads four bytes at a time.
uint8_t homebrew_level_byte(uint32_t column);
std::vector<uint8_t> homebrew_nand();
// The used part of the sound region: phrase 0, a tone of about 1.5 s.
std::vector<uint8_t> homebrew_sound();

// The assembled program for a game (0..2); false with a message.
bool homebrew_program(homebrew_kind kind, int game, std::vector<uint8_t> *out, std::string *message);
// Writes the set folder at `path`; false with a message.
bool homebrew_build_set(homebrew_kind kind, int game, const std::string &path, std::string *message);

// A scratch folder under /tmp that removes itself.
struct homebrew_scratch {
    std::string path;
    homebrew_scratch();
    ~homebrew_scratch();
    homebrew_scratch(const homebrew_scratch &) = delete;
    homebrew_scratch &operator=(const homebrew_scratch &) = delete;
};
