// Timers, the scheduler's timeslice loop and the clocked execute device.
#pragma once

#include <cstdint>
#include <vector>

#include "sched/sched_time.h"

// Timer ids: one-shots are re-created by id when a machine state is loaded.
enum : int32_t {
    TIMER_INPUT_SYNC = 1,
    TIMER_SOUND = 10,
    TIMER_TRIGGER = 11,
    TIMER_RTC = 12,
    TIMER_VBLANK = 13,
    TIMER_SPARE = 14,
    TIMER_LINE = 15,
    TIMER_TMU0 = 100, // 100..102
    TIMER_DMA0 = 103, // 103..106
    TIMER_REFRESH = 107,
    TIMER_ONCHIP_RTC = 108,
    TIMER_BLIT_BUSY = 200,
};

struct scheduler;
struct sched_device;

typedef void (*sched_timer_cb)(void *user, int32_t param);

struct sched_timer {
    scheduler *sched; // owner
    sched_timer *next, *prev;
    sched_timer_cb callback;
    void *user;
    int32_t param;
    uint8_t enabled;
    uint8_t temporary;
    uint8_t active; // in the sorted active list
    sched_time period;
    sched_time start;
    sched_time expire;
    int32_t id;
};

struct sched_quantum {
    int64_t requested;
    int64_t actual;
    sched_time expire;
};

// Suspend reasons.
enum : uint32_t {
    SCHED_SUSPEND_HALT = 0x01,
    SCHED_SUSPEND_RESET = 0x02,
    SCHED_SUSPEND_TRIGGER = 0x08,
    SCHED_SUSPEND_DISABLE = 0x10,
    SCHED_SUSPEND_TIMESLICE = 0x20,
    SCHED_SUSPEND_CLOCK = 0x40,
};

// Input lines and their states.
enum : int32_t {
    SCHED_LINE_NMI = 32,
    SCHED_LINE_RESET = 33,
    SCHED_LINE_HALT = 34,
    SCHED_LINE_COUNT = 35,
    SCHED_QUEUE_SIZE = 32,
    SCHED_LINE_CLEAR = 0,
    SCHED_LINE_ASSERT = 1,
    SCHED_LINE_HOLD = 2,
};

constexpr int64_t SCHED_MIN_QUANTUM = 1000000;
constexpr int32_t SCHED_TRIGGER_SPIN_BASE = -4000;

struct sched_input_line {
    int32_t line;
    int32_t stored_vector;
    int32_t cur_vector;
    uint8_t cur_state;
    int32_t queue_count;
    int32_t queue[SCHED_QUEUE_SIZE]; // (vector << 8) | state
};

struct sched_device {
    scheduler *sched;
    sched_device *next; // execute-list link
    const char *name;
    uint32_t clock;
    uint32_t suspend;
    uint32_t next_suspend;
    uint8_t eatcycles;
    uint8_t next_eatcycles;
    int32_t *icount;
    int32_t cycles_running;
    int32_t cycles_stolen;
    uint64_t total_cycles;
    sched_time local_time;
    uint32_t divisor;
    uint8_t divshift;
    uint32_t cycles_per_second;
    uint64_t attoseconds_per_cycle;
    uint8_t disabled;
    sched_input_line inputs[SCHED_LINE_COUNT];
    int32_t trigger;
    sched_timer *spin_timer;
    void (*run)(void *user);
    void (*set_input)(void *user, int line, int asserted);
    void (*reset)(void *user);
    void *user;
};

struct scheduler {
    sched_time base;
    sched_timer *timers;   // active list, sorted by expire
    sched_timer *inactive; // parked and disabled timers
    sched_timer *callback_timer;
    uint8_t callback_timer_modified;
    sched_time callback_timer_expire;
    uint8_t suspend_changes_pending;
    sched_device *execute_list;
    sched_device *executing;
    std::vector<sched_device *> devices;
    std::vector<sched_quantum> quanta;
    int64_t min_quantum;
    std::vector<sched_timer *> free_timers;
    // How much work time has taken: steps of the timeslice loop and timers
    // fired since sched_init (not part of any state).
    uint64_t steps;
    uint64_t timers_fired;
};

// ---- scheduler ----
void sched_init(scheduler *s);
// Frees every timer the scheduler still holds; devices belong to their owners.
void sched_destroy(scheduler *s);
sched_time sched_now(const scheduler *s);
void sched_add_quantum(scheduler *s, int64_t quantum, sched_time duration);
void sched_set_min_quantum(scheduler *s, int64_t quantum);
void sched_rebuild_execute_list(scheduler *s);
void sched_timeslice(scheduler *s);
void sched_execute_timers(scheduler *s);
void sched_abort_timeslice(scheduler *s);

// The spin counter that keeps spin triggers unique (0..255).
int32_t sched_spin_counter_get();
void sched_spin_counter_set(int32_t value);

// ---- timers ----
sched_timer *timer_alloc(scheduler *s, sched_timer_cb callback, void *user, int32_t id);
void timer_adjust(sched_timer *t, sched_time delay, int32_t param, sched_time period);
bool timer_enable(sched_timer *t, bool enable);
sched_time timer_remaining(const sched_timer *t);
sched_time timer_elapsed(const sched_timer *t);
sched_timer *sched_synchronize(scheduler *s, sched_timer_cb callback, void *user, int32_t param, int32_t id);
void timer_list_remove(sched_timer *t);
void timer_list_insert(sched_timer *t);

// ---- execute device ----
void sched_device_init(sched_device *d, scheduler *s, const char *name, uint32_t clock);
sched_time sched_device_local_time(const sched_device *d);
void sched_device_abort_timeslice(sched_device *d);
bool sched_device_executing(const sched_device *d);
void sched_device_suspend(sched_device *d, uint32_t reasons, bool eatcycles);
void sched_device_resume(sched_device *d, uint32_t reasons);
void sched_device_suspend_until_trigger(sched_device *d, int32_t trigger, bool eatcycles);
void sched_device_trigger(sched_device *d, int32_t trigger);
void sched_device_spin_until_time(sched_device *d, sched_time duration);
void sched_device_pre_reset(sched_device *d);
void sched_device_clear_inputs(sched_device *d);
void sched_device_set_input_line(sched_device *d, int line, int state);
void sched_device_flush_inputs(sched_device *d, int line);
void sched_device_flush_cb(void *user, int32_t param);
int32_t sched_device_irq_ack(sched_device *d, int line);
// Cycles in a span of attoseconds, with the device's divisor and shift.
uint32_t sched_device_cycles_in(const sched_device *d, uint64_t attoseconds);
