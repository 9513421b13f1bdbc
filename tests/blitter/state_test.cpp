// The blitter's state block: registers, the FPGA stream and video memory as
// packed non-empty tiles.
#include <gtest/gtest.h>

#include <zlib.h>

#include "blit_fixture.h"
#include "blitter/blit_state.h"

using namespace blit_test;

namespace {

// The register part ends with the FPGA stream bytes; the bad-block cases put the idle-byte count
// at offset 60 and the four little-endian bytes of the FPGA bit count from offset 62.
constexpr size_t REGISTER_PART = 4 * 8 + 16 + 4 + 8 + 2 + 4 + 1 + 4 + BLIT_FPGA_CONFIG_BYTES;
// The tile bitmap is 4096 bytes, one bit per each of the 32768 tiles.
constexpr size_t BITMAP_AT = REGISTER_PART;
constexpr size_t RAW_SIZE_AT = BITMAP_AT + 4096;
// The raw size and the packed size are each eight bytes, and the packed stream follows them.
constexpr size_t PACKED_SIZE_AT = RAW_SIZE_AT + 8;
constexpr size_t PACKED_AT = PACKED_SIZE_AT + 8;

std::vector<uint8_t> save(Machine &m, bool with_vram)
{
    std::vector<uint8_t> out;
    blit_save_state(&m.b, out, with_vram);
    return out;
}

// Loading counts as good only if the reader saw no error and used up the whole block.
bool load(Machine &m, const std::vector<uint8_t> &state, bool with_vram)
{
    mstate_reader r = mstate_reader_open(state.data(), state.size());
    blit_load_state(&m.b, &r, with_vram);
    return !r.error && r.pos == state.size();
}

// Reads eight bytes, least significant first.
uint64_t get_u64(const std::vector<uint8_t> &s, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | s[at + i];
    return v;
}

void put_u64(std::vector<uint8_t> &s, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        s[at + i] = uint8_t(v >> (8 * i));
}

// Waits for any running list first, so a threaded machine's pending drawing is in the checksum,
// which covers all 8192 x 4096 pixels at four bytes each.
uint32_t vram_crc(Machine &m)
{
    blit_wait_idle(&m.b);
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(m.b.vram->pixels),
                          uInt(size_t(BLIT_VRAM_WIDTH) * BLIT_VRAM_HEIGHT * 4)));
}

// A machine with some drawing done, registers moved and part of an FPGA stream.
void dirty_up(Machine &m)
{
    // The first fill covers x 100-139 and y 40-59, which is tiles 3-4 of row 1. The second covers
    // x 8000-8063 and y 4000-4063, which is four tiles in columns 250-251 and rows 125-126.
    m.run(List().fill(100, 40, 40, 20, px16(31, 3, 9)).fill(8000, 4000, 64, 64, px16(1, 2, 3)).end());
    blit_reg_write(&m.b, BLIT_REG_SCROLL0_X, 77, ALL);
    blit_reg_write(&m.b, BLIT_REG_SCROLL1_Y, 1234, ALL);
    for (int i = 0; i < 100; i++) {
        blit_fpga_config_write(&m.b, 0x08 | (i % 3 ? 0x20 : 0), 0xFF);
        blit_fpga_config_write(&m.b, 0x18 | (i % 3 ? 0x20 : 0), 0xFF);
    }
    m.set_px(8191, 4095, 5);
}

} // namespace

// Saves from an unthreaded machine and loads into a threaded one. A stored tile is 32 x 32 x 4 =
// 4096 raw bytes, and seven tiles are dirty.
TEST(BlitState, SaveLoadSaveIsIdenticalAndRestoresVideoMemory)
{
    Machine a(false);
    dirty_up(a);
    std::vector<uint8_t> first = save(a, true);
    // Tile columns 3-4 of row 1 for the first fill, 4 tiles for the second, 1 for the corner.
    EXPECT_EQ(uint64_t(4096) * (2 + 4 + 1), get_u64(first, RAW_SIZE_AT));

    Machine b(true);
    b.set_px(5, 5, 0xFFFFFFFF); // must be cleared: its tile is not stored
    ASSERT_TRUE(load(b, first, true));
    EXPECT_EQ(vram_crc(a), vram_crc(b));
    EXPECT_EQ(a.b.fpga_bit_count, b.b.fpga_bit_count);
    // Saving the loaded machine must give the same block byte for byte.
    EXPECT_EQ(first, save(b, true));
}

