// Timer records and their two lists: the active list sorted by expiry (equal
// expiries in arming order) and the unsorted inactive list.
#include "sched/sched.h"

namespace {

// Pushes t at the front of a doubly linked list; the previous head, if any, points back to it.
void link_head(sched_timer **head, sched_timer *t)
{
    t->prev = nullptr;
    t->next = *head;
    if (*head)
        (*head)->prev = t;
    *head = t;
}

} // namespace

// The list is chosen from t->active, so that flag must still describe the list t is on;
// timer_list_insert sets it afresh afterwards.
void timer_list_remove(sched_timer *t)
{
    scheduler *s = t->sched;
    sched_timer **head = t->active ? &s->timers : &s->inactive;
    // A timer with both links null that is not a head is left untouched, so removing an unlinked
    // timer does nothing.
    if (t->prev)
        t->prev->next = t->next;
    else if (*head == t)
        *head = t->next;
    if (t->next)
        t->next->prev = t->prev;
    t->next = t->prev = nullptr;
}

void timer_list_insert(sched_timer *t)
{
    scheduler *s = t->sched;
    // Disabled timers and timers expiring never wait unsorted on the inactive list.
    if (!t->enabled || sched_time_is_never(t->expire)) {
        t->active = 0;
        link_head(&s->inactive, t);
        return;
    }
    t->active = 1;
    sched_timer *prev = nullptr;
    sched_timer *cur = s->timers;
    // The walk passes every timer whose expiry is not later, so equal expiries keep their arming
    // order: a new 5 ms timer lands after the existing 5 ms ones. The walk is linear in the list
    // length.
    while (cur && !(t->expire < cur->expire)) {
        prev = cur;
        cur = cur->next;
    }
    t->prev = prev;
    t->next = cur;
    if (prev)
        prev->next = t;
    else
        s->timers = t;
    if (cur)
        cur->prev = t;
}

sched_timer *timer_alloc(scheduler *s, sched_timer_cb callback, void *user, int32_t id)
{
    sched_timer *t = new sched_timer{};
    t->sched = s;
    t->callback = callback;
    t->user = user;
    t->id = id;
    // New timers are value-initialised, so they are disabled and expire never until timer_adjust
    // arms them.
    t->period = SCHED_TIME_NEVER;
    t->start = sched_now(s);
    t->expire = SCHED_TIME_NEVER;
    link_head(&s->inactive, t);
    return t;
}

void timer_adjust(sched_timer *t, sched_time delay, int32_t param, sched_time period)
{
    scheduler *s = t->sched;
    // The flag tells sched_execute_timers that the running callback re-armed its own timer, so the
    // automatic periodic re-arm is skipped.
    if (s->callback_timer == t)
        s->callback_timer_modified = 1;
    sched_time now = sched_now(s);
    t->param = param;
    t->enabled = 1;
    t->start = now;
    // A negative delay is clamped so the timer fires at now rather than in the past.
    if (delay.seconds < 0)
        delay = SCHED_TIME_ZERO;
    t->expire = sched_time_add(now, delay);
    t->period = period;
    // Removal must come before insert, because remove reads the old active flag and insert
    // overwrites it.
    timer_list_remove(t);
    timer_list_insert(t);
    // A new head may expire before the running device's slice ends, so that slice is cut short.
    if (s->timers == t)
        sched_abort_timeslice(s);
}

bool timer_enable(sched_timer *t, bool enable)
{
    bool old = t->enabled != 0;
    // The timer is relinked only on a real change; the previous state is returned either way.
    if (old != enable) {
        t->enabled = enable ? 1 : 0;
        timer_list_remove(t);
        timer_list_insert(t);
    }
    return old;
}

sched_time timer_remaining(const sched_timer *t)
{
    if (sched_time_is_never(t->expire))
        return SCHED_TIME_NEVER;
    sched_time now = sched_now(t->sched);
    // An expiry already reached reports zero, never a negative time.
    if (t->expire <= now)
        return SCHED_TIME_ZERO;
    return sched_time_sub(t->expire, now);
}

sched_time timer_elapsed(const sched_timer *t) { return sched_time_sub(sched_now(t->sched), t->start); }

// A temporary timer that expires at now, taken from free_timers when possible. It fires at the
// next sched_execute_timers and is then returned to the pool.
sched_timer *sched_synchronize(scheduler *s, sched_timer_cb callback, void *user, int32_t param, int32_t id)
{
    sched_timer *t;
    if (s->free_timers.empty()) {
        t = new sched_timer{};
    } else {
        t = s->free_timers.back();
        s->free_timers.pop_back();
        *t = sched_timer{};
    }
    sched_time now = sched_now(s);
    t->sched = s;
    t->callback = callback;
    t->user = user;
    t->id = id;
    t->param = param;
    t->temporary = 1;
    t->period = SCHED_TIME_NEVER;
    t->start = t->expire = now;
    // When now is never, the timer is created disabled and so goes to the inactive list.
    t->enabled = sched_time_is_never(now) ? 0 : 1;
    timer_list_insert(t);
    if (s->timers == t)
        sched_abort_timeslice(s);
    return t;
}
