// Timers, the timeslice loop, the execute device and its input lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sched/sched.h"

namespace {

// 102.4 MHz; one 1/60 s frame is 1706666.67 cycles of it.
constexpr uint32_t CPU_CLOCK = 102400000;
// 10^18 / 60 attoseconds, truncated.
constexpr int64_t FRAME_AS = 16666666666666666; // 1/60 s

// Builds a time below one second from attoseconds.
sched_time as(int64_t attoseconds) { return {0, attoseconds}; }

struct Fixture : ::testing::Test {
    scheduler s;
    std::vector<std::string> log;

    void SetUp() override { sched_init(&s); }
    void TearDown() override { sched_destroy(&s); }

    // Logs "t" plus the param, so tests compare firing order as strings.
    static void record(void *user, int32_t param)
    {
        static_cast<Fixture *>(user)->log.push_back("t" + std::to_string(param));
    }
};

// A clocked device whose run callback burns cycles in steps and can be told
// to abort its slice part-way.
struct FakeCpu {
    sched_device dev{};
    int32_t icount = 0;
    int32_t step = 10;        // cycles per "instruction"
    // -1 turns the abort off.
    int32_t abort_after = -1; // abort the slice after this many cycles have run
    int32_t overshoot = 0;    // extra cycles the aborted instruction takes
    int runs = 0;
    std::vector<std::pair<int, int>> inputs;
    int resets = 0;

    // The loop ends only when icount reaches zero or below. For the run to stop at abort_after
    // plus overshoot cycles, sched_device_abort_timeslice has to lower icount, as
    // AbortPullsTheBaseBackToTheDevice expects.
    static void run(void *user)
    {
        FakeCpu *c = static_cast<FakeCpu *>(user);
        c->runs++;
        int32_t start = c->icount;
        while (c->icount > 0) {
            c->icount -= c->step;
            if (c->abort_after >= 0 && start - c->icount >= c->abort_after) {
                c->abort_after = -1;
                sched_device_abort_timeslice(&c->dev);
                c->icount -= c->overshoot;
            }
        }
    }
    static void set_input(void *user, int line, int asserted)
    {
        static_cast<FakeCpu *>(user)->inputs.push_back({line, asserted});
    }
    static void reset(void *user) { static_cast<FakeCpu *>(user)->resets++; }

    // One frame-long quantum that never expires. The execute list is rebuilt after the device is
    // set up, and pre-reset leaves a resume that the first timeslice applies.
    void attach(scheduler *s)
    {
        sched_device_init(&dev, s, "maincpu", CPU_CLOCK);
        dev.icount = &icount;
        dev.run = run;
        dev.set_input = set_input;
        dev.reset = reset;
        dev.user = this;
        sched_add_quantum(s, FRAME_AS, SCHED_TIME_NEVER);
        sched_rebuild_execute_list(s);
        sched_device_pre_reset(&dev);
    }
};

} // namespace

using Timers = Fixture;

TEST_F(Timers, EqualExpiriesFireInArmingOrderAndRearmMovesBehind)
{
    sched_timer *a = timer_alloc(&s, record, this, 1);
    sched_timer *b = timer_alloc(&s, record, this, 2);
    sched_timer *c = timer_alloc(&s, record, this, 3);
    timer_adjust(a, as(100), 1, SCHED_TIME_NEVER);
    timer_adjust(b, as(100), 2, SCHED_TIME_NEVER);
    timer_adjust(c, as(50), 3, SCHED_TIME_NEVER);
    // Re-arming at the same instant puts a after b, so the order is c at 50, then b, then a.
    timer_adjust(a, as(100), 1, SCHED_TIME_NEVER); // same instant again: now behind b
    s.base = as(100);
    sched_execute_timers(&s);
    EXPECT_EQ((std::vector<std::string>{"t3", "t2", "t1"}), log);

    // Fired one-shots are left disabled in the inactive list.
    for (sched_timer *t : {a, b, c}) {
        EXPECT_EQ(0, t->enabled);
        EXPECT_EQ(0, t->active);
    }
    // s.timers is the list of armed timers; every one-shot has fired, so it is empty.
    EXPECT_EQ(nullptr, s.timers);
}

