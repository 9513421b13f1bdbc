// Exception sources: requests, the test flag, the choice among requesting
// sources, acceptance with its event codes, input lines, and the fatal stops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tools/sh3run/sh3_bare.h"

namespace {

constexpr uint32_t VBR = 0x8C000000;
constexpr int IRQ2 = SH_EXC_IRL0 + 2;

int32_t interrupt_word(int source, int priority) { return 0x000D0000 | (priority << 8) | (255 - source); }

// A bare machine running NOPs with interrupts unmasked, bank 0 in use.
struct irq_rig {
    sh3_bare m{};
    irq_rig()
    {
        std::vector<uint8_t> rom(0x400);
        for (size_t i = 1; i < rom.size(); i += 2)
            rom[i] = 0x09;
        char err[256];
        if (!sh3_bare_init(&m, rom, err, sizeof err))
            std::abort();
        S().vbr = VBR;
        S().sr = 0x40000000; // MD, bank 0, BL clear, mask 0
        S().pc = 0xA0000100;
        for (uint32_t k = 0; k < 8; k++) {
            S().r[k] = 0x100 + k;         // bank 0
            S().m_rbnk[1][k] = 0x200 + k; // bank 1
        }
        S().r[15] = 0x0C001000;
    }
    ~irq_rig() { sh3_bare_destroy(&m); }
    sh_cpu *cpu() { return m.cpu; }
    S_ &S() { return m.cpu->regs; }
    void step()
    {
        S().icount = 1;
        sh_run(cpu());
    }
};

TEST(Interrupts, HeldVblankIsAcceptedAfterTheNextInstruction)
{
    irq_rig r;
    r.S().sr = 0x40000060; // mask 6 < IRQ2's default priority 7
    sched_device_set_input_line(&r.m.device, 2, SCHED_LINE_HOLD);
    sched_execute_timers(&r.m.sched); // the queued change applies at the current time
    EXPECT_EQ(r.cpu()->exception_requesting[IRQ2], 1);
    EXPECT_EQ(r.S().m_pending_irq, 1u);
    EXPECT_EQ(r.S().m_test_irq, 1u);
    EXPECT_EQ(r.S().pc, 0xA0000100u); // nothing taken yet

    r.step(); // one NOP, then the interrupt
    EXPECT_EQ(r.cpu()->sh3_upper[SH3_UPPER_EXPEVT], 0x300u);
    EXPECT_EQ(r.cpu()->sh3_lower[SH3_LOWER_INTEVT2], 0x640u);
    EXPECT_EQ(r.cpu()->sh3_upper[SH3_UPPER_INTEVT], 0x3E0u - 32 * 7);
    EXPECT_EQ(r.S().pc, VBR + 0x600);
    EXPECT_EQ(r.S().m_spc, 0xA0000102u);
    EXPECT_EQ(r.S().m_ssr, 0x40000060u);
    EXPECT_EQ(r.S().m_sgr, 0x0C001000u);
    EXPECT_EQ(r.S().sr, 0x70000060u); // MD, RB, BL set, the rest kept
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(r.S().r[k], 0x200u + k);         // bank 1 in use
        EXPECT_EQ(r.S().m_rbnk[0][k], 0x100u + k); // bank 0 saved
    }
    EXPECT_EQ(r.cpu()->exception_taken, 1u);
    // The acknowledgement released the held line, which withdrew the request.
    EXPECT_EQ(r.cpu()->exception_requesting[IRQ2], 0);
    EXPECT_EQ(r.S().m_pending_irq, 0u);
    EXPECT_EQ(r.S().m_test_irq, 0u);
    EXPECT_EQ(r.m.device.inputs[2].cur_state, SCHED_LINE_CLEAR);
}

TEST(Interrupts, InterruptCodesFollowThePriorityAndTheSource)
{
    struct row {
        int source;
        int priority;
        uint32_t expevt, intevt, intevt2;
        bool stays_requested;
    };
    const row rows[] = {
        {IRQ2, 15, 0x300, 0x200, 0x640, true},                      // IRQ2 raised to 15: INTEVT from the priority
        {SH_EXC_IRL0, 13, 0x240, 0x240, 0x600, true},               // IRQ0 at its default
        {SH_EXC_TUNI0, 5, 0x400, 0x400, 0x400, true},               // TMU sources report their own codes
        {SH_EXC_TUNI0 + 2, 9, 0x440, 0x440, 0x440, true},           // TUNI2
        {SH_EXC_DMTE0 + 1, 3, 0x660, 0x3E0 - 32 * 3, 0x820, false}, // DMA ends are withdrawn by acceptance
    };
    for (const row &w : rows) {
        irq_rig r;
        r.cpu()->exception_priority[w.source] = interrupt_word(w.source, w.priority);
        sh_exception_request(r.cpu(), w.source);
        r.step();
        EXPECT_EQ(r.S().pc, VBR + 0x600) << w.source;
        EXPECT_EQ(r.cpu()->sh3_upper[SH3_UPPER_EXPEVT], w.expevt) << w.source;
        EXPECT_EQ(r.cpu()->sh3_upper[SH3_UPPER_INTEVT], w.intevt) << w.source;
        EXPECT_EQ(r.cpu()->sh3_lower[SH3_LOWER_INTEVT2], w.intevt2) << w.source;
        EXPECT_EQ(r.cpu()->exception_requesting[w.source] != 0, w.stays_requested) << w.source;
    }
}

