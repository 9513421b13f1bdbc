// RTC9701: serial protocol, clock registers, the one-second BCD tick, the
// EEPROM image and the state block.
#include "board/devices/rtc9701.h"

#include <cstring>

namespace {

// Month lengths in BCD, January first.
const uint8_t month_length[12] = {0x31, 0x28, 0x31, 0x30, 0x31, 0x30, 0x31, 0x31, 0x30, 0x31, 0x30, 0x31};

uint8_t to_bcd(int v)
{
    v %= 100;
    if (v < 0)
        v += 100;
    return uint8_t(((v / 10) << 4) | (v % 10));
}

// A register whose low digit ran past 9 carries into the high digit.
uint8_t fix_bcd(uint8_t d) { return (d & 0x0E) >= 0x0A ? uint8_t((d & 0xF0) + 0x10) : d; }

// The clock registers by number, for reads and writes over the wire.
constexpr uint8_t rtc9701::*clock_regs[7] = {&rtc9701::sec, &rtc9701::min,   &rtc9701::hour, &rtc9701::weekday,
                                             &rtc9701::day, &rtc9701::month, &rtc9701::year};

void write_reg(rtc9701 *rtc, uint32_t number, uint8_t v)
{
    if (number < 7)
        rtc->*clock_regs[number] = v; // writes to higher numbers are dropped
}

void shift_address(rtc9701 *rtc)
{
    rtc->addr_bits++;
    rtc->address = (rtc->address << 1) | (rtc->di & 1);
}

void start_transfer(rtc9701 *rtc, uint8_t state)
{
    rtc->state = state;
    rtc->addr_bits = 0;
    rtc->address = 0;
    rtc->data_bit = 0;
    rtc->data = 0;
    rtc->command = 0;
}

// Edges per pass of each state: bit_count stays below this.
uint32_t state_edges(uint8_t state)
{
    switch (state) {
    case RTC_STATE_COMMAND:
        return 4;
    case RTC_STATE_EEPROM_READ:
    case RTC_STATE_EEPROM_WRITE:
        return 28;
    default:
        return 12;
    }
}

void reset_serial(rtc9701 *rtc)
{
    rtc->state = RTC_STATE_COMMAND;
    rtc->data_bit = 0;
    rtc->bit_count = 0;
    rtc->command = 0;
    rtc->addr_bits = 0;
    rtc->address = 0;
    rtc->data = 0;
}

} // namespace

void rtc9701_start(rtc9701 *rtc, sched_timer *timer, uint32_t divider)
{
    rtc->timer = timer;
    sched_time period = sched_time_from_hz(double(divider) / 32768.0);
    if (timer)
        timer_adjust(timer, period, 0, period);
    rtc->state = RTC_STATE_COMMAND;
    rtc->bit_count = 0;
    rtc->command = 0;
}

void rtc9701_reset(rtc9701 *rtc) {}

