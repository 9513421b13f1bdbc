// What a loaded machine must look like before it may run: the checks made
// after every block of a state has been read. The reader's own checks keep
// reads, indexes and buffer sizes in bounds; these keep time moving. A state
// can be well formed and still describe a machine that never reaches its next
// vblank (a timer repeating every attosecond, a timeslice of one attosecond, a
// timer due in thirty years at the head of the active list), so everything the
// scheduler runs on is held to what this board's wiring ever produces.
#include "board/board.h"
#include "board/mstate.h"

namespace {

constexpr sched_time QUANTUM_TIME = {0, BOARD_QUANTUM};
// The base time leaves room for every lead below before "never": a board
// needs 31 years of emulated time to come near it.
constexpr int32_t BASE_SECONDS_MAX = SCHED_NEVER_SECONDS - 1000000;
// The widest counter the timer unit arms: 2^32 counts of 1,024 peripheral ticks.
constexpr uint64_t TMU_TICKS_MAX = uint64_t(1) << 42;
// The longest DMA transfer the CPU times: a count of 0 (2^24 units), two cycles a unit.
constexpr uint64_t DMA_CYCLES_MAX = 2 * (uint64_t(1) << 24) + 1;

sched_time seconds_ceil(uint64_t ticks, uint32_t hz) { return {int32_t(ticks / hz + 1), 0}; }

// The period a persistent timer may have: repeating timers have the one the
// wiring gives them, every other timer is one-shot.
bool period_allowed(const sched_timer *t)
{
    const bool one_shot = t->period == SCHED_TIME_ZERO || sched_time_is_never(t->period);
    switch (t->id) {
    case TIMER_SOUND:
        return t->period == BOARD_SOUND_TICK;
    case TIMER_RTC:
        return t->period == sched_time_from_hz(double(BOARD_RTC_DIVIDER) / 32768.0);
    default:
        return one_shot;
    }
}

// How far past the base time an armed timer can be due. Timers armed from a
// running timeslice count from "now", which runs at most one quantum ahead of
// the base; never means the board never arms that timer.
sched_time lead_allowed(const board *b, const sched_timer *t)
{
    switch (t->id) {
    case TIMER_SOUND:
        return BOARD_SOUND_TICK;
    case TIMER_TRIGGER:
        return sched_time_add(QUANTUM_TIME, BOARD_IDLE_SPIN);
    case TIMER_TMU0:
    case TIMER_TMU0 + 1:
    case TIMER_TMU0 + 2:
        return b->cpu.pm_clock ? sched_time_add(QUANTUM_TIME, seconds_ceil(TMU_TICKS_MAX, b->cpu.pm_clock))
                               : SCHED_TIME_NEVER;
    case TIMER_DMA0:
    case TIMER_DMA0 + 1:
    case TIMER_DMA0 + 2:
    case TIMER_DMA0 + 3:
        return sched_time_add(QUANTUM_TIME, sched_time_from_ticks(DMA_CYCLES_MAX, BOARD_CPU_CLOCK));
    case TIMER_ONCHIP_RTC: // armed once, 1/128 s after a reset
        return sched_time_add(QUANTUM_TIME, {0, SCHED_AS_PER_SECOND / 128});
    case TIMER_RTC:
        return sched_time_from_hz(double(BOARD_RTC_DIVIDER) / 32768.0);
    case TIMER_VBLANK:
        return {0, int64_t(b->frame_period)};
    case TIMER_LINE:
        return {0, int64_t(b->frame_period + b->line_period)};
    case TIMER_BLIT_BUSY: {
        const uint64_t ns = b->blitter.busy_ns;
        return sched_time_add(QUANTUM_TIME, {int32_t(ns / 1000000000u), int64_t(ns % 1000000000u) * 1000000000});
    }
    case TIMER_INPUT_SYNC: // a one-shot armed for "now"
        return QUANTUM_TIME;
    default: // the refresh and spare timers are never armed
        return SCHED_TIME_NEVER;
    }
}

bool timers_runnable(const board *b)
{
    const scheduler *s = &b->sched;
    for (const sched_timer *t : b->timers)
        if (!period_allowed(t))
            return false;
    // The active list: armed timers only, in expiry order, none further
    // ahead than the board arms it. A timer that is due late at the head
    // would hold back every timer behind it, the vblank among them.
    const sched_time *prev = nullptr;
    for (const sched_timer *t = s->timers; t; t = t->next) {
        if (!t->enabled || sched_time_is_never(t->expire))
            return false;
        if (prev && t->expire < *prev)
            return false;
        prev = &t->expire;
        const sched_time lead = lead_allowed(b, t);
        if (sched_time_is_never(lead) || sched_time_add(s->base, lead) < t->expire)
            return false;
    }
    // The frame loop runs until the vblank: it must be armed.
    const sched_timer *v = b->vblank_timer;
    return v && v->active && v->enabled;
}

} // namespace

bool mstate_machine_runnable(const board *b, const mstate_wiring &before)
{
    const scheduler *s = &b->sched;
    if (s->base.seconds > BASE_SECONDS_MAX)
        return false;
    // The board adds one quantum, for ever, and keeps the scheduler's minimum.
    if (s->min_quantum != SCHED_MIN_QUANTUM)
        return false;
    for (const sched_quantum &q : s->quanta)
        if (q.requested != BOARD_QUANTUM || q.actual != BOARD_QUANTUM || !sched_time_is_never(q.expire))
            return false;

    // The CPU runs within a quantum of the base time: from further behind it
    // would catch up in idle-loop steps for as long as it lags.
    const sched_time local = b->maincpu.local_time;
    if (sched_time_add(local, QUANTUM_TIME) < s->base || sched_time_add(s->base, QUANTUM_TIME) < local)
        return false;

    // The clocks are the wiring's: the timer unit's periods come from them.
    const sh_cpu &c = b->cpu;
    if (c.cpu_clock != before.cpu_clock || c.bus_clock != before.bus_clock || c.pm_clock != before.pm_clock)
        return false;
    // The blitter's last list lasted at most the cost of its longest list.
    if (b->blitter.busy_ns > BLIT_BUSY_NS_MAX)
        return false;

    if (!timers_runnable(b))
        return false;

    // The beam position counts from the last vblank, which lies within a frame before now.
    const sched_time frame = {0, int64_t(b->frame_period)};
    if (s->base < b->frame_start || sched_time_add(b->frame_start, frame) < s->base)
        return false;
    // Samples produced since reset: never more than the sound clock has passed.
    const board_sound_clock &snd = b->sound_clock;
    if (snd.total < 0 || snd.total > (int64_t(snd.seconds) + 1) * snd.rate)
        return false;
    return true;
}
