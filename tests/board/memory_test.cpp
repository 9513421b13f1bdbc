// The memory map: byte lanes of ROM, RAM and cache RAM, the register side of
// the on-chip files, the blitter, NAND, YMZ770 and serial port, and the I/O
// ports.
#include "tests/board/board_fixture.h"

namespace {

class BoardMemory : public ::testing::Test {
  protected:
    static board_ptr b_;
    static void SetUpTestSuite() { b_ = boot_homebrew(HOMEBREW_DEMO, 0, false); }
    static void TearDownTestSuite() { b_.reset(); }
    void SetUp() override { ASSERT_TRUE(b_); }
    board *b() { return b_.get(); }
};
board_ptr BoardMemory::b_;

uint64_t read_sized(board *b, uint32_t addr, int size)
{
    switch (size) {
    case 1:
        return board_read8(b, addr);
    case 2:
        return board_read16(b, addr);
    case 4:
        return board_read32(b, addr);
    default:
        return board_read64(b, addr);
    }
}

} // namespace

TEST_F(BoardMemory, RamIsBigEndianEightByteGroupsInHostWords)
{
    for (uint32_t i = 0; i < 8; i++)
        board_write8(b(), 0x0C000100 + i, uint8_t(0x11 * (i + 1)));
    EXPECT_EQ(b()->ram[0x100 / 8], 0x1122334455667788ull);
    const struct {
        uint32_t addr;
        int size;
        uint64_t value;
    } reads[] = {
        {0x0C000100, 8, 0x1122334455667788ull},
        {0x0C000104, 4, 0x55667788},
        {0x0C000107, 1, 0x88},
        {0x0C000100, 1, 0x11},
        {0x0C000102, 2, 0x3344},
        {0x0C000103, 2, 0x3344},
        {0x0C000102, 4, 0x11223344},
        {0x0C000106, 4, 0x55667788},
        {0x0C000104, 8, 0x1122334455667788ull},
    };
    for (const auto &r : reads)
        EXPECT_EQ(read_sized(b(), r.addr, r.size), r.value) << std::hex << r.addr << " size " << r.size;

    board_write16(b(), 0x0C000105, 0xAABB); // the halfword at 0x0C000104
    board_write32(b(), 0x0C000102, 0xCAFEF00D);
    EXPECT_EQ(b()->ram[0x100 / 8], 0xCAFEF00DAABB7788ull);
    board_write64(b(), 0x0C000103, 0x0102030405060708ull);
    EXPECT_EQ(board_read64(b(), 0x0C000100), 0x0102030405060708ull);
    // The last byte of RAM, and the first address past it.
    board_write8(b(), 0x0C7FFFFF, 0x5A);
    EXPECT_EQ(board_read8(b(), 0x0C7FFFFF), 0x5A);
    EXPECT_EQ(board_read32(b(), 0x0C800000), 0u);
}

TEST_F(BoardMemory, ProgramRomIsTheFileTwiceAndIgnoresWrites)
{
    std::vector<uint8_t> program;
    std::string message;
    ASSERT_TRUE(homebrew_program(HOMEBREW_DEMO, 0, &program, &message)) << message;
    const uint32_t first = uint32_t(program[0]) << 24 | program[1] << 16 | program[2] << 8 | program[3];
    EXPECT_EQ(board_read32(b(), 0), first);
    EXPECT_EQ(board_read32(b(), 0x200000), first);
    const uint8_t last = board_read8(b(), 0x1FFFFF);
    EXPECT_EQ(board_read8(b(), 0x3FFFFF), last);
    EXPECT_EQ(b()->rom.program[0x3FFFF8 / 8] & 0xFF, last);
    board_write8(b(), 0x3FFFFF, uint8_t(last + 1));
    board_write32(b(), 0, 0);
    EXPECT_EQ(board_read8(b(), 0x3FFFFF), last);
    EXPECT_EQ(board_read32(b(), 0), first);
}

TEST_F(BoardMemory, CacheRamAndUnmappedAddresses)
{
    board_write32(b(), 0xF0FFFFFC, 0x89ABCDEF);
    board_write8(b(), 0xF0000000, 0x42);
    EXPECT_EQ(board_read32(b(), 0xF0FFFFFC), 0x89ABCDEFu);
    EXPECT_EQ(board_read16(b(), 0xF0FFFFFE), 0xCDEFu);
    EXPECT_EQ(board_read8(b(), 0xF0000000), 0x42);
    EXPECT_EQ(b()->cache_ram.back(), 0x0000000089ABCDEFull);
    for (uint32_t addr : {0x10800000u, 0x08000000u, 0x1C000000u, 0xF1000000u, 0x18000058u}) {
        board_write32(b(), addr, 0xFFFFFFFF);
        EXPECT_EQ(board_read32(b(), addr), 0u) << std::hex << addr;
    }
}

