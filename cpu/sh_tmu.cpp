// The timer unit, modelled without ticking: a running channel owns a timer
// armed for the moment its counter underflows, and a read of the counter
// computes the current value from the time left on that timer.
#include "cpu/sh_internal.h"

// Counting rate by TCR bits 2-0, in peripheral-clock ticks per count. The
// last three select external or on-chip clocks on the chip; here they count
// at the peripheral clock itself.
const uint32_t sh_tmu_prescale[8] = {4, 16, 64, 256, 1024, 1, 1, 1};

namespace {

constexpr uint32_t TCR_UNIE = 0x20;
constexpr uint32_t TCR_UNF = 0x100;
constexpr int CHANNELS = 3;

inline uint32_t prescale(uint32_t tcr) { return sh_tmu_prescale[tcr & 7]; }

// One period of the peripheral clock.
sched_time tick_period(uint32_t hz)
{
    if (hz == 0)
        return SCHED_TIME_NEVER;
    if (hz == 1)
        return {1, 0};
    return {0, SCHED_AS_PER_SECOND / hz};
}

} // namespace

uint32_t sh_tmu_live_count(sh_cpu *cpu, int n, uint32_t tcr)
{
    if (!cpu->tmu_timer[n])
        return cpu->TCNT[n];
    const sched_time left = timer_remaining(cpu->tmu_timer[n]);
    const double seconds = double(left.seconds) + double(left.attoseconds) * 1e-18;
    // At most 10^9 s (never) times a 32-bit clock: within a signed 64-bit integer.
    const double count = seconds * double(cpu->pm_clock) / double(prescale(tcr)) - 1.0;
    return uint32_t(int64_t(count));
}

void sh_tmu_recompute(sh_cpu *cpu, int n)
{
    if (!cpu->tmu_timer[n])
        return;
    sched_time count_period = tick_period(cpu->pm_clock);
    sched_time_mul(&count_period, prescale(cpu->TCR[n]));
    // TCNT + 1 counts: the counter underflows after passing 0.
    sched_time delay = count_period;
    sched_time_mul(&delay, cpu->TCNT[n]);
    delay = sched_time_add(delay, count_period);
    timer_adjust(cpu->tmu_timer[n], delay, n, SCHED_TIME_NEVER);
}

void sh_tmu_underflow(sh_cpu *cpu, int n)
{
    cpu->TCNT[n] = cpu->TCOR[n];
    sh_tmu_recompute(cpu, n);
    const bool interrupt = (cpu->TCR[n] & TCR_UNIE) != 0;
    cpu->TCR[n] |= TCR_UNF;
    if (interrupt)
        sh_exception_request(cpu, SH_EXC_TUNI0 + n);
}

// The channel number comes back from a saved timer: anything else is ignored.
void sh_tmu_timer_cb(void *user, int32_t channel)
{
    if (channel >= 0 && channel < CHANNELS)
        sh_tmu_underflow(static_cast<sh_cpu *>(user), channel);
}

void sh_tmu_tstr_write(sh_cpu *cpu, uint32_t data, uint32_t mask)
{
    const uint32_t changed = mask & (data ^ cpu->TSTR);
    cpu->TSTR ^= changed;
    for (int n = 0; n < CHANNELS; n++) {
        if (!(changed & (1u << n)))
            continue;
        if (cpu->TSTR & (1u << n)) {
            sh_tmu_recompute(cpu, n);
        } else {
            cpu->TCNT[n] = sh_tmu_live_count(cpu, n, cpu->TCR[n]);
            if (cpu->tmu_timer[n])
                timer_adjust(cpu->tmu_timer[n], SCHED_TIME_NEVER, 0, SCHED_TIME_NEVER);
        }
    }
}

// A running channel keeps its current count (taken at the old rate) and is
// re-armed at the new one. When the rate stays, the channel's timer is left
// alone: re-arming from the whole counts would drop the part of a count
// already gone, and a handler that acknowledges every underflow through TCR
// would make the channel run fast. Writing UNF or UNIE as 0 withdraws the
// interrupt.
void sh_tmu_tcr_write(sh_cpu *cpu, int n, uint32_t data, uint32_t mask)
{
    const uint32_t old = cpu->TCR[n];
    cpu->TCR[n] = (old & ~mask) | (data & mask);
    if (cpu->TSTR & (1u << n)) {
        cpu->TCNT[n] = sh_tmu_live_count(cpu, n, old);
        if (prescale(old) != prescale(cpu->TCR[n]))
            sh_tmu_recompute(cpu, n);
    }
    if ((cpu->TCR[n] & (TCR_UNIE | TCR_UNF)) != (TCR_UNIE | TCR_UNF))
        sh_exception_unrequest(cpu, SH_EXC_TUNI0 + n);
}
