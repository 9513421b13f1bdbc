// The DMA controller: block copies that end after 2 x count + 1 cycles,
// address modes and unit sizes, what stops or refuses a channel, and device
// requests handed to the board.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/cpu/cpu_fixture.h"
#include "tests/cpu/onchip_rig.h"

namespace {

using namespace onchip;

constexpr uint32_t SRC = 0x0C000100, DST = 0x0C000200;
constexpr uint32_t CHCR_COPY = 0x5415; // DM 1, SM 1, RS 4, TS 2 (long words), IE, DE

void fill_source(onchip_rig &r, uint32_t words)
{
    for (uint32_t i = 0; i < words; i++)
        sh_write32(r.cpu(), SRC + 4 * i, 0x11111111 * (i + 1));
}

// Channel n set up to copy `count` units from SRC to DST with chcr, DMAOR.DME set.
void start_copy(onchip_rig &r, uint32_t count, uint32_t chcr = CHCR_COPY, int n = 0)
{
    r.set_lower(SAR0 + 4 * n, 0xA0000000 | SRC); // the area bits are dropped
    r.set_lower(DAR0 + 4 * n, DST);
    r.set_lower(DMATCR0 + 4 * n, count);
    r.set_lower(DMAOR, 0x0001u << 16, UPPER_HALF);
    r.set_lower(CHCR0 + 4 * n, chcr);
}

TEST(Dma, BlockIsCopiedAtOnceAndEndsAfterTwiceTheCountPlusOne)
{
    onchip_rig r;
    fill_source(r, 5);
    start_copy(r, 4);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(sh_read32(r.cpu(), DST + 4 * i), 0x11111111 * (i + 1)) << i;
    EXPECT_EQ(sh_read32(r.cpu(), DST + 16), 0u) << "exactly 16 bytes";
    EXPECT_EQ(r.cpu()->dma_active[0], 1u);
    // The registers keep what the program wrote while the transfer is in flight.
    EXPECT_EQ(r.lower(SAR0), 0xA0000000 | SRC);
    EXPECT_EQ(r.lower(DAR0), DST);
    EXPECT_EQ(r.lower(DMATCR0), 4u);

    r.run(8);
    EXPECT_EQ(r.lower(CHCR0) & 2, 0u);
    r.run(1);
    EXPECT_EQ(r.lower(DMATCR0), 0u);
    EXPECT_EQ(r.lower(CHCR0), CHCR_COPY | 2); // TE
    EXPECT_EQ(r.cpu()->dma_active[0], 0u);
    EXPECT_TRUE(r.requesting(SH_EXC_DMTE0));

    // Its priority stays 0, so the request is never taken, even unmasked.
    r.S().sr = 0x40000000;
    sh_exception_recompute(r.cpu());
    r.run(100);
    EXPECT_TRUE(r.requesting(SH_EXC_DMTE0));
    EXPECT_EQ(r.S().sr, 0x40000000u);

    // While TE is set a CHCR write does not start the channel again; clearing TE does.
    sh_write32(r.cpu(), DST, 0);
    r.set_lower(CHCR0, CHCR_COPY | 2);
    EXPECT_EQ(sh_read32(r.cpu(), DST), 0u);
    EXPECT_EQ(r.cpu()->dma_active[0], 0u);
    r.set_lower(DMATCR0, 1);
    r.set_lower(CHCR0, CHCR_COPY);
    EXPECT_EQ(sh_read32(r.cpu(), DST), 0x11111111u);
    EXPECT_EQ(r.cpu()->dma_active[0], 1u);
}

TEST(Dma, WithoutIeTheEndRequestsNothing)
{
    onchip_rig r;
    start_copy(r, 1, CHCR_COPY & ~4u, 3);
    r.run(3);
    EXPECT_EQ(r.lower(CHCR0 + 12) & 2, 2u);
    EXPECT_FALSE(r.requesting(SH_EXC_DMTE0 + 3));
}

TEST(Dma, ClearingDeOrDmeCancelsTheEnd)
{
    for (const bool via_dmaor : {true, false}) {
        onchip_rig r;
        start_copy(r, 4);
        r.run(4);
        if (via_dmaor)
            r.set_lower(DMAOR, 0, UPPER_HALF);
        else
            r.set_lower(CHCR0, CHCR_COPY & ~1u);
        EXPECT_EQ(r.cpu()->dma_active[0], 0u);
        r.run(100);
        EXPECT_EQ(r.lower(CHCR0) & 2, 0u) << via_dmaor;
        EXPECT_EQ(r.lower(DMATCR0), 4u) << via_dmaor;
        EXPECT_FALSE(r.requesting(SH_EXC_DMTE0)) << via_dmaor;
    }
}

TEST(Dma, AddressModesAndUnits)
{
    struct row {
        const char *what;
        uint32_t chcr;
        uint32_t count;
        uint32_t sar, dar;
        // Expected bytes at DST .. DST + 15 after the copy (source bytes are 0x00, 0x01, ...).
        uint8_t want[16];
    };
    const row rows[] = {
        {"bytes, both incrementing", 0x5401, 3, SRC + 1, DST, {1, 2, 3}},
        {"words aligned down", 0x5409, 2, SRC + 3, DST + 1, {2, 3, 4, 5}},
        {"fixed source", 0x4411, 3, SRC + 4, DST, {4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7}},
        {"fixed destination", 0x1411, 3, SRC, DST, {8, 9, 10, 11}},
        // Decrement: the address goes down before each unit is copied.
        {"both decrementing", 0xA411, 2, SRC + 8, DST + 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"16-byte unit",
         0x5419,
         1,
         SRC + 0x13,
         DST,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F}},
    };
    for (const row &w : rows) {
        onchip_rig r;
        for (uint32_t i = 0; i < 64; i++)
            sh_write8(r.cpu(), SRC + i, uint8_t(i));
        r.set_lower(SAR0, w.sar);
        r.set_lower(DAR0, w.dar);
        r.set_lower(DMATCR0, w.count);
        r.set_lower(DMAOR, 1u << 16, UPPER_HALF);
        r.set_lower(CHCR0, w.chcr);
        for (uint32_t i = 0; i < 16; i++)
            EXPECT_EQ(sh_read8(r.cpu(), DST + i), w.want[i]) << w.what << " byte " << i;
        r.run(2 * w.count + 1);
        EXPECT_EQ(r.lower(CHCR0) & 2, 2u) << w.what;
    }
}

