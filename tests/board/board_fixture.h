// Helpers of the board tests: the homebrew sets (built once per test program),
// booted boards, and runs that record what a game shows and plays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "tests/board/homebrew.h"

// The folder of a homebrew set, which the build writes (tests only read it).
const std::string &homebrew_set(homebrew_kind kind, int game);

struct board_deleter {
    void operator()(board *b) const;
};
using board_ptr = std::unique_ptr<board, board_deleter>;

// A board with the set loaded and reset (no NVRAM), or null after a failure.
board_ptr boot_homebrew(homebrew_kind kind, int game, bool recompiler);

// The input word the runs give at each frame: moves, button A at frames 100
// and 400 (a phrase each), button B at 200 and 300 (EEPROM writes).
uint32_t scripted_input(int frame);

// What a run shows and plays, and where the machine ends.
struct run_record {
    std::vector<uint32_t> frame_crcs;
    std::vector<float> audio;
    S_ regs{};
    uint32_t ram_crc = 0;
    uint64_t insns_interp = 0;
    uint64_t cycles_native = 0;
    uint64_t cycles_interp = 0;
};

uint32_t frame_crc(const board *b);
uint32_t ram_crc(const board *b);
// Runs `frames` frames with the scripted inputs and records them.
// Runs frames with the scripted inputs. With wait_for_compiler, each frame
// waits for a module the compile thread has in hand, so the share of compiled
// code no longer depends on how busy the machine is (the emulated results never do).
run_record run_frames(board *b, int frames, bool wait_for_compiler = false);
// Waits until the compile thread has finished the module it has in hand.
void wait_for_compile_thread(const board *b);

// Frames for the long comparisons: the full count in optimised builds,
// fewer under the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr int LONG_RUN_FRAMES = 150;
#else
constexpr int LONG_RUN_FRAMES = 600;
#endif
