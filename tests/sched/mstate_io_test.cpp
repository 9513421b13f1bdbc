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
    ASSERT_EQ(1u + 2 + 4 + 8 + 12 + 4, out.size());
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
    EXPECT_EQ(0u, mstate_read_u64(&r));
    EXPECT_EQ(1, r.error);
    EXPECT_EQ(pos, r.pos);
    EXPECT_EQ(-2, mstate_read_s32(&r)); // a later read that fits still succeeds
    EXPECT_EQ(1, r.error);

    uint8_t buf[16];
    std::memset(buf, 9, sizeof buf);
    EXPECT_FALSE(mstate_read_bytes(&r, buf, sizeof buf));
    for (uint8_t b : buf)
        EXPECT_EQ(0, b);
}