TEST_F(BoardMemory, BlitterRegistersPairUpUnderSixtyFourBits)
{
    EXPECT_EQ(board_read64(b(), 0x18000010), uint64_t(BLIT_STATUS_IDLE) << 32); // status, then register 5
    EXPECT_EQ(board_read64(b(), 0x18000020), 0x00000000FFFFFFFFull);            // registers 8 and 9
    board_write64(b(), 0x18000040, 0x0000000500000006ull);
    EXPECT_EQ(b()->blitter.scroll1_x, 5u);
    EXPECT_EQ(b()->blitter.scroll1_y, 6u);
    board_write32(b(), 0x18000008, 0x0C200000);
    board_write16(b(), 0x1800000A, 0x1234); // only the low half of register 2
    EXPECT_EQ(b()->blitter.list_addr, 0x0C201234u);
    board_write32(b(), 0x18000014, 77);
    EXPECT_EQ(b()->blitter.scroll0_x, 77u);
}

TEST_F(BoardMemory, NandLanesAndTheChangesNvramKeeps)
{
    nand_flash *n = &b()->nand;
    board_write8(b(), 0x10000001, 0x90); // read ID
    board_write8(b(), 0x10000002, 0x00);
    EXPECT_EQ(board_read8(b(), 0x10000000), 0xEC);
    EXPECT_EQ(board_read8(b(), 0x10000001), 0xFF); // not the data lane: the flash is left alone
    EXPECT_EQ(board_read16(b(), 0x10000000), 0xF1FF);
    EXPECT_EQ(board_read64(b(), 0x10000000), 0x00FFFFFFFFFFFFFFull);

    const int32_t changes = b()->nvram_changes;
    auto command = [&](uint8_t c) { board_write8(b(), 0x10000001, c); };
    auto address = [&](uint8_t a) { board_write8(b(), 0x10000002, a); };
    // Program one byte in page 5 x 64 + 3 (block 5).
    command(0x80);
    for (uint8_t a : {0, 0, 0x43, 0x01})
        address(a);
    board_write8(b(), 0x10000000, 0x00);
    command(0x10);
    EXPECT_EQ(n->modified[5], 1);
    EXPECT_EQ(b()->nvram_changes, changes + 1);
    EXPECT_EQ(n->data[size_t(5 * 64 + 3) * 2112], 0x00);
    // A confirm outside its mode only returns the flash to idle: no block is
    // marked changed (0xD0 while idle and after a read command, 0x10 and 0x15
    // after an erase command).
    command(0x10);
    command(0xD0);
    command(0x00);
    for (uint8_t a : {0, 0, 0x80, 0x02})
        address(a);
    command(0xD0);
    for (uint8_t confirm : {0x10, 0x15}) {
        command(0x60);
        address(0xBC);
        address(0x02);
        command(0x70);
        command(confirm);
        EXPECT_EQ(n->mode, NAND_MODE_IDLE);
    }
    EXPECT_EQ(b()->nvram_changes, changes + 1);
    for (size_t block = 0; block < n->modified.size(); block++)
        ASSERT_EQ(n->modified[block], block == 5 ? 1 : 0) << "block " << block;
    // Erase the block holding page 700 (block 10).
    command(0x60);
    address(0xBC);
    address(0x02);
    command(0xD0);
    EXPECT_EQ(n->modified[10], 1);
    EXPECT_EQ(b()->nvram_changes, changes + 2);
    // Lanes 3 to 7 are ignored.
    board_write32(b(), 0x10000004, 0xFFFFFFFF);
    EXPECT_EQ(n->mode, NAND_MODE_IDLE);
}

TEST_F(BoardMemory, SerialPortLaneOneDrivesTheClockChip)
{
    board_write8(b(), 0x10C00001, 0); // deselect whatever the port did before
    const int32_t changes = b()->nvram_changes;
    board_write8(b(), 0x10C00001, 0x05); // data in 1, clock 0, chip select 1
    EXPECT_EQ(b()->serial_di, 1);
    EXPECT_EQ(b()->serial_clk, 0);
    EXPECT_EQ(b()->serial_deselect, 0);
    EXPECT_EQ(b()->rtc.di, 1u);
    EXPECT_EQ(b()->rtc.deselected, 0u);
    EXPECT_EQ(b()->serial_latch & 0xFF, 0x05u);
    EXPECT_EQ(b()->nvram_changes, changes + 1);
    board_write8(b(), 0x10C00000, 0xFF); // other lanes count for nothing
    EXPECT_EQ(b()->nvram_changes, changes + 1);
    EXPECT_EQ(board_read8(b(), 0x10C00001), 0xFE); // data out 0
    EXPECT_EQ(board_read8(b(), 0x10C00000), 0x00);
    board_write8(b(), 0x10C00001, 0);
}

