// RTC9701: the BCD tick against a civil calendar, the serial protocol for the
// clock and the EEPROM, the EEPROM image and the state block.
#include <gtest/gtest.h>

#include "board/devices/rtc9701.h"

namespace {

// The seven BCD time registers of one rtc9701 as a comparable value; every case table gives them
// in this order: sec, min, hour, day, weekday, month, year.
struct Clock {
    uint8_t sec, min, hour, day, weekday, month, year;
    bool operator==(const Clock &) const = default;
};

// Printed in hex so that a failing comparison shows the BCD digits as stored, e.g. 0x59 as 59.
std::ostream &operator<<(std::ostream &os, const Clock &c)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X day %02X month %02X year %02X weekday %02X", c.hour, c.min, c.sec,
                  c.day, c.month, c.year, c.weekday);
    return os << buf;
}

void set_clock(rtc9701 *r, const Clock &c)
{
    r->sec = c.sec;
    r->min = c.min;
    r->hour = c.hour;
    r->day = c.day;
    r->weekday = c.weekday;
    r->month = c.month;
    r->year = c.year;
}

Clock get_clock(const rtc9701 *r) { return {r->sec, r->min, r->hour, r->day, r->weekday, r->month, r->year}; }

// Packs 0..99 into BCD: 47 gives 4 << 4 | 7 = 0x47.
uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

