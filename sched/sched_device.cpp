// The execute device: cycle/time conversion, suspension, spinning and
// triggers, and the queued input lines.
#include "sched/sched.h"

// Runs the per-device side of the scheduler: it converts between cycles and time, stages suspend
// and resume changes, and queues input-line events. Suspension changes go into next_suspend and
// next_eatcycles, and suspend_changes_pending is raised so the scheduler can apply them. When the
// device is the one executing, its remaining cycles are cut to zero so the change takes effect at
// once. Input lines are queued per line and replayed by sched_device_flush_inputs from a
// synchronize timer that the first queued event schedules.
void sched_device_init(sched_device *d, scheduler *s, const char *name, uint32_t clock)
{
    d->sched = s;
    d->name = name;
    d->clock = clock;
    d->cycles_per_second = clock;
    d->attoseconds_per_cycle = clock ? uint64_t(SCHED_AS_PER_SECOND) / clock : 0;
    d->divshift = 0;
    // The loop below halves the per-cycle span until the value it tested fits in 32 bits. For
    // example, 3·2^32 gives divshift 3 and divisor 3·2^29. Above the clock limit, divshift stays 0
    // and the span is truncated to 32 bits.
    uint64_t a = d->attoseconds_per_cycle;
    if (clock <= 465661287) {
        uint64_t v;
        do {
            d->divshift++;
            v = a;
            a >>= 1;
        } while (v >= (1ULL << 32));
    }
    d->divisor = uint32_t(a);
    d->suspend = SCHED_SUSPEND_RESET;
    for (int i = 0; i < SCHED_LINE_COUNT; i++)
        d->inputs[i].line = i;
    s->devices.push_back(d);
}

uint32_t sched_device_cycles_in(const sched_device *d, uint64_t attoseconds)
{
    // Shifting the span and the divisor by the same amount keeps the ratio. A divisor of 0, as
    // with clock 0, yields 0 cycles.
    return d->divisor ? uint32_t((attoseconds >> d->divshift) / d->divisor) : 0;
}

sched_time sched_device_local_time(const sched_device *d)
{
    if (d->clock == 0)
        return SCHED_TIME_NEVER;
    // Cycles done so far are the cycles granted for this slice minus those still left in icount.
    // The count is clamped at 0.
    int64_t done = int64_t(d->cycles_running) - (d->icount ? *d->icount : 0);
    if (done < 0)
        done = 0;
    return sched_time_add(d->local_time, sched_time_from_ticks(uint64_t(done), d->clock));
}

void sched_device_abort_timeslice(sched_device *d)
{
    if (d->sched->executing != d || !d->icount)
        return;
    // With 1000 cycles running and 400 left, 400 is added to cycles_stolen and cycles_running
    // drops to 600. Zeroing icount ends the device's run.
    d->cycles_stolen += *d->icount;
    d->cycles_running -= *d->icount;
    *d->icount = 0;
}

bool sched_device_executing(const sched_device *d) { return d->sched->executing == d; }

void sched_device_suspend(sched_device *d, uint32_t reasons, bool eatcycles)
{
    d->next_suspend |= reasons;
    d->next_eatcycles = eatcycles ? 1 : 0;
    d->sched->suspend_changes_pending = 1;
    sched_device_abort_timeslice(d);
}

void sched_device_resume(sched_device *d, uint32_t reasons)
{
    d->next_suspend &= ~reasons;
    d->sched->suspend_changes_pending = 1;
    sched_device_abort_timeslice(d);
}

void sched_device_suspend_until_trigger(sched_device *d, int32_t trigger, bool eatcycles)
{
    sched_device_suspend(d, SCHED_SUSPEND_TRIGGER, eatcycles);
    // The trigger is stored after suspending, and only sched_device_trigger with this same value
    // lifts the suspension.
    d->trigger = trigger;
}

void sched_device_trigger(sched_device *d, int32_t trigger)
{
    sched_device_abort_timeslice(d);
    if ((d->next_suspend & SCHED_SUSPEND_TRIGGER) && d->trigger == trigger) {
        sched_device_resume(d, SCHED_SUSPEND_TRIGGER);
        d->trigger = 0;
    }
}

void sched_device_spin_until_time(sched_device *d, sched_time duration)
{
    // Adding the spin counter gives each spin its own trigger value. The spin timer is armed with
    // that value as its parameter.
    int32_t t = SCHED_TRIGGER_SPIN_BASE + sched_spin_counter_get();
    sched_device_suspend(d, SCHED_SUSPEND_TRIGGER, true);
    d->trigger = t;
    timer_adjust(d->spin_timer, duration, t, SCHED_TIME_NEVER);
    sched_spin_counter_set(sched_spin_counter_get() + 1);
}