TEST_F(Timers, ParkedTimerStaysEnabledAndNegativeDelayMeansNow)
{
    sched_timer *t = timer_alloc(&s, record, this, 5);
    EXPECT_EQ(0, t->enabled);
    EXPECT_TRUE(sched_time_is_never(t->period));
    // A never expiry keeps the timer enabled but parks it in the inactive list.
    timer_adjust(t, SCHED_TIME_NEVER, 0, SCHED_TIME_NEVER);
    EXPECT_EQ(1, t->enabled);
    EXPECT_EQ(0, t->active);
    EXPECT_EQ(t, s.inactive);
    EXPECT_TRUE(sched_time_is_never(timer_remaining(t)));

    s.base = {3, 7};
    // A negative delay is clamped to now, so the expiry equals base {3, 7}.
    timer_adjust(t, {-1, 5}, 0, SCHED_TIME_NEVER);
    EXPECT_EQ(t, s.timers);
    EXPECT_TRUE(t->expire == (sched_time{3, 7}));
    EXPECT_TRUE(timer_remaining(t) == SCHED_TIME_ZERO);

    timer_adjust(t, as(40), 0, SCHED_TIME_NEVER);
    EXPECT_TRUE(timer_remaining(t) == as(40));
    // The expiry is {3, 47}; at base {3, 27} 20 remain, and 20 have passed since the start at {3,
    // 7}.
    s.base = {3, 27};
    EXPECT_TRUE(timer_remaining(t) == as(20));
    EXPECT_TRUE(timer_elapsed(t) == as(20));

    // timer_enable returns the previous state: true when disabling, false when enabling a disabled
    // timer, which puts it back among the armed timers.
    EXPECT_TRUE(timer_enable(t, false));
    EXPECT_EQ(0, t->active);
    EXPECT_FALSE(timer_enable(t, true));
    EXPECT_EQ(t, s.timers);
}

TEST_F(Timers, PeriodicTimerReloadsFromItsExpiry)
{
    sched_timer *t = timer_alloc(&s, record, this, 9);
    timer_adjust(t, as(10), 7, as(10));
    // First expiry 10, then every 10: by 35 it fires at 10, 20 and 30, so the next expiry is 40
    // from start 30.
    s.base = as(35);
    sched_execute_timers(&s);
    EXPECT_EQ(3u, log.size());
    EXPECT_TRUE(t->expire == as(40));
    EXPECT_TRUE(t->start == as(30));
    EXPECT_EQ(1, t->enabled);
}

namespace {
struct Rearm {
    sched_timer *t;
    int fired = 0;
    std::vector<sched_time> now_seen;
    static void cb(void *user, int32_t)
    {
        Rearm *r = static_cast<Rearm *>(user);
        // During a callback sched_now gives the timer's expiry, not base.
        r->now_seen.push_back(sched_now(r->t->sched));
        if (++r->fired < 3)
            timer_adjust(r->t, as(5), 0, SCHED_TIME_NEVER);
    }
};
} // namespace

TEST_F(Timers, OneShotRearmingItselfFromItsCallback)
{
    Rearm r;
    r.t = timer_alloc(&s, Rearm::cb, &r, 4);
    timer_adjust(r.t, as(5), 0, SCHED_TIME_NEVER);
    s.base = as(100);
    sched_execute_timers(&s);
    // Each re-arm is measured from the expiry instant, not from base.
    ASSERT_EQ(3, r.fired);
    EXPECT_TRUE(r.now_seen[0] == as(5));
    EXPECT_TRUE(r.now_seen[1] == as(10));
    EXPECT_TRUE(r.now_seen[2] == as(15));
    EXPECT_EQ(0, r.t->enabled);
    EXPECT_EQ(0, r.t->active);
    // callback_timer is cleared once the callbacks are done.
    EXPECT_EQ(nullptr, s.callback_timer);
}

