// RTC9701: a real-time clock with seven BCD time registers and a 512-byte
// EEPROM behind one serial port (chip select, clock, data in, data out). The
// clock ticks once a second on the board's TIMER_RTC timer.
#pragma once

#include <cstdint>
#include <vector>

#include "sched/mstate_io.h"
#include "sched/sched.h"

enum : uint8_t {
    RTC_STATE_COMMAND = 0,
    RTC_STATE_CLOCK_READ = 1,
    RTC_STATE_CLOCK_WRITE = 2,
    RTC_STATE_EEPROM_READ = 3,
    RTC_STATE_EEPROM_WRITE = 4,
    RTC_STATE_WRITE_ENABLE = 5,
};

constexpr size_t RTC9701_EEPROM_BYTES = 512;
// The state block: 40 bytes of serial logic, the EEPROM image, 7 clock bytes.
constexpr size_t RTC9701_STATE_SIZE = 40 + RTC9701_EEPROM_BYTES + 7;
static_assert(RTC9701_STATE_SIZE == 559);

struct rtc9701 {
    uint32_t di;         // last data-in level (bit 0)
    uint32_t deselected; // 1: serial logic held in reset, clock edges ignored
    uint32_t reserved;   // always 0; kept in the state block
    uint8_t state;       // RTC_STATE_*
    uint32_t bit_count;  // clock edges counted in the current state
    uint32_t command;
    uint32_t addr_bits; // address bits received
    uint32_t address;
    uint16_t data;
    uint32_t data_bit; // data-out is bit data_bit - 1 of `data`
    uint16_t eeprom[RTC9701_EEPROM_BYTES / 2];
    // BCD time; weekday is one-hot, bit 0 Sunday .. bit 6 Saturday.
    uint8_t sec, min, hour, day, weekday, month, year;
    sched_timer *timer; // the one-second tick, owned by the board
};

// Keeps the timer and arms it to fire every 1 / (divider / 32768) seconds.
void rtc9701_start(rtc9701 *rtc, sched_timer *timer, uint32_t divider);
void rtc9701_reset(rtc9701 *rtc);

// Exactly 512 bytes become the EEPROM (words low byte first); anything else
// leaves it erased (all 0xFF).
void eeprom_load(rtc9701 *rtc, const uint8_t *bytes, size_t length);
void eeprom_save(const rtc9701 *rtc, std::vector<uint8_t> &out);

// Full year, month 1..12, day of month, weekday 1..7 (1 = Sunday), hour, minute, second.
void rtc9701_set_time(rtc9701 *rtc, int year, int month, int day, int weekday, int hour, int minute, int second);

// Serial pins. The caller passes each level only when it changed, so every
// clock call with level 1 is a rising edge.
void rtc9701_write_di(rtc9701 *rtc, uint32_t level);
void rtc9701_write_clk(rtc9701 *rtc, uint32_t level);
void rtc9701_write_cs(rtc9701 *rtc, uint32_t deselect);
uint32_t rtc9701_read_do(const rtc9701 *rtc);

uint8_t rtc9701_read_reg(const rtc9701 *rtc, uint32_t number);
// One second.
void rtc9701_tick(rtc9701 *rtc);

void rtc9701_save_state(const rtc9701 *rtc, std::vector<uint8_t> &out);
void rtc9701_load_state(rtc9701 *rtc, mstate_reader *r);
