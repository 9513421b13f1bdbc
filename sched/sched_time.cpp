/*
 * Arithmetic on sched_time values (whole seconds plus an attosecond fraction expected in [0,
 * 10^18)), where never absorbs the result. Add and subtract work in int64 and carry or borrow one
 * second. Multiply and divide split the fraction into two base-10^9 digits so that every partial
 * product or quotient fits in 64 bits. Add and multiply saturate any result at or past
 * SCHED_NEVER_SECONDS to never. The last three functions convert a frequency to a period, ticks to
 * a time, and a time back to ticks.
 */
#include "sched/sched_time.h"

namespace {

// Because 10^9 squared is SCHED_AS_PER_SECOND, an in-range fraction splits into two digits below
// 10^9, and each digit times a uint32 stays below about 4.3*10^18, inside uint64.
constexpr uint64_t AS_SQRT = 1000000000ULL; // attoseconds are split at 10^9 for 32x32 products

} // namespace

sched_time sched_time_add(sched_time a, sched_time b)
{
    sched_time_add_to(&a, b);
    return a;
}

void sched_time_add_to(sched_time *a, sched_time b)
{
    if (sched_time_is_never(*a) || sched_time_is_never(b)) {
        *a = SCHED_TIME_NEVER;
        return;
    }
    // Both fractions are below 10^18, so the sum is below 2*10^18 and one carry is enough. For
    // example, 0.7 s + 0.6 s gives 1.3*10^18, which becomes 0.3*10^18 plus one second.
    int64_t atto = a->attoseconds + b.attoseconds;
    // The seconds are summed in int64 so that two large int32 values cannot wrap before the never
    // check.
    int64_t secs = int64_t(a->seconds) + b.seconds;
    if (atto >= SCHED_AS_PER_SECOND) {
        atto -= SCHED_AS_PER_SECOND;
        secs++;
    }
    if (secs >= SCHED_NEVER_SECONDS) {
        *a = SCHED_TIME_NEVER;
        return;
    }
    a->seconds = int32_t(secs);
    a->attoseconds = atto;
}

sched_time sched_time_sub(sched_time a, sched_time b)
{
    sched_time_sub_from(&a, b);
    return a;
}

void sched_time_sub_from(sched_time *a, sched_time b)
{
    if (sched_time_is_never(*a)) {
        *a = SCHED_TIME_NEVER;
        return;
    }
    int64_t atto = a->attoseconds - b.attoseconds;
    int64_t secs = int64_t(a->seconds) - b.seconds;
    // Borrowing keeps the fraction in range while the seconds may go below zero. For example, 1.2
    // s - 1.5 s gives -0.3*10^18, which becomes 0.7*10^18 with seconds -1.
    if (a->attoseconds < b.attoseconds) {
        atto += SCHED_AS_PER_SECOND;
        secs--;
    }
    a->seconds = int32_t(secs);
    a->attoseconds = atto;
}

void sched_time_mul(sched_time *t, uint32_t factor)
{
    if (sched_time_is_never(*t))
        return;
    if (factor == 0) {
        *t = SCHED_TIME_ZERO;
        return;
    }
    uint64_t atto = uint64_t(t->attoseconds);
    uint64_t hi = atto / AS_SQRT, lo = atto % AS_SQRT;

    // This is long multiplication in base 10^9. For example, 0.5 s (hi 5*10^8, lo 0) times 3 gives
    // hi_prod 1.5*10^9, so one second carries, hi_rem is 5*10^8, and the result is 1.5 s.
    uint64_t lo_prod = lo * factor;
    uint64_t lo_rem = lo_prod % AS_SQRT;
    uint64_t hi_prod = hi * factor + lo_prod / AS_SQRT;
    uint64_t hi_rem = hi_prod % AS_SQRT;
    int64_t secs = int64_t(t->seconds) * int64_t(factor) + int64_t(hi_prod / AS_SQRT);
    if (secs >= SCHED_NEVER_SECONDS) {
        *t = SCHED_TIME_NEVER;
        return;
    }
    t->seconds = int32_t(secs);
    t->attoseconds = int64_t(lo_rem + hi_rem * AS_SQRT);
}

void sched_time_div(sched_time *t, uint32_t divisor)
{
    if (sched_time_is_never(*t) || divisor == 0)
        return;
    uint64_t atto = uint64_t(t->attoseconds);
    uint64_t hi = atto / AS_SQRT, lo = atto % AS_SQRT;

    // This is long division over three digits: the seconds, then the high and low fraction digits.
    // Each remainder, which is below the divisor, times 10^9 plus the next digit stays within
    // uint64.
    uint32_t secs = uint32_t(t->seconds);
    uint64_t r = secs % divisor;
    secs /= divisor;
    uint64_t v = hi + r * AS_SQRT;
    uint64_t hi_q = v / divisor;
    r = v % divisor;
    v = lo + r * AS_SQRT;
    uint64_t lo_q = v / divisor;
    r = v % divisor;

    int64_t result = int64_t(hi_q * AS_SQRT + lo_q);
    // The result rounds up when the last remainder is at least half the divisor in integer
    // division. For example, 2 attoseconds divided by 4 leaves quotient 0 and remainder 2, and 2
    // >= 2 gives 1 attosecond. A round-up that reaches 10^18 carries into the seconds.
    if (r >= divisor / 2) {
        if (++result >= SCHED_AS_PER_SECOND) {
            result = 0;
            secs++;
        }
    }
    t->seconds = int32_t(secs);
    t->attoseconds = result;
}

sched_time sched_time_from_hz(double hz)
{
    if (hz > 1.0)
        return {0, int64_t(double(SCHED_AS_PER_SECOND) / hz)};
    if (hz > 0.0) {
        double period = 1.0 / hz;
        // For 0.4 Hz the period is 2.5, so the result is {2, 5*10^17}.
        int32_t whole = int32_t(period);
        return {whole, int64_t((period - whole) * double(SCHED_AS_PER_SECOND))};
    }
    // Zero, negative and NaN rates all fail both tests above and end up here.
    return SCHED_TIME_NEVER;
}

sched_time sched_time_from_ticks(uint64_t ticks, uint32_t frequency)
{
    if (frequency == 0)
        return SCHED_TIME_NEVER;
    // per_tick is truncated; at 3 Hz it is 333...333. Whole seconds therefore come from ticks /
    // frequency, which keeps exact multiples exact (3 ticks at 3 Hz gives {1, 0}), and only the
    // leftover ticks carry the truncation.
    int64_t per_tick = SCHED_AS_PER_SECOND / frequency;
    if (ticks < frequency)
        return {0, int64_t(ticks) * per_tick};
    return {int32_t(ticks / frequency), per_tick * int64_t(ticks % frequency)};
}

uint64_t sched_time_to_ticks(sched_time t, uint32_t frequency)
{
    // The product needs 128 bits because a fraction near 10^18 times a 32-bit frequency exceeds 64
    // bits. The division truncates, so 0.5 s at 16000 Hz gives 8000 ticks.
    unsigned __int128 frac = (unsigned __int128)uint64_t(t.attoseconds) * frequency;
    return uint64_t(int64_t(t.seconds)) * frequency + uint64_t(frac / uint64_t(SCHED_AS_PER_SECOND));
}
