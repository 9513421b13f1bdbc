// Runtime entry points for compiled code. They are called from C, so no
// exception may leave them: each is noexcept, and nothing below throws.
#include "recomp/rc_runtime.h"

#include "cpu/sh_cpu.h"
#include "recomp/recomp.h"

namespace {

sh_cpu *cpu_of(void *D) { return static_cast<sh_cpu *>(D); }

} // namespace

extern "C" {

uint32_t rc_rb(void *D, uint32_t addr) noexcept { return sh_read8(cpu_of(D), addr); }
uint32_t rc_rw(void *D, uint32_t addr) noexcept { return sh_read16(cpu_of(D), addr); }
uint32_t rc_rl(void *D, uint32_t addr) noexcept { return sh_read32(cpu_of(D), addr); }
void rc_wb(void *D, uint32_t addr, uint32_t value) noexcept { sh_write8(cpu_of(D), addr, uint8_t(value)); }
void rc_ww(void *D, uint32_t addr, uint32_t value) noexcept { sh_write16(cpu_of(D), addr, uint16_t(value)); }
void rc_wl(void *D, uint32_t addr, uint32_t value) noexcept { sh_write32(cpu_of(D), addr, value); }
void rc_exec(void *D, uint32_t opcode) noexcept { sh_execute_opcode(cpu_of(D), uint16_t(opcode)); }
// The same choice as the run loop makes after an interpreted instruction.
void rc_irq(void *D) noexcept { sh_exception_take_pending(cpu_of(D)); }

void rc_codew(void *D, uint32_t addr, uint32_t len) noexcept
{
    if (rc_current)
        rc_invalidate(rc_current, addr, len);
}
}
