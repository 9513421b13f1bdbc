// The floating-point unit's registers: FPSCR writes and the FPUL/FPSCR
// transfers of groups 0 and 4, and the group-F instruction kinds.
#include <utility>

#include "cpu/sh_internal.h"

namespace {

constexpr uint32_t FPSCR_PR = 0x00080000;
constexpr uint32_t FPSCR_SZ = 0x00100000;
constexpr uint32_t FPSCR_FR = 0x00200000;

void exchange_banks(S_ *S)
{
    for (int i = 0; i < 16; i++)
        std::swap(S->m_fr[i], S->m_xf[i]);
}

// While PR is set each pair is held with its words exchanged (host order).
void exchange_pair_words(S_ *S)
{
    for (int i = 0; i < 16; i += 2) {
        std::swap(S->m_fr[i], S->m_fr[i + 1]);
        std::swap(S->m_xf[i], S->m_xf[i + 1]);
    }
}

} // namespace

void sh_fpscr_write(sh_cpu *cpu, uint32_t value)
{
    S_ *S = &cpu->regs;
    const uint32_t old = S->m_fpscr;
    S->m_fpscr = value & SH_FPSCR_MASK;
    if ((old ^ value) & FPSCR_FR)
        exchange_banks(S);
    if ((old ^ value) & FPSCR_PR)
        exchange_pair_words(S);
    S->m_fpu_sz = (value & FPSCR_SZ) ? 1 : 0;
    S->m_fpu_pr = (value & FPSCR_PR) ? 1 : 0;
}

// ---- transfers with FPUL and FPSCR ----

SH_OP(STSFPUL) { cpu->regs.r[sh_fn(op)] = cpu->regs.m_fpul; }
SH_OP(STSFPSCR) { cpu->regs.r[sh_fn(op)] = cpu->regs.m_fpscr & SH_FPSCR_MASK; }
SH_OP(LDSFPUL) { cpu->regs.m_fpul = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDSFPSCR) { sh_fpscr_write(cpu, cpu->regs.r[sh_fn(op)]); }

SH_OP(STSMFPUL)
{
    S_ *S = &cpu->regs;
    uint32_t &rn = S->r[sh_fn(op)];
    rn -= 4;
    S->ea = rn;
    sh_mem_w32(cpu, rn, S->m_fpul);
}

SH_OP(STSMFPSCR)
{
    S_ *S = &cpu->regs;
    uint32_t &rn = S->r[sh_fn(op)];
    rn -= 4;
    S->ea = rn;
    sh_mem_w32(cpu, rn, S->m_fpscr & SH_FPSCR_MASK);
}

SH_OP(LDSMFPUL)
{
    S_ *S = &cpu->regs;
    uint32_t &rm = S->r[sh_fn(op)];
    S->ea = rm;
    S->m_fpul = sh_mem_r32(cpu, rm);
    rm += 4;
}

SH_OP(LDSMFPSCR)
{
    S_ *S = &cpu->regs;
    uint32_t &rm = S->r[sh_fn(op)];
    S->ea = rm;
    const uint32_t v = sh_mem_r32(cpu, rm);
    rm += 4;
    sh_fpscr_write(cpu, v);
}

// ---- group F ----
// The floating-point arithmetic, moves and conversions are not implemented
// yet: these kinds leave every register as it is.

SH_OP(FABS) {}
SH_OP(FADD) {}
SH_OP(FCMP_EQ) {}
SH_OP(FCMP_GT) {}
SH_OP(FCNVDS) {}
SH_OP(FCNVSD) {}
SH_OP(FDIV) {}
SH_OP(FIPR) {}
SH_OP(FLDI0) {}
SH_OP(FLDI1) {}
SH_OP(FLDS) {}
SH_OP(FLOAT) {}
SH_OP(FMAC) {}
SH_OP(FMOVFR) {}
SH_OP(FMOVFRMDR) {}
SH_OP(FMOVFRMR) {}
SH_OP(FMOVFRS0) {}
SH_OP(FMOVMRFR) {}
SH_OP(FMOVMRIFR) {}
SH_OP(FMOVS0FR) {}
SH_OP(FMUL) {}
SH_OP(FNEG) {}
SH_OP(FRCHG) {}
SH_OP(FSCHG) {}
SH_OP(FSQRT) {}
SH_OP(FSRRA) {}
SH_OP(FSSCA) {}
SH_OP(FSTS) {}
SH_OP(FSUB) {}
SH_OP(FTRC) {}
SH_OP(FTRV) {}
