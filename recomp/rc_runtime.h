// The nine functions compiled modules call back into: memory accesses off the
// RAM/ROM fast path, instructions without a template, interrupt acceptance,
// and the report of a write into translated RAM. D is the CPU record.
#pragma once

#include <cstdint>

extern "C" {
uint32_t rc_rb(void *D, uint32_t addr) noexcept;
uint32_t rc_rw(void *D, uint32_t addr) noexcept;
uint32_t rc_rl(void *D, uint32_t addr) noexcept;
void rc_wb(void *D, uint32_t addr, uint32_t value) noexcept;
void rc_ww(void *D, uint32_t addr, uint32_t value) noexcept;
void rc_wl(void *D, uint32_t addr, uint32_t value) noexcept;
void rc_exec(void *D, uint32_t opcode) noexcept;
void rc_irq(void *D) noexcept;
void rc_codew(void *D, uint32_t addr, uint32_t len) noexcept;
}
