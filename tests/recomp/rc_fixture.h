// A machine with a recompiler attached, for the recompiler's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "recomp/rc_decode.h"
#include "tests/recomp/rc_test_machine.h"

constexpr uint32_t FX_ROM = 0x10000, FX_RAM_BASE = 0x0C000000, FX_RAM = 0x10000;
constexpr uint16_t OP_NOP = 0x0009, OP_SLEEP = 0x001B, OP_RTS = 0x000B;

struct RecompilerTest : ::testing::Test {
    rc_test_machine m{FX_ROM, FX_RAM, FX_RAM_BASE + 0x8000};
    rc_recompiler *rc = nullptr;

    void SetUp() override
    {
        m.attach_recompiler();
        rc = m.rc;
    }
    // Places halfwords at a physical address of ROM or RAM.
    void code(uint32_t addr, std::initializer_list<uint16_t> ops)
    {
        for (uint16_t op : ops) {
            m.put16(addr, op);
            addr += 2;
        }
    }
    bool compile(std::vector<uint32_t> entries)
    {
        std::string error;
        const bool ok = rc_compile_now(rc, entries, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // The entry installed for exactly this full address, or null.
    const E_ *entry(uint32_t addr)
    {
        const int64_t x = rc_halfword_index(rc, addr & RC_AREA_MASK);
        if (x < 0)
            return nullptr;
        const uint32_t e = rc->dir[size_t(x)];
        return e && rc->ents[e].vaddr == addr ? &rc->ents[e] : nullptr;
    }
    uint8_t count(uint32_t ram_addr) { return rc->codemap[(ram_addr - FX_RAM_BASE) / 2]; }
    uint8_t state(uint32_t addr) { return rc->hw_state[size_t(rc_halfword_index(rc, addr & RC_AREA_MASK))]; }
    // Runs from pc with a budget on the machine (compiled where installed).
    void run(uint32_t pc, int budget)
    {
        m.cpu->regs.pc = pc;
        m.cpu->regs.icount = budget;
        sh_run(m.cpu.get());
    }
};
