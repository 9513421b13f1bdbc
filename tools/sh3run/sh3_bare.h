// A bare SH-3 machine for tests and tools: program ROM at physical 0, 8 MiB of
// RAM at 0x0C000000, the CPU's on-chip registers at 0x04000000-0x07FFFFFF and
// 0xFFFFD000 up, nothing else (reads give 0, writes are dropped unless a test
// port is attached), one CPU under the scheduler at 102.4 MHz. Accesses follow
// the board's rule: one of 2, 4 or 8 bytes at a misaligned address works on
// the aligned unit that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cpu/sh_cpu.h"
#include "sched/sched.h"

constexpr uint32_t SH3_BARE_CLOCK = 102400000;
constexpr uint32_t SH3_BARE_RAM_BASE = 0x0C000000;
constexpr uint32_t SH3_BARE_RAM_SIZE = 0x800000;
constexpr size_t SH3_BARE_ROM_MAX = 0x4000000; // 64 MiB

// Accesses outside ROM and RAM, for tests that need a device (size 1, 2, 4 or 8).
typedef uint64_t (*sh3_port_read_fn)(void *user, uint32_t addr, int size);
typedef void (*sh3_port_write_fn)(void *user, uint32_t addr, uint64_t value, int size);

struct sh3_bare {
    scheduler sched;
    sched_device device;
    sh_cpu *cpu;
    // Images held as 64-bit words of 8 big-endian bytes: byte a lives at host byte a ^ 7.
    std::vector<uint8_t> rom;
    std::vector<uint8_t> ram;
    uint32_t rom_size; // bytes, a multiple of 8
    sched_timer *stop_timer;
    sched_timer *vblank_timer; // raises line 2 (held) once armed
    bool stopped;
    sh3_port_read_fn port_read;
    sh3_port_write_fn port_write;
    void *port_user;
    // Code-write watch: when set, a RAM write whose halfwords have a non-zero
    // count in code_map (one byte per RAM halfword) reports (address, length)
    // to code_write after the store, as the board does for the recompiler.
    const uint8_t *code_map;
    void (*code_write)(void *user, uint32_t addr, uint32_t len);
    void *code_user;
};

// Builds the machine around a big-endian ROM image and resets it; false with
// a message when the image is empty or too large.
bool sh3_bare_init(sh3_bare *m, const std::vector<uint8_t> &rom_image, char *err, size_t err_size);
void sh3_bare_destroy(sh3_bare *m);
// Resets the CPU as the board does (the device's reset line, then the CPU).
void sh3_bare_reset(sh3_bare *m);
// Raises the vblank interrupt (line 2, held) every period from now on.
void sh3_bare_start_vblank(sh3_bare *m, sched_time period);
// Runs timeslices until `cycles` more CPU cycles of emulated time have passed.
void sh3_bare_run(sh3_bare *m, uint64_t cycles);
// Reads a loaded file; false with a message.
bool sh3_bare_load_file(const char *path, std::vector<uint8_t> *out, char *err, size_t err_size);
