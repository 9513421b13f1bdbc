// Assembly programs that drive the on-chip peripherals under the scheduler:
// the timer unit's interrupt for 1/60 s, the board's vblank line, and a DMA
// copy with its end request.
#include <gtest/gtest.h>

#include "tests/cpu/asm_machine.h"

namespace {

constexpr uint32_t RAM = 0x0C000000;
constexpr uint64_t CPU_HZ = 102400000;

TEST(AsmOnChip, TimerInterruptsForASixtiethOfASecond)
{
    auto p = load_program("tmu");
    ASSERT_TRUE(p);
    // One underflow every 100 counts of 4 ticks at 25.6 MHz: 15.625 us, 1600
    // CPU cycles. The channel starts a few cycles in, so 1/60 s holds 1066.
    p->run(CPU_HZ / 60 + 1);
    EXPECT_EQ(p->regs().r[8], 1066u);
    EXPECT_EQ(p->regs().r[9], 0x400u);   // INTEVT
    EXPECT_EQ(p->regs().r[10], 0x400u);  // INTEVT2
    EXPECT_EQ(p->regs().r[11], 0x0120u); // TCR0 in the handler: UNF and UNIE
    EXPECT_EQ(p->cpu()->sh3_upper[SH3_UPPER_EXPEVT], 0x400u);
    EXPECT_EQ(p->cpu()->TCR[0], 0x0020u) << "the last underflow was acknowledged";
    EXPECT_EQ(p->cpu()->exception_requesting[SH_EXC_TUNI0], 0);
    EXPECT_EQ(p->regs().sr & 0xF00000F0, 0x40000000u) << "back in the program, unmasked";
}

TEST(AsmOnChip, VblankEntersAtTheInterruptVector)
{
    auto p = load_program("vblank");
    ASSERT_TRUE(p);
    const sched_time frame = {0, 16660002665600426}; // 60.024 Hz
    sh3_bare_start_vblank(&p->m, frame);
    p->run(CPU_HZ * 5 / 120); // two and a half frames
    EXPECT_EQ(p->regs().r[8], 2u);
    // INTEVT, INTEVT2, EXPEVT of each entry: priority 7, then 15 after the IPRC write.
    const uint32_t want[2][3] = {{0x3E0 - 32 * 7, 0x640, 0x300}, {0x3E0 - 32 * 15, 0x640, 0x300}};
    for (uint32_t i = 0; i < 2; i++)
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(p->ram32(RAM + 12 * i + 4 * k), want[i][k]) << "entry " << i << " word " << k;
    EXPECT_EQ(p->cpu()->irq_line_state[2], 0) << "taking the interrupt released the held line";
    EXPECT_EQ(p->m.device.inputs[2].cur_state, SCHED_LINE_CLEAR);
}

TEST(AsmOnChip, DmaCopyAndItsEndRequest)
{
    auto p = load_program("dma");
    ASSERT_TRUE(p);
    p->run(2000);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(p->ram32(RAM + 4 * i), 0x11111111u * (i + 1)) << i;
    EXPECT_EQ(p->ram32(RAM + 16), 0u);
    EXPECT_EQ(p->regs().r[10], 0x11111111u) << "the block is there as soon as the channel starts";
    EXPECT_GE(p->regs().r[9], 1u);
    EXPECT_LE(p->regs().r[9], 4u) << "TE comes 9 cycles after the start";
    EXPECT_EQ(p->regs().r[11], 0u) << "DMATCR0 after the end";
    EXPECT_EQ(p->cpu()->CHCR[0], 0x5417u);
    EXPECT_EQ(p->cpu()->exception_requesting[SH_EXC_DMTE0], 1);
    EXPECT_EQ(p->regs().r[8], 0u) << "DMTE0 has priority 0 and is never taken";
}

} // namespace
