// Shared by the interpreter's instruction files: the handler of every kind,
// operand fields, flag helpers and the inline memory path.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/sh_cpu.h"
#include "cpu/sh_kinds.h"

typedef void (*sh_handler)(sh_cpu *cpu, uint32_t opcode);

// One handler per instruction kind, named after the kind. The kind list is
// the only place that names them, so the dispatch table has no gap and no
// kind twice; a kind without a definition fails to link.
#define SH_KIND(name, tpl, ops, branch) void sh_op_##name(sh_cpu *cpu, uint32_t op);
#include "cpu/sh_kind_list.h"

#define SH_OP(name) void sh_op_##name(sh_cpu *cpu, uint32_t op)

// Handler of each kind, in kind order.
extern const sh_handler sh_kind_handlers[SH_KIND_COUNT];
// Handler of each opcode (sh_kind_handlers of its kind).
extern const std::array<sh_handler, 65536> sh_opcode_handlers;

// Operand fields.
inline uint32_t sh_fn(uint32_t op) { return (op >> 8) & 15; } // bits 11-8
inline uint32_t sh_fm(uint32_t op) { return (op >> 4) & 15; } // bits 7-4
inline uint32_t sh_f8(uint32_t op) { return op & 0xFF; }
inline uint32_t sh_f4(uint32_t op) { return op & 15; }
inline uint32_t sh_fbank(uint32_t op) { return (op >> 4) & 7; } // banked register k

inline uint32_t sh_sext8(uint32_t v) { return uint32_t(int32_t(int8_t(v))); }
inline uint32_t sh_sext16(uint32_t v) { return uint32_t(int32_t(int16_t(v))); }

inline void sh_set_t(S_ *S, bool t) { S->sr = (S->sr & ~uint32_t(SR_T)) | (t ? SR_T : 0); }
inline uint32_t sh_t(const S_ *S) { return S->sr & SR_T; }
inline int sh_rb_bit(uint32_t sr) { return (sr & SR_RB) ? 1 : 0; }

// Program-space accesses of the instructions: the address rule, then the board.
inline uint8_t sh_mem_r8(sh_cpu *cpu, uint32_t a) { return cpu->read8(cpu->mem_user, sh_data_address(a)); }
inline uint16_t sh_mem_r16(sh_cpu *cpu, uint32_t a) { return cpu->read16(cpu->mem_user, sh_data_address(a)); }
inline uint32_t sh_mem_r32(sh_cpu *cpu, uint32_t a) { return cpu->read32(cpu->mem_user, sh_data_address(a)); }
inline void sh_mem_w8(sh_cpu *cpu, uint32_t a, uint32_t v)
{
    cpu->write8(cpu->mem_user, sh_data_address(a), uint8_t(v));
}
inline void sh_mem_w16(sh_cpu *cpu, uint32_t a, uint32_t v)
{
    cpu->write16(cpu->mem_user, sh_data_address(a), uint16_t(v));
}
inline void sh_mem_w32(sh_cpu *cpu, uint32_t a, uint32_t v) { cpu->write32(cpu->mem_user, sh_data_address(a), v); }

// A memory operand's address, kept in S->ea as the instruction uses it.
inline uint32_t sh_at(sh_cpu *cpu, uint32_t ea)
{
    cpu->regs.ea = ea;
    return ea;
}

// STC.L / STS.L Rn: pre-decrement, then a 32-bit store at the new Rn.
inline void sh_push32(sh_cpu *cpu, uint32_t op, uint32_t value)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    rn -= 4;
    sh_mem_w32(cpu, sh_at(cpu, rn), value);
}

// LDC.L / LDS.L Rm (bits 11-8): a 32-bit load, then the post-increment.
inline uint32_t sh_pop32(sh_cpu *cpu, uint32_t op)
{
    uint32_t &rm = cpu->regs.r[sh_fn(op)];
    const uint32_t v = sh_mem_r32(cpu, sh_at(cpu, rm));
    rm += 4;
    return v;
}

// FPSCR write: keeps 0x003FFFFF, exchanges the register banks when FR changes
// and the words of every pair when PR changes, and refreshes the SZ/PR copies.
void sh_fpscr_write(sh_cpu *cpu, uint32_t value);
constexpr uint32_t SH_FPSCR_MASK = 0x003FFFFF;
