// The timeslice loop: run the execute devices up to the next timer expiry (at
// most one quantum), advance the base time, fire the due timers.
#include <algorithm>
#include <climits>

#include "sched/sched.h"

namespace {

// Length of a timeslice when no quantum was ever added (the board always adds one).
constexpr int64_t DEFAULT_QUANTUM = SCHED_AS_PER_SECOND / 60;

sched_time first_expiry(const scheduler *s) { return s->timers ? s->timers->expire : SCHED_TIME_NEVER; }

// Full attoseconds from a to b (b >= a), saturated to the s64 range.
int64_t span_attoseconds(sched_time a, sched_time b)
{
    // 128 bits are needed because 10^9 seconds times 10^18 exceeds int64. The result saturates at
    // INT64_MAX, which is about 9.2 s.
    __int128 d = (__int128)(int64_t(b.seconds) - a.seconds) * SCHED_AS_PER_SECOND + (b.attoseconds - a.attoseconds);
    if (d < 0)
        return 0;
    if (d > INT64_MAX)
        return INT64_MAX;
    return int64_t(d);
}

void apply_suspend_changes(scheduler *s)
{
    uint32_t changed = 0;
    for (sched_device *d = s->execute_list; d; d = d->next) {
        // Collects every suspend bit that differs before the new state is taken over.
        changed |= d->suspend ^ d->next_suspend;
        d->suspend = d->next_suspend;
        // SCHED_SUSPEND_TIMESLICE lasts for one timeslice only.
        d->next_suspend &= ~SCHED_SUSPEND_TIMESLICE;
        d->eatcycles = d->next_eatcycles;
    }
    if (changed)
        sched_rebuild_execute_list(s);
    else
        s->suspend_changes_pending = 0;
}

void run_device(scheduler *s, sched_device *d, sched_time *target)
{
    // Only the seconds are compared here; finer spans are filtered by the cycle check below.
    if (d->local_time.seconds > target->seconds)
        return;
    // A device without a cycle length just jumps to the target without running.
    if (d->attoseconds_per_cycle == 0) {
        d->local_time = *target;
        return;
    }
    int64_t span = span_attoseconds(d->local_time, *target);
    // A span shorter than one cycle runs nothing and leaves local_time where it was.
    if (span < int64_t(d->attoseconds_per_cycle))
        return;
    uint32_t cycles = sched_device_cycles_in(d, uint64_t(span));
    d->cycles_running = int32_t(std::min<uint32_t>(cycles, INT32_MAX));
    int32_t granted = d->cycles_running;
    int32_t ran = granted;
    // Suspended devices get here only through eatcycles. They do not run, but their granted cycles
    // still count and their time still advances.
    if (d->suspend == 0) {
        d->cycles_stolen = 0;
        s->executing = d;
        *d->icount = d->cycles_running;
        d->run(d->user);
        // Cycles actually run are the grant minus what is left in icount minus any cycles stolen
        // during the run.
        ran = int32_t(int64_t(granted) - *d->icount - d->cycles_stolen);
    }
    d->total_cycles += uint64_t(int64_t(ran));

    uint32_t uran = uint32_t(ran);
    sched_time delta;
    // The conversion splits at cycles_per_second so that the multiplication by
    // attoseconds_per_cycle stays below one second's worth.
    if (uran < d->cycles_per_second)
        delta = {0, int64_t(uint64_t(uran) * d->attoseconds_per_cycle)};
    else
        delta = {int32_t(uran / d->cycles_per_second),
                 int64_t(uint64_t(uran % d->cycles_per_second) * d->attoseconds_per_cycle)};
    sched_time_add_to(&d->local_time, delta);

    // A device that stopped short pulls the target back, but never below base, so later devices
    // and the base stop at the same point.
    if (d->local_time < *target)
        *target = std::max(d->local_time, s->base);
}

} // namespace

static int32_t spin_counter;

int32_t sched_spin_counter_get() { return spin_counter; }
// Only the low 8 bits are kept: setting 0x1234 stores 0x34.
void sched_spin_counter_set(int32_t value) { spin_counter = value & 0xFF; }

void sched_init(scheduler *s)
{
    s->base = SCHED_TIME_ZERO;
    s->timers = s->inactive = nullptr;
    s->callback_timer = nullptr;
    s->callback_timer_modified = 0;
    s->callback_timer_expire = SCHED_TIME_ZERO;
    // Starts pending so that the first timeslice applies each device's suspend state.
    s->suspend_changes_pending = 1;
    s->execute_list = s->executing = nullptr;
    s->devices.clear();
    s->quanta.clear();
    s->min_quantum = SCHED_MIN_QUANTUM;
    s->free_timers.clear();
    s->steps = 0;
    s->timers_fired = 0;
}

void sched_destroy(scheduler *s)
{
    // Timers on both lists and in the free pool are deleted; devices are only unlisted, not
    // deleted.
    for (sched_timer **head : {&s->timers, &s->inactive}) {
        while (sched_timer *t = *head) {
            *head = t->next;
            delete t;
        }
    }
    for (sched_timer *t : s->free_timers)
        delete t;
    s->free_timers.clear();
    s->callback_timer = nullptr;
    s->execute_list = s->executing = nullptr;
    s->devices.clear();
}

