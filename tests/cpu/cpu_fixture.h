// Test helper: a CPU record on a flat 64 KiB memory that records the
// addresses its callbacks receive, for running single instructions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cpu/sh_cpu.h"

// A bus of eight callbacks that forward through `mem_user` to load and store. These log each
// address, and each written value, before touching a 64 KiB big-endian array. The array wraps
// every address with & 0xFFFF.
struct flat_cpu {
    std::unique_ptr<sh_cpu> cpu{new sh_cpu};
    // The mask lets any 32-bit address land in the array, for example 0x0C001234 at index 0x1234.
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000, 0); // big-endian, address & 0xFFFF
    // The logs hold the addresses exactly as the core passed them, so tests can check the core's
    // own address reduction.
    std::vector<uint32_t> reads, writes;                         // addresses as the callbacks saw them
    std::vector<uint64_t> written;                               // values written

    flat_cpu()
    {
        sh_cpu_init(cpu.get());
        // The lambdas turn their first argument back into this object through `self`, so
        // `mem_user` must point here. Moving the fixture would leave it pointing at the old
        // object.
        cpu->mem_user = this;
        sh_set_bus(cpu.get(), {.read8 = [](void *u, uint32_t a) { return uint8_t(self(u)->load(a, 1)); },
                               .read16 = [](void *u, uint32_t a) { return uint16_t(self(u)->load(a, 2)); },
                               .read32 = [](void *u, uint32_t a) { return uint32_t(self(u)->load(a, 4)); },
                               .read64 = [](void *u, uint32_t a) { return self(u)->load(a, 8); },
                               .write8 = [](void *u, uint32_t a, uint8_t v) { self(u)->store(a, v, 1); },
                               .write16 = [](void *u, uint32_t a, uint16_t v) { self(u)->store(a, v, 2); },
                               .write32 = [](void *u, uint32_t a, uint32_t v) { self(u)->store(a, v, 4); },
                               .write64 = [](void *u, uint32_t a, uint64_t v) { self(u)->store(a, v, 8); }});
        sh_default_priorities(cpu.get());
        // The same SR value that ResetState expects after a real reset.
        S().sr = 0x700000F0;
    }

    static flat_cpu *self(void *u) { return static_cast<flat_cpu *>(u); }
    S_ &S() { return cpu->regs; }

    // Assembles n bytes most-significant first, and wraps each byte index on its own: a 2-byte
    // load at 0xFFFF takes its second byte from 0x0000. Bytes 12 34 at 0x1000 give 0x1234.
    uint64_t load(uint32_t a, int n)
    {
        reads.push_back(a);
        uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v = (v << 8) | mem[(a + uint32_t(i)) & 0xFFFF];
        return v;
    }
    // Walks from the last byte back and takes the low byte each time, so v = 0x1234 with n = 2
    // puts 0x12 at a and 0x34 at a + 1.
    void store(uint32_t a, uint64_t v, int n)
    {
        writes.push_back(a);
        written.push_back(v);
        for (int i = n - 1; i >= 0; i--, v >>= 8)
            mem[(a + uint32_t(i)) & 0xFFFF] = uint8_t(v);
    }
    // Same layout as store, but without logging, for setting up memory before exec clears the
    // logs.
    void put32(uint32_t a, uint32_t v)
    {
        for (int i = 3; i >= 0; i--, v >>= 8)
            mem[(a + uint32_t(i)) & 0xFFFF] = uint8_t(v);
    }
    // Goes through load, so it also appends to `reads`.
    uint32_t get32(uint32_t a) { return uint32_t(load(a, 4)); }

    // Runs one instruction as if it sat at `at` (pc points past it).
    int exec(uint16_t op, uint32_t at = 0x1000)
    {
        // pc is set past the instruction as the interpreter expects. icount starts at 0 so that
        // the cycles charged can be read back as a negative count, and the logs are cleared so
        // they show only this instruction's accesses.
        S().pc = at + 2;
        S().icount = 0;
        reads.clear();
        writes.clear();
        written.clear();
        sh_execute_opcode(cpu.get(), op);
        return -S().icount; // extra cycles
    }
    // T is bit 0 of SR.
    bool t() { return (S().sr & 1) != 0; }
};
