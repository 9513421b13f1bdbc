// Exceptions and interrupts: the 74 sources with their codes and default
// priorities, requests, the test flag, acceptance and exception entry.
#include <array>

#include "cpu/sh_internal.h"

namespace {

struct source_def {
    int32_t code;    // EXPEVT / INTEVT
    int32_t intevt2; // SH-3 INTEVT2, -1 where the SH-3 has none
    uint8_t level;   // 1 resets, 2 CPU exceptions, 3 NMI, 4 interrupts
    uint8_t order;   // among sources of one level
    uint8_t priority;
};

// In the interrupt controller's order; the index is the source number.
constexpr source_def SOURCES[SH_EXC_COUNT] = {
    {0x000, 0x000, 1, 1, 0},  // 0 power-on reset
    {0x020, 0x020, 1, 2, 0},  // 1 manual reset
    {0x000, -1, 1, 1, 0},     // 2 H-UDI reset
    {0x140, -1, 1, 3, 0},     // 3 instruction TLB multiple hit
    {0x140, -1, 1, 4, 0},     // 4 data TLB multiple hit
    {0x1E0, -1, 2, 0, 0},     // 5 user break before instruction
    {0x0E0, -1, 2, 1, 0},     // 6 instruction address error
    {0x040, -1, 2, 2, 0},     // 7 instruction TLB miss
    {0x0A0, -1, 2, 3, 0},     // 8 instruction TLB protection violation
    {0x180, -1, 2, 4, 0},     // 9 general illegal instruction
    {0x1A0, -1, 2, 4, 0},     // 10 slot illegal instruction
    {0x800, -1, 2, 4, 0},     // 11 general FPU disable
    {0x820, -1, 2, 4, 0},     // 12 slot FPU disable
    {0x0E0, -1, 2, 5, 0},     // 13 data address error (read)
    {0x100, -1, 2, 5, 0},     // 14 data address error (write)
    {0x040, -1, 2, 6, 0},     // 15 data TLB miss (read)
    {0x060, -1, 2, 6, 0},     // 16 data TLB miss (write)
    {0x0A0, -1, 2, 7, 0},     // 17 data TLB protection violation (read)
    {0x0C0, -1, 2, 7, 0},     // 18 data TLB protection violation (write)
    {0x120, -1, 2, 8, 0},     // 19 FPU exception
    {0x080, -1, 2, 9, 0},     // 20 initial page write
    {0x160, 0x160, 2, 4, 0},  // 21 unconditional trap (TRAPA)
    {0x1E0, -1, 2, 10, 0},    // 22 user break after instruction
    {0x1C0, 0x1C0, 3, 0, 16}, // 23 NMI
    {0x200, 0x200, 4, 2, 15}, // 24 IRL level 15
    {0x220, 0x220, 4, 2, 14}, // 25 IRL level 14
    {0x240, 0x240, 4, 2, 13}, // 26 IRL level 13
    {0x260, 0x260, 4, 2, 12}, // 27 IRL level 12
    {0x280, 0x280, 4, 2, 11}, // 28 IRL level 11
    {0x2A0, 0x2A0, 4, 2, 10}, // 29 IRL level 10
    {0x2C0, 0x2C0, 4, 2, 9},  // 30 IRL level 9
    {0x2E0, 0x2E0, 4, 2, 8},  // 31 IRL level 8
    {0x300, 0x300, 4, 2, 7},  // 32 IRL level 7
    {0x320, 0x320, 4, 2, 6},  // 33 IRL level 6
    {0x340, 0x340, 4, 2, 5},  // 34 IRL level 5
    {0x360, 0x360, 4, 2, 4},  // 35 IRL level 4
    {0x380, 0x380, 4, 2, 3},  // 36 IRL level 3
    {0x3A0, 0x3A0, 4, 2, 2},  // 37 IRL level 2
    {0x3C0, 0x3C0, 4, 2, 1},  // 38 IRL level 1
    {0x240, 0x600, 4, 2, 13}, // 39 IRL0 / IRQ0 (IPRC 3-0)
    {0x2A0, 0x620, 4, 2, 10}, // 40 IRL1 / IRQ1 (IPRC 7-4)
    {0x300, 0x640, 4, 2, 7},  // 41 IRL2 / IRQ2 (IPRC 11-8)
    {0x360, 0x660, 4, 2, 4},  // 42 IRL3 / IRQ3 (IPRC 15-12)
    {0x600, -1, 4, 2, 0},     // 43 H-UDI
    {0x620, -1, 4, 2, 0},     // 44 GPIO
    {0x640, 0x800, 4, 2, 0},  // 45 DMTE0
    {0x660, 0x820, 4, 2, 0},  // 46 DMTE1
    {0x680, 0x840, 4, 2, 0},  // 47 DMTE2
    {0x6A0, 0x860, 4, 2, 0},  // 48 DMTE3
    {0x780, -1, 4, 2, 0},     // 49 DMTE4
    {0x7A0, -1, 4, 2, 0},     // 50 DMTE5
    {0x7C0, -1, 4, 2, 0},     // 51 DMTE6
    {0x7E0, -1, 4, 2, 0},     // 52 DMTE7
    {0x6C0, -1, 4, 2, 0},     // 53 DMAE
    {0xB00, -1, 4, 2, 0},     // 54 TUNI3
    {0xB80, -1, 4, 2, 0},     // 55 TUNI4
    {0x400, 0x400, 4, 2, 0},  // 56 TUNI0 (IPRA 15-12)
    {0x420, 0x420, 4, 2, 0},  // 57 TUNI1 (IPRA 11-8)
    {0x440, 0x440, 4, 2, 0},  // 58 TUNI2 (IPRA 7-4)
    {0x460, 0x460, 4, 2, 0},  // 59 TICPI2 (IPRA 7-4)
    {0x480, -1, 4, 2, 0},     // 60 RTC ATI (IPRA 3-0)
    {0x4A0, -1, 4, 2, 0},     // 61 RTC PRI (IPRA 3-0)
    {0x4C0, -1, 4, 2, 0},     // 62 RTC CUI (IPRA 3-0)
    {0x4E0, -1, 4, 2, 0},     // 63 SCI ERI
    {0x500, -1, 4, 2, 0},     // 64 SCI RXI
    {0x520, -1, 4, 2, 0},     // 65 SCI TXI
    {0x540, -1, 4, 2, 0},     // 66 SCI TEI
    {0x700, -1, 4, 2, 0},     // 67 SCIF ERI
    {0x720, -1, 4, 2, 0},     // 68 SCIF RXI
    {0x740, -1, 4, 2, 0},     // 69 SCIF TXI
    {0x760, -1, 4, 2, 0},     // 70 SCIF TEI
    {0x560, -1, 4, 2, 0},     // 71 WDT ITI
    {0x580, -1, 4, 2, 0},     // 72 REF RCMI
    {0x5A0, -1, 4, 2, 0},     // 73 REF ROVI
};

// Largest wins: 4 - level, 15 - order, the interrupt priority, 255 - source.
constexpr int32_t priority_word(int source)
{
    const source_def &s = SOURCES[source];
    return ((4 - s.level) << 24) | ((15 - s.order) << 16) | (s.priority << 8) | (255 - source);
}

static_assert(priority_word(0) == 0x030E00FF && priority_word(1) == 0x030D00FE && priority_word(9) == 0x020B00F6);
static_assert(priority_word(21) == 0x020B00EA && priority_word(23) == 0x010F10E8 && priority_word(24) == 0x000D0FE7);
static_assert(priority_word(39) == 0x000D0DD8 && priority_word(42) == 0x000D04D5 && priority_word(73) == 0x000D00B6);

template <int32_t source_def::*field> constexpr std::array<int32_t, SH_EXC_COUNT + 2> code_table()
{
    std::array<int32_t, SH_EXC_COUNT + 2> t{};
    for (int i = 0; i < SH_EXC_COUNT; i++)
        t[i] = SOURCES[i].*field;
    return t;
}

inline uint32_t interrupt_priority(int32_t word) { return (uint32_t(word) >> 8) & 0xFF; }
inline bool valid_source(int source) { return source >= 0 && source < SH_EXC_COUNT; }

} // namespace