TEST(Interrupts, LargestPriorityWinsAndTiesGoToTheLowerSource)
{
    irq_rig r;
    r.cpu()->exception_priority[SH_EXC_TUNI0] = interrupt_word(SH_EXC_TUNI0, 9);
    r.cpu()->exception_priority[SH_EXC_TUNI0 + 1] = interrupt_word(SH_EXC_TUNI0 + 1, 9);
    sh_exception_request(r.cpu(), SH_EXC_TUNI0 + 1);
    sh_exception_request(r.cpu(), SH_EXC_TUNI0);
    sh_exception_request(r.cpu(), IRQ2); // priority 7
    r.step();
    EXPECT_EQ(r.cpu()->sh3_lower[SH3_LOWER_INTEVT2], 0x400u); // TUNI0, not TUNI1 or IRQ2
    EXPECT_EQ(r.S().m_pending_irq, 3u);
}

TEST(Interrupts, MaskAndBlockBitHoldInterruptsBack)
{
    irq_rig r;
    sh_exception_request(r.cpu(), IRQ2); // priority 7
    struct row {
        uint32_t sr;
        bool taken;
    };
    const row rows[] = {
        {0x40000070, false}, // mask 7: not above it
        {0x40000060, true},
        {0x50000000, false}, // BL set
    };
    for (const row &w : rows) {
        r.S().sr = w.sr;
        r.S().pc = 0xA0000100;
        sh_exception_recompute(r.cpu());
        EXPECT_EQ(r.S().m_test_irq, w.taken ? 1u : 0u) << std::hex << w.sr;
        r.step();
        EXPECT_EQ(r.S().pc == VBR + 0x600, w.taken) << std::hex << w.sr;
    }
}

TEST(Interrupts, DefaultPriorityZeroIsNeverAccepted)
{
    irq_rig r;
    sh_exception_request(r.cpu(), SH_EXC_DMTE0);
    EXPECT_EQ(r.S().m_test_irq, 0u);
    r.step();
    sh_exception_take_pending(r.cpu()); // even when asked directly
    EXPECT_EQ(r.S().pc, 0xA0000102u);
    EXPECT_EQ(r.cpu()->exception_requesting[SH_EXC_DMTE0], 1);
}

TEST(Interrupts, RequestsAreCountedOnce)
{
    irq_rig r;
    sh_exception_request(r.cpu(), IRQ2);
    sh_exception_request(r.cpu(), IRQ2);
    EXPECT_EQ(r.S().m_pending_irq, 1u);
    sh_exception_unrequest(r.cpu(), IRQ2);
    sh_exception_unrequest(r.cpu(), IRQ2);
    EXPECT_EQ(r.S().m_pending_irq, 0u);
    EXPECT_EQ(r.S().m_test_irq, 0u);
}

TEST(Interrupts, InputLinesRequestTheirIrqSources)
{
    irq_rig r;
    sh_set_input_line(r.cpu(), 1, 1);
    EXPECT_EQ(r.cpu()->exception_requesting[SH_EXC_IRL0 + 1], 1);
    EXPECT_EQ(r.cpu()->irq_line_state[1], 1);
    sh_set_input_line(r.cpu(), 1, 1); // no change, no second count
    EXPECT_EQ(r.S().m_pending_irq, 1u);
    sh_set_input_line(r.cpu(), 1, 0);
    EXPECT_EQ(r.cpu()->exception_requesting[SH_EXC_IRL0 + 1], 0);
    EXPECT_EQ(r.S().m_pending_irq, 0u);
}

TEST(Interrupts, InputLinesBeyondTheKeptOnesAreIgnored)
{
    irq_rig r;
    for (int line : {-1, SH_IRQ_LINES, 31, 33, 1000}) {
        sh_set_input_line(r.cpu(), line, 1);
        EXPECT_EQ(r.S().m_pending_irq, 0u) << line;
    }
}

TEST(InterruptsDeathTest, NmiStopsTheProcess)
{
    irq_rig r;
    EXPECT_DEATH(sh_set_input_line(r.cpu(), SCHED_LINE_NMI, 1), "core: fatal error: SH3 NMI Unimplemented");
}

TEST(InterruptsDeathTest, AcceptingASourceWithoutAnIntevt2CodeStopsTheProcess)
{
    irq_rig r;
    r.cpu()->exception_priority[43] = interrupt_word(43, 5); // H-UDI
    sh_exception_request(r.cpu(), 43);
    EXPECT_DEATH(r.step(), "core: fatal error: sh3_intevt2_exception_codes unpopulated for exception 2b");
}

} // namespace