TEST_F(BoardMemory, YmzLanesLatchThenWrite)
{
    board_write16(b(), 0x10400000, 0x0180); // register 1 := 128
    EXPECT_EQ(b()->ymz.vlma, 128);
    board_write8(b(), 0x10400002, 0x02);
    board_write8(b(), 0x10400003, 0x31);
    EXPECT_EQ(b()->ymz.bsl, 1);
    EXPECT_EQ(b()->ymz.cpl, 3);
    EXPECT_EQ(board_read64(b(), 0x10400000), 0u);
    board_write8(b(), 0x10400002, 0x02);
    board_write8(b(), 0x10400003, 0x00);
}

TEST_F(BoardMemory, OnChipRegisterFilesAreReachedThroughTheMap)
{
    EXPECT_EQ(board_read8(b(), 0xFFFFFE88), 0x84); // serial status: transmit always ready
    board_write32(b(), 0xFFFFFFD0, 0x12345678);    // TRA stores what is written
    EXPECT_EQ(board_read32(b(), 0xFFFFFFD0), 0x12345678u);
    b()->input_word = INPUT_COIN1 | INPUT_P1_LEFT;
    EXPECT_EQ(board_read32(b(), 0x04000124), 0xFB000000u); // port 0x90 from the pair's upper half
    EXPECT_EQ(board_read8(b(), 0x04000126), 0xFB);         // port 0x98
    b()->input_word = 0;
}

// ---- the I/O ports: a board needs no set for them ----

TEST(BoardPorts, InputsReadActiveLow)
{
    board_ptr b(new board());
    board_init(b.get());
    const struct {
        int game;
        uint32_t input;
        uint32_t port;
        uint64_t value;
    } cases[] = {
        {0, 0, 0x90, 0xFF},
        {0, INPUT_COIN1 | INPUT_P2_START, 0x90, 0xDB},
        {0, INPUT_SERVICE1 | INPUT_SERVICE2 | INPUT_COIN2 | INPUT_P1_START, 0x90, 0xE4},
        {0, INPUT_P1_UP | INPUT_P1_B4 | INPUT_P2_DOWN, 0x98, 0x7E},
        {0, INPUT_P2_RIGHT | INPUT_P2_B1 | INPUT_P1_UP, 0xD0, 0xE7},
        {0, 0, 0xA0, 0xFF},
        {0, INPUT_TEST, 0xA8, 0xFD},
        {1, INPUT_TEST, 0xA8, 0xFF},
        {2, INPUT_TEST, 0xA8, 0xFF},
        {0, 0xFFFFFFFF, 0xB0, 0},
        {0, 0xFFFFFFFF, 0xB8, 0},
        {0, 0xFFFFFFFF, 0xC8, 0},
        {0, 0, 0xC0, 0xFF},
        {0, 0xFFFFFFFF, 0x80, 0},
    };
    for (const auto &c : cases) {
        b->rom.game = c.game;
        b->input_word = c.input;
        EXPECT_EQ(board_port_read(b.get(), c.port), c.value) << "game " << c.game << " port " << std::hex << c.port;
    }
}

TEST(BoardPorts, ThePortValueSitsInTheLastByteOfItsGroup)
{
    board_ptr b(new board());
    board_init(b.get());
    b->input_word = INPUT_P1_B1;
    EXPECT_EQ(board_cb_port_read64(nullptr, 0x98), 0xEFu);
    EXPECT_EQ(board_cb_port_read8(nullptr, 0x98), 0u);
    EXPECT_EQ(board_cb_port_read8(nullptr, 0x9F), 0xEFu);
    EXPECT_EQ(board_cb_port_read16(nullptr, 0x9E), 0xEFu);
    EXPECT_EQ(board_cb_port_read32(nullptr, 0x9C), 0xEFu);
}

TEST(BoardPorts, PortC0TakesTheFpgaConfigurationStream)
{
    board_ptr b(new board());
    board_init(b.get());
    b->blitter.fpga_bits.assign(BLIT_FPGA_CONFIG_BYTES, 0);
    // Rising edges of bit 4 with bit 3 high, the data on bit 5: 1, 0, 1.
    for (uint8_t bit : {1, 0, 1}) {
        board_cb_port_write64(nullptr, 0xC0, 0x08 | bit << 5);
        board_cb_port_write64(nullptr, 0xC0, 0x18 | bit << 5);
    }
    board_cb_port_write8(nullptr, 0xC0, 0x08); // lands in lane 0, not the port's byte: no edge
    board_cb_port_write8(nullptr, 0xC7, 0x18);
    board_cb_port_write64(nullptr, 0xC8, 0x08); // another port: ignored
    board_cb_port_write64(nullptr, 0xC8, 0x18);
    EXPECT_EQ(b->blitter.fpga_bit_count, 4);
    EXPECT_EQ(b->blitter.fpga_bits[0], 0x05);
}