void sched_device_pre_reset(sched_device *d)
{
    d->total_cycles = 0;
    if (d->disabled) {
        sched_device_suspend(d, SCHED_SUSPEND_DISABLE, true);
    } else if (d->clock != 0) {
        // Clearing next_suspend drops every reason at once, reset included.
        d->next_suspend = 0;
        d->sched->suspend_changes_pending = 1;
        sched_device_abort_timeslice(d);
    }
}

void sched_device_clear_inputs(sched_device *d)
{
    for (sched_input_line &l : d->inputs)
        l.stored_vector = l.cur_vector = 0;
}

void sched_device_set_input_line(sched_device *d, int line, int state)
{
    if (line < 0 || line >= SCHED_LINE_COUNT)
        return;
    sched_input_line &l = d->inputs[line];
    // A count outside 0..SCHED_QUEUE_SIZE is treated as an empty queue.
    if (l.queue_count < 0 || l.queue_count > SCHED_QUEUE_SIZE)
        l.queue_count = 0;
    int32_t i = l.queue_count++;
    // A full queue is replayed first, so the new event lands in slot 0.
    if (i >= SCHED_QUEUE_SIZE) {
        l.queue_count = i;
        sched_device_flush_inputs(d, line);
        i = l.queue_count++;
    }
    // Stored vector 0x12 with state 1 packs to 0x1201. Only the low byte of state is kept.
    l.queue[i] = int32_t(uint32_t(l.stored_vector) << 8) | (state & 0xFF);
    // Only the first event of an empty queue schedules the flush, and later events wait for that
    // same flush.
    if (i == 0)
        sched_synchronize(d->sched, sched_device_flush_cb, d, line, TIMER_INPUT_SYNC);
}

static void pending_abort(sched_device *d)
{
    d->sched->suspend_changes_pending = 1;
    sched_device_abort_timeslice(d);
}

void sched_device_flush_inputs(sched_device *d, int line)
{
    if (line < 0 || line >= SCHED_LINE_COUNT)
        return;
    sched_input_line &l = d->inputs[line];
    int32_t count = (l.queue_count >= 0 && l.queue_count <= SCHED_QUEUE_SIZE) ? l.queue_count : 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t event = l.queue[i];
        int state = event & 0xFF;
        l.cur_state = uint8_t(state);
        l.cur_vector = event >> 8;
        if (line == SCHED_LINE_HALT) {
            if (state == SCHED_LINE_ASSERT) {
                d->next_suspend |= SCHED_SUSPEND_HALT;
                d->next_eatcycles = 1;
                pending_abort(d);
            } else if (state == SCHED_LINE_CLEAR) {
                d->next_suspend &= ~SCHED_SUSPEND_HALT;
                pending_abort(d);
            }
        } else if (line == SCHED_LINE_RESET) {
            if (state == SCHED_LINE_ASSERT) {
                d->next_suspend |= SCHED_SUSPEND_RESET;
                d->next_eatcycles = 1;
                pending_abort(d);
            } else if (d->next_suspend & SCHED_SUSPEND_RESET) {
                d->total_cycles = 0;
                if (d->disabled) {
                    d->next_suspend |= SCHED_SUSPEND_DISABLE;
                    d->next_eatcycles = 1;
                    pending_abort(d);
                } else if (d->clock != 0) {
                    d->next_suspend = 0;
                    pending_abort(d);
                }
                if (d->reset)
                    d->reset(d->user);
                sched_device_clear_inputs(d);
                d->next_suspend &= ~SCHED_SUSPEND_RESET;
                pending_abort(d);
            }
        } else if (state == SCHED_LINE_ASSERT || state == SCHED_LINE_HOLD) {
            if (d->set_input)
                d->set_input(d->user, line, 1);
        } else if (state == SCHED_LINE_CLEAR) {
            if (d->set_input)
                d->set_input(d->user, line, 0);
        }
    }
    l.queue_count = 0;
}

void sched_device_flush_cb(void *user, int32_t param)
{
    sched_device_flush_inputs(static_cast<sched_device *>(user), param);
}

int32_t sched_device_irq_ack(sched_device *d, int line)
{
    if (line < 0 || line >= SCHED_LINE_COUNT)
        return 0;
    sched_input_line &l = d->inputs[line];
    // A held line is released when it is acknowledged, and an asserted line stays as it is.
    if (l.cur_state == SCHED_LINE_HOLD) {
        if (d->set_input)
            d->set_input(d->user, line, 0);
        l.cur_state = SCHED_LINE_CLEAR;
    }
    return l.cur_vector;
}
