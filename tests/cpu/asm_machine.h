// Test helper: an assembled program from the build's asm folder on the bare machine.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cpu/sh_kinds.h"
#include "tools/sh3run/sh3_bare.h"

struct asm_machine {
    sh3_bare m{};
    bool ok = false;

    explicit asm_machine(const std::string &program)
    {
        const std::string path = std::string(VTQ_ASM_DIR) + "/" + program + ".bin";
        std::vector<uint8_t> rom;
        char err[512];
        if (!sh3_bare_load_file(path.c_str(), &rom, err, sizeof err) || !sh3_bare_init(&m, rom, err, sizeof err)) {
            ADD_FAILURE() << err;
            return;
        }
        ok = true;
    }
    ~asm_machine()
    {
        if (ok)
            sh3_bare_destroy(&m);
    }
    asm_machine(const asm_machine &) = delete;
    asm_machine &operator=(const asm_machine &) = delete;

    sh_cpu *cpu() { return m.cpu; }
    S_ &regs() { return m.cpu->regs; }
    uint32_t ram32(uint32_t addr) { return sh_read32(m.cpu, addr); }

    // Runs exactly one instruction outside the scheduler; returns its cost in cycles.
    int step()
    {
        regs().icount = 1;
        sh_run(m.cpu);
        return 1 - regs().icount;
    }
    // Steps until pc equals `pc`; false after max_steps.
    bool step_to(uint32_t pc, int max_steps = 100000)
    {
        for (int i = 0; i < max_steps; i++) {
            if (regs().pc == pc)
                return true;
            step();
        }
        return regs().pc == pc;
    }
    // The kind of the instruction the last step executed.
    const char *last_kind() { return sh_kind_name(sh_opcode_kinds[sh_read16(m.cpu, regs().m_ppc)]); }
    void run(uint64_t cycles) { sh3_bare_run(&m, cycles); }
};

inline std::unique_ptr<asm_machine> load_program(const std::string &name)
{
    auto p = std::make_unique<asm_machine>(name);
    if (!p->ok)
        return nullptr;
    return p;
}