// Pixel (33, 70) is in tile (1, 2), index 513, which is bit 1 of bitmap byte 64. Loading a block
// with video memory clears that pixel and adds one to blit_count.
TEST(BlitState, EmptyVideoMemoryAndOnePixel)
{
    Machine m(false);
    std::vector<uint8_t> empty = save(m, true);
    EXPECT_EQ(0u, get_u64(empty, RAW_SIZE_AT));
    for (size_t i = BITMAP_AT; i < RAW_SIZE_AT; i++)
        ASSERT_EQ(0, empty[i]);
    EXPECT_LT(empty.size(), PACKED_AT + 16);

    m.set_px(33, 70, 1);
    std::vector<uint8_t> one = save(m, true);
    EXPECT_EQ(4096u, get_u64(one, RAW_SIZE_AT));
    EXPECT_EQ(1 << 1, one[BITMAP_AT + (2 * 256 + 1) / 8]);

    uint64_t count = m.b.blit_count;
    ASSERT_TRUE(load(m, empty, true));
    EXPECT_EQ(0u, m.px(33, 70));
    EXPECT_EQ(count + 1, m.b.blit_count);
}

// Without video memory the block is exactly the register part, and loading it leaves pixels and
// blit_count as they were.
TEST(BlitState, RewindModeLeavesVideoMemoryAlone)
{
    Machine a(false);
    dirty_up(a);
    std::vector<uint8_t> regs = save(a, false);
    EXPECT_EQ(REGISTER_PART, regs.size());
    Machine b(false);
    b.set_px(1, 1, 42);
    uint64_t count = b.b.blit_count;
    ASSERT_TRUE(load(b, regs, false));
    EXPECT_EQ(42u, b.px(1, 1));
    EXPECT_EQ(count, b.b.blit_count);
    EXPECT_EQ(77u, b.b.scroll0_x);
    EXPECT_EQ(1234u, b.b.scroll1_y);
    EXPECT_EQ(a.b.fpga_bits, b.b.fpga_bits);
}

// Pixel (4000, 2000) is in a tile the good block does not store, so a load that takes in the
// video-memory part clears it.
TEST(BlitState, BadBlocksAreRefusedWithoutTouchingVideoMemory)
{
    Machine a(false);
    dirty_up(a);
    const std::vector<uint8_t> good = save(a, true);
    const uint64_t packed = get_u64(good, PACKED_SIZE_AT);

    struct Case {
        const char *what;
        void (*mutate)(std::vector<uint8_t> &s, uint64_t packed);
        bool accepted;
        bool vram_kept; // a refused video-memory part leaves video memory as it was
    };
    const Case cases[] = {
        {"raw size above all tiles",
         [](std::vector<uint8_t> &s, uint64_t) { put_u64(s, RAW_SIZE_AT, BLIT_STATE_MAX_RAW + 1); }, false, true},
        {"packed size past the end", [](std::vector<uint8_t> &s, uint64_t p) { put_u64(s, PACKED_SIZE_AT, p + 1); },
         false, true},
        {"compression failed", [](std::vector<uint8_t> &s, uint64_t) { put_u64(s, PACKED_SIZE_AT, 0); }, false, true},
        {"corrupt stream", [](std::vector<uint8_t> &s, uint64_t p) { s[PACKED_AT + p / 2] ^= 0x5A; }, false, true},
        {"truncated in the tile bitmap", [](std::vector<uint8_t> &s, uint64_t) { s.resize(BITMAP_AT + 100); }, false,
         true},
        {"truncated in the registers", [](std::vector<uint8_t> &s, uint64_t) { s.resize(20); }, false, true},
        {"negative FPGA bit count", [](std::vector<uint8_t> &s, uint64_t) { s[4 * 8 + 16 + 4 + 8 + 2 + 3] = 0x80; },
         false, true},
        {"idle bytes past a word group", [](std::vector<uint8_t> &s, uint64_t) { s[4 * 8 + 16 + 4 + 8] = 64; }, false,
         true},
        {"raw size larger than the stream gives",
         [](std::vector<uint8_t> &s, uint64_t) { put_u64(s, RAW_SIZE_AT, get_u64(s, RAW_SIZE_AT) + 4096); }, true,
         false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        c.mutate(bad, packed);
        Machine m(false);
        m.set_px(4000, 2000, 0x1234);
        mstate_reader r = mstate_reader_open(bad.data(), bad.size());
        blit_load_state(&m.b, &r, true);
        EXPECT_EQ(!c.accepted, r.error != 0) << c.what;
        if (c.vram_kept) {
            EXPECT_EQ(0x1234u, m.px(4000, 2000)) << c.what;
        }
    }
}

// A raw size of exactly BLIT_STATE_MAX_RAW must pass, while one more is refused above.
TEST(BlitState, RawSizeLimitIsInclusive)
{
    Machine m(false);
    std::vector<uint8_t> s = save(m, true);
    put_u64(s, RAW_SIZE_AT, BLIT_STATE_MAX_RAW);
    mstate_reader r = mstate_reader_open(s.data(), s.size());
    blit_load_state(&m.b, &r, true);
    EXPECT_EQ(0, r.error); // an empty stream into a 128 MiB buffer: accepted, all tiles clear
}
