// The floating-point unit's registers: FPSCR writes, the FPUL/FPSCR
// transfers of groups 0 and 4, and the group-F register and memory moves.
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

SH_OP(STSMFPUL) { sh_push32(cpu, op, cpu->regs.m_fpul); }
SH_OP(STSMFPSCR) { sh_push32(cpu, op, cpu->regs.m_fpscr & SH_FPSCR_MASK); }
SH_OP(LDSMFPUL) { cpu->regs.m_fpul = sh_pop32(cpu, op); }
SH_OP(LDSMFPSCR) { sh_fpscr_write(cpu, sh_pop32(cpu, op)); }

// ---- group F: register transfers and constants ----
// While PR is set a single register is addressed as FR[n ^ 1], so that it is
// the same value whichever pair representation is current.

namespace {

inline uint32_t &fr_word(S_ *S, uint32_t n) { return S->m_fr[n ^ uint32_t(S->m_fpu_pr)]; }

// The SZ = 1 forms name a pair: an odd number is the XF bank, an even one FR.
inline uint32_t *pair_bank(S_ *S, uint32_t n) { return (n & 1) ? S->m_xf : S->m_fr; }

// One register of a memory move, read into or written from: with SZ = 1 two
// words (the one at the lower address first), with SZ = 0 one.
void load_fp(sh_cpu *cpu, uint32_t n, uint32_t ea)
{
    S_ *S = &cpu->regs;
    if (S->m_fpu_sz) {
        uint32_t *bank = pair_bank(S, n);
        const uint32_t b = (n & 0xE) ^ uint32_t(S->m_fpu_pr);
        bank[b] = sh_mem_r32(cpu, ea);
        bank[b ^ 1] = sh_mem_r32(cpu, ea + 4);
    } else {
        fr_word(S, n) = sh_mem_r32(cpu, ea);
    }
}

void store_fp(sh_cpu *cpu, uint32_t m, uint32_t ea)
{
    S_ *S = &cpu->regs;
    if (S->m_fpu_sz) {
        const uint32_t *bank = pair_bank(S, m);
        const uint32_t b = (m & 0xE) ^ uint32_t(S->m_fpu_pr);
        sh_mem_w32(cpu, ea, bank[b]);
        sh_mem_w32(cpu, ea + 4, bank[b ^ 1]);
    } else {
        sh_mem_w32(cpu, ea, fr_word(S, m));
    }
}

inline uint32_t fp_step(const S_ *S) { return S->m_fpu_sz ? 8 : 4; }

} // namespace

SH_OP(FSTS) { fr_word(&cpu->regs, sh_fn(op)) = cpu->regs.m_fpul; }
SH_OP(FLDS) { cpu->regs.m_fpul = fr_word(&cpu->regs, sh_fn(op)); }
SH_OP(FLDI0) { fr_word(&cpu->regs, sh_fn(op)) = 0x00000000; }
SH_OP(FLDI1) { fr_word(&cpu->regs, sh_fn(op)) = 0x3F800000; }

SH_OP(FRCHG)
{
    cpu->regs.m_fpscr ^= FPSCR_FR;
    exchange_banks(&cpu->regs);
}

SH_OP(FSCHG)
{
    cpu->regs.m_fpscr ^= FPSCR_SZ;
    cpu->regs.m_fpu_sz = (cpu->regs.m_fpscr & FPSCR_SZ) ? 1 : 0;
}

// With SZ = 1 a pair moves word for word, in the representation it is held in.
SH_OP(FMOVFR)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    if (S->m_fpu_sz) {
        const uint32_t *src = pair_bank(S, m) + (m & 0xE);
        uint32_t *dst = pair_bank(S, n) + (n & 0xE);
        const uint32_t w0 = src[0], w1 = src[1];
        dst[0] = w0;
        dst[1] = w1;
    } else {
        fr_word(S, n) = fr_word(S, m);
    }
}

// ---- group F: memory moves ----
// @Rm+ and @-Rn move the register by the size of what is moved.

SH_OP(FMOVMRFR) { load_fp(cpu, sh_fn(op), sh_at(cpu, cpu->regs.r[sh_fm(op)])); }
SH_OP(FMOVS0FR) { load_fp(cpu, sh_fn(op), sh_at(cpu, cpu->regs.r[sh_fm(op)] + cpu->regs.r[0])); }

SH_OP(FMOVMRIFR)
{
    uint32_t &rm = cpu->regs.r[sh_fm(op)];
    load_fp(cpu, sh_fn(op), sh_at(cpu, rm));
    rm += fp_step(&cpu->regs);
}

SH_OP(FMOVFRMR) { store_fp(cpu, sh_fm(op), sh_at(cpu, cpu->regs.r[sh_fn(op)])); }
SH_OP(FMOVFRS0) { store_fp(cpu, sh_fm(op), sh_at(cpu, cpu->regs.r[sh_fn(op)] + cpu->regs.r[0])); }

SH_OP(FMOVFRMDR)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    rn -= fp_step(&cpu->regs);
    store_fp(cpu, sh_fm(op), sh_at(cpu, rn));
}
