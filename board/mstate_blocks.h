// The field lists of the board's own parts of a machine state: the scheduler,
// the execute device, the timers and the board registers. Each list is one
// template that mstate_write.cpp runs with mstate_saver and mstate_read.cpp
// with mstate_loader (sched/mstate_io.h), so the two directions cannot drift
// apart; counts, links and the checks of what was read stay with each
// direction. The sizes in mstate.h are measured from these lists below.
#pragma once

#include "board/board.h"
#include "board/mstate.h"

static_assert(SCHED_LINE_COUNT == 35 && SCHED_QUEUE_SIZE == 32);

// time base | u8 suspend_changes_pending | s64 min_quantum (then the quanta)
template <class IO, class S> constexpr void mstate_scheduler_fields(IO &io, S *s)
{
    io.time(s->base);
    io.u8(s->suspend_changes_pending);
    io.s64(s->min_quantum);
}

// s64 requested | s64 actual | time expire
template <class IO, class Q> constexpr void mstate_quantum_fields(IO &io, Q *q)
{
    io.s64(q->requested);
    io.s64(q->actual);
    io.time(q->expire);
}

// u32 suspend | u32 next_suspend | u8 eatcycles | u8 next_eatcycles |
// u64 total_cycles | time local_time | s32 cycles_running | s32 cycles_stolen |
// s32 trigger | 35 lines x { s32 stored_vector, s32 cur_vector, u8 cur_state,
// s32 queue_count, 32 x s32 queue }
template <class IO, class D> constexpr void mstate_device_fields(IO &io, D *d)
{
    io.u32(d->suspend);
    io.u32(d->next_suspend);
    io.u8(d->eatcycles);
    io.u8(d->next_eatcycles);
    io.u64(d->total_cycles);
    io.time(d->local_time);
    io.s32(d->cycles_running);
    io.s32(d->cycles_stolen);
    io.s32(d->trigger);
    for (auto &l : d->inputs) {
        io.s32(l.stored_vector);
        io.s32(l.cur_vector);
        io.u8(l.cur_state);
        io.s32(l.queue_count);
        for (auto &e : l.queue)
            io.s32(e);
    }
}

// A persistent timer: u8 enabled | s32 param | time period | time start | time expire
template <class IO, class T> constexpr void mstate_timer_fields(IO &io, T *t)
{
    io.u8(t->enabled);
    io.s32(t->param);
    io.time(t->period);
    io.time(t->start);
    io.time(t->expire);
}

// A one-shot of the active list, after its index -1:
// s32 id | s32 param | time start | time expire | u8 enabled
template <class IO, class T> constexpr void mstate_one_shot_fields(IO &io, T *t)
{
    io.s32(t->id);
    io.s32(t->param);
    io.time(t->start);
    io.time(t->expire);
    io.u8(t->enabled);
}

// u32 input_word | u8 dip_byte | u32 serial_latch | u8 serial_di | u8 serial_clk |
// u8 serial_deselect | s32 nvram_changes | u32 rate | s64 period | s32 seconds |
// u32 index | s64 total | time frame_start | time vblank_start | u64 frame_count
template <class IO, class B> constexpr void mstate_board_register_fields(IO &io, B *b)
{
    io.u32(b->input_word);
    io.u8(b->dip_byte);
    io.u32(b->serial_latch);
    io.u8(b->serial_di);
    io.u8(b->serial_clk);
    io.u8(b->serial_deselect);
    io.s32(b->nvram_changes);
    auto &c = b->sound_clock;
    io.u32(c.rate);
    io.s64(c.period);
    io.s32(c.seconds);
    io.u32(c.index);
    io.s64(c.total);
    io.time(b->frame_start);
    io.time(b->vblank_start);
    io.u64(b->frame_count);
}

// The sizes in mstate.h, measured from the lists. The board cannot be made
// at compile time: its registers' size is checked by the state layout test,
// which walks a saved state to its last byte.
namespace mstate_measure {
template <class T, class F> constexpr uint64_t size(F fields) { return mstate_fields_size<T>(fields); }
static_assert(size<scheduler>([](auto &io, auto *s) { mstate_scheduler_fields(io, s); }) == MSTATE_SCHEDULER_SIZE);
static_assert(size<sched_quantum>([](auto &io, auto *q) { mstate_quantum_fields(io, q); }) == MSTATE_QUANTUM_SIZE);
static_assert(size<sched_device>([](auto &io, auto *d) { mstate_device_fields(io, d); }) == MSTATE_DEVICE_SIZE);
static_assert(size<sched_timer>([](auto &io, auto *t) { mstate_timer_fields(io, t); }) == MSTATE_TIMER_SIZE);
static_assert(size<sched_timer>([](auto &io, auto *t) { mstate_one_shot_fields(io, t); }) == MSTATE_ONE_SHOT_SIZE);
} // namespace mstate_measure
