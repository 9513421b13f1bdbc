// The worker thread: the environment switch, threaded against inline
// execution, the waits and the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "tests/blitter/blit_fixture.h"

namespace {

using namespace blit_test;

TEST(Worker, EnvironmentChoosesTheThread)
{
    const struct {
        const char *value; // null: unset
        bool threaded;
    } cases[] = {{nullptr, true}, {"", true},   {"1", true},   {"yes", true},
                 {" 0", true},    {"0", false}, {"00", false}, {"0abc", false}};
    for (const auto &c : cases) {
        if (c.value)
            setenv("NB7K_BLIT_THREAD", c.value, 1);
        else
            unsetenv("NB7K_BLIT_THREAD");
        EXPECT_EQ(blit_thread_wanted(), c.threaded) << (c.value ? c.value : "(unset)");
    }
    unsetenv("NB7K_BLIT_THREAD");
    Machine threaded(true), inline_(false);
    EXPECT_TRUE(blit_worker_threaded(threaded.b.worker));
    EXPECT_FALSE(blit_worker_threaded(inline_.b.worker));
    // Without the thread a list has run when its start returns.
    inline_.run(List().fill(0, 0, 1, 1, px16(1, 1, 1)).end());
    EXPECT_EQ(inline_.b.vram->pixels[0], px32(1, 1, 1));
}

// Random lists: uploads, clips and draws of every kind, overlapping each other
// and reading what earlier commands wrote.
std::vector<List> random_lists(uint32_t seed)
{
    std::mt19937 gen(seed);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    std::vector<List> lists;
    for (int n = 0; n < 6; n++) {
        List l;
        for (int c = 0; c < 40; c++) {
            const int kind = in(0, 9);
            if (kind < 3) {
                const uint16_t w = uint16_t(in(1, 48)), h = uint16_t(in(1, 24));
                std::vector<uint16_t> pixels(size_t(w) * h);
                for (uint16_t &p : pixels)
                    p = uint16_t(gen());
                l.upload(uint16_t(in(0, 300)), uint16_t(in(0, 300)), w, h, pixels);
            } else if (kind < 4) {
                l.clip(uint16_t(in(0, 1)));
            } else {
                Draw d;
                d.attr = uint16_t(in(0, 0xFFF));
                d.s_alpha = uint8_t(in(0, 31));
                d.d_alpha = uint8_t(in(0, 31));
                d.src_x = uint16_t(in(0, 300));
                d.src_y = uint16_t(in(0, 300));
                d.dst_x = int16_t(d.src_x + in(-12, 12)); // overlapping its source often
                d.dst_y = int16_t(d.src_y + in(-3, 3));
                d.width = uint16_t(in(1, 64));
                d.height = uint16_t(in(1, 32));
                if (in(0, 1)) {
                    d.tint_r = uint8_t(in(0, 63));
                    d.tint_g = uint8_t(in(0, 63));
                    d.tint_b = uint8_t(in(0, 63));
                }
                l.draw(d);
            }
        }
        lists.push_back(l.end());
    }
    return lists;
}

uint64_t checksum(const blit_bitmap *vram)
{
    uint64_t h = 1469598103934665603ull;
    const uint64_t *p = reinterpret_cast<const uint64_t *>(vram->pixels);
    for (size_t i = 0; i < size_t(vram->width) * size_t(vram->height) / 2; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

TEST(Worker, ThreadedAndInlineLeaveTheSameVideoMemory)
{
    const std::vector<List> lists = random_lists(42);
    Machine threaded(true), inline_(false);
    for (Machine *m : {&threaded, &inline_}) {
        blit_reg_write(&m->b, BLIT_REG_SCROLL1_X, 40, ALL);
        blit_reg_write(&m->b, BLIT_REG_SCROLL1_Y, 30, ALL);
    }
    for (const List &l : lists) {
        // Every list at the same address: a start must not overwrite the
        // snapshot while the previous list still runs from it.
        threaded.run(l);
        inline_.run(l);
        EXPECT_EQ(threaded.b.busy_ns, inline_.b.busy_ns);
    }
    blit_wait_idle(&threaded.b);
    EXPECT_EQ(checksum(threaded.b.vram), checksum(inline_.b.vram));
    EXPECT_GT(std::count(inline_.b.dirty_tiles.begin(), inline_.b.dirty_tiles.end(), 1), 10) << "the lists drew";
    EXPECT_EQ(threaded.b.dirty_tiles, inline_.b.dirty_tiles);
    EXPECT_EQ(threaded.b.clip.min_x, inline_.b.clip.min_x);
    EXPECT_EQ(threaded.b.blit_count, 6u);
}

// A list that keeps the worker busy for a while: full-screen blended draws.
List heavy_list()
{
    List l = List().clip(0).fill(0, 0, 512, 256, px16(3, 5, 7));
    Draw d;
    d.attr = BLIT_ATTR_BLEND | 0x33;
    d.dst_y = 256;
    d.width = 512;
    d.height = 256;
    for (int i = 0; i < 40; i++)
        l.draw(d);
    return l.end();
}

TEST(Worker, StopWhileAListRunsFinishesItFirst)
{
    for (const bool begun : {false, true}) {
        Machine m(true);
        m.run(heavy_list());
        // Stopped at once, the worker may or may not have begun the list;
        // stopped once it has begun (whatever the machine's load), it finishes it.
        if (begun)
            blit_worker_wait_begun(m.b.worker, 1);
        blit_worker_stop(m.b.worker);
        // Either the list had begun and was finished, or it had not begun and
        // was dropped; never half drawn.
        const uint32_t first = m.b.vram->pixels[256 * 8192], last = m.b.vram->pixels[511 * 8192 + 511];
        const uint32_t done = px32(31, 31, 31);
        if (begun) {
            EXPECT_EQ(last, done);
        }
        EXPECT_TRUE((first == 0 && last == 0) || (first == done && last == done)) << std::hex << first << " " << last;
        // Nothing is left waiting, and later lists run at their start.
        EXPECT_EQ(m.b.pending, 0);
        blit_wait_idle(&m.b);
        EXPECT_FALSE(blit_worker_threaded(m.b.worker));
        m.run(List().fill(9, 9, 1, 1, px16(2, 2, 2)).end());
        EXPECT_EQ(m.b.vram->pixels[9 * 8192 + 9], px32(2, 2, 2));
    }
}

TEST(Worker, StopWithAListHandedOverButNotBegunLeavesNothingWaiting)
{
    // Many starts and stops: some stops find the list not yet begun.
    for (int i = 0; i < 20; i++) {
        Machine m(true);
        m.run(List().fill(0, 0, 64, 64, px16(1, 1, 1)).end());
        blit_worker_stop(m.b.worker);
        blit_wait_idle(&m.b);
        blit_bitmap *frame = blit_bitmap_alloc(8, 8);
        const blit_rect area = {0, 7, 0, 7};
        blit_copy_screen(&m.b, frame, &area);
        blit_bitmap_free(frame);
        EXPECT_EQ(m.b.pending, 0);
    }
}

TEST(Worker, RepeatedSetupLeavesOneWorker)
{
    Machine m(true);
    m.run(heavy_list());
    setenv("NB7K_BLIT_THREAD", "1", 1);
    blit_setup(&m.b, &m.sched); // stops the running worker before replacing the buffers
    unsetenv("NB7K_BLIT_THREAD");
    blit_reset(&m.b);
    EXPECT_EQ(m.b.pending, 0);
    EXPECT_TRUE(blit_worker_threaded(m.b.worker));
    EXPECT_EQ(m.px(0, 0), 0u);
    m.run(List().fill(0, 0, 1, 1, px16(1, 2, 3)).end());
    EXPECT_EQ(m.px(0, 0), px32(1, 2, 3));
}

} // namespace