TEST(Dma, CountZeroMovesSixteenMebiUnits)
{
    flat_cpu f; // no timers: only the copy
    static uint64_t moved;
    moved = 0;
    f.cpu->read8 = [](void *, uint32_t) -> uint8_t { return 0; };
    f.cpu->write8 = [](void *, uint32_t, uint8_t) { moved++; };
    f.cpu->CHCR[1] = 0x0401; // fixed addresses, bytes, RS 4, DE
    f.cpu->DMAOR = 1;
    sh_dma_check(f.cpu.get(), 1);
    EXPECT_EQ(moved, 0x1000000u);
}

TEST(Dma, ChannelsThatDoNotStart)
{
    struct row {
        const char *what;
        uint32_t chcr;
        uint32_t dmaor;
    };
    const row rows[] = {
        {"resource 1", 0x5115, 1},          {"resource 7", 0x5715, 1},    {"source mode 3", 0x7415, 1},
        {"destination mode 3", 0xD415, 1},  {"address error", 0x5415, 5}, {"NMI flag", 0x5415, 3},
        {"master enable clear", 0x5415, 0},
    };
    for (const row &w : rows) {
        onchip_rig r;
        fill_source(r, 1);
        r.cpu()->DMAOR = w.dmaor; // the flags cannot be set by a write
        r.set_lower(SAR0, SRC);
        r.set_lower(DAR0, DST);
        r.set_lower(DMATCR0, 1);
        r.set_lower(CHCR0, w.chcr);
        EXPECT_EQ(sh_read32(r.cpu(), DST), 0u) << w.what;
        EXPECT_EQ(r.cpu()->dma_active[0], 0u) << w.what;
        EXPECT_TRUE(r.port_writes.empty()) << w.what;
    }
}

TEST(Dma, DmaorFlagsCanBeClearedButNotSet)
{
    onchip_rig r;
    r.set_lower(DMAOR, 0x8007u << 16, UPPER_HALF);
    EXPECT_EQ(r.lower(DMAOR), 0x80010000u);
    r.cpu()->DMAOR = 0x0007;
    r.set_lower(DMAOR, 0x0001u << 16, UPPER_HALF);
    EXPECT_EQ(r.cpu()->DMAOR, 1u);
}

TEST(Dma, DeviceRequestsAreLatchedAndHandedToTheBoard)
{
    onchip_rig r;
    r.set_lower(SAR0 + 8, 0xA0001000);
    r.set_lower(DAR0 + 8, 0x8C000000);
    r.set_lower(DMATCR0 + 8, 0);
    r.set_lower(DMAOR, 1u << 16, UPPER_HALF);
    r.set_lower(CHCR0 + 8, 0x6211); // DM 1, SM 2, RS 2, TS 2, DE
    const std::vector<std::pair<uint32_t, uint64_t>> ready = {{0x10, 0x20002}};
    EXPECT_EQ(r.port_writes, ready);
    const sh_cpu *c = r.cpu();
    EXPECT_EQ(c->dma_active[2], 1u);
    EXPECT_EQ(c->dma_src[2], 0x00001000u);
    EXPECT_EQ(c->dma_dst[2], 0x0C000000u);
    EXPECT_EQ(c->dma_count[2], 0x1000000u);
    EXPECT_EQ(c->dma_unit[2], 4u);
    EXPECT_EQ(c->dma_src_mode[2], 2u);
    EXPECT_EQ(c->dma_dst_mode[2], 1u);
    EXPECT_EQ(c->dma_request[2], 2u);
    r.run(100000);
    EXPECT_EQ(c->dma_active[2], 1u) << "nothing ends a device request";
    r.set_lower(CHCR0 + 8, 0x6210);
    EXPECT_EQ(c->dma_active[2], 0u);

    onchip_rig q; // on-demand mode: not started
    q.set_lower(DMAOR, 0x8001u << 16, UPPER_HALF);
    q.set_lower(CHCR0, 0x5311);
    EXPECT_TRUE(q.port_writes.empty());
    EXPECT_EQ(q.cpu()->dma_active[0], 0u);
}

// Timer parameters come back from saved states: a channel number the
// controller does not have is ignored.
TEST(Dma, TimerChannelsOutsideTheControllerAreIgnored)
{
    onchip_rig r;
    sh_cpu *c = r.cpu();
    for (int n = 0; n < 4; n++) {
        c->DMATCR[n] = 0x10 + n;
        c->CHCR[n] = 0x4;
    }
    c->DMAOR = 1;
    for (int n = 0; n < 3; n++)
        c->TCR[n] = c->TCOR[n] = 0x20 + n;
    sh_cpu before;
    std::memcpy(&before, c, sizeof before);
    sh_dma_timer_cb(c, 4);
    sh_dma_timer_cb(c, -1);
    sh_tmu_timer_cb(c, 3);
    sh_tmu_timer_cb(c, -1);
    EXPECT_EQ(std::memcmp(&before, c, sizeof before), 0);
}

} // namespace