// The last two entries are unused and 0.
constexpr std::array<int32_t, SH_EXC_COUNT + 2> sh_exception_codes = code_table<&source_def::code>();
constexpr std::array<int32_t, SH_EXC_COUNT + 2> sh3_intevt2_exception_codes = code_table<&source_def::intevt2>();

void sh_default_priorities(sh_cpu *cpu)
{
    for (int i = 0; i < SH_EXC_COUNT; i++)
        cpu->exception_priority[i] = priority_word(i);
}

void sh_exception_recompute(sh_cpu *cpu)
{
    S_ *S = &cpu->regs;
    S->m_test_irq = 0;
    if (S->m_pending_irq == 0)
        return;
    if ((S->sr & SR_BL) && !cpu->exception_requesting[SH_EXC_NMI])
        return;
    const uint32_t mask = (S->sr >> 4) & 15;
    for (int i = 0; i < SH_EXC_COUNT; i++) {
        if (cpu->exception_requesting[i] && interrupt_priority(cpu->exception_priority[i]) > mask) {
            S->m_test_irq = 1;
            return;
        }
    }
}

void sh_exception_request(sh_cpu *cpu, int source)
{
    if (!valid_source(source) || cpu->exception_requesting[source])
        return;
    cpu->exception_requesting[source] = 1;
    cpu->regs.m_pending_irq += 1;
    sh_exception_recompute(cpu);
}

