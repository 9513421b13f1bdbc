/*
 * Finds where each block of a full machine state or of a rewind payload begins by stepping over
 * the stream as the reader does, adding fixed block sizes and the counts stored in the stream. The
 * helpers read and write little-endian fields so that tests can edit or extend states.
 */
#include "tests/state/state_layout.h"

#include "blitter/blit_state.h"
#include "board/devices/nand.h"
#include "board/devices/rtc9701.h"
#include "board/devices/ymz770.h"
#include "board/mstate.h"
#include "cpu/sh_cpu.h"

uint32_t get32(const std::vector<uint8_t> &s, size_t at)
{
    return uint32_t(s[at]) | uint32_t(s[at + 1]) << 8 | uint32_t(s[at + 2]) << 16 | uint32_t(s[at + 3]) << 24;
}

void set32(std::vector<uint8_t> &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void set64(std::vector<uint8_t> &s, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        s[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void put32(std::vector<uint8_t> &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s.push_back(uint8_t(v >> (8 * i)));
}

state_layout state_walk(const std::vector<uint8_t> &s, bool rewind)
{
    state_layout l{};
    size_t at = MSTATE_HEADER_SIZE + MSTATE_SCHEDULER_SIZE;
    l.quanta_count = at;
    // Each count comes from the stream itself, so the walk relies on a well-formed state.
    at += 4 + size_t(get32(s, at)) * MSTATE_QUANTUM_SIZE;
    l.device = at;
    at += MSTATE_DEVICE_SIZE;
    l.spin = at;
    at += 4;
    l.timers = at;
    at += 4 + size_t(get32(s, at)) * MSTATE_TIMER_SIZE;
    l.active = at;
    const uint32_t m = get32(s, at);
    at += 4;
    for (uint32_t i = 0; i < m; i++) {
        l.active_entries.push_back(at);
        const int32_t index = int32_t(get32(s, at));
        // A negative index marks a one-shot whose fields follow inline, while a persistent timer's
        // entry is only its 4-byte index.
        at += 4 + (index < 0 ? MSTATE_ONE_SHOT_SIZE : 0);
    }
    l.cpu = at;
    at += SH_STATE_SIZE;
    l.rtc = at;
    at += RTC9701_STATE_SIZE;
    l.nand = at;
    at += NAND_STATE_FIXED_BYTES + NAND_PAGE_TOTAL_BYTES;
    at += 4 + size_t(get32(s, at)) * (4 + NAND_BLOCK_TOTAL_BYTES);
    l.ymz = at;
    at += YMZ770_STATE_SIZE;
    l.blitter = at;
    at += BLIT_STATE_REGS_SIZE;
    if (!rewind) {
        // Full states only: a bitmap of one bit per tile plus 8 more bytes, a 64-bit length with
        // that many bytes, then RAM as a u32 length and its data.
        at += BLIT_TILE_COUNT / 8 + 8;
        const uint64_t packed = uint64_t(get32(s, at)) | uint64_t(get32(s, at + 4)) << 32;
        at += 8 + packed;
        l.ram = at;
        at += 4 + get32(s, at);
    }
    l.cache = at;
    if (rewind)
        l.ram = at;
    at += 4 + size_t(get32(s, at)) * (4 + MSTATE_CACHE_PAGE_BYTES);
    l.board = at;
    l.end = at + MSTATE_BOARD_REGS_SIZE;
    return l;
}
