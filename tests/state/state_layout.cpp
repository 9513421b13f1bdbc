#include "tests/state/state_layout.h"

#include "blitter/blit_device.h"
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
    constexpr size_t TIME = 12;
    state_layout l{};
    size_t at = MSTATE_HEADER_SIZE + TIME + 1 + 8;
    l.quanta_count = at;
    at += 4 + size_t(get32(s, at)) * (8 + 8 + TIME);
    l.device = at;
    at += 4 + 4 + 1 + 1 + 8 + TIME + 4 + 4 + 4 + 35 * (4 + 4 + 1 + 4 + 32 * 4);
    l.spin = at;
    at += 4;
    l.timers = at;
    at += 4 + size_t(get32(s, at)) * (1 + 4 + 3 * TIME);
    l.active = at;
    const uint32_t m = get32(s, at);
    at += 4;
    for (uint32_t i = 0; i < m; i++) {
        l.active_entries.push_back(at);
        const int32_t index = int32_t(get32(s, at));
        at += 4 + (index < 0 ? 4 + 4 + 2 * TIME + 1 : 0);
    }
    l.cpu = at;
    at += SH_STATE_SIZE;
    l.rtc = at;
    at += 40 + 512 + 7;
    l.nand = at;
    at += 1 + 1 + 4 + 4 + 4 + 4 + 1 + 1 + 1 + 2112;
    at += 4 + size_t(get32(s, at)) * (4 + 135168);
    l.ymz = at;
    at += YMZ770_STATE_SIZE;
    l.blitter = at;
    at += 8 * 4 + 4 * 4 + 4 + 8 + 2 + 4 + 1 + 4 + BLIT_FPGA_CONFIG_BYTES;
    if (!rewind) {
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
    l.end = at + BOARD_REGS_SIZE;
    return l;
}