void sh_exception_unrequest(sh_cpu *cpu, int source)
{
    if (!valid_source(source) || !cpu->exception_requesting[source])
        return;
    cpu->exception_requesting[source] = 0;
    cpu->regs.m_pending_irq -= 1;
    sh_exception_recompute(cpu);
}

// NMI and the DMA ends are withdrawn by their acceptance; every other source
// stays requested until its device withdraws it.
void sh_exception_clear_on_accept(sh_cpu *cpu, int source)
{
    if (source == SH_EXC_NMI || (source >= SH_EXC_DMTE0 && source <= SH_EXC_DMTE0 + 3))
        sh_exception_unrequest(cpu, source);
}

void sh_exception_save_and_block(sh_cpu *cpu)
{
    S_ *S = &cpu->regs;
    const uint32_t old_sr = S->sr;
    S->m_spc = S->pc;
    S->m_ssr = old_sr;
    S->m_sgr = S->r[15];
    S->sr |= SR_MD;
    if (cpu->debug_flags & 1)
        sh_bank_save(cpu, sh_rb_bit(old_sr));
    if (sh_rb_bit(old_sr) == 0)
        sh_bank_switch(cpu, 1);
    S->sr = old_sr | SR_MD | SR_RB | SR_BL;
    sh_exception_recompute(cpu);
}

void sh_exception_enter(sh_cpu *cpu, int source, uint32_t vector_offset)
{
    S_ *S = &cpu->regs;
    sh_exception_clear_on_accept(cpu, source);
    sh_exception_save_and_block(cpu);
    S->pc = S->vbr + vector_offset;
    cpu->exception_taken = 1;
    if (S->sleep_mode == 1)
        S->sleep_mode = 2;
}

void sh_exception_accept(sh_cpu *cpu, int source)
{
    S_ *S = &cpu->regs;
    // Resets, CPU exceptions and NMI are not taken this way.
    if (!valid_source(source) || source < 24)
        return;
    const uint32_t priority = interrupt_priority(cpu->exception_priority[source]);
    if ((S->sr & SR_BL) || priority <= ((S->sr >> 4) & 15))
        return;
    // Sources 39-42 acknowledge IRQ lines 0-3, every other source line 4. A
    // held line is cleared by this, which withdraws its request.
    if (cpu->device) {
        const uint32_t line = uint32_t(source - SH_EXC_IRL0);
        sched_device_irq_ack(cpu->device, int(line < 4 ? line : 4));
    }
    const int32_t code2 = sh3_intevt2_exception_codes[source];
    if (code2 == -1)
        sh_fatal("sh3_intevt2_exception_codes unpopulated for exception %02x\n", uint32_t(source));
    cpu->sh3_lower[SH3_LOWER_INTEVT2] = uint32_t(code2);
    cpu->sh3_upper[SH3_UPPER_EXPEVT] = uint32_t(sh_exception_codes[source]);
    cpu->sh3_upper[SH3_UPPER_INTEVT] = code2 < 0x600 ? uint32_t(code2) : 0x3E0 - 32 * priority;
    sh_exception_enter(cpu, source, 0x600);
}

void sh_exception_take_pending(sh_cpu *cpu)
{
    cpu->exception_taken = 0;
    int best = -1;
    int32_t best_word = -1;
    for (int i = 0; i < SH_EXC_COUNT; i++) {
        if (cpu->exception_requesting[i] && cpu->exception_priority[i] > best_word) {
            best = i;
            best_word = cpu->exception_priority[i];
        }
    }
    if (best >= 0)
        sh_exception_accept(cpu, best);
}

// IRQ0-IRQ3 are lines 0-3. The core keeps the state of lines 0-16 only.
void sh_set_input_line(sh_cpu *cpu, int line, int state)
{
    if (line == SCHED_LINE_NMI)
        sh_fatal("SH3 NMI Unimplemented\n");
    if (line < 0 || line >= SH_IRQ_LINES)
        return;
    if (cpu->irq_line_state[line] == state)
        return;
    cpu->irq_line_state[line] = int8_t(state);
    if (state != 0)
        sh_exception_request(cpu, SH_EXC_IRL0 + line);
    else
        sh_exception_unrequest(cpu, SH_EXC_IRL0 + line);
}
