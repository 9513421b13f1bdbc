// A blitter wired as the board wires it (8 MiB of RAM in the board's layout,
// a scheduler for the busy timer), and a builder of command lists.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blitter/blit_device.h"

namespace blit_test {

constexpr uint32_t RAM_SIZE = 0x800000;
constexpr uint32_t RAM_BASE = 0x0C000000; // guest address of RAM
constexpr uint32_t ALL = 0xFFFFFFFF;

// Upload pixel word: bit 15 opaque, 5-bit red, green, blue.
constexpr uint16_t px16(uint32_t r, uint32_t g, uint32_t b, bool opaque = true)
{
    return uint16_t((opaque ? 0x8000 : 0) | r << 10 | g << 5 | b);
}
// The video-memory pixel an upload makes of it.
constexpr uint32_t px32(uint32_t r, uint32_t g, uint32_t b, bool opaque = true)
{
    return (opaque ? BLIT_PIXEL_OPAQUE : 0) | r << 19 | g << 11 | b << 3;
}

struct Draw {
    uint16_t attr = 0; // without the opcode
    uint8_t s_alpha = 0, d_alpha = 0;
    uint16_t src_x = 0, src_y = 0;
    int16_t dst_x = 0, dst_y = 0;
    uint16_t width = 1, height = 1;
    uint8_t tint_r = 32, tint_g = 32, tint_b = 32;
};

struct List {
    std::vector<uint16_t> words;

    List &upload(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const std::vector<uint16_t> &pixels)
    {
        words.insert(words.end(), {0x2000, 0, 0, 0, x, y, uint16_t(w - 1), uint16_t(h - 1)});
        words.insert(words.end(), pixels.begin(), pixels.end());
        return *this;
    }
    // An upload of w x h pixels all of one value.
    List &fill(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t pixel)
    {
        return upload(x, y, w, h, std::vector<uint16_t>(size_t(w) * h, pixel));
    }
    List &draw(const Draw &d)
    {
        words.insert(words.end(),
                     {uint16_t(0x1000 | d.attr), uint16_t(d.s_alpha << 11 | d.d_alpha << 3), d.src_x, d.src_y,
                      uint16_t(d.dst_x), uint16_t(d.dst_y), uint16_t(d.width - 1), uint16_t(d.height - 1),
                      uint16_t(d.tint_r << 2), uint16_t(d.tint_g << 10 | d.tint_b << 2)});
        return *this;
    }
    List &clip(uint16_t window) { return raw({0xC000, window}); }
    List &end() { return raw({0x0000}); }
    List &raw(std::initializer_list<uint16_t> w)
    {
        words.insert(words.end(), w);
        return *this;
    }
};

struct Machine {
    scheduler sched;
    std::vector<uint8_t> ram;
    blit_device b;

    // threaded: what NB7K_BLIT_THREAD asks for.
    explicit Machine(bool threaded = true) : ram(RAM_SIZE, 0)
    {
        sched_init(&sched);
        blit_init(&b);
        b.ram_size = RAM_SIZE;
        b.ram_mask = RAM_SIZE - 1;
        setenv("NB7K_BLIT_THREAD", threaded ? "1" : "0", 1);
        blit_setup(&b, &sched);
        unsetenv("NB7K_BLIT_THREAD");
        blit_reset(&b);
        b.ram = ram.data();
        blit_reset(&b);
    }
    ~Machine()
    {
        blit_release(&b);
        sched_destroy(&sched);
    }
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // A big-endian word at a guest address, in the board's RAM layout.
    void poke(uint32_t addr, uint16_t w) { std::memcpy(&ram[((addr & (RAM_SIZE - 1)) & ~1u) ^ 6], &w, 2); }
    uint16_t peek(const uint8_t *mem, uint32_t addr) const
    {
        uint16_t w;
        std::memcpy(&w, &mem[((addr & (RAM_SIZE - 1)) & ~1u) ^ 6], 2);
        return w;
    }
    void load(uint32_t addr, const List &l)
    {
        for (size_t i = 0; i < l.words.size(); i++)
            poke(uint32_t(addr + 2 * i), l.words[i]);
    }
    // Places the list in RAM and starts it through the registers.
    void run(const List &l, uint32_t addr = RAM_BASE + 0x1000)
    {
        load(addr, l);
        blit_reg_write(&b, BLIT_REG_LIST_ADDR, addr, ALL);
        blit_reg_write(&b, BLIT_REG_EXEC, 1, ALL);
    }
    // A video-memory pixel, once no list runs.
    uint32_t px(int x, int y)
    {
        blit_wait_idle(&b);
        return b.vram->pixels[size_t(y) * BLIT_VRAM_WIDTH + x];
    }
    void set_px(int x, int y, uint32_t v)
    {
        blit_wait_idle(&b);
        b.vram->pixels[size_t(y) * BLIT_VRAM_WIDTH + x] = v;
    }
};

} // namespace blit_test
