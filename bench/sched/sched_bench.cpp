// Cost of the scheduler's own work: a timeslice with a periodic timer, and
// the time arithmetic the devices lean on.
#include <benchmark/benchmark.h>

#include "sched/sched.h"

namespace {

void noop_cb(void *, int32_t) {}

void BM_TimesliceWithPeriodicTimer(benchmark::State &state)
{
    scheduler s;
    sched_init(&s);
    sched_device dev{};
    int32_t icount = 0;
    sched_device_init(&dev, &s, "maincpu", 102400000);
    dev.icount = &icount;
    dev.run = [](void *user) { *static_cast<int32_t *>(user) = 0; };
    dev.user = &icount;
    sched_add_quantum(&s, SCHED_AS_PER_SECOND / 60, SCHED_TIME_NEVER);
    sched_device_pre_reset(&dev);
    sched_timer *t = timer_alloc(&s, noop_cb, nullptr, TIMER_LINE);
    timer_adjust(t, {0, 63000000000000}, 0, {0, 63000000000000});
    for (auto _ : state)
        sched_timeslice(&s);
    sched_destroy(&s);
}
BENCHMARK(BM_TimesliceWithPeriodicTimer);

void BM_TimeFromTicks(benchmark::State &state)
{
    uint64_t ticks = 12345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sched_time_from_ticks(ticks, 102400000));
        ticks += 7;
    }
}
BENCHMARK(BM_TimeFromTicks);

} // namespace

BENCHMARK_MAIN();
