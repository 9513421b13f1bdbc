// Starting a list: the shadow pass, the cost model and the busy timer.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/blitter/blit_fixture.h"

namespace {

using namespace blit_test;

// Cost of one list started on a fresh blitter.
uint64_t cost_of(const List &l)
{
    Machine m(false);
    m.run(l);
    return m.b.busy_ns;
}

Draw sprite16(int16_t x, int16_t y)
{
    Draw d;
    d.dst_x = x;
    d.dst_y = y;
    d.width = d.height = 16;
    return d;
}

TEST(Cost, WorkedExamples)
{
    const struct {
        const char *what;
        List list;
        uint64_t ns;
    } cases[] = {
        {"1 x 1 upload: (2 + 16) & ~3 = 16 bytes", List().fill(0, 0, 1, 1, 0).end(), 80},
        {"2 x 1 upload: 20 bytes", List().fill(0, 0, 2, 1, 0).end(), 100},
        {"31 clips: 62 idle bytes",
         [] {
             List l;
             for (int i = 0; i < 31; i++)
                 l.clip(1);
             return l.end();
         }(),
         0},
        {"32 clips: 64 idle bytes",
         [] {
             List l;
             for (int i = 0; i < 32; i++)
                 l.clip(1);
             return l.end();
         }(),
         700},
        {"3 draws wholly outside the window",
         List().draw(sprite16(1000, 0)).draw(sprite16(1000, 0)).draw(sprite16(1000, 0)).end(), 0},
        {"4 draws wholly outside the window",
         List().draw(sprite16(1000, 0)).draw(sprite16(1000, 0)).draw(sprite16(1000, 0)).draw(sprite16(1000, 0)).end(),
         700},
        // t = u = 16, cs = 1, ns = 1, cd = 1, nd = 2 (16 > 32 - 18), w4 = 16:
        // 13 * (6 + 62 + 64 + 128) + 156.
        {"16 x 16 draw to (100, 50) under the whole-memory clip", List().clip(0).draw(sprite16(100, 50)).end(), 3536},
        // The window of scroll origin (0, 0) starts at -32, which the model
        // takes as 65504: x0 = y0 = 65504, t = 148, u = 98, cs = cd = 5,
        // ns = nd = 5 * 4, w4 = 148: 13 * (120 + 620 + 3626 + 7252) + 156 =
        // 151,190, plus 2 * 2160 for its two whole 63,600 ns.
        {"the same draw under the window clip", List().draw(sprite16(100, 50)).end(), 155510},
        // 64 x 100 upload: (12,800 + 16) * 5 = 64,080 ns, one whole 63,600.
        {"an upload over 63,600 ns", List().fill(0, 0, 64, 100, 0).end(), 64080 + 2160},
        {"a draw at dst_x -8 counts as outside", List().clip(0).draw(sprite16(-8, 0)).end(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cost_of(c.list), c.ns) << c.what;
}

TEST(Cost, IdleBytesCarryOverFromListToList)
{
    Machine m(false);
    List clips;
    for (int i = 0; i < 20; i++)
        clips.clip(0);
    m.run(clips.end());
    EXPECT_EQ(m.b.busy_ns, 0u);
    EXPECT_EQ(m.b.idle_bytes, 40);
    m.run(clips);
    EXPECT_EQ(m.b.busy_ns, 700u);
    EXPECT_EQ(m.b.idle_bytes, 16);
    m.run(List().fill(0, 0, 1, 1, 0).end()); // a costed command clears them
    EXPECT_EQ(m.b.idle_bytes, 0);
}

TEST(Start, NothingHappensWithoutBit0OrTheLowLane)
{
    Machine m(false);
    m.load(RAM_BASE, List().fill(0, 0, 1, 1, px16(1, 1, 1)).end());
    blit_reg_write(&m.b, BLIT_REG_LIST_ADDR, RAM_BASE, ALL);
    blit_reg_write(&m.b, BLIT_REG_SCROLL1_X, 500, ALL);
    blit_reg_write(&m.b, BLIT_REG_EXEC, 2, ALL);
    blit_reg_write(&m.b, BLIT_REG_EXEC, 1, 0xFFFFFF00);
    EXPECT_EQ(m.b.blit_count, 0u);
    EXPECT_EQ(m.b.busy, 0u);
    EXPECT_EQ(m.b.exec_scroll1_x, 0u);
    EXPECT_TRUE(sched_time_is_never(m.b.busy_timer->expire));
    EXPECT_EQ(m.px(0, 0), 0u);
    blit_reg_write(&m.b, BLIT_REG_EXEC, 1, 0x000000FF);
    EXPECT_EQ(m.b.blit_count, 1u);
    EXPECT_EQ(m.b.exec_scroll1_x, 500u);
    EXPECT_EQ(m.px(0, 0), px32(1, 1, 1));
}

TEST(Start, TheSnapshotHoldsTheListThroughItsEndWordAndNothingElse)
{
    Machine m(false);
    const uint32_t at = RAM_BASE + 0x7FFFF0; // runs past the end of RAM and wraps
    const List l = List().clip(0).fill(3, 4, 2, 2, px16(9, 9, 9)).raw({0x7ABC});
    m.load(at, l);
    m.poke(at + 2 * uint32_t(l.words.size()), 0x1234);              // after the end word
    blit_reg_write(&m.b, BLIT_REG_LIST_ADDR, at | 0xE0000000, ALL); // bits 29-31 are ignored
    blit_reg_write(&m.b, BLIT_REG_EXEC, 1, ALL);
    blit_wait_idle(&m.b);
    for (size_t i = 0; i < l.words.size(); i++)
        EXPECT_EQ(m.peek(m.b.snapshot, uint32_t(at + 2 * i)), l.words[i]) << "word " << i;
    EXPECT_EQ(m.peek(m.b.snapshot, at + 2 * uint32_t(l.words.size())), 0);
    EXPECT_EQ(m.px(4, 5), px32(9, 9, 9));
}

TEST(Start, TheBusyTimerEndsTheBusyStatus)
{
    Machine m;
    m.run(List().fill(0, 0, 1, 1, 0).end()); // 80 ns
    EXPECT_EQ(m.b.busy, 1u);
    EXPECT_EQ(blit_reg_read(&m.b, BLIT_REG_STATUS, ALL), 0u);
    EXPECT_EQ(m.b.busy_timer->expire, (sched_time{0, 80000000000}));
    // A list started while the previous one still counts re-arms from now.
    m.sched.base = {0, 50000000000};
    m.run(List().fill(0, 0, 2, 1, 0).end()); // 100 ns
    EXPECT_EQ(m.b.busy_timer->expire, (sched_time{0, 150000000000}));
    sched_timeslice(&m.sched);
    EXPECT_EQ(sched_now(&m.sched), (sched_time{0, 150000000000}));
    EXPECT_EQ(m.b.busy, 0u);
    EXPECT_EQ(blit_reg_read(&m.b, BLIT_REG_STATUS, ALL), 0x10u);
    EXPECT_TRUE(sched_time_is_never(m.b.busy_timer->expire)); // fires once
}

TEST(Start, AListWithoutAnEndWordStopsAfterTheCommandLimit)
{
    // RAM full of clip commands: the walk wraps through RAM for ever. Every
    // pass stops after 4,194,304 commands: 8,388,608 idle bytes, 131,072
    // times 700 ns, plus 1442 * 2160 for the whole 63,600 ns in it.
    for (bool threaded : {false, true}) {
        Machine m(threaded);
        for (uint32_t a = 0; a < RAM_SIZE; a += 4) {
            m.poke(a, 0xC000);
            m.poke(a + 2, 0);
        }
        blit_reg_write(&m.b, BLIT_REG_LIST_ADDR, RAM_BASE, ALL);
        blit_reg_write(&m.b, BLIT_REG_EXEC, 1, ALL);
        blit_wait_idle(&m.b);
        EXPECT_EQ(m.b.busy_ns, 131072u * 700 + 1442u * 2160);
        EXPECT_EQ(m.b.clip.max_x, 8191);
    }
}

TEST(Start, RamFullOfTheLargestUploadEndsPromptly)
{
    // 8 MiB of 16-byte upload headers of 8192 x 4096 pixels: each upload's
    // 64 MiB of data wraps through RAM onto the next header, so the list is
    // 4,194,304 whole-memory uploads. The busy time counts them all; the
    // drawing stops once the list has written twice the video memory, and
    // what it wrote is the first uploads' data.
    const uint16_t header[8] = {0x2000, 0, 0, 0, 0, 0, 0x1FFF, 0x0FFF};
    for (bool threaded : {false, true}) {
        Machine m(threaded);
        for (uint32_t a = 0; a < RAM_SIZE; a += 2)
            m.poke(a, header[(a / 2) % 8]);
        blit_reg_write(&m.b, BLIT_REG_LIST_ADDR, RAM_BASE, ALL);
        blit_reg_write(&m.b, BLIT_REG_EXEC, 1, ALL);
        blit_wait_idle(&m.b);
        const uint64_t upload_ns = ((2ull * 8192 * 4096 + 16) & ~3ull) * 5;
        const uint64_t list_ns = 4194304ull * upload_ns;
        EXPECT_EQ(m.b.busy_ns, list_ns + list_ns / 63600 * 2160);
        EXPECT_EQ(m.px(0, 0), px32(8, 0, 0, false));         // 0x2000
        EXPECT_EQ(m.px(6, 0), px32(7, 31, 31, false));       // 0x1FFF
        EXPECT_EQ(m.px(8191, 4095), px32(3, 31, 31, false)); // 0x0FFF
        EXPECT_EQ(std::count(m.b.dirty_tiles.begin(), m.b.dirty_tiles.end(), 1), long(BLIT_TILE_COUNT));
    }
}

} // namespace
