// The SH-3 register block shared word for word with compiled code.
#pragma once

#include <cstddef>
#include <cstdint>

// 97 consecutive 32-bit words. Generated C declares the same struct in its
// prelude, so the order, the types and every offset below are fixed.
struct S_ {
    uint32_t pc, pr, sr, mach, macl, r[16], ea;
    uint32_t pending_irq, pending_nmi;
    int32_t irqline;
    uint32_t evec, irqsr, target;
    int32_t internal_irq_level, icount;
    uint8_t sleep_mode; // 0 running, 1 asleep after SLEEP, 2 woken by exception entry
    uint32_t arg0, arg1, gbr, vbr;
    uint32_t m_delay, m_ppc, m_spc, m_ssr, m_rbnk[2][8], m_sgr, m_fr[16], m_xf[16];
    uint32_t m_cpu_off, m_pending_irq, m_test_irq, m_fpscr, m_fpul, m_dbr;
    int32_t m_frt_input, m_fpu_sz, m_fpu_pr;
};

#define SH_REGS_WORD(field, word) static_assert(offsetof(S_, field) == 4 * (word), #field " moved")
SH_REGS_WORD(pc, 0);
SH_REGS_WORD(pr, 1);
SH_REGS_WORD(sr, 2);
SH_REGS_WORD(mach, 3);
SH_REGS_WORD(macl, 4);
SH_REGS_WORD(r, 5);
SH_REGS_WORD(ea, 21);
SH_REGS_WORD(pending_irq, 22);
SH_REGS_WORD(pending_nmi, 23);
SH_REGS_WORD(irqline, 24);
SH_REGS_WORD(evec, 25);
SH_REGS_WORD(irqsr, 26);
SH_REGS_WORD(target, 27);
SH_REGS_WORD(internal_irq_level, 28);
SH_REGS_WORD(icount, 29);
SH_REGS_WORD(sleep_mode, 30);
SH_REGS_WORD(arg0, 31);
SH_REGS_WORD(arg1, 32);
SH_REGS_WORD(gbr, 33);
SH_REGS_WORD(vbr, 34);
SH_REGS_WORD(m_delay, 35);
SH_REGS_WORD(m_ppc, 36);
SH_REGS_WORD(m_spc, 37);
SH_REGS_WORD(m_ssr, 38);
SH_REGS_WORD(m_rbnk, 39);
SH_REGS_WORD(m_sgr, 55);
SH_REGS_WORD(m_fr, 56);
SH_REGS_WORD(m_xf, 72);
SH_REGS_WORD(m_cpu_off, 88);
SH_REGS_WORD(m_pending_irq, 89);
SH_REGS_WORD(m_test_irq, 90);
SH_REGS_WORD(m_fpscr, 91);
SH_REGS_WORD(m_fpul, 92);
SH_REGS_WORD(m_dbr, 93);
SH_REGS_WORD(m_frt_input, 94);
SH_REGS_WORD(m_fpu_sz, 95);
SH_REGS_WORD(m_fpu_pr, 96);
#undef SH_REGS_WORD
static_assert(sizeof(S_) == 97 * 4, "S_ must be 97 words");

// Status register bits.
constexpr uint32_t SR_T = 0x00000001;
constexpr uint32_t SR_S = 0x00000002;
constexpr uint32_t SR_I = 0x000000F0;
constexpr uint32_t SR_Q = 0x00000100;
constexpr uint32_t SR_M = 0x00000200;
constexpr uint32_t SR_FD = 0x00008000;
constexpr uint32_t SR_BL = 0x10000000;
constexpr uint32_t SR_RB = 0x20000000;
constexpr uint32_t SR_MD = 0x40000000;
constexpr uint32_t SR_WRITABLE = 0x700083F3; // what LDC to SR keeps

// Every data address below the P4 area folds onto the 29-bit physical space.
constexpr uint32_t SH_ADDR_MASK = 0x1FFFFFFF;
constexpr uint32_t SH_P4_BASE = 0xE0000000;

constexpr uint32_t sh_data_address(uint32_t a) { return a < SH_P4_BASE ? (a & SH_ADDR_MASK) : a; }
