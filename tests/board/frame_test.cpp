// The frame loop: video timing, the vblank and its interrupt, the line timer,
// render, and the sound stream's sample positions.
#include "tests/board/board_fixture.h"

namespace {

sched_time at(int32_t seconds, int64_t attoseconds) { return {seconds, attoseconds}; }

// The time of vblank n after a reset.
sched_time frames(uint64_t n)
{
    const uint64_t t = n * BOARD_FRAME_PERIOD;
    return at(int32_t(t / 1000000000000000000ull), int64_t(t % 1000000000000000000ull));
}

} // namespace

TEST(BoardFrame, VblanksComeExactlyOneFramePeriodApart)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    for (uint64_t n = 1; n <= 130; n++) {
        board_run_frame(b.get());
        ASSERT_EQ(b->frame_start, frames(n)) << "vblank " << n;
        ASSERT_EQ(b->frame_count, n);
        EXPECT_EQ(b->vblank_start, b->frame_start);
        // The line timer splits each frame 272 lines after its vblank.
        const sched_time line = sched_time_add(b->frame_start, at(0, int64_t(272 * BOARD_LINE_PERIOD)));
        ASSERT_EQ(b->line_timer->expire, line) << "vblank " << n;
        ASSERT_EQ(b->vblank_timer->expire, frames(n + 1));
        // The CPU has run exactly up to the vblank.
        ASSERT_EQ(b->sched.base, b->frame_start);
    }
}

TEST(BoardFrame, TheBeamRuleCountsFromTheLastVblank)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    const int64_t line = int64_t(BOARD_LINE_PERIOD), pixel = int64_t(BOARD_PIXEL_PERIOD),
                  frame = int64_t(BOARD_FRAME_PERIOD);
    const struct {
        int64_t now; // attoseconds after frame_start
        int v, h;
        int64_t delay;
    } cases[] = {
        {0, 240, 0, frame},                                // the vblank: a whole frame ahead
        {0, 0, 0, 272 * line},                             // line 0 lies 272 lines into the frame
        {0, 10, 5, 282 * line + 5 * pixel},                //
        {272 * line, 0, 0, frame},                         // reached: the next frame's
        {272 * line - pixel / 2, 0, 0, frame + pixel / 2}, // within half a pixel counts as reached
        {272 * line - pixel, 0, 0, pixel},                 //
        {frame + 3 * line, 240, 0, frame - 3 * line},      // a late caller gets the next boundary
    };
    for (const auto &c : cases) {
        b->frame_start = at(0, 0);
        b->sched.base = at(int32_t(c.now / 1000000000000000000ll), c.now % 1000000000000000000ll);
        EXPECT_EQ(board_time_until_pos(b.get(), c.v, c.h), at(0, c.delay)) << c.now << " " << c.v << "," << c.h;
    }
}

TEST(BoardFrame, AFrameWithTheCpuHeldInResetRendersWithoutAnInterrupt)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    board_run_frame(b.get());
    const sched_input_line &line = b->maincpu.inputs[BOARD_VBLANK_IRQ_LINE];
    EXPECT_EQ(line.cur_state, SCHED_LINE_HOLD); // raised by the vblank, not yet taken
    sched_device_irq_ack(&b->maincpu, BOARD_VBLANK_IRQ_LINE);
    sched_device_suspend(&b->maincpu, SCHED_SUSPEND_RESET, true);
    const uint64_t insns = b->cpu.insns_interp;
    b->frame.assign(BOARD_FRAME_PIXELS, 0x123456);
    board_run_frame(b.get());
    EXPECT_EQ(b->frame_count, 2u);
    EXPECT_EQ(b->cpu.insns_interp, insns);
    EXPECT_EQ(b->frame[0], 0u); // rendered from video memory again
    EXPECT_EQ(line.cur_state, SCHED_LINE_CLEAR);
    // Released, the next vblank raises it again.
    sched_device_resume(&b->maincpu, SCHED_SUSPEND_RESET);
    board_run_frame(b.get());
    EXPECT_EQ(line.cur_state, SCHED_LINE_HOLD);
}

TEST(BoardFrame, RenderedPixelsKeepOnlyTheirColour)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    blit_wait_idle(&b->blitter);
    b->blitter.scroll0_x = 8000; // the window wraps at the right edge of video memory
    b->blitter.scroll0_y = 0xFFFFFFF0;
    uint32_t *vram = b->blitter.vram->pixels;
    for (uint32_t y : {4080u, 4095u, 0u, 100u})
        for (uint32_t x : {8000u, 8191u, 0u, 127u})
            vram[y * 8192 + x] = 0xFFFFFFFF - x - y;
    board_render(b.get());
    for (uint32_t p : b->frame)
        ASSERT_EQ(p & 0xFF000000, 0u);
    EXPECT_EQ(b->frame[0], (0xFFFFFFFF - 8000 - 4080) & 0xFFFFFF);
    EXPECT_EQ(b->frame[191], (0xFFFFFFFF - 8191 - 4080) & 0xFFFFFF);
    EXPECT_EQ(b->frame[15 * 320 + 192], (0xFFFFFFFF - 0 - 4095) & 0xFFFFFF);
    EXPECT_EQ(b->frame[116 * 320 + 319], (0xFFFFFFFF - 127 - 100) & 0xFFFFFF);
}

TEST(BoardFrame, TheSoundStreamProducesTheSamplesDueByNow)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    auto update_at = [&](sched_time now) {
        b->audio.clear();
        b->sched.base = now;
        board_sound_update(b.get());
        return b->audio.size();
    };
    EXPECT_EQ(update_at(at(0, 500000000000000000)), 8000u);
    EXPECT_EQ(update_at(at(0, 500000000000000000)), 0u);
    EXPECT_EQ(update_at(at(0, 500000000000000001)), 1u);
    EXPECT_EQ(b->sound_clock.total, 8001);

    board_reset(b.get(), nullptr, 0, nullptr, 0);
    EXPECT_EQ(update_at(at(1, 1)), 16001u);
    EXPECT_EQ(b->sound_clock.index, 1u);
    EXPECT_EQ(b->sound_clock.seconds, 1);
    EXPECT_EQ(update_at(at(0, 900000000000000000)), 0u); // the past
}

TEST(BoardFrame, FramesCarryTheTimersSamples)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    size_t samples = 0;
    for (int f = 0; f < 60; f++) {
        board_run_frame(b.get());
        samples += b->audio.size();
    }
    // The 20 ms ticks have carried every sample up to the last one before the vblank.
    const sched_time now = b->frame_start;
    EXPECT_EQ(int64_t(samples), b->sound_clock.total);
    EXPECT_LE(b->sound_clock.total,
              (int64_t(now.seconds) * 1000000000000000000ll + now.attoseconds) / 62500000000000ll + 1);
    EXPECT_GE(b->sound_clock.total, 16000 * 59 / 60 - 320);
}
