// One emulated frame: timeslices until the vblank, the board's video timing
// (a 512-line frame at 60.024 Hz, 320 x 240 visible), the vblank with its
// interrupt and render, the line-272 timer, and the 16 kHz sound stream the
// YMZ770 renders into the frame's sample queue.
#include <vector>

#include "board/board.h"

namespace {

constexpr int LINES_PER_FRAME = 512;
constexpr int FIRST_LINE_OFFSET = 272; // line 0 lies 272 lines after the vblank
// Suspend reasons that keep the vblank interrupt off: halt, reset, disable, clock.
constexpr uint32_t NO_IRQ_SUSPEND =
    SCHED_SUSPEND_HALT | SCHED_SUSPEND_RESET | SCHED_SUSPEND_DISABLE | SCHED_SUSPEND_CLOCK;
static_assert(NO_IRQ_SUSPEND == 0x53);

// The process's staging bitmap for the visible area, made on first use.
struct staging_bitmap {
    blit_bitmap *bitmap = nullptr;
    ~staging_bitmap() { blit_bitmap_free(bitmap); }
};

blit_bitmap *staging()
{
    static staging_bitmap s;
    if (!s.bitmap)
        s.bitmap = blit_bitmap_alloc(BOARD_FRAME_WIDTH, BOARD_FRAME_HEIGHT);
    return s.bitmap;
}

sched_time from_attoseconds(int64_t as) { return {int32_t(as / SCHED_AS_PER_SECOND), as % SCHED_AS_PER_SECOND}; }

} // namespace

sched_time board_time_until_pos(const board *b, int v, int h)
{
    const sched_time diff = sched_time_sub(sched_now(&b->sched), b->frame_start);
    int64_t cur;
    if (diff.seconds == 0)
        cur = diff.attoseconds;
    else if (diff.seconds == -1)
        cur = diff.attoseconds - SCHED_AS_PER_SECOND;
    else if (diff.seconds > 0)
        cur = SCHED_AS_PER_SECOND;
    else
        cur = -SCHED_AS_PER_SECOND;

    const int64_t frame = int64_t(b->frame_period);
    int64_t target =
        int64_t(b->line_period) * ((v + FIRST_LINE_OFFSET) % LINES_PER_FRAME) + int64_t(b->pixel_period) * h;
    if (target <= cur + int64_t(b->pixel_period) / 2)
        target += frame;
    if (target <= cur && frame > 0)
        target += ((cur - target) / frame + 1) * frame;
    return from_attoseconds(target - cur);
}

void board_run_frame(board *b)
{
    board_current = b;
    b->frame_done = 0;
    b->audio.clear();
    while (!b->frame_done)
        sched_timeslice(&b->sched);
    board_poll_recompiler(b);
}

void board_vblank(board *b)
{
    b->frame_start = sched_now(&b->sched);
    b->vblank_start = sched_time_add(b->frame_start, {0, int64_t(b->vblank_offset)});
    b->frame_count++;
    board_render(b);
    if (!(b->maincpu.next_suspend & NO_IRQ_SUSPEND))
        sched_device_set_input_line(&b->maincpu, BOARD_VBLANK_IRQ_LINE, SCHED_LINE_HOLD);
    timer_adjust(b->vblank_timer, board_time_until_pos(b, BOARD_VBLANK_LINE, 0), 0, SCHED_TIME_NEVER);
    b->frame_done = 1;
}

void board_line(board *b)
{
    timer_adjust(b->line_timer, board_time_until_pos(b, BOARD_LINE_TIMER_LINE, 0), 0, SCHED_TIME_NEVER);
}

void board_render(board *b)
{
    blit_bitmap *s = staging();
    const blit_rect area = {0, BOARD_FRAME_WIDTH - 1, 0, BOARD_FRAME_HEIGHT - 1};
    blit_copy_screen(&b->blitter, s, &area);
    b->frame.resize(BOARD_FRAME_PIXELS);
    for (size_t i = 0; i < BOARD_FRAME_PIXELS; i++)
        b->frame[i] = s->pixels[i] & 0x00FFFFFF;
}

void board_sound_update(board *b)
{
    const sched_time now = sched_now(&b->sched);
    board_sound_clock &c = b->sound_clock;
    if (now.seconds < c.seconds || c.period <= 0)
        return;
    if (now.seconds == c.seconds && int64_t(c.index) * c.period >= now.attoseconds)
        return;
    const uint32_t h = uint32_t((now.attoseconds + c.period - 1) / c.period);
    if (now.seconds == c.seconds && c.index >= h)
        return;
    const uint32_t prev = c.index;
    const int32_t s0 = c.seconds;
    c.index = h;
    c.seconds = now.seconds;
    if (c.index >= c.rate) {
        c.index -= c.rate;
        c.seconds += 1;
    }
    const int64_t count = int64_t(c.seconds - s0) * c.rate + int64_t(c.index) - int64_t(prev);
    c.total += count;
    if (count <= 0)
        return;
    // The chip's first output is not wired; the board keeps the second.
    std::vector<float> first(size_t(count), 0.0f);
    const size_t at = b->audio.size();
    b->audio.resize(at + size_t(count), 0.0f);
    ymz770_generate(&b->ymz, first.data(), b->audio.data() + at, int(count));
}