TEST_F(Timers, SynchronizeRecyclesTemporaryTimers)
{
    sched_timer *t1 = sched_synchronize(&s, record, this, 1, TIMER_INPUT_SYNC);
    EXPECT_EQ(1, t1->temporary);
    EXPECT_EQ(t1, s.timers);
    sched_execute_timers(&s);
    EXPECT_EQ((std::vector<std::string>{"t1"}), log);
    // A fired temporary timer is cleared and put on the free list; the next synchronize takes it
    // back from there.
    ASSERT_EQ(1u, s.free_timers.size());
    EXPECT_EQ(nullptr, t1->callback);
    sched_timer *t2 = sched_synchronize(&s, record, this, 2, TIMER_INPUT_SYNC);
    EXPECT_EQ(t1, t2);
    EXPECT_TRUE(s.free_timers.empty());
}

using Timeslice = Fixture;

TEST_F(Timeslice, OneQuantumOfCyclesAtTheCpuClock)
{
    FakeCpu cpu;
    cpu.step = 1;
    cpu.attach(&s);
    // 10^18 / 102400000 = 9765625000 attoseconds per cycle; that is 1220703125 << 3, and the
    // divisor then fits in 32 bits.
    EXPECT_EQ(3, cpu.dev.divshift);
    EXPECT_EQ(1220703125u, cpu.dev.divisor);
    EXPECT_EQ(9765625000u, cpu.dev.attoseconds_per_cycle);

    sched_timer *vblank = timer_alloc(&s, record, this, TIMER_VBLANK);
    timer_adjust(vblank, as(FRAME_AS), 0, SCHED_TIME_NEVER);
    sched_timeslice(&s);
    EXPECT_EQ(1, cpu.runs);
    // 16666666666666666 / 9765625000 = 1706666.67, so 1706666 whole cycles fit in the frame.
    EXPECT_EQ(1706666u, cpu.dev.total_cycles);
    EXPECT_TRUE(s.base == as(FRAME_AS));
    // The vblank timer was armed with param 0.
    EXPECT_EQ((std::vector<std::string>{"t0"}), log);
    // The device stopped on a whole cycle just short of the frame.
    EXPECT_TRUE(cpu.dev.local_time == as(1706666 * 9765625000LL));
}

TEST_F(Timeslice, AbortPullsTheBaseBackToTheDevice)
{
    FakeCpu cpu;
    cpu.attach(&s);
    cpu.step = 1;
    cpu.abort_after = 1000;
    cpu.overshoot = 3;
    // static because the run lambda cannot capture and is stored as a plain function pointer.
    static std::vector<std::pair<sched_time, sched_time>> seen; // (local time, base) at each run
    seen.clear();
    cpu.dev.run = [](void *user) {
        FakeCpu *c = static_cast<FakeCpu *>(user);
        seen.push_back({c->dev.local_time, c->dev.sched->base});
        FakeCpu::run(user);
    };
    sched_timer *t = timer_alloc(&s, record, this, TIMER_VBLANK);
    timer_adjust(t, as(FRAME_AS), 0, SCHED_TIME_NEVER);

    sched_timeslice(&s);
    // The first run stopped after 1000 cycles plus the 3 the aborted instruction
    // took; the base followed the device there, and the next step went on to the timer.
    ASSERT_EQ(2u, seen.size());
    // The second run starts at 1003 cycles of 9765625000 attoseconds.
    EXPECT_TRUE(seen[1].first == as(1003 * 9765625000LL));
    EXPECT_TRUE(seen[1].second == seen[1].first);
    // After the abort the slice still ends with one frame's cycles in all.
    EXPECT_EQ(1706666u, cpu.dev.total_cycles);
    EXPECT_TRUE(s.base == as(FRAME_AS));
}

