// Where the blocks of a machine state (or of a rewind payload) begin, found by
// walking the stream the way the reader does; and small editing helpers for
// building damaged or unusual states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct state_layout {
    size_t quanta_count; // u32 quantum count
    size_t device;       // execute device block
    size_t spin;
    size_t timers; // u32 persistent timer count
    size_t active; // u32 active-list count
    std::vector<size_t> active_entries;
    size_t cpu, rtc, nand, ymz, blitter;
    size_t ram;   // u32 RAM length (full states), else == cache
    size_t cache; // u32 cache page count
    size_t board; // board registers
    size_t end;   // after the board registers (the rewind deltas begin here)
};

// Offsets inside the board registers.
constexpr size_t REG_SOUND_RATE = 16, REG_SOUND_PERIOD = 20, REG_SOUND_SECONDS = 28, REG_SOUND_INDEX = 32;

state_layout state_walk(const std::vector<uint8_t> &s, bool rewind);

uint32_t get32(const std::vector<uint8_t> &s, size_t at);
void set32(std::vector<uint8_t> &s, size_t at, uint32_t v);
void set64(std::vector<uint8_t> &s, size_t at, uint64_t v);
void put32(std::vector<uint8_t> &s, uint32_t v);
