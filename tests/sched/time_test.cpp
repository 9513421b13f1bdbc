// Time arithmetic against a 128-bit integer model of the same values.
#include <gtest/gtest.h>

#include <random>

#include "sched/sched_time.h"

namespace {

using i128 = __int128;
// The model works in whole attoseconds held in 128 bits. The largest product it forms, about 10^27
// attoseconds times a factor below 2^32, is near 4.3 * 10^36 and stays under the i128 limit of
// about 1.7 * 10^38.
constexpr i128 AS = SCHED_AS_PER_SECOND;
constexpr i128 NEVER_AS = i128(SCHED_NEVER_SECONDS) * AS;

i128 to_as(sched_time t) { return i128(t.seconds) * AS + t.attoseconds; }

// The model's result: normalised value, or never at 10^9 seconds and up.
sched_time from_as(i128 v)
{
    if (v >= NEVER_AS)
        return SCHED_TIME_NEVER;
    // C++ division truncates toward zero, so a negative value leaves a negative remainder.
    // Borrowing one second puts attoseconds back in [0, AS). For example, v = -1 gives s = 0 and a
    // = -1, which becomes (-1, AS - 1).
    i128 s = v / AS, a = v % AS;
    if (a < 0) {
        a += AS;
        s -= 1;
    }
    return {int32_t(s), int64_t(a)};
}

std::string show(sched_time t) { return "(" + std::to_string(t.seconds) + ", " + std::to_string(t.attoseconds) + ")"; }

// Both sides are compared as printed pairs, so sched_time needs no operator== or printer, and a
// mismatch shows both fields.
#define EXPECT_TIME(expected, actual) EXPECT_EQ(show(expected), show(actual))

sched_time random_time(std::mt19937_64 &rng)
{
    // Mix small, large and limit values.
    static const int32_t secs[] = {0, 1, 2, 59, 999999999, 999999998, 500000000, 333333333};
    static const int64_t attos[] = {0, 1, SCHED_AS_PER_SECOND - 1, SCHED_AS_PER_SECOND / 2, 999999999, 1000000000};
    sched_time t;
    // Values 0 and 1 pick from the limit tables or from small seconds. Values 2 and 3 pick
    // uniformly below SCHED_NEVER_SECONDS. Every attosecond value drawn is below
    // SCHED_AS_PER_SECOND, so each input is normalised.
    switch (rng() % 4) {
    case 0:
        t.seconds = secs[rng() % 8];
        t.attoseconds = attos[rng() % 6];
        break;
    case 1:
        t.seconds = int32_t(rng() % 1000);
        t.attoseconds = int64_t(rng() % uint64_t(SCHED_AS_PER_SECOND));
        break;
    default:
        t.seconds = int32_t(rng() % SCHED_NEVER_SECONDS);
        t.attoseconds = int64_t(rng() % uint64_t(SCHED_AS_PER_SECOND));
        break;
    }
    return t;
}

uint32_t random_factor(std::mt19937_64 &rng)
{
    // One draw in three comes from these limits, which include zero, one and the largest signed
    // and unsigned 32-bit values.
    static const uint32_t limits[] = {0, 1, 2, 3, 7, 60, 102400000, 0x7fffffff, 0xffffffff};
    return rng() % 3 == 0 ? limits[rng() % 9] : uint32_t(rng() >> (rng() % 32));
}

} // namespace

TEST(SchedTime, EdgeCases)
{
    EXPECT_TIME((sched_time{1, 0}), sched_time_add({0, SCHED_AS_PER_SECOND - 1}, {0, 1}));
    // 999999999.5 s plus 0.5 s reaches the never threshold, so the sum saturates to never.
    EXPECT_TIME(SCHED_TIME_NEVER, sched_time_add({999999999, SCHED_AS_PER_SECOND / 2}, {0, SCHED_AS_PER_SECOND / 2}));
    EXPECT_TIME(SCHED_TIME_NEVER, sched_time_add(SCHED_TIME_NEVER, {0, 1}));
    EXPECT_TIME(SCHED_TIME_NEVER, sched_time_add({0, 1}, SCHED_TIME_NEVER));
    // 5 s minus 2 s and one attosecond borrows a second: the result is 2 s and AS - 1 attoseconds.
    EXPECT_TIME((sched_time{2, SCHED_AS_PER_SECOND - 1}), sched_time_sub({5, 0}, {2, 1}));
    EXPECT_TIME(SCHED_TIME_NEVER, sched_time_sub(SCHED_TIME_NEVER, {5, 0}));

    sched_time t{1, 0};
    sched_time_mul(&t, 3);
    EXPECT_TIME((sched_time{3, 0}), t);
    t = {400000000, 0};
    sched_time_mul(&t, 3);
    // 400000000 * 3 is 1.2 * 10^9 seconds, which is past the never threshold.
    EXPECT_TIME(SCHED_TIME_NEVER, t);
    t = {12, 345};
    sched_time_mul(&t, 0);
    EXPECT_TIME(SCHED_TIME_ZERO, t);
    t = SCHED_TIME_NEVER;
    // Zero times a finite value gives zero, but never stays never even when multiplied by 0.
    sched_time_mul(&t, 0);
    EXPECT_TIME(SCHED_TIME_NEVER, t);

    t = {1, 0};
    sched_time_div(&t, 3);
    // 10^18 / 3 leaves remainder 1. That meets 3 / 2 = 1 in integer division, so the quotient is
    // rounded up to ...334.
    EXPECT_TIME((sched_time{0, 333333333333333334}), t);
    t = {7, 5};
    sched_time_div(&t, 0);
    // Division by zero leaves the value unchanged.
    EXPECT_TIME((sched_time{7, 5}), t);

    EXPECT_TIME((sched_time{0, 7812500000000000}), sched_time_from_hz(128));
    EXPECT_TIME((sched_time{2, 0}), sched_time_from_hz(0.5));
    EXPECT_TIME(SCHED_TIME_NEVER, sched_time_from_hz(0));
    EXPECT_TIME(SCHED_TIME_NEVER, sched_time_from_hz(-5));
    // 10^18 / 102400000 is exactly 9765625000 attoseconds per tick.
    EXPECT_TIME((sched_time{0, 9765625000}), sched_time_from_ticks(1, 102400000));
    EXPECT_TIME(SCHED_TIME_NEVER, sched_time_from_ticks(1, 0));
    EXPECT_EQ(102400000u, sched_time_to_ticks({1, 0}, 102400000));
}

