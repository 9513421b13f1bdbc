// Control and system registers, register banks, SR writes, RTE, TRAPA, SLEEP
// and PREF. The register of every form here is bits 11-8 (Rn of STC/STS,
// Rm of LDC/LDS); the banked register number is bits 6-4.
#include "cpu/sh_internal.h"

// ---- register banks ----

void sh_bank_switch(sh_cpu *cpu, int to_bank)
{
    S_ *S = &cpu->regs;
    for (int k = 0; k < 8; k++) {
        S->m_rbnk[1 - to_bank][k] = S->r[k];
        S->r[k] = S->m_rbnk[to_bank][k];
    }
}

void sh_bank_save(sh_cpu *cpu, int bank)
{
    for (int k = 0; k < 8; k++)
        cpu->regs.m_rbnk[bank][k] = cpu->regs.r[k];
}

namespace {

// Register k of the bank that SR.RB does not select.
inline uint32_t &other_bank(S_ *S, uint32_t op) { return S->m_rbnk[1 - sh_rb_bit(S->sr)][sh_fbank(op)]; }

} // namespace

// ---- stores from control and system registers ----

SH_OP(STCSR) { cpu->regs.r[sh_fn(op)] = cpu->regs.sr; }
SH_OP(STCGBR) { cpu->regs.r[sh_fn(op)] = cpu->regs.gbr; }
SH_OP(STCVBR) { cpu->regs.r[sh_fn(op)] = cpu->regs.vbr; }
SH_OP(STCSSR) { cpu->regs.r[sh_fn(op)] = cpu->regs.m_ssr; }
SH_OP(STCSPC) { cpu->regs.r[sh_fn(op)] = cpu->regs.m_spc; }
SH_OP(STCSGR) { cpu->regs.r[sh_fn(op)] = cpu->regs.m_sgr; }
SH_OP(STCDBR) { cpu->regs.r[sh_fn(op)] = cpu->regs.m_dbr; }
SH_OP(STCRBANK) { cpu->regs.r[sh_fn(op)] = other_bank(&cpu->regs, op); }
SH_OP(STSMACH) { cpu->regs.r[sh_fn(op)] = cpu->regs.mach; }
SH_OP(STSMACL) { cpu->regs.r[sh_fn(op)] = cpu->regs.macl; }
SH_OP(STSPR) { cpu->regs.r[sh_fn(op)] = cpu->regs.pr; }

SH_OP(STCMSR)
{
    sh_push32(cpu, op, cpu->regs.sr);
    cpu->regs.icount -= 1;
}

SH_OP(STCMGBR)
{
    sh_push32(cpu, op, cpu->regs.gbr);
    cpu->regs.icount -= 1;
}

SH_OP(STCMVBR)
{
    sh_push32(cpu, op, cpu->regs.vbr);
    cpu->regs.icount -= 1;
}

SH_OP(STCMRBANK)
{
    sh_push32(cpu, op, other_bank(&cpu->regs, op));
    cpu->regs.icount -= 1;
}

SH_OP(STCMSSR) { sh_push32(cpu, op, cpu->regs.m_ssr); }
SH_OP(STCMSPC) { sh_push32(cpu, op, cpu->regs.m_spc); }
SH_OP(STCMSGR) { sh_push32(cpu, op, cpu->regs.m_sgr); }
SH_OP(STCMDBR) { sh_push32(cpu, op, cpu->regs.m_dbr); }
SH_OP(STSMMACH) { sh_push32(cpu, op, cpu->regs.mach); }
SH_OP(STSMMACL) { sh_push32(cpu, op, cpu->regs.macl); }
SH_OP(STSMPR) { sh_push32(cpu, op, cpu->regs.pr); }

// ---- loads into control and system registers ----

SH_OP(LDCGBR) { cpu->regs.gbr = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDCVBR) { cpu->regs.vbr = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDCSSR) { cpu->regs.m_ssr = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDCSPC) { cpu->regs.m_spc = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDCDBR) { cpu->regs.m_dbr = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDCRBANK) { other_bank(&cpu->regs, op) = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDSMACH) { cpu->regs.mach = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDSMACL) { cpu->regs.macl = cpu->regs.r[sh_fn(op)]; }
SH_OP(LDSPR) { cpu->regs.pr = cpu->regs.r[sh_fn(op)]; }

SH_OP(LDCMGBR)
{
    cpu->regs.gbr = sh_pop32(cpu, op);
    cpu->regs.icount -= 2;
}

SH_OP(LDCMVBR)
{
    cpu->regs.vbr = sh_pop32(cpu, op);
    cpu->regs.icount -= 2;
}

