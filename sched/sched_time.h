// Emulated time: whole seconds plus attoseconds, with a distinguished "never".
#pragma once

#include <cstdint>

constexpr int64_t SCHED_AS_PER_SECOND = 1000000000000000000LL;
constexpr int32_t SCHED_NEVER_SECONDS = 1000000000;

struct sched_time {
    int32_t seconds;
    int64_t attoseconds;
};

constexpr sched_time SCHED_TIME_ZERO = {0, 0};
constexpr sched_time SCHED_TIME_NEVER = {SCHED_NEVER_SECONDS, 0};

constexpr bool sched_time_is_never(sched_time t) { return t.seconds >= SCHED_NEVER_SECONDS; }

// Lexicographic order on (seconds, attoseconds).
constexpr bool operator<(sched_time a, sched_time b)
{
    return a.seconds < b.seconds || (a.seconds == b.seconds && a.attoseconds < b.attoseconds);
}
constexpr bool operator>(sched_time a, sched_time b) { return b < a; }
constexpr bool operator<=(sched_time a, sched_time b) { return !(b < a); }
constexpr bool operator>=(sched_time a, sched_time b) { return !(a < b); }
constexpr bool operator==(sched_time a, sched_time b)
{
    return a.seconds == b.seconds && a.attoseconds == b.attoseconds;
}

// a + b; never when either side is never or the sum reaches 10^9 seconds.
sched_time sched_time_add(sched_time a, sched_time b);
void sched_time_add_to(sched_time *a, sched_time b);
// a - b; never when a is never. May be negative.
sched_time sched_time_sub(sched_time a, sched_time b);
void sched_time_sub_from(sched_time *a, sched_time b);
// In place t *= factor, saturating to never.
void sched_time_mul(sched_time *t, uint32_t factor);
// In place t /= divisor, rounded on the last remainder; divisor 0 leaves t as it is.
void sched_time_div(sched_time *t, uint32_t divisor);
// The period of one cycle at hz; never for hz <= 0.
sched_time sched_time_from_hz(double hz);
// The duration of ticks cycles at frequency (exact only where frequency divides 10^18).
sched_time sched_time_from_ticks(uint64_t ticks, uint32_t frequency);
// Whole cycles at frequency in t.
uint64_t sched_time_to_ticks(sched_time t, uint32_t frequency);