// Priority order: inside a timer callback, now is that timer's expiry; while a device runs, it is
// the device's local time; otherwise it is base.
sched_time sched_now(const scheduler *s)
{
    if (s->callback_timer)
        return s->callback_timer_expire;
    if (s->executing)
        return sched_device_local_time(s->executing);
    return s->base;
}

// quanta stay sorted by requested, smallest first, and expired entries are dropped on the way.
// found ends on the last entry with requested <= quantum. An equal entry only extends its expiry;
// otherwise the new entry goes right after found, so adding 25 to {10, 40} gives {10, 25, 40}.
void sched_add_quantum(scheduler *s, int64_t quantum, sched_time duration)
{
    sched_time now = sched_now(s);
    sched_time expire = sched_time_add(now, duration);
    int found = -1;
    for (size_t i = 0; i < s->quanta.size();) {
        if (s->quanta[i].expire <= now) {
            s->quanta.erase(s->quanta.begin() + i);
            continue;
        }
        if (s->quanta[i].requested <= quantum)
            found = int(i);
        i++;
    }
    if (found >= 0 && s->quanta[found].requested == quantum) {
        s->quanta[found].expire = std::max(s->quanta[found].expire, expire);
        return;
    }
    // actual is the requested quantum raised to the current minimum.
    sched_quantum q{quantum, std::max(quantum, s->min_quantum), expire};
    s->quanta.insert(s->quanta.begin() + (found + 1), q);
}

void sched_set_min_quantum(scheduler *s, int64_t quantum)
{
    s->min_quantum = quantum;
    // Every stored quantum is re-derived, so a lower minimum can shrink actual back toward
    // requested.
    for (sched_quantum &q : s->quanta)
        q.actual = std::max(q.requested, quantum);
}

void sched_rebuild_execute_list(scheduler *s)
{
    sched_device **tail = &s->execute_list;
    // Two passes put the unsuspended devices first and the suspended ones after, each group in
    // devices order.
    for (int pass = 0; pass < 2; pass++) {
        for (sched_device *d : s->devices) {
            if ((d->suspend == 0) == (pass == 0)) {
                *tail = d;
                tail = &d->next;
            }
        }
    }
    *tail = nullptr;
}

void sched_timeslice(scheduler *s)
{
    if (!s->execute_list)
        sched_rebuild_execute_list(s);
    // Expired entries are dropped only from the front, and at least one entry always stays.
    while (s->quanta.size() > 1 && s->quanta.front().expire <= s->base)
        s->quanta.erase(s->quanta.begin());

    while (s->base < first_expiry(s)) {
        // The front entry has the smallest requested quantum. 1/60 s becomes {0, 1.6667*10^16}.
        int64_t quantum = s->quanta.empty() ? DEFAULT_QUANTUM : s->quanta.front().actual;
        sched_time target =
            sched_time_add(s->base, {int32_t(quantum / SCHED_AS_PER_SECOND), quantum % SCHED_AS_PER_SECOND});
        // The slice never runs past the first timer due.
        if (first_expiry(s) < target)
            target = first_expiry(s);

        if (s->suspend_changes_pending)
            apply_suspend_changes(s);

        for (sched_device *d = s->execute_list; d; d = d->next) {
            // Devices with eatcycles set advance their time even while suspended.
            if (d->suspend == 0 || d->eatcycles)
                run_device(s, d, &target);
        }
        s->executing = nullptr;
        // Base takes the target as run_device may have lowered it.
        s->base = target;
        s->steps++;
        // With no timer armed there is nothing to wait for: one quantum is enough.
        if (!s->timers)
            break;
    }
    sched_execute_timers(s);
}

void sched_execute_timers(scheduler *s)
{
    while (s->timers && s->timers->expire <= s->base) {
        sched_timer *t = s->timers;
        s->timers_fired++;
        bool was_enabled = t->enabled != 0;
        // A period of zero or never makes the timer one-shot. Such a timer is disabled before its
        // callback runs and is then re-inserted on the inactive list.
        bool one_shot = t->period == SCHED_TIME_ZERO || sched_time_is_never(t->period);
        if (one_shot)
            t->enabled = 0;
        s->callback_timer_modified = 0;
        // While the callback runs, sched_now returns this expiry.
        s->callback_timer = t;
        s->callback_timer_expire = t->expire;
        if (was_enabled && t->callback) {
            t->callback(t->user, t->param);
            if (s->callback_timer_modified)
                continue;
        }
        timer_list_remove(t);
        // A temporary timer is unlinked and returned to the pool, and its callback is cleared.
        if (t->temporary) {
            t->callback = nullptr;
            s->free_timers.push_back(t);
        } else {
            // The next period is counted from the previous expiry, not from now, so periodic
            // timers do not drift.
            t->start = t->expire;
            t->expire = sched_time_add(t->expire, t->period);
            timer_list_insert(t);
        }
    }
    s->callback_timer = nullptr;
}

void sched_abort_timeslice(scheduler *s)
{
    // With no device executing there is no slice to cut.
    if (s->executing)
        sched_device_abort_timeslice(s->executing);
}