TEST_F(Timeslice, DeviceFarBehindGetsTheWholeDifference)
{
    FakeCpu cpu;
    cpu.step = 1;
    cpu.attach(&s);
    sched_timer *t = timer_alloc(&s, record, this, 1);
    // A periodic frame timer, so 150 timeslices move base 150 frames, 2.5 seconds.
    timer_adjust(t, as(FRAME_AS), 0, as(FRAME_AS));
    // Suspended without eating cycles, its time stands still for 2.5 seconds.
    sched_device_suspend(&cpu.dev, SCHED_SUSPEND_HALT, false);
    for (int i = 0; i < 150; i++)
        sched_timeslice(&s);
    EXPECT_EQ(0u, cpu.dev.total_cycles);
    EXPECT_TRUE(cpu.dev.local_time == SCHED_TIME_ZERO);
    sched_device_resume(&cpu.dev, SCHED_SUSPEND_HALT);
    sched_timeslice(&s);
    // It catches up over the whole difference, seconds included.
    EXPECT_EQ(sched_time_to_ticks(s.base, CPU_CLOCK), cpu.dev.total_cycles);
    EXPECT_EQ(2, cpu.dev.local_time.seconds);
}

TEST_F(Timeslice, TimerDueAtBaseFiresWithoutRunningTheDevice)
{
    FakeCpu cpu;
    cpu.attach(&s);
    sched_timer *t = timer_alloc(&s, record, this, 1);
    // A zero delay makes the timer due at base, so the slice has no time to give the device.
    timer_adjust(t, SCHED_TIME_ZERO, 0, SCHED_TIME_NEVER);
    sched_timeslice(&s);
    EXPECT_EQ(0, cpu.runs);
    EXPECT_EQ(1u, log.size());
}

TEST_F(Timeslice, NoTimerRunsOneQuantumAndReturns)
{
    FakeCpu cpu;
    cpu.attach(&s);
    sched_timeslice(&s);
    EXPECT_EQ(1, cpu.runs);
    // With no timer armed, base still advances one quantum.
    EXPECT_TRUE(s.base == as(FRAME_AS));
}

TEST_F(Timeslice, SuspendedDeviceEatingCyclesKeepsTime)
{
    FakeCpu cpu;
    cpu.attach(&s);
    sched_device_suspend(&cpu.dev, SCHED_SUSPEND_HALT, true);
    sched_timer *t = timer_alloc(&s, record, this, 1);
    timer_adjust(t, as(FRAME_AS), 0, SCHED_TIME_NEVER);
    sched_timeslice(&s);
    EXPECT_EQ(0, cpu.runs);
    // Suspended while eating cycles, the device gains a frame of cycles without running.
    EXPECT_EQ(1706666u, cpu.dev.total_cycles);
    sched_device_resume(&cpu.dev, SCHED_SUSPEND_HALT);
    // Re-armed because the one-shot fired in the previous slice.
    timer_adjust(t, as(FRAME_AS), 0, SCHED_TIME_NEVER);
    sched_timeslice(&s);
    EXPECT_EQ(1, cpu.runs);
}

TEST_F(Timeslice, QuantumListKeepsOrderAndDropsExpired)
{
    sched_add_quantum(&s, FRAME_AS, SCHED_TIME_NEVER);
    // 1000 attoseconds is below the minimum, so the quantum actually used is SCHED_MIN_QUANTUM;
    // entries stay sorted by requested length.
    sched_add_quantum(&s, 1000, as(500));
    sched_add_quantum(&s, 5000, as(500));
    ASSERT_EQ(3u, s.quanta.size());
    EXPECT_EQ(1000, s.quanta[0].requested);
    EXPECT_EQ(SCHED_MIN_QUANTUM, s.quanta[0].actual);
    EXPECT_EQ(5000, s.quanta[1].requested);
    sched_add_quantum(&s, 1000, as(900)); // same request: later expiry kept
    ASSERT_EQ(3u, s.quanta.size());
    EXPECT_TRUE(s.quanta[0].expire == as(900));
    s.base = as(600);
    sched_add_quantum(&s, 2000, as(100)); // drops the expired 5000 entry
    ASSERT_EQ(3u, s.quanta.size());
    EXPECT_EQ(1000, s.quanta[0].requested);
    EXPECT_EQ(2000, s.quanta[1].requested);
    EXPECT_EQ(FRAME_AS, s.quanta[2].requested);
}

using Inputs = Fixture;

