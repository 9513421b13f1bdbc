// The register file, the FPGA configuration port, set-up and reset.
#include <gtest/gtest.h>

#include <climits>

#include "tests/blitter/blit_fixture.h"

namespace {

using namespace blit_test;

TEST(Device, SetupStartsIdleWithAWholeMemoryClip)
{
    Machine m;
    EXPECT_EQ(m.b.vram_pixels, 33554432u);
    EXPECT_EQ(m.b.vram->width, 8192);
    EXPECT_EQ(m.b.vram->height, 4096);
    EXPECT_EQ(m.b.vram->pitch, 8192);
    EXPECT_EQ(m.b.clip.min_x, 0);
    EXPECT_EQ(m.b.clip.max_x, 8191);
    EXPECT_EQ(m.b.clip.min_y, 0);
    EXPECT_EQ(m.b.clip.max_y, 4095);
    EXPECT_EQ(m.b.dirty_tiles.size(), 32768u);
    EXPECT_EQ(m.b.fpga_bits.size(), 290405u);
    EXPECT_EQ(m.b.fpga_id, 0xFFFFFFFFu);
    EXPECT_EQ(m.b.busy_timer->id, TIMER_BLIT_BUSY);
    EXPECT_TRUE(sched_time_is_never(m.b.busy_timer->expire));
    EXPECT_EQ(m.b.exec_ram, m.b.snapshot);
    EXPECT_EQ(blit_reg_read(&m.b, BLIT_REG_STATUS, ALL), 0x10u);
}

uint32_t dip_read(void *user, uint32_t reg, uint32_t mask, blit_device *)
{
    return *static_cast<uint32_t *>(user) + reg + mask;
}

TEST(Device, RegisterReads)
{
    Machine m;
    uint32_t dip = 0x100;
    m.b.ext_read = dip_read;
    m.b.ext_user = &dip;
    for (uint32_t reg : {2u, 5u, 6u, 16u, 17u})
        blit_reg_write(&m.b, reg, 0x12345678, ALL);
    EXPECT_EQ(m.b.list_addr, 0x12345678u);
    EXPECT_EQ(m.b.scroll0_x, 0x12345678u);
    EXPECT_EQ(m.b.scroll1_y, 0x12345678u);
    const struct {
        uint32_t reg, want;
    } reads[] = {
        {0, 0},
        {1, 0},
        {2, 0},
        {3, 0},
        {4, 0x10},
        {5, 0},
        {6, 0},
        {9, ALL},
        {10, ALL},
        {16, 0},
        {17, 0},
        {20, 0x100 + 20 + 0xFF},
        {21, 0},
        {0x40000004, 0x10},
        {0x40000009, ALL},
    };
    for (const auto &r : reads)
        EXPECT_EQ(blit_reg_read(&m.b, r.reg, r.reg == 20 ? 0xFF : ALL), r.want) << "register " << r.reg;
    EXPECT_EQ(blit_port_read(), 0xFFu);
}

TEST(Device, RegisterWritesCombineThroughTheMask)
{
    Machine m;
    blit_reg_write(&m.b, BLIT_REG_LIST_ADDR, 0xAAAABBBB, ALL);
    blit_reg_write(&m.b, BLIT_REG_LIST_ADDR, 0x11112222, 0x0000FFFF);
    EXPECT_EQ(m.b.list_addr, 0xAAAA2222u);
    blit_reg_write(&m.b, BLIT_REG_SCROLL1_X, 0x12345678, 0xFF000000);
    EXPECT_EQ(m.b.scroll1_x, 0x12000000u);
    blit_reg_write(&m.b, 0x40000000 + BLIT_REG_SCROLL0_Y, 7, ALL); // register numbers modulo 2^30
    EXPECT_EQ(m.b.scroll0_y, 7u);
    // Writes elsewhere change nothing.
    blit_reg_write(&m.b, BLIT_REG_STATUS, 0, ALL);
    blit_reg_write(&m.b, 3, ALL, ALL);
    EXPECT_EQ(blit_reg_read(&m.b, BLIT_REG_STATUS, ALL), 0x10u);
}

TEST(Device, ResetClearsBusyAndKeepsTheRest)
{
    Machine m;
    m.run(List().fill(0, 0, 2, 2, px16(1, 2, 3)).end());
    blit_reg_write(&m.b, BLIT_REG_SCROLL0_X, 44, ALL);
    EXPECT_EQ(blit_reg_read(&m.b, BLIT_REG_STATUS, ALL), 0u);
    blit_wait_idle(&m.b);
    blit_reset(&m.b);
    EXPECT_EQ(blit_reg_read(&m.b, BLIT_REG_STATUS, ALL), 0x10u);
    EXPECT_EQ(m.b.scroll0_x, 44u);
    EXPECT_EQ(m.px(1, 1), px32(1, 2, 3));
}

// ---- FPGA configuration ----

// Clocks one bit in: a rising edge of bit 4 with bit 3 high, bit 5 the value.
void send_bit(blit_device *b, bool bit)
{
    blit_fpga_config_write(b, 0x18 | (bit ? 0x20 : 0), 0xFF);
    blit_fpga_config_write(b, 0x08, 0xFF);
}

TEST(Fpga, OnlyARisingEdgeWithBit3HighCounts)
{
    Machine m;
    blit_fpga_config_write(&m.b, 0x10 | 0x20, 0xFF); // bit 3 clear
    blit_fpga_config_write(&m.b, 0x00, 0xFF);
    blit_fpga_config_write(&m.b, 0x30, 0xFF);
    EXPECT_EQ(m.b.fpga_bit_count, 0);
    blit_fpga_config_write(&m.b, 0x00, 0xFF);
    for (int i = 0; i < 4; i++) // bit 4 held high: one bit
        blit_fpga_config_write(&m.b, 0x38, 0xFF);
    EXPECT_EQ(m.b.fpga_bit_count, 1);
    EXPECT_EQ(m.b.fpga_bits[0], 0x01);
    blit_fpga_config_write(&m.b, 0x00, 0xFF00); // low lane masked out: nothing, not even the level
    blit_fpga_config_write(&m.b, 0x18, 0xFF00);
    EXPECT_EQ(m.b.fpga_bit_count, 1);
    EXPECT_EQ(m.b.fpga_last, 0x38);
    send_bit(&m.b, false); // bit 4 was still high: no edge
    EXPECT_EQ(m.b.fpga_bit_count, 1);
    send_bit(&m.b, true);
    send_bit(&m.b, false);
    send_bit(&m.b, true);
    EXPECT_EQ(m.b.fpga_bit_count, 4);
    EXPECT_EQ(m.b.fpga_bits[0], 0x0B);
    EXPECT_EQ(m.b.fpga_id, 0xFFFFFFFFu);
}

TEST(Fpga, AWholeStreamIsIdentifiedByItsByteSum)
{
    Machine m;
    // 290,405 bytes summing to 62 modulo 256: byte 0 is 62, the rest 0 or pairs that cancel.
    for (uint32_t i = 0; i < BLIT_FPGA_CONFIG_BITS; i++) {
        const uint32_t byte = i / 8;
        const uint8_t value = byte == 0 ? 62 : byte == 1 ? 0x80 : byte == 2 ? 0x80 : 0;
        send_bit(&m.b, (value >> (i % 8)) & 1);
        if (i + 2 == BLIT_FPGA_CONFIG_BITS) {
            EXPECT_EQ(m.b.fpga_id, 0xFFFFFFFFu) << "one bit short";
        }
    }
    EXPECT_EQ(m.b.fpga_bit_count, int32_t(BLIT_FPGA_CONFIG_BITS));
    EXPECT_EQ(m.b.fpga_id, 1u);
    send_bit(&m.b, true); // past the end: counted, not stored, the id stays
    EXPECT_EQ(m.b.fpga_bit_count, int32_t(BLIT_FPGA_CONFIG_BITS) + 1);
    EXPECT_EQ(m.b.fpga_id, 1u);
    EXPECT_EQ(m.b.fpga_bits[BLIT_FPGA_CONFIG_BYTES - 1], 0);
}

TEST(Fpga, IdOfTheByteSum)
{
    const struct {
        uint8_t sum;
        uint32_t id;
    } cases[] = {{3, 0}, {62, 1}, {249, 2}, {225, 3}, {7, 255}, {0, 255}};
    for (const auto &c : cases) {
        Machine m;
        m.b.fpga_bits[1000] = c.sum;
        m.b.fpga_bit_count = int32_t(BLIT_FPGA_CONFIG_BITS) - 1;
        send_bit(&m.b, false);
        EXPECT_EQ(m.b.fpga_id, c.id) << "sum " << int(c.sum);
    }
}

TEST(Fpga, IdentifiedOnceWhenTheStreamCompletes)
{
    // As after loading a state: a complete count and its stored id. Further
    // writes that count nothing keep that id rather than summing again.
    Machine m;
    m.b.fpga_bit_count = int32_t(BLIT_FPGA_CONFIG_BITS);
    m.b.fpga_id = 2;
    m.b.fpga_bits[0] = 62;
    blit_fpga_config_write(&m.b, 0x00, 0xFF);
    blit_fpga_config_write(&m.b, 0x10, 0xFF); // not counted
    blit_fpga_config_write(&m.b, 0x00, 0xFF);
    send_bit(&m.b, true); // counted past the end
    EXPECT_EQ(m.b.fpga_bit_count, int32_t(BLIT_FPGA_CONFIG_BITS) + 1);
    EXPECT_EQ(m.b.fpga_id, 2u);
}

TEST(Fpga, CountsFromOutsideAreRangeChecked)
{
    Machine m;
    m.b.fpga_bit_count = -3; // from a damaged state: nothing is stored until the count is inside the stream
    for (int i = 0; i < 4; i++)
        send_bit(&m.b, true);
    EXPECT_EQ(m.b.fpga_bit_count, 1);
    EXPECT_EQ(m.b.fpga_bits[0], 0x01);
    m.b.fpga_bit_count = INT32_MAX;
    send_bit(&m.b, true);
    EXPECT_EQ(m.b.fpga_bit_count, INT32_MAX);
}

} // namespace
