// Data movement: register moves, loads and stores in every addressing mode,
// PC- and GBR-relative forms, MOVA, MOVT, MOVCA.L and the byte rearrangements.
// "PC" is regs.pc while the instruction runs: its address + 2, or the branch
// target when it sits in a delay slot.
#include "cpu/sh_internal.h"

// ---- register and immediate moves ----

SH_OP(MOV) { cpu->regs.r[sh_fn(op)] = cpu->regs.r[sh_fm(op)]; }
SH_OP(MOVI) { cpu->regs.r[sh_fn(op)] = sh_sext8(op); }
SH_OP(MOVT) { cpu->regs.r[sh_fn(op)] = sh_t(&cpu->regs); }

SH_OP(MOVA)
{
    S_ *S = &cpu->regs;
    S->ea = ((S->pc + 2) & ~3u) + sh_f8(op) * 4;
    S->r[0] = S->ea;
}

// ---- loads ----

SH_OP(MOVBL)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)];
    S->r[sh_fn(op)] = sh_sext8(sh_mem_r8(cpu, S->ea));
}

SH_OP(MOVWL)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)];
    S->r[sh_fn(op)] = sh_sext16(sh_mem_r16(cpu, S->ea));
}

SH_OP(MOVLL)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)];
    S->r[sh_fn(op)] = sh_mem_r32(cpu, S->ea);
}

// Post-increment loads: MOV.x @Rm+,Rm keeps the loaded value.
SH_OP(MOVBP)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    S->r[n] = sh_sext8(sh_mem_r8(cpu, S->r[m]));
    if (n != m)
        S->r[m] += 1;
}

SH_OP(MOVWP)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    S->r[n] = sh_sext16(sh_mem_r16(cpu, S->r[m]));
    if (n != m)
        S->r[m] += 2;
}

SH_OP(MOVLP)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    S->r[n] = sh_mem_r32(cpu, S->r[m]);
    if (n != m)
        S->r[m] += 4;
}

SH_OP(MOVBL0)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)] + S->r[0];
    S->r[sh_fn(op)] = sh_sext8(sh_mem_r8(cpu, S->ea));
}

SH_OP(MOVWL0)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)] + S->r[0];
    S->r[sh_fn(op)] = sh_sext16(sh_mem_r16(cpu, S->ea));
}

SH_OP(MOVLL0)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)] + S->r[0];
    S->r[sh_fn(op)] = sh_mem_r32(cpu, S->ea);
}

SH_OP(MOVBL4)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)] + sh_f4(op);
    S->r[0] = sh_sext8(sh_mem_r8(cpu, S->ea));
}

SH_OP(MOVWL4)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)] + sh_f4(op) * 2;
    S->r[0] = sh_sext16(sh_mem_r16(cpu, S->ea));
}

SH_OP(MOVLL4)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)] + sh_f4(op) * 4;
    S->r[sh_fn(op)] = sh_mem_r32(cpu, S->ea);
}

SH_OP(MOVBLG)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + sh_f8(op);
    S->r[0] = sh_sext8(sh_mem_r8(cpu, S->ea));
}

SH_OP(MOVWLG)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + sh_f8(op) * 2;
    S->r[0] = sh_sext16(sh_mem_r16(cpu, S->ea));
}

SH_OP(MOVLLG)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + sh_f8(op) * 4;
    S->r[0] = sh_mem_r32(cpu, S->ea);
}

SH_OP(MOVWI)
{
    S_ *S = &cpu->regs;
    S->ea = S->pc + sh_f8(op) * 2 + 2;
    S->r[sh_fn(op)] = sh_sext16(sh_mem_r16(cpu, S->ea));
}

SH_OP(MOVLI)
{
    S_ *S = &cpu->regs;
    S->ea = ((S->pc + 2) & ~3u) + sh_f8(op) * 4;
    S->r[sh_fn(op)] = sh_mem_r32(cpu, S->ea);
}

// ---- stores ----

SH_OP(MOVBS)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)];
    sh_mem_w8(cpu, S->ea, S->r[sh_fm(op)]);
}

SH_OP(MOVWS)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)];
    sh_mem_w16(cpu, S->ea, S->r[sh_fm(op)]);
}

SH_OP(MOVLS)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)];
    sh_mem_w32(cpu, S->ea, S->r[sh_fm(op)]);
}

// Pre-decrement stores write Rm as it was before Rn moved (also when m = n).
SH_OP(MOVBM)
{
    S_ *S = &cpu->regs;
    const uint32_t v = S->r[sh_fm(op)];
    uint32_t &rn = S->r[sh_fn(op)];
    rn -= 1;
    sh_mem_w8(cpu, rn, v);
}

SH_OP(MOVWM)
{
    S_ *S = &cpu->regs;
    const uint32_t v = S->r[sh_fm(op)];
    uint32_t &rn = S->r[sh_fn(op)];
    rn -= 2;
    sh_mem_w16(cpu, rn, v);
}

SH_OP(MOVLM)
{
    S_ *S = &cpu->regs;
    const uint32_t v = S->r[sh_fm(op)];
    uint32_t &rn = S->r[sh_fn(op)];
    rn -= 4;
    sh_mem_w32(cpu, rn, v);
}

SH_OP(MOVBS0)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)] + S->r[0];
    sh_mem_w8(cpu, S->ea, S->r[sh_fm(op)]);
}

SH_OP(MOVWS0)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)] + S->r[0];
    sh_mem_w16(cpu, S->ea, S->r[sh_fm(op)]);
}

SH_OP(MOVLS0)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)] + S->r[0];
    sh_mem_w32(cpu, S->ea, S->r[sh_fm(op)]);
}

// MOV.B/MOV.W R0,@(d4,Rn) name Rn in bits 7-4.
SH_OP(MOVBS4)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)] + sh_f4(op);
    sh_mem_w8(cpu, S->ea, S->r[0]);
}

SH_OP(MOVWS4)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fm(op)] + sh_f4(op) * 2;
    sh_mem_w16(cpu, S->ea, S->r[0]);
}

SH_OP(MOVLS4)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)] + sh_f4(op) * 4;
    sh_mem_w32(cpu, S->ea, S->r[sh_fm(op)]);
}

SH_OP(MOVBSG)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + sh_f8(op);
    sh_mem_w8(cpu, S->ea, S->r[0]);
}

SH_OP(MOVWSG)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + sh_f8(op) * 2;
    sh_mem_w16(cpu, S->ea, S->r[0]);
}

SH_OP(MOVLSG)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + sh_f8(op) * 4;
    sh_mem_w32(cpu, S->ea, S->r[0]);
}

// No cache to allocate: an ordinary 32-bit store of R0.
SH_OP(MOVCAL)
{
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)];
    sh_mem_w32(cpu, S->ea, S->r[0]);
}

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
