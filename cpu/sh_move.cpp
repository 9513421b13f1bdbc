// Data movement: register moves, loads and stores in every addressing mode,
// PC- and GBR-relative forms, MOVA, MOVT, MOVCA.L and the byte rearrangements.
// "PC" is regs.pc while the instruction runs: its address + 2, or the branch
// target when it sits in a delay slot.
#include "cpu/sh_internal.h"

namespace {

inline uint32_t &rn(sh_cpu *cpu, uint32_t op) { return cpu->regs.r[sh_fn(op)]; }
inline uint32_t &rm(sh_cpu *cpu, uint32_t op) { return cpu->regs.r[sh_fm(op)]; }
inline uint32_t &r0(sh_cpu *cpu) { return cpu->regs.r[0]; }

// N bytes of memory; a load is sign-extended to 32 bits, as every MOV load is.
template <unsigned N> inline uint32_t mem_read(sh_cpu *cpu, uint32_t a)
{
    if constexpr (N == 1)
        return sh_sext8(sh_mem_r8(cpu, a));
    else if constexpr (N == 2)
        return sh_sext16(sh_mem_r16(cpu, a));
    else
        return sh_mem_r32(cpu, a);
}

template <unsigned N> inline void mem_write(sh_cpu *cpu, uint32_t a, uint32_t v)
{
    if constexpr (N == 1)
        sh_mem_w8(cpu, a, v);
    else if constexpr (N == 2)
        sh_mem_w16(cpu, a, v);
    else
        sh_mem_w32(cpu, a, v);
}

// The forms through a computed address, which they keep in S->ea.
template <unsigned N> inline void load(sh_cpu *cpu, uint32_t &to, uint32_t ea)
{
    to = mem_read<N>(cpu, sh_at(cpu, ea));
}
template <unsigned N> inline void store(sh_cpu *cpu, uint32_t ea, uint32_t v) { mem_write<N>(cpu, sh_at(cpu, ea), v); }

// MOV.x @Rm+,Rn; with m = n the loaded value is kept, not incremented.
template <unsigned N> inline void load_post_increment(sh_cpu *cpu, uint32_t op)
{
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    uint32_t *r = cpu->regs.r;
    r[n] = mem_read<N>(cpu, r[m]);
    if (n != m)
        r[m] += N;
}

// MOV.x Rm,@-Rn writes Rm as it was before Rn moved (also when m = n).
template <unsigned N> inline void store_pre_decrement(sh_cpu *cpu, uint32_t op)
{
    const uint32_t v = rm(cpu, op);
    uint32_t &to = rn(cpu, op);
    to -= N;
    mem_write<N>(cpu, to, v);
}

// Displacements count units of the access size.
template <unsigned N> inline uint32_t disp4(uint32_t op) { return sh_f4(op) * N; }
template <unsigned N> inline uint32_t disp8(uint32_t op) { return sh_f8(op) * N; }

// @(disp,PC) of the long-word forms counts from PC rounded down to a long word.
inline uint32_t pc_long(sh_cpu *cpu, uint32_t op) { return ((cpu->regs.pc + 2) & ~3u) + disp8<4>(op); }

} // namespace

// ---- register and immediate moves ----

SH_OP(MOV) { cpu->regs.r[sh_fn(op)] = cpu->regs.r[sh_fm(op)]; }
SH_OP(MOVI) { cpu->regs.r[sh_fn(op)] = sh_sext8(op); }
SH_OP(MOVT) { cpu->regs.r[sh_fn(op)] = sh_t(&cpu->regs); }
SH_OP(MOVA) { r0(cpu) = sh_at(cpu, pc_long(cpu, op)); }

// ---- loads and stores, by addressing mode ----

// @Rm and @Rn
SH_OP(MOVBL) { load<1>(cpu, rn(cpu, op), rm(cpu, op)); }
SH_OP(MOVWL) { load<2>(cpu, rn(cpu, op), rm(cpu, op)); }
SH_OP(MOVLL) { load<4>(cpu, rn(cpu, op), rm(cpu, op)); }
SH_OP(MOVBS) { store<1>(cpu, rn(cpu, op), rm(cpu, op)); }
SH_OP(MOVWS) { store<2>(cpu, rn(cpu, op), rm(cpu, op)); }
SH_OP(MOVLS) { store<4>(cpu, rn(cpu, op), rm(cpu, op)); }
// No cache to allocate: an ordinary 32-bit store of R0.
SH_OP(MOVCAL) { store<4>(cpu, rn(cpu, op), r0(cpu)); }

