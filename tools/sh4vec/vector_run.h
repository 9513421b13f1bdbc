// Running one vector case through the interpreter.
#pragma once

#include <string>

#include "cpu/sh_cpu.h"
#include "tools/sh4vec/vector_file.h"

// A case's register state into the CPU record and back (the files hold FPU
// register pairs in architectural order).
void vec_load_state(sh_cpu *cpu, const vec_state &s);
vec_state vec_save_state(const sh_cpu *cpu);
// Prepares a constructed CPU record: its program space becomes the case's bus.
void vec_runner_init(sh_cpu *cpu);

// Initialises a CPU record for a runner whose bus has one read and one write
// (the access size in bytes); hook runs before each instruction. Both runners,
// interpreted and compiled, wire their CPU through this.
template <uint64_t (*Read)(void *, uint32_t, int), void (*Write)(void *, uint32_t, uint64_t, int)>
void vec_wire_cpu(sh_cpu *cpu, sh_hook_fn hook)
{
    sh_cpu_init(cpu);
    sh_set_bus(cpu, {.read8 = [](void *u, uint32_t a) { return uint8_t(Read(u, a, 1)); },
                     .read16 = [](void *u, uint32_t a) { return uint16_t(Read(u, a, 2)); },
                     .read32 = [](void *u, uint32_t a) { return uint32_t(Read(u, a, 4)); },
                     .read64 = [](void *u, uint32_t a) { return Read(u, a, 8); },
                     .write8 = [](void *u, uint32_t a, uint8_t v) { Write(u, a, v, 1); },
                     .write16 = [](void *u, uint32_t a, uint16_t v) { Write(u, a, v, 2); },
                     .write32 = [](void *u, uint32_t a, uint32_t v) { Write(u, a, v, 4); },
                     .write64 = [](void *u, uint32_t a, uint64_t v) { Write(u, a, v, 8); }});
    cpu->insn_hook = hook;
}
// Loads the case's state, runs its four instructions and compares; returns an
// empty text when the case passed, else what differed. What the core did goes
// to *result when it is not null.
std::string vec_run_case(sh_cpu *cpu, const vec_case &c, vec_result *result = nullptr);
