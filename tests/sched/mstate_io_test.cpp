/*
 * Checks the little-endian state-block reader and writers. Fixed-width values round-trip; a read
 * past the end yields zeros, sets a sticky error flag and does not advance. One templated field
 * list drives saving, loading and size counting, so all three use the same layout, and times that
 * sched_time arithmetic cannot take fail the load.
 */
#include <gtest/gtest.h>

#include "sched/mstate_io.h"

TEST(MstateIo, RoundTripAndBoundedReads)
{
    std::vector<uint8_t> out;
    mstate_write_u8(out, 0xAB);
    mstate_write_u16(out, 0x1234);
    mstate_write_u32(out, 0xDEADBEEF);
    mstate_write_u64(out, 0x0102030405060708ULL);
    mstate_write_attotime(out, {7, 999});
    mstate_write_s32(out, -2);
    // A time takes 12 bytes.
    ASSERT_EQ(1u + 2 + 4 + 8 + 12 + 4, out.size());
    // 0x1234 is stored as 34 12 from out[1]; out[3] is the first byte of the u32, its lowest.
    EXPECT_EQ(0x34, out[1]); // little-endian
    EXPECT_EQ(0xEF, out[3]);

    mstate_reader r = mstate_reader_open(out.data(), out.size());
    EXPECT_EQ(0xAB, mstate_read_u8(&r));
    EXPECT_EQ(0x1234, mstate_read_u16(&r));
    EXPECT_EQ(0xDEADBEEFu, mstate_read_u32(&r));
    EXPECT_EQ(0x0102030405060708ULL, mstate_read_u64(&r));
    sched_time t = mstate_read_attotime(&r);
    EXPECT_EQ(7, t.seconds);
    EXPECT_EQ(999, t.attoseconds);
    EXPECT_EQ(0, r.error);

    // A read that does not fit stores zeros, flags the error and leaves pos alone.
    uint64_t pos = r.pos;
    // Only the four bytes of the s32 remain, so an eight-byte read does not fit.
    EXPECT_EQ(0u, mstate_read_u64(&r));
    EXPECT_EQ(1, r.error);
    EXPECT_EQ(pos, r.pos);
    // The error flag stays set even though this read succeeds.
    EXPECT_EQ(-2, mstate_read_s32(&r)); // a later read that fits still succeeds
    EXPECT_EQ(1, r.error);

    uint8_t buf[16];
    std::memset(buf, 9, sizeof buf);
    // No bytes remain, so the whole buffer is zeroed and false returned.
    EXPECT_FALSE(mstate_read_bytes(&r, buf, sizeof buf));
    for (uint8_t b : buf)
        EXPECT_EQ(0, b);
}

namespace {

struct io_record {
    uint8_t a;
    uint32_t b;
    int32_t c;
    uint64_t d;
    int64_t e;
    sched_time t;
};

// IO is the saver, sizer or loader; calling the same members in one order keeps the save, load and
// size of a block in step.
template <class IO, class R> constexpr void io_record_fields(IO &io, R *r)
{
    io.u8(r->a);
    io.u32(r->b);
    io.s32(r->c);
    io.u64(r->d);
    io.s64(r->e);
    io.time(r->t);
}

} // namespace

// One field list saves, loads and measures a block.
TEST(MstateIo, OneFieldListBothDirections)
{
    const io_record in = {0xA5, 0xDEADBEEF, -7, 0x0102030405060708ULL, -9, {3, 44}};
    std::vector<uint8_t> out;
    mstate_saver saver{out};
    io_record_fields(saver, &in);
    mstate_sizer sizer;
    io_record_fields(sizer, &in);
    EXPECT_EQ(out.size(), sizer.size);
    // 1 + 4 + 4 + 8 + 8 + 12 = 37 bytes.
    EXPECT_EQ(1u + 4 + 4 + 8 + 8 + 12, sizer.size);

    io_record back{};
    mstate_reader r = mstate_reader_open(out.data(), out.size());
    mstate_loader loader{&r};
    io_record_fields(loader, &back);
    EXPECT_EQ(0, r.error);
    EXPECT_EQ(out.size(), r.pos);
    EXPECT_EQ(in.a, back.a);
    EXPECT_EQ(in.b, back.b);
    EXPECT_EQ(in.c, back.c);
    EXPECT_EQ(in.d, back.d);
    EXPECT_EQ(in.e, back.e);
    EXPECT_EQ(in.t, back.t);

    // A time sched_time arithmetic cannot take is refused and reads as zero.
    for (sched_time bad : {sched_time{-1, 0}, sched_time{0, SCHED_AS_PER_SECOND}, sched_time{0, -1},
                           sched_time{SCHED_NEVER_SECONDS, 1}, sched_time{SCHED_NEVER_SECONDS + 1, 0}}) {
        io_record odd = in;
        odd.t = bad;
        std::vector<uint8_t> o;
        mstate_saver s{o};
        io_record_fields(s, &odd);
        mstate_reader rr = mstate_reader_open(o.data(), o.size());
        mstate_loader l{&rr};
        // Loading reuses back; the bad time must come out as zero with the error set.
        io_record_fields(l, &back);
        EXPECT_EQ(1, rr.error) << bad.seconds << " " << bad.attoseconds;
        EXPECT_EQ(SCHED_TIME_ZERO, back.t);
    }
    const std::vector<uint8_t> never = [] {
        std::vector<uint8_t> o;
        mstate_write_attotime(o, SCHED_TIME_NEVER);
        return o;
    }();
    mstate_reader rn = mstate_reader_open(never.data(), never.size());
    // The never time itself loads without error.
    EXPECT_EQ(SCHED_TIME_NEVER, mstate_read_time(&rn));
    EXPECT_EQ(0, rn.error);
}