TEST(SchedTime, AddSubAgainstModel)
{
    std::mt19937_64 rng(1);
    for (int i = 0; i < 200000; i++) {
        sched_time a = random_time(rng), b = random_time(rng);
        // The model's sum saturates to never at the threshold, so add must saturate there too.
        // add_to must then agree with add.
        EXPECT_TIME(from_as(to_as(a) + to_as(b)), sched_time_add(a, b));
        sched_time in_place = a;
        sched_time_add_to(&in_place, b);
        EXPECT_TIME(sched_time_add(a, b), in_place);

        sched_time diff = sched_time_sub(a, b);
        // Subtraction is checked exactly, with no never clamping. A negative difference must still
        // keep attoseconds in [0, AS).
        EXPECT_EQ(to_as(a) - to_as(b), to_as(diff));
        EXPECT_GE(diff.attoseconds, 0);
        EXPECT_LT(diff.attoseconds, SCHED_AS_PER_SECOND);
        // FAIL() ends the test at the first bad pair and names its inputs, instead of repeating
        // failures over 200000 rounds.
        if (HasFailure())
            FAIL() << show(a) << " and " << show(b);
    }
}

TEST(SchedTime, MulDivAgainstModel)
{
    std::mt19937_64 rng(2);
    for (int i = 0; i < 200000; i++) {
        sched_time a = random_time(rng);
        uint32_t f = random_factor(rng);

        sched_time m = a;
        sched_time_mul(&m, f);
        // A factor of 0 maps to zero, and products at or past the threshold map to never.
        EXPECT_TIME(from_as(to_as(a) * f), m);

        sched_time d = a;
        sched_time_div(&d, f);
        if (f == 0) {
            EXPECT_TIME(a, d);
        } else {
            // Integer quotient, plus one when the remainder is at least half the divisor.
            i128 q = to_as(a) / f, r = to_as(a) % f;
            if (r >= f / 2)
                q += 1;
            EXPECT_TIME(from_as(q), d);
        }
        if (HasFailure())
            FAIL() << show(a) << " with " << f;
    }
}

TEST(SchedTime, TicksAgainstModel)
{
    std::mt19937_64 rng(3);
    const uint32_t freqs[] = {1, 7, 60, 16000, 25600000, 102400000, 1000000000, 0xffffffff};
    for (int i = 0; i < 100000; i++) {
        uint32_t f = freqs[rng() % 8];
        // Ticks stay under 1000 seconds' worth at frequency f.
        uint64_t ticks = rng() % (uint64_t(f) * 1000);
        sched_time t = sched_time_from_ticks(ticks, f);
        i128 per = AS / f;
        // Whole seconds convert exactly. Leftover ticks use the per-tick period truncated to whole
        // attoseconds. For example, f = 7 gives per = 142857142857142857.
        EXPECT_EQ(i128(ticks / f) * AS + per * i128(ticks % f), to_as(t)) << ticks << " at " << f;

        sched_time u = random_time(rng);
        // Ticks are the seconds times f plus the truncated tick count of the fraction. Even 10^9 s
        // at 0xffffffff is about 4.3 * 10^18, which fits in uint64_t.
        i128 expected = i128(u.seconds) * f + (i128(u.attoseconds) * f) / AS;
        EXPECT_EQ(uint64_t(expected), sched_time_to_ticks(u, f)) << show(u) << " at " << f;
        if (HasFailure())
            break;
    }
}

TEST(SchedTime, Comparisons)
{
    EXPECT_TRUE((sched_time{1, 5}) < (sched_time{2, 0}));
    EXPECT_TRUE((sched_time{2, 4}) < (sched_time{2, 5}));
    EXPECT_FALSE((sched_time{2, 5}) < (sched_time{2, 5}));
    // Seconds compare as signed values, so negative times order below zero.
    EXPECT_TRUE((sched_time{-1, 5}) < SCHED_TIME_ZERO);
    EXPECT_TRUE(sched_time_is_never(SCHED_TIME_NEVER));
    // Any seconds value at or past the threshold counts as never, not only SCHED_TIME_NEVER
    // itself.
    EXPECT_TRUE(sched_time_is_never({SCHED_NEVER_SECONDS + 3, 0}));
    EXPECT_FALSE(sched_time_is_never({SCHED_NEVER_SECONDS - 1, SCHED_AS_PER_SECOND - 1}));
}