TEST(Rtc9701Tick, EdgesOfTheCalendar)
{
    struct Case {
        const char *what;
        Clock from, to;
    };
    // Each case starts one second before a carry. The weekday is one-hot, 1 << days since Sunday,
    // so 0x40 is Saturday and wraps to 0x01. The last case stores minute 0x5A, which is not BCD;
    // with 59 seconds it still ends the hour, giving 11:00:00.
    const Case cases[] = {
        {"seconds carry a digit",
         {0x09, 0x00, 0x00, 0x01, 0x01, 0x01, 0x23},
         {0x10, 0x00, 0x00, 0x01, 0x01, 0x01, 0x23}},
        {"minute carry", {0x59, 0x09, 0x10, 0x01, 0x01, 0x01, 0x23}, {0x00, 0x10, 0x10, 0x01, 0x01, 0x01, 0x23}},
        {"hour carry", {0x59, 0x59, 0x09, 0x01, 0x01, 0x01, 0x23}, {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x23}},
        {"February 2023 ends at 28", {0x59, 0x59, 0x23, 0x28, 0x02, 0x02, 0x23}, {0, 0, 0, 0x01, 0x04, 0x03, 0x23}},
        {"February 2024 has a 29th", {0x59, 0x59, 0x23, 0x28, 0x02, 0x02, 0x24}, {0, 0, 0, 0x29, 0x04, 0x02, 0x24}},
        {"February 2024 ends at 29", {0x59, 0x59, 0x23, 0x29, 0x02, 0x02, 0x24}, {0, 0, 0, 0x01, 0x04, 0x03, 0x24}},
        {"2012 is a leap year", {0x59, 0x59, 0x23, 0x28, 0x02, 0x02, 0x12}, {0, 0, 0, 0x29, 0x04, 0x02, 0x12}},
        {"2016 is a leap year", {0x59, 0x59, 0x23, 0x28, 0x02, 0x02, 0x16}, {0, 0, 0, 0x29, 0x04, 0x02, 0x16}},
        {"2010 is not", {0x59, 0x59, 0x23, 0x28, 0x02, 0x02, 0x10}, {0, 0, 0, 0x01, 0x04, 0x03, 0x10}},
        {"2014 is not", {0x59, 0x59, 0x23, 0x28, 0x02, 0x02, 0x14}, {0, 0, 0, 0x01, 0x04, 0x03, 0x14}},
        {"September into October", {0x59, 0x59, 0x23, 0x30, 0x02, 0x09, 0x23}, {0, 0, 0, 0x01, 0x04, 0x10, 0x23}},
        {"October 31 is kept", {0x59, 0x59, 0x23, 0x30, 0x02, 0x10, 0x23}, {0, 0, 0, 0x31, 0x04, 0x10, 0x23}},
        {"year 99 rolls to 00", {0x59, 0x59, 0x23, 0x31, 0x08, 0x12, 0x99}, {0, 0, 0, 0x01, 0x10, 0x01, 0x00}},
        {"decade carry", {0x59, 0x59, 0x23, 0x31, 0x08, 0x12, 0x09}, {0, 0, 0, 0x01, 0x10, 0x01, 0x10}},
        {"Saturday to Sunday", {0x59, 0x59, 0x23, 0x05, 0x40, 0x01, 0x23}, {0, 0, 0, 0x06, 0x01, 0x01, 0x23}},
        {"minutes the game wrote as 0x5A",
         {0x59, 0x5A, 0x10, 0x01, 0x01, 0x01, 0x23},
         {0, 0, 0x11, 0x01, 0x01, 0x01, 0x23}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh zeroed device for each case keeps one case's state out of the next.
        rtc9701 r{};
        set_clock(&r, c.from);
        rtc9701_tick(&r);
        EXPECT_EQ(c.to, get_clock(&r));
    }
}

// The date after each midnight, from 2000-01-01 to the roll of year 99,
// against the Gregorian calendar computed apart.
TEST(Rtc9701Tick, CenturyOfMidnightsMatchesTheCivilCalendar)
{
    // Gregorian rule: 2000 is a leap year because it divides by 400, while 2100 would not be.
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    auto days_in = [&](int y, int m) {
        static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return m == 2 && leap(y) ? 29 : len[m - 1];
    };
    // January and February count as part of the previous year, so the leap day falls at the end of
    // that year. For 2000-01-01: y = 1999, and 1999 + 499 - 19 + 4 + 0 + 1 = 2484; 2484 % 7 = 6,
    // Saturday.
    auto weekday = [](int y, int m, int d) { // 0 = Sunday
        static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        if (m < 3)
            y -= 1;
        return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
    };

    rtc9701 r{};
    // rtc9701_set_time takes the weekday as 1..7 with Sunday as 1, hence the +1. Saturday becomes
    // 7, stored as 0x40.
    rtc9701_set_time(&r, 2000, 1, 1, weekday(2000, 1, 1) + 1, 23, 59, 59);
    int y = 2000, m = 1, d = 1;
    int checked = 0;
    while (y < 2100) {
        // The reference date moves on first; the device is then put at 23:59:59 of the day before
        // and ticked once, so each pass checks exactly one midnight.
        if (++d > days_in(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
        // Only the time of day is reset. Day, weekday, month and year carry over from the previous
        // tick, so one wrong carry would fail every later check.
        r.sec = 0x59;
        r.min = 0x59;
        r.hour = 0x23;
        rtc9701_tick(&r);
        // The device keeps only two year digits, so 2100-01-01 must read as year 0x00.
        Clock want = {0, 0, 0, bcd(d), uint8_t(1 << weekday(y, m, d)), bcd(m), bcd(y % 100)};
        ASSERT_EQ(want, get_clock(&r)) << y << "-" << m << "-" << d;
        checked++;
    }
    // 100 years of 365 days plus 25 leap days (2000, 2004 .. 2096) make 36525 midnights.
    EXPECT_EQ(36525, checked); // 2000-01-02 .. 2100-01-01
}

TEST(Rtc9701Tick, OneDaySecondBySecond)
{
    rtc9701 r{};
    // 2023-12-31 is a Sunday (weekday argument 1), starting at 00:00:00.
    rtc9701_set_time(&r, 2023, 12, 31, 1, 0, 0, 0);
    // s counts seconds since midnight after each tick; for example s = 3661 must read 01:01:01.
    for (int s = 1; s < 86400; s++) {
        rtc9701_tick(&r);
        ASSERT_EQ(bcd(s % 60), r.sec) << s;
        ASSERT_EQ(bcd(s / 60 % 60), r.min) << s;
        ASSERT_EQ(bcd(s / 3600), r.hour) << s;
        ASSERT_EQ(0x31, r.day) << s;
    }
    // The 86400th tick crosses the year end: Dec 31 to Jan 1, year 23 to 24, Sunday 0x01 to Monday
    // 0x02.
    rtc9701_tick(&r);
    EXPECT_EQ((Clock{0, 0, 0, 0x01, 0x02, 0x01, 0x24}), get_clock(&r));
}

// Any month byte the game may write ends its month after day 31 with a valid
// month (0xFF wraps to 0x00 by byte arithmetic), and never looks up a month
// length outside the table.
TEST(Rtc9701Tick, MonthEndRepairsAnyMonthByte)
{
    // Day 0x31 ends every month, so each of the 256 month bytes, BCD or not, must advance and
    // leave day 1.
    for (int month = 0; month < 256; month++) {
        rtc9701 r{};
        set_clock(&r, {0x59, 0x59, 0x23, 0x31, 0x01, uint8_t(month), 0x23});
        rtc9701_tick(&r);
        uint8_t mo = r.month;
        // Accepted months are BCD 01..09 and 10..12, plus 0x00 only for input 0xFF.
        bool valid = (mo >= 0x01 && mo <= 0x09) || (mo >= 0x10 && mo <= 0x12) || (month == 0xFF && mo == 0x00);
        EXPECT_TRUE(valid) << std::hex << month << " -> " << int(mo);
        EXPECT_EQ(0x01, r.day) << std::hex << month;
    }
}

TEST(Rtc9701, SetTimeStoresBcdAndOneHotWeekday)
{
    rtc9701 r{};
    // Arguments are year, month, day, weekday, hour, minute, second; weekday 5 becomes one-hot
    // 0x10.
    rtc9701_set_time(&r, 2024, 2, 29, 5, 13, 7, 9);
    EXPECT_EQ((Clock{0x09, 0x07, 0x13, 0x29, 0x10, 0x02, 0x24}), get_clock(&r));
    for (int wd = 1; wd <= 7; wd++) {
        rtc9701_set_time(&r, 1999, 12, 31, wd, 23, 59, 58);
        EXPECT_EQ(1 << (wd - 1), r.weekday);
        // Only the last two decimal digits of the year are kept: 1999 gives 0x99.
        EXPECT_EQ(0x99, r.year);
    }
}

TEST(Rtc9701, StartArmsAOneSecondTick)
{
    scheduler s;
    sched_init(&s);
    sched_timer *t = timer_alloc(
        &s, [](void *, int32_t) {}, nullptr, TIMER_RTC);
    rtc9701 r{};
    // A transfer left half done, so the checks below show that rtc9701_start puts the serial logic
    // back to a fresh command.
    r.state = RTC_STATE_EEPROM_READ;
    r.bit_count = 3;
    rtc9701_start(&r, t, 0x8000);
    EXPECT_EQ(t, r.timer);
    // Both the period and the first expiry are one second, so the timer fires every second from
    // time zero.
    EXPECT_EQ((sched_time{1, 0}), t->period);
    EXPECT_EQ((sched_time{1, 0}), t->expire);
    EXPECT_EQ(RTC_STATE_COMMAND, r.state);
    EXPECT_EQ(0u, r.bit_count);
    sched_destroy(&s);
}

// Drives the serial pins the way the board's port does: data in, then the
// clock edge.
struct Wire {
    rtc9701 r{};

    // Chip select is written 0 to select and 1 to deselect.
    void select() { rtc9701_write_cs(&r, 0); }
    void deselect() { rtc9701_write_cs(&r, 1); }
    void send(uint32_t value, int bits)
    {
        // Most significant bit first; data in is set before the rising edge, and the clock then
        // goes low again.
        for (int i = bits - 1; i >= 0; i--) {
            rtc9701_write_di(&r, (value >> i) & 1);
            rtc9701_write_clk(&r, 1);
            rtc9701_write_clk(&r, 0);
        }
    }
    // Each bit is on data-out before the clock that moves to the next.
    uint32_t receive(int bits)
    {
        uint32_t v = 0;
        for (int i = 0; i < bits; i++) {
            // Data out is sampled before each clock pulse, so the first bit is taken before any
            // clock.
            v = v << 1 | rtc9701_read_do(&r);
            rtc9701_write_clk(&r, 1);
            rtc9701_write_clk(&r, 0);
        }
        return v;
    }
    uint32_t read_clock(uint32_t reg)
    {
        // Command 0x8 is a clock read; four address bits follow, then eight data bits come back.
        send(0x8, 4);
        send(reg, 4);
        return receive(8);
    }
};

TEST(Rtc9701Serial, ClockRegistersReadOverTheWire)
{
    Wire w;
    // Seconds 0xA5 are not valid BCD but read back unchanged, so a read does not check values.
    set_clock(&w.r, {0xA5, 0x31, 0x22, 0x15, 0x20, 0x11, 0x24});
    w.select();
    // Over the wire register 3 is the weekday and 4 the day, the reverse of the Clock field order;
    // registers 8 and 9 read 0.
    const uint32_t want[10] = {0xA5, 0x31, 0x22, 0x20, 0x15, 0x11, 0x24, 0x20, 0, 0};
    for (uint32_t reg = 0; reg < 10; reg++) {
        w.send(0x8, 4);
        w.send(reg, 4);
        // Bit 7 is out before the next clock.
        EXPECT_EQ(want[reg] >> 7, rtc9701_read_do(&w.r)) << reg;
        EXPECT_EQ(want[reg], w.receive(8)) << reg;
        // Once the eight bits are out, data out falls back to 0.
        EXPECT_EQ(0u, rtc9701_read_do(&w.r));
        // Deselecting and selecting again starts the next register with a fresh command.
        w.deselect();
        w.select();
    }

    // Without a new command, a further read shifts four more address bits
    // into the same address: 0000 then 0001 reads register 1.
    EXPECT_EQ(0xA5u, w.read_clock(0));
    w.send(0x1, 4);
    EXPECT_EQ(0x31u, w.receive(8));
}

TEST(Rtc9701Serial, ClockWriteSetsRegistersZeroToSix)
{
    Wire w;
    set_clock(&w.r, {0x01, 0x02, 0x03, 0x04, 0x08, 0x05, 0x06});
    w.select();
    w.send(0x0, 4); // clock write
    w.send(5, 4);   // month
    w.send(0x07, 8);
    // The register takes the byte as soon as its eighth bit is clocked in.
    EXPECT_EQ(0x07, w.r.month);
    w.send(0x0, 4);
    w.send(7, 4); // not a writable register: dropped
    w.send(0x99, 8);
    EXPECT_EQ((Clock{0x01, 0x02, 0x03, 0x04, 0x08, 0x07, 0x06}), get_clock(&w.r));
    // Back in command state without reselecting.
    EXPECT_EQ(0x06u, w.read_clock(6));
}

TEST(Rtc9701Serial, EepromWriteThenRead)
{
    Wire w;
    // A null image of length 0 leaves every word at 0xFFFF, as any length other than 512 does.
    eeprom_load(&w.r, nullptr, 0);
    w.select();
    w.send(0x2, 4);    // EEPROM write
    w.send(0x00A, 12); // bits 8..1 = 5
    w.send(0xBEEF, 16);
    std::vector<uint8_t> image;
    eeprom_save(&w.r, image);
    ASSERT_EQ(512u, image.size());
    // Word 5 sits at image bytes 10 and 11, low byte first.
    EXPECT_EQ(0xEF, image[10]);
    EXPECT_EQ(0xBE, image[11]);
    // The neighbours still read 0xFF, so only one word was written.
    EXPECT_EQ(0xFF, image[9]);
    EXPECT_EQ(0xFF, image[12]);

    // Bit 0 and bits 11..9 of the address do not select the word.
    w.send(0xA, 4); // EEPROM read
    // 0xE0B shifted right once, masked to eight bits, is 0x05: the same word 5 as the write,
    // though bit 0 and bits 11..9 are set.
    w.send(0xE0B, 12);
    EXPECT_EQ(1u, rtc9701_read_do(&w.r)); // bit 15 at once
    EXPECT_EQ(0xBEEFu, w.receive(16));
    // After the sixteenth bit, data out falls back to 0.
    EXPECT_EQ(0u, rtc9701_read_do(&w.r));
}

TEST(Rtc9701Serial, DeselectDiscardsATransfer)
{
    Wire w;
    eeprom_load(&w.r, nullptr, 0);
    set_clock(&w.r, {0x42, 0, 0, 0x01, 0x01, 0x01, 0x23});
    w.select();
    w.send(0x2, 4);
    w.send(0x00A, 12);
    w.send(0x12, 8); // half the data
    w.deselect();
    w.send(0xFF, 8); // clocks while deselected are ignored
    w.select();
    // The clock read after reselecting shows that the half-done write left no serial state behind.
    EXPECT_EQ(0x42u, w.read_clock(0));
    std::vector<uint8_t> image;
    eeprom_save(&w.r, image);
    // Nothing of the cut write reached the EEPROM.
    EXPECT_EQ(std::vector<uint8_t>(512, 0xFF), image);
}

TEST(Rtc9701Serial, WriteEnableAndUnknownCommands)
{
    Wire w;
    set_clock(&w.r, {0x42, 0, 0, 0x01, 0x01, 0x01, 0x23});
    w.select();
    w.send(0x6, 4); // write enable: 12 more edges
    EXPECT_EQ(RTC_STATE_WRITE_ENABLE, w.r.state);
    w.send(0xFFF, 12);
    // After the twelve further bits the device is back at a command.
    EXPECT_EQ(RTC_STATE_COMMAND, w.r.state);
    w.send(0xF, 4); // unknown: the next four bits are a fresh command
    EXPECT_EQ(RTC_STATE_COMMAND, w.r.state);
    // This read proves the unknown command took exactly four bits.
    EXPECT_EQ(0x42u, w.read_clock(0));
}

TEST(Rtc9701, EepromImageIsExactly512Bytes)
{
    // 513 bytes, one more than an image, so that an oversized load can be tried as well.
    std::vector<uint8_t> image(513);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = uint8_t(i * 3);
    // Each of these lengths, 511 and 513 included, is refused and leaves every word at 0xFFFF.
    for (size_t len : {size_t(0), size_t(1), size_t(511), size_t(513)}) {
        rtc9701 r{};
        eeprom_load(&r, image.data(), len);
        std::vector<uint8_t> out;
        eeprom_save(&r, out);
        EXPECT_EQ(std::vector<uint8_t>(512, 0xFF), out) << len;
    }
    rtc9701 r{};
    eeprom_load(&r, image.data(), 512);
    // Word 1 comes from image bytes 2 and 3.
    EXPECT_EQ(uint16_t(image[2] | image[3] << 8), r.eeprom[1]); // low byte first
    // out starts non-empty; the result being exactly 512 bytes shows eeprom_save replaces the
    // contents rather than appending.
    std::vector<uint8_t> out{1, 2, 3};
    eeprom_save(&r, out);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 512), out);
}

// Mid-way through an EEPROM read: saved, restored elsewhere, saved again.
Wire mid_read()
{
    Wire w;
    // Word i is i * 0x101 + 7, so word 0x18 holds 0x181F.
    for (int i = 0; i < 256; i++)
        w.r.eeprom[i] = uint16_t(i * 0x101 + 7);
    set_clock(&w.r, {0x10, 0x20, 0x08, 0x15, 0x04, 0x06, 0x24});
    w.select();
    w.send(0xA, 4);
    w.send(0x030, 12); // word 0x18
    // Five of the sixteen data bits are consumed, leaving eleven for both copies.
    w.receive(5);
    return w;
}

TEST(Rtc9701State, RoundTripContinuesTheTransfer)
{
    Wire a = mid_read();
    std::vector<uint8_t> saved;
    rtc9701_save_state(&a.r, saved);
    // 40 bytes of serial state, the 512-byte EEPROM image, then the 7 clock bytes.
    ASSERT_EQ(40u + 512 + 7, saved.size());

    Wire b;
    mstate_reader rd = mstate_reader_open(saved.data(), saved.size());
    rtc9701_load_state(&b.r, &rd);
    EXPECT_EQ(0, rd.error);
    // The load consumes the whole block and nothing more.
    EXPECT_EQ(saved.size(), rd.pos);
    std::vector<uint8_t> again;
    rtc9701_save_state(&b.r, again);
    EXPECT_EQ(saved, again);
    EXPECT_EQ(get_clock(&a.r), get_clock(&b.r));
    uint32_t rest_a = a.receive(11), rest_b = b.receive(11);
    EXPECT_EQ(rest_a, rest_b);
    // The low eleven bits of 0x181F are 0x01F.
    EXPECT_EQ(uint32_t(0x18 * 0x101 + 7) & 0x7FF, rest_b);
}

TEST(Rtc9701State, BadStatesFailTheLoad)
{
    Wire a = mid_read();
    std::vector<uint8_t> good;
    rtc9701_save_state(&a.r, good);
    // Overwrites one little-endian 32-bit field at byte offset at.
    auto put32 = [](std::vector<uint8_t> &s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            s[at + i] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char *what;
        size_t at; // field offset; SIZE_MAX cuts the block instead
        uint32_t value;
    };
    // Offsets 12, 16, 32 and 36 hold the state, bit count, data and data-bit fields. Each value
    // here is out of range, and the two cuts end the block inside the clock bytes and inside the
    // serial fields.
    const Case cases[] = {
        {"state 6", 12, 6},
        {"state with high bytes", 12, 0x103},
        {"bit count at the end of an EEPROM pass", 16, 28},
        {"data above 16 bits", 32, 0x10000},
        {"data bit 17", 36, 17},
        {"cut in the clock part", SIZE_MAX, 40 + 512 + 3},
        {"cut in the serial part", SIZE_MAX, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> s = good;
        // For a cut, value is the new length of the block.
        if (c.at == SIZE_MAX)
            s.resize(c.value);
        else
            put32(s, c.at, c.value);
        Wire b;
        mstate_reader rd = mstate_reader_open(s.data(), s.size());
        rtc9701_load_state(&b.r, &rd);
        EXPECT_EQ(1, rd.error);
        // Even a refused load must leave the state and the data-bit count in range, so that later
        // clocks still work.
        EXPECT_LE(b.r.state, RTC_STATE_WRITE_ENABLE);
        EXPECT_LE(b.r.data_bit, 16u);
        b.receive(40); // the serial logic stays usable
    }

    // A command-state bit count of 4 cannot be reached either.
    std::vector<uint8_t> s;
    Wire c;
    c.select();
    rtc9701_save_state(&c.r, s);
    // A device selected and idle in the command state has bit count 0; 4 is written over it here.
    put32(s, 16, 4);
    mstate_reader rd = mstate_reader_open(s.data(), s.size());
    rtc9701_load_state(&c.r, &rd);
    EXPECT_EQ(1, rd.error);
    // The refused load leaves the bit count at 0.
    EXPECT_EQ(0u, c.r.bit_count);
}

} // namespace