TEST_F(Inputs, QueuedChangesApplyAtTheSyncPoint)
{
    FakeCpu cpu;
    cpu.attach(&s);
    // Changes are queued and reach the device only when the sync timer fires.
    sched_device_set_input_line(&cpu.dev, 2, SCHED_LINE_ASSERT);
    sched_device_set_input_line(&cpu.dev, 2, SCHED_LINE_CLEAR);
    EXPECT_TRUE(cpu.inputs.empty());
    ASSERT_NE(nullptr, s.timers);
    EXPECT_EQ(TIMER_INPUT_SYNC, s.timers->id);
    sched_execute_timers(&s);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 1}, {2, 0}}), cpu.inputs);
    // The queue is empty once applied.
    EXPECT_EQ(0, cpu.dev.inputs[2].queue_count);
}

TEST_F(Inputs, ThirtyThirdChangeFlushesTheFirstThirtyTwo)
{
    FakeCpu cpu;
    cpu.attach(&s);
    // Thirty-two alternating changes fill the line's queue.
    for (int i = 0; i < 32; i++)
        sched_device_set_input_line(&cpu.dev, 5, i & 1 ? SCHED_LINE_CLEAR : SCHED_LINE_ASSERT);
    EXPECT_TRUE(cpu.inputs.empty());
    sched_device_set_input_line(&cpu.dev, 5, SCHED_LINE_HOLD);
    ASSERT_EQ(32u, cpu.inputs.size());
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(i & 1 ? 0 : 1, cpu.inputs[i].second);
    // Only the hold change is left queued after the flush.
    EXPECT_EQ(1, cpu.dev.inputs[5].queue_count);
    sched_execute_timers(&s);
    EXPECT_EQ(33u, cpu.inputs.size());
}

TEST_F(Inputs, ResetLineAssertThenClearResetsOnce)
{
    FakeCpu cpu;
    cpu.attach(&s);
    sched_timeslice(&s); // apply the pre-reset resume
    cpu.dev.total_cycles = 1234;
    cpu.dev.inputs[7].cur_vector = 99;
    // A clear with no assert before it changes nothing.
    sched_device_set_input_line(&cpu.dev, SCHED_LINE_RESET, SCHED_LINE_CLEAR);
    sched_execute_timers(&s);
    EXPECT_EQ(0, cpu.resets); // clear without assert: nothing
    EXPECT_EQ(1234u, cpu.dev.total_cycles);

    // Assert then clear in one queue gives exactly one reset, which zeroes the cycle count, the
    // line vectors and the suspend flags.
    sched_device_set_input_line(&cpu.dev, SCHED_LINE_RESET, SCHED_LINE_ASSERT);
    sched_device_set_input_line(&cpu.dev, SCHED_LINE_RESET, SCHED_LINE_CLEAR);
    sched_execute_timers(&s);
    EXPECT_EQ(1, cpu.resets);
    EXPECT_EQ(0u, cpu.dev.total_cycles);
    EXPECT_EQ(0, cpu.dev.inputs[7].cur_vector);
    EXPECT_EQ(0u, cpu.dev.next_suspend);
}

TEST_F(Inputs, HaltLineSuspendsEatingCycles)
{
    FakeCpu cpu;
    cpu.attach(&s);
    sched_device_set_input_line(&cpu.dev, SCHED_LINE_HALT, SCHED_LINE_ASSERT);
    sched_execute_timers(&s);
    EXPECT_EQ(SCHED_SUSPEND_HALT, cpu.dev.next_suspend);
    // Halting eats cycles rather than freezing the device's time.
    EXPECT_EQ(1, cpu.dev.next_eatcycles);
    sched_device_set_input_line(&cpu.dev, SCHED_LINE_HALT, SCHED_LINE_CLEAR);
    sched_execute_timers(&s);
    EXPECT_EQ(0u, cpu.dev.next_suspend);
}