SH_OP(LDCMSSR) { cpu->regs.m_ssr = sh_pop32(cpu, op); }
SH_OP(LDCMSPC) { cpu->regs.m_spc = sh_pop32(cpu, op); }
SH_OP(LDCMDBR) { cpu->regs.m_dbr = sh_pop32(cpu, op); }
SH_OP(LDSMMACH) { cpu->regs.mach = sh_pop32(cpu, op); }
SH_OP(LDSMMACL) { cpu->regs.macl = sh_pop32(cpu, op); }
SH_OP(LDSMPR) { cpu->regs.pr = sh_pop32(cpu, op); }

// The bank register is the other bank's; the address register is the current one's.
SH_OP(LDCMRBANK)
{
    const uint32_t v = sh_pop32(cpu, op);
    other_bank(&cpu->regs, op) = v;
}

// ---- flags and accumulators ----

SH_OP(CLRT) { cpu->regs.sr &= ~uint32_t(SR_T); }
SH_OP(SETT) { cpu->regs.sr |= SR_T; }
SH_OP(CLRS) { cpu->regs.sr &= ~uint32_t(SR_S); }
SH_OP(SETS) { cpu->regs.sr |= SR_S; }

SH_OP(CLRMAC)
{
    cpu->regs.mach = 0;
    cpu->regs.macl = 0;
}

// ---- SR writes and the return from exceptions ----

SH_OP(LDCSR)
{
    S_ *S = &cpu->regs;
    const uint32_t v = S->r[sh_fn(op)];
    if (cpu->debug_flags & 1)
        sh_bank_save(cpu, sh_rb_bit(S->sr));
    if (sh_rb_bit(v) != sh_rb_bit(S->sr))
        sh_bank_switch(cpu, sh_rb_bit(v));
    S->sr = v & SR_WRITABLE;
    sh_exception_recompute(cpu);
}

// The increment of Rm comes after the bank switch: with Rm in R0-R7 and RB
// changing, the register of the new bank is incremented.
SH_OP(LDCMSR)
{
    S_ *S = &cpu->regs;
    const uint32_t m = sh_fn(op);
    const uint32_t old = S->sr;
    S->ea = S->r[m];
    const uint32_t v = sh_mem_r32(cpu, S->ea);
    S->sr = v & SR_WRITABLE;
    if (cpu->debug_flags & 1)
        sh_bank_save(cpu, sh_rb_bit(old));
    if (sh_rb_bit(v) != sh_rb_bit(old))
        sh_bank_switch(cpu, sh_rb_bit(v));
    S->r[m] += 4;
    S->icount -= 2;
    sh_exception_recompute(cpu);
}

// A delayed branch to SPC whose slot runs with SR (all 32 bits) already restored.
SH_OP(RTE)
{
    S_ *S = &cpu->regs;
    S->ea = S->m_delay = S->m_spc;
    if (cpu->debug_flags & 1)
        sh_bank_save(cpu, sh_rb_bit(S->sr));
    if (sh_rb_bit(S->m_ssr) != sh_rb_bit(S->sr))
        sh_bank_switch(cpu, sh_rb_bit(S->m_ssr));
    S->sr = S->m_ssr;
    S->icount -= 1;
    sh_exception_recompute(cpu);
}

// ---- TRAPA, SLEEP, PREF ----

SH_OP(TRAPA)
{
    S_ *S = &cpu->regs;
    cpu->sh3_upper[SH3_UPPER_TRA] = sh_f8(op) * 4;
    // SPC is the address after TRAPA, or the branch target in a slot.
    sh_exception_save_and_block(cpu);
    cpu->sh3_upper[SH3_UPPER_EXPEVT] = 0x160;
    S->pc = S->vbr + 0x100;
    S->icount -= 7;
}

// While asleep the CPU runs SLEEP over and over (3 cycles a pass); exception
// entry marks it woken, and the pass after the handler returns lets it go on.
SH_OP(SLEEP)
{
    S_ *S = &cpu->regs;
    S->icount -= 2;
    if (S->sleep_mode == 2) {
        S->sleep_mode = 0;
        return;
    }
    S->pc -= 2;
    if (S->sleep_mode == 0)
        S->sleep_mode = 1;
}

// Store-queue flush. Only addresses 0xE0000000-0xE3FFFFFF do anything.
SH_OP(PREFM)
{
    const uint32_t a = cpu->regs.r[sh_fn(op)];
    if ((a & 0xFC000000) != 0xE0000000)
        return;
    const uint32_t src = a & 0xE3FFFFE0;
    if (cpu->mmu_enabled != 1)
        sh_fatal("m_cpu_type != CPU_TYPE_SH4 but access internal regs\n");
    const uint32_t dst = src;
    for (uint32_t k = 0; k < 4; k++) {
        const uint64_t v = cpu->read64(cpu->mem_user, src + 8 * k);
        cpu->write64(cpu->mem_user, dst + 8 * k, v);
    }
}
