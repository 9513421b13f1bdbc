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
// Loads the case's state, runs its four instructions and compares; returns an
// empty text when the case passed, else what differed. What the core did goes
// to *result when it is not null.
std::string vec_run_case(sh_cpu *cpu, const vec_case &c, vec_result *result = nullptr);