// @Rm+ and @-Rn
SH_OP(MOVBP) { load_post_increment<1>(cpu, op); }
SH_OP(MOVWP) { load_post_increment<2>(cpu, op); }
SH_OP(MOVLP) { load_post_increment<4>(cpu, op); }
SH_OP(MOVBM) { store_pre_decrement<1>(cpu, op); }
SH_OP(MOVWM) { store_pre_decrement<2>(cpu, op); }
SH_OP(MOVLM) { store_pre_decrement<4>(cpu, op); }

// @(R0,Rm) and @(R0,Rn)
SH_OP(MOVBL0) { load<1>(cpu, rn(cpu, op), rm(cpu, op) + r0(cpu)); }
SH_OP(MOVWL0) { load<2>(cpu, rn(cpu, op), rm(cpu, op) + r0(cpu)); }
SH_OP(MOVLL0) { load<4>(cpu, rn(cpu, op), rm(cpu, op) + r0(cpu)); }
SH_OP(MOVBS0) { store<1>(cpu, rn(cpu, op) + r0(cpu), rm(cpu, op)); }
SH_OP(MOVWS0) { store<2>(cpu, rn(cpu, op) + r0(cpu), rm(cpu, op)); }
SH_OP(MOVLS0) { store<4>(cpu, rn(cpu, op) + r0(cpu), rm(cpu, op)); }

// @(d4,Rm) and @(d4,Rn): the byte and word forms move R0 and name the base
// register in bits 7-4; the long-word forms move Rn or Rm.
SH_OP(MOVBL4) { load<1>(cpu, r0(cpu), rm(cpu, op) + disp4<1>(op)); }
SH_OP(MOVWL4) { load<2>(cpu, r0(cpu), rm(cpu, op) + disp4<2>(op)); }
SH_OP(MOVLL4) { load<4>(cpu, rn(cpu, op), rm(cpu, op) + disp4<4>(op)); }
SH_OP(MOVBS4) { store<1>(cpu, rm(cpu, op) + disp4<1>(op), r0(cpu)); }
SH_OP(MOVWS4) { store<2>(cpu, rm(cpu, op) + disp4<2>(op), r0(cpu)); }
SH_OP(MOVLS4) { store<4>(cpu, rn(cpu, op) + disp4<4>(op), rm(cpu, op)); }

// @(d8,GBR)
SH_OP(MOVBLG) { load<1>(cpu, r0(cpu), cpu->regs.gbr + disp8<1>(op)); }
SH_OP(MOVWLG) { load<2>(cpu, r0(cpu), cpu->regs.gbr + disp8<2>(op)); }
SH_OP(MOVLLG) { load<4>(cpu, r0(cpu), cpu->regs.gbr + disp8<4>(op)); }
SH_OP(MOVBSG) { store<1>(cpu, cpu->regs.gbr + disp8<1>(op), r0(cpu)); }
SH_OP(MOVWSG) { store<2>(cpu, cpu->regs.gbr + disp8<2>(op), r0(cpu)); }
SH_OP(MOVLSG) { store<4>(cpu, cpu->regs.gbr + disp8<4>(op), r0(cpu)); }

// @(d8,PC)
SH_OP(MOVWI) { load<2>(cpu, rn(cpu, op), cpu->regs.pc + disp8<2>(op) + 2); }
SH_OP(MOVLI) { load<4>(cpu, rn(cpu, op), pc_long(cpu, op)); }

// ---- rearrangements ----

SH_OP(SWAPB)
{
    const uint32_t v = cpu->regs.r[sh_fm(op)];
    cpu->regs.r[sh_fn(op)] = (v & 0xFFFF0000) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
}

SH_OP(SWAPW)
{
    const uint32_t v = cpu->regs.r[sh_fm(op)];
    cpu->regs.r[sh_fn(op)] = (v << 16) | (v >> 16);
}

SH_OP(XTRCT)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    rn = (cpu->regs.r[sh_fm(op)] << 16) | (rn >> 16);
}

SH_OP(EXTSB) { cpu->regs.r[sh_fn(op)] = sh_sext8(cpu->regs.r[sh_fm(op)]); }
SH_OP(EXTSW) { cpu->regs.r[sh_fn(op)] = sh_sext16(cpu->regs.r[sh_fm(op)]); }
SH_OP(EXTUB) { cpu->regs.r[sh_fn(op)] = cpu->regs.r[sh_fm(op)] & 0xFF; }
SH_OP(EXTUW) { cpu->regs.r[sh_fn(op)] = cpu->regs.r[sh_fm(op)] & 0xFFFF; }
