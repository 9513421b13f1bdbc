// The SH-3 register block shared word for word with compiled code.
#pragma once

#include <cstddef>
#include <cstdint>

// The register block: 97 consecutive 32-bit words, written once as the list
// below. It gives the C++ struct S_ and the struct S_ that the recompiler's
// prelude declares for compiled code, so the two cannot drift apart; the
// order, the types and the word numbers are fixed (compiled code and saved
// states rely on them).
//
// Each entry is a field with its first word. START and LINE begin a line of
// the prelude's struct, DECL another declaration on the same line, and MORE
// adds a name to the declaration before it, of the same type. The type names
// are parameters: the prelude prints u8, u32 and s32, C++ passes its own.
// sleep_mode is a byte (0 running, 1 asleep after SLEEP, 2 woken by exception
// entry) that takes a whole word, as the field after it is word-aligned.
// clang-format off
#define SH_REGS_FIELDS(START, LINE, DECL, MORE, u8, u32, s32) \
    START(u32, pc, , 0)                                        \
    MORE(pr, , 1)                                              \
    MORE(sr, , 2)                                              \
    MORE(mach, , 3)                                            \
    MORE(macl, , 4)                                            \
    MORE(r, [16], 5)                                           \
    MORE(ea, , 21)                                             \
    LINE(u32, pending_irq, , 22)                               \
    MORE(pending_nmi, , 23)                                    \
    DECL(s32, irqline, , 24)                                   \
    DECL(u32, evec, , 25)                                      \
    MORE(irqsr, , 26)                                          \
    MORE(target, , 27)                                         \
    LINE(int, internal_irq_level, , 28)                        \
    MORE(icount, , 29)                                         \
    DECL(u8, sleep_mode, , 30)                                 \
    DECL(u32, arg0, , 31)                                      \
    MORE(arg1, , 32)                                           \
    MORE(gbr, , 33)                                            \
    MORE(vbr, , 34)                                            \
    LINE(u32, m_delay, , 35)                                   \
    MORE(m_ppc, , 36)                                          \
    MORE(m_spc, , 37)                                          \
    MORE(m_ssr, , 38)                                          \
    MORE(m_rbnk, [2][8], 39)                                   \
    MORE(m_sgr, , 55)                                          \
    MORE(m_fr, [16], 56)                                       \
    MORE(m_xf, [16], 72)                                       \
    LINE(u32, m_cpu_off, , 88)                                 \
    MORE(m_pending_irq, , 89)                                  \
    MORE(m_test_irq, , 90)                                     \
    MORE(m_fpscr, , 91)                                        \
    MORE(m_fpul, , 92)                                         \
    MORE(m_dbr, , 93)                                          \
    LINE(int, m_frt_input, , 94)                               \
    MORE(m_fpu_sz, , 95)                                       \
    MORE(m_fpu_pr, , 96)

#define SH_REGS_FIRST(type, name, dims, word) type name dims
#define SH_REGS_NEW(type, name, dims, word) ; type name dims
#define SH_REGS_MORE(name, dims, word) , name dims
struct S_ {
    SH_REGS_FIELDS(SH_REGS_FIRST, SH_REGS_NEW, SH_REGS_NEW, SH_REGS_MORE, uint8_t, uint32_t, int32_t);
};
#undef SH_REGS_FIRST
#undef SH_REGS_NEW
#undef SH_REGS_MORE

#define SH_REGS_WORD(type, name, dims, word) static_assert(offsetof(S_, name) == 4 * (word), #name " moved");
#define SH_REGS_MORE_WORD(name, dims, word) SH_REGS_WORD(, name, dims, word)
SH_REGS_FIELDS(SH_REGS_WORD, SH_REGS_WORD, SH_REGS_WORD, SH_REGS_MORE_WORD, , , )
#undef SH_REGS_WORD
#undef SH_REGS_MORE_WORD
// clang-format on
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
