// The on-chip register files: the timer unit against emulated time, the
// interrupt priority and request registers, the I/O port pairs, the words
// that only store, and the fatal stops of the byte registers' unused lanes.
#include <gtest/gtest.h>

#include "tests/cpu/onchip_rig.h"

namespace {

using namespace onchip;

// At 25.6 MHz with prescaler 4, one count is 4 peripheral ticks = 16 CPU cycles.
constexpr uint64_t CYCLES_PER_COUNT4 = 16;

// Channel 0 counting from 99 with prescaler 4 and its interrupt enabled.
void start_channel0(onchip_rig &r, uint32_t tcr = 0x0020)
{
    r.set_upper(TCOR0, 99);
    r.set_upper(TCNT0, 99);
    r.set_upper(TCR0, tcr << 16, UPPER_HALF);
    r.set_upper(TOCR_TSTR, 0x0100, LANE2); // TSTR bit 0
}

TEST(Tmu, UnderflowReloadsRequestsAndRunsOn)
{
    onchip_rig r;
    ASSERT_EQ(r.cpu()->pm_clock, 25600000u);
    start_channel0(r);
    // 100 counts = 400 ticks = 15.625 us = 1600 CPU cycles.
    r.run(100 * CYCLES_PER_COUNT4 - 1);
    EXPECT_EQ(r.upper(TCR0) >> 16, 0x0020u);
    EXPECT_FALSE(r.requesting(SH_EXC_TUNI0));
    r.run(1);
    EXPECT_EQ(r.upper(TCR0) >> 16, 0x0120u); // UNF
    EXPECT_TRUE(r.requesting(SH_EXC_TUNI0));
    EXPECT_EQ(r.cpu()->TCNT[0], 99u);             // reloaded from TCOR0
    r.set_upper(TCR0, 0x0020u << 16, UPPER_HALF); // acknowledge
    EXPECT_FALSE(r.requesting(SH_EXC_TUNI0));
    r.run(100 * CYCLES_PER_COUNT4 - 1);
    EXPECT_FALSE(r.requesting(SH_EXC_TUNI0));
    r.run(1);
    EXPECT_TRUE(r.requesting(SH_EXC_TUNI0)) << "the next underflow follows 400 ticks later";

    // Without UNIE the flag is set but nothing is requested.
    r.set_upper(TCR0, 0, UPPER_HALF);
    r.run(100 * CYCLES_PER_COUNT4);
    EXPECT_EQ(r.upper(TCR0) >> 16, 0x0100u);
    EXPECT_FALSE(r.requesting(SH_EXC_TUNI0));
}

TEST(Tmu, CounterReadsLiveAndStopsWhereItIs)
{
    onchip_rig r;
    start_channel0(r);
    // 600 cycles in, 1000 cycles (62.5 counts) are left: the counter reads 61.
    r.run(600);
    EXPECT_EQ(r.upper(TCNT0), 61u);
    EXPECT_EQ(r.upper(TCOR0), 99u);
    r.set_upper(TOCR_TSTR, 0, LANE2); // stop
    EXPECT_EQ(r.cpu()->TCNT[0], 61u);
    r.run(10000);
    EXPECT_EQ(r.upper(TCNT0), 61u);
    EXPECT_FALSE(r.requesting(SH_EXC_TUNI0));
    EXPECT_EQ(timer_remaining(r.cpu()->tmu_timer[0]), SCHED_TIME_NEVER);

    // Restarting counts down from the stored value: 62 counts.
    r.set_upper(TOCR_TSTR, 0x0100, LANE2);
    r.run(62 * CYCLES_PER_COUNT4 - 1);
    EXPECT_FALSE(r.requesting(SH_EXC_TUNI0));
    r.run(1);
    EXPECT_TRUE(r.requesting(SH_EXC_TUNI0));
}

TEST(Tmu, WritesWhileRunningRearmTheChannel)
{
    // A new prescaler keeps the count reached at the old rate: 61 counts are
    // left at 600 cycles, then 62 counts of 16 ticks (64 cycles) follow.
    onchip_rig r;
    start_channel0(r);
    r.run(600);
    r.set_upper(TCR0, 0x0021u << 16, UPPER_HALF);
    EXPECT_EQ(r.cpu()->TCNT[0], 61u);
    EXPECT_EQ(r.upper(TCNT0), 61u);
    r.run(62 * 64 - 1);
    EXPECT_FALSE(r.requesting(SH_EXC_TUNI0));
    r.run(1);
    EXPECT_TRUE(r.requesting(SH_EXC_TUNI0));

    // A counter write re-arms from the new value.
    onchip_rig q;
    start_channel0(q);
    q.run(100);
    q.set_upper(TCNT0, 9);
    q.run(10 * CYCLES_PER_COUNT4 - 1);
    EXPECT_FALSE(q.requesting(SH_EXC_TUNI0));
    q.run(1);
    EXPECT_TRUE(q.requesting(SH_EXC_TUNI0));

    // Channels 1 and 2 start and run on their own.
    onchip_rig c;
    c.set_upper(TCNT0 + 3, 0);
    c.set_upper(TCR0 + 3, 0x0020u << 16, UPPER_HALF);
    c.set_upper(TCNT0 + 6, 0);
    c.set_upper(TCR0 + 6, 0x0024u << 16, UPPER_HALF); // prescaler 1024
    c.set_upper(TOCR_TSTR, 0x0600, LANE2);
    c.run(CYCLES_PER_COUNT4);
    EXPECT_FALSE(c.requesting(SH_EXC_TUNI0));
    EXPECT_TRUE(c.requesting(SH_EXC_TUNI0 + 1));
    EXPECT_FALSE(c.requesting(SH_EXC_TUNI0 + 2));
    c.run(4 * 1024 - CYCLES_PER_COUNT4);
    EXPECT_TRUE(c.requesting(SH_EXC_TUNI0 + 2));
}

TEST(Tmu, AcknowledgingThroughTcrKeepsThePeriod)
{
    // Acknowledged 1000 cycles into each period (62.5 counts left): the
    // underflows still come every 1600 cycles.
    onchip_rig r;
    start_channel0(r);
    r.run(100 * CYCLES_PER_COUNT4);
    for (int period = 0; period < 20; period++) {
        ASSERT_TRUE(r.requesting(SH_EXC_TUNI0)) << period;
        r.run(1000);
        r.set_upper(TCR0, 0x0020u << 16, UPPER_HALF);
        ASSERT_FALSE(r.requesting(SH_EXC_TUNI0)) << period;
        r.run(600 - 1);
        ASSERT_FALSE(r.requesting(SH_EXC_TUNI0)) << period;
        r.run(1);
    }
    EXPECT_TRUE(r.requesting(SH_EXC_TUNI0));
}

TEST(Tmu, TcrWritesWithdrawTheRequestUnlessUnfAndUnieStaySet)
{
    struct row {
        uint32_t tcr;
        bool kept;
    };
    for (const row &w : {row{0x0120, true}, row{0x0020, false}, row{0x0100, false}, row{0x0000, false}}) {
        onchip_rig r;
        start_channel0(r);
        r.run(100 * CYCLES_PER_COUNT4);
        ASSERT_TRUE(r.requesting(SH_EXC_TUNI0));
        r.set_upper(TCR0, w.tcr << 16, UPPER_HALF);
        EXPECT_EQ(r.requesting(SH_EXC_TUNI0), w.kept) << std::hex << w.tcr;
    }
}

TEST(OnChip, PriorityRegistersSetTheInterruptPriorities)
{
    onchip_rig r;
    r.S().sr = 0x40000000; // mask 0, BL clear
    sh_exception_recompute(r.cpu());
    sh_exception_request(r.cpu(), SH_EXC_TUNI0);
    EXPECT_EQ(r.S().m_test_irq, 0u) << "TUNI0 has priority 0 until IPRA is written";

    r.set_upper(IPRA, 0xABCD5321); // ICR (stored) and IPRA
    EXPECT_EQ(r.cpu()->IPRA, 0x5321u);
    EXPECT_EQ(r.upper(IPRA), 0xABCD5321u);
    const struct {
        int source;
        uint32_t priority;
    } ipra[] = {{SH_EXC_TUNI0, 5},   {SH_EXC_TUNI0 + 1, 3},   {SH_EXC_TUNI0 + 2, 2},  {SH_EXC_TICPI2, 2},
                {SH_EXC_RTC_ATI, 1}, {SH_EXC_RTC_ATI + 1, 1}, {SH_EXC_RTC_ATI + 2, 1}};
    for (const auto &p : ipra)
        EXPECT_EQ(r.cpu()->exception_priority[p.source], int32_t(0x000D0000 | p.priority << 8 | (255 - p.source)))
            << p.source;
    EXPECT_EQ(r.S().m_test_irq, 1u);

    r.set_upper(IPRA, 0x12340000, UPPER_HALF); // ICR only: IPRA and the priorities stay
    EXPECT_EQ(r.upper(IPRA), 0x12345321u);
    EXPECT_EQ(r.cpu()->exception_priority[SH_EXC_TUNI0], 0x000D05C7);

    r.set_lower(IPRC, 0x0F00, LOWER_HALF);
    EXPECT_EQ(r.cpu()->exception_priority[SH_EXC_IRL0 + 2], 0x000D0FD6);
    EXPECT_EQ(r.cpu()->exception_priority[SH_EXC_IRL0], 0x000D00D8);
    EXPECT_EQ(r.cpu()->exception_priority[SH_EXC_IRL0 + 3], 0x000D00D5);
}

TEST(OnChip, IrrWritesReleaseIrqLines)
{
    onchip_rig r;
    for (int line = 0; line < 4; line++)
        sh_set_input_line(r.cpu(), line, 1);
    EXPECT_EQ(r.S().m_pending_irq, 4u);
    r.set_lower(IRR, 0x0E000000, LANE0); // only line 0's bit is 0
    EXPECT_FALSE(r.requesting(SH_EXC_IRL0));
    EXPECT_TRUE(r.requesting(SH_EXC_IRL0 + 1));
    r.set_lower(IRR, 0, LANE2); // IRR1 only stores
    EXPECT_EQ(r.S().m_pending_irq, 3u);
    r.set_lower(IRR, 0, LANE0);
    EXPECT_EQ(r.S().m_pending_irq, 0u);
    for (int line = 0; line < 4; line++)
        EXPECT_EQ(r.cpu()->irq_line_state[line], 0) << line;
    EXPECT_EQ(r.lower(IRR, LANE0), 0u);
    r.set_lower(IRR, 0x0000AB00, LANE2);
    EXPECT_EQ(r.lower(IRR, LANE2), 0x0000AB00u);
}

TEST(OnChip, PortPairsReachTheBoard)
{
    onchip_rig r;
    r.set_lower(73, 0x12345678);
    const std::vector<std::pair<uint32_t, uint64_t>> both = {{0x90, 0x12}, {0x98, 0x56}};
    EXPECT_EQ(r.port_writes, both);

    r.port_value = 0xA5;
    EXPECT_EQ(r.lower(73), 0xA5000000u);
    EXPECT_EQ(r.port_reads, std::vector<uint32_t>{0x90}) << "a 32-bit read calls only the first port";
    r.port_reads.clear();
    EXPECT_EQ(r.lower(76, LANE2), 0xA500u);
    EXPECT_EQ(r.port_reads, std::vector<uint32_t>{0xC8});
    r.port_reads.clear();
    EXPECT_EQ(r.lower(77, LANE0), 0xA5000000u);
    EXPECT_EQ(r.lower(77, LANE2), 0u);
    EXPECT_EQ(r.port_reads, std::vector<uint32_t>{0xD0});

    r.port_writes.clear();
    r.set_lower(72, 0x00007700, LANE2);
    r.set_lower(77, 0xFFFFFFFF); // port L is read only: stored
    const std::vector<std::pair<uint32_t, uint64_t>> second = {{0x88, 0x77}};
    EXPECT_EQ(r.port_writes, second);

    // The same through the program space: a byte read of port A's lane.
    r.port_value = 0x3C;
    EXPECT_EQ(sh_read8(r.cpu(), 0xA4000120), 0x3C);

    // Without port callbacks a read gives 0 and a write goes nowhere.
    r.cpu()->io_read64 = nullptr;
    r.cpu()->io_write64 = nullptr;
    EXPECT_EQ(r.lower(74), 0u);
    r.set_lower(74, 0x11223344);
}

TEST(OnChip, WordsThatOnlyStoreAndFixedReads)
{
    onchip_rig r;
    EXPECT_EQ(sh_read8(r.cpu(), 0xFFFFFE88), 0x84) << "serial status: transmit empty and end";
    EXPECT_EQ(r.upper(2978), 0x84000000u);
    r.set_upper(3060, 0x12345678); // TRA
    EXPECT_EQ(r.upper(3060), 0x12345678u);
    r.set_upper(SH3_UPPER_WORDS, 1); // beyond the file: ignored
    EXPECT_EQ(r.upper(SH3_UPPER_WORDS), 0u);

    for (const uint32_t index : {2u, 100u, 4095u}) {
        r.set_lower(index, 0xDEADBEEF);
        EXPECT_EQ(r.lower(index), 0u) << index;
        EXPECT_EQ(r.cpu()->sh3_lower[index], 0xDEADBEEFu) << index;
    }
    r.set_lower(4096, 1); // beyond the file: ignored
    r.set_lower(0, 0x640);
    EXPECT_EQ(r.lower(0), 0x640u);
    r.set_lower(84, 0x11223344);
    EXPECT_EQ(r.lower(84, LANE2), 0x11223344u);
    EXPECT_EQ(r.lower(84, 0x00FF0000), 0u);
    r.set_lower(86, 0x55);
    EXPECT_EQ(r.lower(86, 0x000000FF), 0u);
    EXPECT_EQ(r.lower(86, 0x0000FF00), 0x55u);
    r.set_lower(87, 0x66);
    EXPECT_EQ(r.lower(87, 0x000000FF), 0x66u);
    EXPECT_EQ(r.lower(87, 0x00FF0000), 0u);

    // TOCR and TSTR share a word in their own lanes; TCPR2 stores.
    r.set_upper(TOCR_TSTR, 0x03000000, LANE0);
    EXPECT_EQ(r.cpu()->TOCR, 3u);
    EXPECT_EQ(r.upper(TOCR_TSTR, LANE0), 0x03000000u);
    EXPECT_EQ(r.upper(TOCR_TSTR, LANE2), 0u);
    sh_write8(r.cpu(), 0xFFFFFE92, 4); // TSTR through the program space
    EXPECT_EQ(r.cpu()->TSTR, 4u);
    EXPECT_EQ(sh_read8(r.cpu(), 0xFFFFFE92), 4);
    r.set_upper(2990, 0xCAFE);
    EXPECT_EQ(r.upper(2990), 0xCAFEu);
}

TEST(OnChipDeathTest, UnusedLanesOfTheByteRegistersStopTheProcess)
{
    onchip_rig r;
    r.S().pc = 0xA0001234;
    EXPECT_DEATH(r.set_upper(TOCR_TSTR, 0x00010000, 0x00FF0000),
                 "core: fatal error: SH3_TOCR_TSTR_ADDR unused bits accessed \\(write\\)");
    EXPECT_DEATH(r.upper(TOCR_TSTR, 0xFFFFFFFF),
                 "core: fatal error: SH3_TOCR_TSTR_ADDR unused bits accessed \\(read\\)");
    EXPECT_DEATH(r.lower(IRR, 0x000000FF),
                 "core: fatal error: ':maincpu' \\(00001234\\): unmapped internal read from 04000004 mask 000000ff "
                 "\\(IRR0/1 unused bits\\)");
    EXPECT_DEATH(r.set_lower(IRR, 0x12345678, 0xFFFFFFFF),
                 "core: fatal error: ':maincpu' \\(00001234\\): unmapped internal write to 04000004 = 12345678 & "
                 "ffffffff \\(IRR0/1 unused bits\\)");
}

} // namespace