TEST_F(Inputs, IrqAckClearsHeldLinesOnly)
{
    FakeCpu cpu;
    cpu.attach(&s);
    sched_device_set_input_line(&cpu.dev, 2, SCHED_LINE_HOLD);
    sched_device_set_input_line(&cpu.dev, 3, SCHED_LINE_ASSERT);
    sched_execute_timers(&s);
    cpu.inputs.clear();
    sched_device_irq_ack(&cpu.dev, 3);
    EXPECT_TRUE(cpu.inputs.empty());
    sched_device_irq_ack(&cpu.dev, 2);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0}}), cpu.inputs);
    // A held line already cleared gives no second change.
    sched_device_irq_ack(&cpu.dev, 2);
    EXPECT_EQ(1u, cpu.inputs.size());
}

TEST_F(Inputs, OutOfRangeLinesAndCountsAreIgnored)
{
    FakeCpu cpu;
    cpu.attach(&s);
    // Lines -1 and SCHED_LINE_COUNT are out of range: no change is queued and no sync timer armed.
    sched_device_set_input_line(&cpu.dev, -1, SCHED_LINE_ASSERT);
    sched_device_set_input_line(&cpu.dev, SCHED_LINE_COUNT, SCHED_LINE_ASSERT);
    sched_device_flush_inputs(&cpu.dev, 99);
    EXPECT_EQ(0, sched_device_irq_ack(&cpu.dev, 1000));
    EXPECT_EQ(nullptr, s.timers);
    cpu.dev.inputs[4].queue_count = 5000; // as a corrupt state could leave it
    // A count above the queue size is treated as empty and reset to 0.
    sched_device_flush_inputs(&cpu.dev, 4);
    EXPECT_TRUE(cpu.inputs.empty());
    EXPECT_EQ(0, cpu.dev.inputs[4].queue_count);
    cpu.dev.inputs[4].queue_count = -3;
    // A negative count is treated as 0 before queuing.
    sched_device_set_input_line(&cpu.dev, 4, SCHED_LINE_ASSERT);
    EXPECT_EQ(1, cpu.dev.inputs[4].queue_count);
}

TEST_F(Inputs, SpinUntilTimeUsesUniqueTriggers)
{
    FakeCpu cpu;
    cpu.attach(&s);
    struct Ctx {
        sched_device *dev;
        static void cb(void *user, int32_t param) { sched_device_trigger(static_cast<sched_device *>(user), param); }
    };
    cpu.dev.spin_timer = timer_alloc(&s, Ctx::cb, &cpu.dev, TIMER_TRIGGER);
    // Each spin takes trigger -4000 plus the counter, then the counter moves on, wrapping from 255
    // to 0.
    sched_spin_counter_set(254);
    sched_device_spin_until_time(&cpu.dev, as(FRAME_AS / 2));
    EXPECT_EQ(-4000 + 254, cpu.dev.trigger);
    EXPECT_EQ(-4000 + 254, cpu.dev.spin_timer->param);
    EXPECT_EQ(255, sched_spin_counter_get());
    EXPECT_TRUE(cpu.dev.next_suspend & SCHED_SUSPEND_TRIGGER);

    // Only the spin's own trigger resumes the device.
    sched_device_trigger(&cpu.dev, -4000 + 1); // wrong trigger: stays suspended
    EXPECT_TRUE(cpu.dev.next_suspend & SCHED_SUSPEND_TRIGGER);

    sched_device_spin_until_time(&cpu.dev, as(FRAME_AS / 2));
    EXPECT_EQ(-4000 + 255, cpu.dev.trigger);
    EXPECT_EQ(0, sched_spin_counter_get());

    // The device eats its cycles until the spin timer fires, then runs again.
    sched_timeslice(&s);
    // The device eats its cycles until the spin timer fires at half a frame and triggers it; it is
    // then resumed with no trigger pending.
    EXPECT_EQ(0, cpu.runs);
    EXPECT_EQ(0u, cpu.dev.next_suspend);
    EXPECT_EQ(0, cpu.dev.trigger);
    sched_timer *t = timer_alloc(&s, record, this, 1);
    timer_adjust(t, as(FRAME_AS), 0, SCHED_TIME_NEVER);
    sched_timeslice(&s);
    // With the suspend gone the next slice runs the device.
    EXPECT_EQ(1, cpu.runs);
}