void eeprom_load(rtc9701 *rtc, const uint8_t *bytes, size_t length)
{
    if (!bytes || length != RTC9701_EEPROM_BYTES) {
        for (uint16_t &w : rtc->eeprom)
            w = 0xFFFF;
        return;
    }
    for (size_t i = 0; i < RTC9701_EEPROM_BYTES / 2; i++)
        rtc->eeprom[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

void eeprom_save(const rtc9701 *rtc, std::vector<uint8_t> &out)
{
    out.resize(RTC9701_EEPROM_BYTES);
    for (size_t i = 0; i < RTC9701_EEPROM_BYTES / 2; i++) {
        out[2 * i] = uint8_t(rtc->eeprom[i]);
        out[2 * i + 1] = uint8_t(rtc->eeprom[i] >> 8);
    }
}

void rtc9701_set_time(rtc9701 *rtc, int year, int month, int day, int weekday, int hour, int minute, int second)
{
    rtc->year = to_bcd(year);
    rtc->month = to_bcd(month);
    rtc->day = to_bcd(day);
    rtc->weekday = (weekday >= 1 && weekday <= 7) ? uint8_t(1u << (weekday - 1)) : 0;
    rtc->hour = to_bcd(hour);
    rtc->min = to_bcd(minute);
    rtc->sec = to_bcd(second);
}

void rtc9701_write_di(rtc9701 *rtc, uint32_t level) { rtc->di = level; }

void rtc9701_write_cs(rtc9701 *rtc, uint32_t deselect)
{
    rtc->deselected = deselect;
    if (deselect)
        reset_serial(rtc);
}

void rtc9701_write_clk(rtc9701 *rtc, uint32_t level)
{
    if (!level || rtc->deselected)
        return;
    uint32_t n = rtc->bit_count++;
    uint32_t bit = rtc->di & 1;
    switch (rtc->state) {
    case RTC_STATE_COMMAND:
        rtc->command = (rtc->command << 1) | bit;
        if (rtc->bit_count == 4) {
            rtc->bit_count = 0;
            switch (rtc->command) {
            case 0:
                start_transfer(rtc, RTC_STATE_CLOCK_WRITE);
                break;
            case 2:
                start_transfer(rtc, RTC_STATE_EEPROM_WRITE);
                break;
            case 8:
                start_transfer(rtc, RTC_STATE_CLOCK_READ);
                break;
            case 10:
                start_transfer(rtc, RTC_STATE_EEPROM_READ);
                break;
            case 6:
                rtc->state = RTC_STATE_WRITE_ENABLE;
                rtc->command = 0;
                break;
            default:
                rtc->command = 0;
                break;
            }
        }
        break;
    case RTC_STATE_CLOCK_READ:
        if (n < 4) {
            shift_address(rtc);
            if (n == 3) {
                rtc->data = rtc9701_read_reg(rtc, rtc->address & 0xFF);
                rtc->data_bit = 8; // bit 7 is out at once
            }
        } else if (rtc->data_bit) {
            rtc->data_bit--;
        }
        if (rtc->bit_count == 12)
            rtc->bit_count = 0; // a further read shifts into the same address
        break;
    case RTC_STATE_CLOCK_WRITE:
        if (n < 4) {
            shift_address(rtc);
        } else {
            rtc->data_bit++;
            rtc->data = uint16_t((rtc->data << 1) | bit);
        }
        if (rtc->bit_count == 12) {
            rtc->bit_count = 0;
            write_reg(rtc, rtc->address & 0xFF, uint8_t(rtc->data));
            rtc->state = RTC_STATE_COMMAND;
        }
        break;
    case RTC_STATE_EEPROM_READ:
        if (n < 12) {
            shift_address(rtc);
            if (n == 11) {
                rtc->data = rtc->eeprom[(rtc->address >> 1) & 0xFF];
                rtc->data_bit = 16; // bit 15 is out at once
            }
        } else if (rtc->data_bit) {
            rtc->data_bit--;
        }
        if (rtc->bit_count == 28)
            rtc->bit_count = 0;
        break;
    case RTC_STATE_EEPROM_WRITE:
        if (n < 12) {
            shift_address(rtc);
        } else {
            rtc->data_bit++;
            rtc->data = uint16_t((rtc->data << 1) | bit);
        }
        if (rtc->bit_count == 28) {
            rtc->bit_count = 0;
            rtc->eeprom[(rtc->address >> 1) & 0xFF] = rtc->data;
            rtc->state = RTC_STATE_COMMAND;
        }
        break;
    case RTC_STATE_WRITE_ENABLE:
        if (rtc->bit_count == 12) {
            rtc->bit_count = 0;
            rtc->state = RTC_STATE_COMMAND;
        }
        break;
    default:
        break;
    }
}

uint32_t rtc9701_read_do(const rtc9701 *rtc)
{
    if (rtc->state != RTC_STATE_CLOCK_READ && rtc->state != RTC_STATE_EEPROM_READ)
        return 0;
    if (rtc->data_bit == 0 || rtc->data_bit > 16)
        return 0;
    return (rtc->data >> (rtc->data_bit - 1)) & 1;
}

uint8_t rtc9701_read_reg(const rtc9701 *rtc, uint32_t number)
{
    if (number < 7)
        return rtc->*clock_regs[number];
    return number == 7 ? 0x20 : 0;
}

void rtc9701_tick(rtc9701 *rtc)
{
    uint8_t t = uint8_t(rtc->sec + 1);
    rtc->sec = (t & 0x0E) >= 0x0A ? uint8_t((rtc->sec + 0x11) & 0xF0) : t;
    if (rtc->sec >= 0x60) {
        rtc->sec = 0;
        rtc->min++;
    }
    rtc->min = fix_bcd(rtc->min);
    if (rtc->min >= 0x60) {
        rtc->min = 0;
        rtc->hour++;
    }
    rtc->hour = fix_bcd(rtc->hour);
    if (rtc->hour > 0x23) {
        rtc->hour = 0;
        rtc->day++;
        rtc->weekday = uint8_t(rtc->weekday << 1);
    }
    if (rtc->weekday & 0x80)
        rtc->weekday = 0x01;
    rtc->day = fix_bcd(rtc->day);

    unsigned m = (rtc->month & 0x0F) + 10 * ((rtc->month >> 4) & 1);
    // A month number the game wrote outside 1..12 has no table entry: give it
    // the longest length so the day still runs on and the month repairs itself.
    uint8_t length = (m >= 1 && m <= 12) ? month_length[m - 1] : 0x31;
    unsigned year = (rtc->year >> 4) * 10 + (rtc->year & 0x0F);
    if (rtc->month == 0x02 && year % 4 == 0) {
        if (rtc->day >= length + 2) {
            rtc->month = 0x03;
            rtc->day = 0x01;
        }
    } else {
        if (rtc->day > length) {
            rtc->month++;
            rtc->day = 0x01;
        }
        if ((rtc->month & 0x0E) >= 0x0A) {
            rtc->month = 0x10;
        } else if (rtc->month >= 0x13) {
            rtc->month = 0x01;
            rtc->year++;
        }
    }
    rtc->year = fix_bcd(rtc->year);
    if (rtc->year >= 0xA0)
        rtc->year = 0x00;
}

// State block (little-endian), three parts, each read whole or not at all (a
// part that does not fit reads as zeros):
//   serial  40 bytes: di, deselected, reserved (0), state, bit_count, command,
//           addr_bits, address, data, data_bit (u32 each; state and data in
//           their low bits, the rest 0)
//   eeprom 512 bytes: the image, words low byte first
//   clock    7 bytes: sec, min, hour, day, weekday, month, year
namespace {

constexpr size_t RTC_STATE_SERIAL_BYTES = 40;
constexpr size_t RTC_STATE_CLOCK_BYTES = 7;

// The loader of this block: state and data are kept narrower than the u32
// they are stored in, and a value that does not fit is remembered.
struct rtc_loader : mstate_loader {
    uint8_t narrowed = 0;
    template <class T> void u32(T &v)
    {
        const uint32_t raw = mstate_read_u32(r);
        v = T(raw);
        if (uint32_t(v) != raw)
            narrowed = 1;
    }
};

// Runs one part's fields; a load reads the part's bytes first and takes the
// fields from them.
template <size_t BYTES, class IO, class F> constexpr void state_part(IO &io, F fields) { fields(io); }

template <size_t BYTES, class F> void state_part(rtc_loader &io, F fields)
{
    uint8_t part[BYTES];
    mstate_read_bytes(io.r, part, BYTES);
    mstate_reader s = mstate_reader_open(part, BYTES);
    rtc_loader from_part;
    from_part.r = &s;
    fields(from_part);
    io.narrowed |= from_part.narrowed;
}

template <class IO, class R> constexpr void serial_fields(IO &io, R *rtc)
{
    io.u32(rtc->di);
    io.u32(rtc->deselected);
    io.pad(4);
    io.u32(rtc->state);
    io.u32(rtc->bit_count);
    io.u32(rtc->command);
    io.u32(rtc->addr_bits);
    io.u32(rtc->address);
    io.u32(rtc->data);
    io.u32(rtc->data_bit);
}

template <class IO, class R> constexpr void eeprom_fields(IO &io, R *rtc)
{
    for (auto &word : rtc->eeprom)
        io.u16(word);
}

template <class IO, class R> constexpr void clock_fields(IO &io, R *rtc)
{
    io.u8(rtc->sec);
    io.u8(rtc->min);
    io.u8(rtc->hour);
    io.u8(rtc->day);
    io.u8(rtc->weekday);
    io.u8(rtc->month);
    io.u8(rtc->year);
}

template <class IO, class R> constexpr void rtc_fields(IO &io, R *rtc)
{
    state_part<RTC_STATE_SERIAL_BYTES>(io, [rtc](auto &part) { serial_fields(part, rtc); });
    state_part<RTC9701_EEPROM_BYTES>(io, [rtc](auto &part) { eeprom_fields(part, rtc); });
    state_part<RTC_STATE_CLOCK_BYTES>(io, [rtc](auto &part) { clock_fields(part, rtc); });
}

template <class F> constexpr uint64_t measure(F fields) { return mstate_fields_size<rtc9701>(fields); }
static_assert(measure([](auto &io, auto *rtc) { serial_fields(io, rtc); }) == RTC_STATE_SERIAL_BYTES);
static_assert(measure([](auto &io, auto *rtc) { eeprom_fields(io, rtc); }) == RTC9701_EEPROM_BYTES);
static_assert(measure([](auto &io, auto *rtc) { clock_fields(io, rtc); }) == RTC_STATE_CLOCK_BYTES);
static_assert(measure([](auto &io, auto *rtc) { rtc_fields(io, rtc); }) == RTC9701_STATE_SIZE);

} // namespace

void rtc9701_save_state(const rtc9701 *rtc, std::vector<uint8_t> &out)
{
    mstate_saver io{out};
    rtc_fields(io, rtc);
}

void rtc9701_load_state(rtc9701 *rtc, mstate_reader *r)
{
    rtc_loader io;
    io.r = r;
    rtc_fields(io, rtc);
    rtc->reserved = 0;
    // Positions outside what the protocol can reach fail the load and leave
    // the serial logic as a fresh selection would.
    if (io.narrowed || rtc->state > RTC_STATE_WRITE_ENABLE || rtc->data_bit > 16 ||
        rtc->bit_count >= state_edges(rtc->state)) {
        r->error = 1;
        reset_serial(rtc);
    }
}
