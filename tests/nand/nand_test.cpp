// NAND flash driven through its bus operations as the game drives it: ID,
// page reads, program, erase, status, and the state block with its list of
// changed erase blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "board/devices/nand.h"

namespace {

constexpr uint32_t PAGE = 2112;
constexpr uint32_t BLOCK_BYTES = PAGE * 64;

uint8_t image_byte(size_t i) { return uint8_t(i * 37 + (i >> 11) * 11 + 5); }

void send_address(nand_flash *n, uint32_t column, uint32_t page)
{
    for (uint32_t b : {column & 0xFF, column >> 8, page & 0xFF, page >> 8})
        nand_address(n, uint8_t(b));
}

void start_read(nand_flash *n, uint32_t column, uint32_t page)
{
    nand_command(n, 0x00);
    send_address(n, column, page);
    nand_command(n, 0x30);
}

void program(nand_flash *n, uint32_t column, uint32_t page, const std::vector<uint8_t> &bytes)
{
    nand_command(n, 0x80);
    send_address(n, column, page);
    for (uint8_t b : bytes)
        nand_write_data(n, b);
    nand_command(n, 0x10);
}

void erase(nand_flash *n, uint32_t page)
{
    nand_command(n, 0x60);
    nand_address(n, uint8_t(page));
    nand_address(n, uint8_t(page >> 8));
    nand_command(n, 0xD0);
}

uint8_t status(nand_flash *n)
{
    nand_command(n, 0x70);
    return nand_read_data(n);
}

// The first 1,024 pages hold a pattern; the rest of the image reads 0xFF.
const std::vector<uint8_t> &image()
{
    static const std::vector<uint8_t> img = [] {
        std::vector<uint8_t> v(size_t(PAGE) * 1024);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = image_byte(i);
        return v;
    }();
    return img;
}

// Configures a flash and loads the image, as a boot does.
void boot(nand_flash *d)
{
    nand_configure(d);
    nand_load_image(d, image().data(), image().size());
    nand_reset(d);
}

// The two flashes live for the whole program: reloading an image into one
// that already holds 132 MiB costs no new allocation.
class Nand : public ::testing::Test {
  protected:
    void SetUp() override { boot(&n); }

    const uint8_t *page_data(uint32_t page) const { return n.data.data() + size_t(page) * PAGE; }

    static nand_flash n, m;
};

nand_flash Nand::n{}, Nand::m{};

TEST_F(Nand, ReadIdGivesTheFourIdBytesThenZero)
{
    nand_command(&n, 0x90);
    nand_address(&n, 0x00);
    uint8_t id[5];
    for (uint8_t &b : id)
        b = nand_read_data(&n);
    EXPECT_EQ(0xEC, id[0]);
    EXPECT_EQ(0xF1, id[1]);
    EXPECT_EQ(0x00, id[2]);
    EXPECT_EQ(0x15, id[3]);
    EXPECT_EQ(0x00, id[4]);
}

TEST_F(Nand, PageReadsEndAtThePageWithoutAdvancing)
{
    struct Case {
        uint32_t page, column;
    };
    for (Case c : {Case{0, 0}, Case{7, 0}, Case{1023, 2000}, Case{5000, 0}}) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " column " << c.column);
        start_read(&n, c.column, c.page);
        bool same = true;
        for (uint32_t i = c.column; i < PAGE; i++) {
            size_t at = size_t(c.page) * PAGE + i;
            uint8_t want = c.page < 1024 ? image_byte(at) : 0xFF;
            same = same && nand_read_data(&n) == want;
        }
        EXPECT_TRUE(same);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(0xFF, nand_read_data(&n)); // past the page: the next page is not read
        EXPECT_EQ(c.page, n.page_addr);
    }

    // A confirm before all four address bytes returns to idle: reads give 0.
    nand_command(&n, 0x00);
    nand_address(&n, 0);
    nand_address(&n, 0);
    nand_command(&n, 0x30);
    EXPECT_EQ(NAND_MODE_IDLE, n.mode);
    EXPECT_EQ(0, nand_read_data(&n));
}

TEST_F(Nand, RandomDataOutMovesTheColumn)
{
    start_read(&n, 0, 3);
    nand_read_data(&n);
    nand_command(&n, 0x05);
    nand_address(&n, 0x10);
    nand_address(&n, 0x02); // column 0x210
    nand_command(&n, 0xE0);
    EXPECT_EQ(image_byte(3 * PAGE + 0x210), nand_read_data(&n));
    EXPECT_EQ(image_byte(3 * PAGE + 0x211), nand_read_data(&n));
}

TEST_F(Nand, ProgramAndsIntoThePage)
{
    std::vector<uint8_t> bytes(PAGE);
    for (uint32_t i = 0; i < PAGE; i++)
        bytes[i] = uint8_t(0xF0 ^ i);
    std::vector<uint8_t> before(page_data(9), page_data(9) + PAGE);
    program(&n, 0, 9, bytes);
    bool anded = true;
    for (uint32_t i = 0; i < PAGE; i++)
        anded = anded && page_data(9)[i] == (before[i] & bytes[i]);
    EXPECT_TRUE(anded);
    EXPECT_EQ(NAND_MODE_IDLE, n.mode);
    EXPECT_EQ(0xC0, status(&n));

    // Bytes not written keep the page (the register starts as 0xFF); a start
    // near the page end wraps to column 0; bytes past one page are not taken.
    erase(&n, 64);
    std::vector<uint8_t> run(PAGE + 50);
    for (size_t i = 0; i < run.size(); i++)
        run[i] = uint8_t(i);
    program(&n, PAGE - 12, 64, run);
    for (uint32_t i = 0; i < 12; i++)
        EXPECT_EQ(uint8_t(i), page_data(64)[PAGE - 12 + i]);
    for (uint32_t i = 0; i < PAGE - 12; i++)
        ASSERT_EQ(uint8_t(12 + i), page_data(64)[i]) << i;

    std::vector<uint8_t> keep(page_data(65), page_data(65) + PAGE);
    program(&n, 100, 65, {0x00, 0x00});
    EXPECT_EQ(0, page_data(65)[100]);
    EXPECT_EQ(0, page_data(65)[101]);
    EXPECT_EQ(0, std::memcmp(keep.data() + 102, page_data(65) + 102, PAGE - 102));
    EXPECT_EQ(0, std::memcmp(keep.data(), page_data(65), 100));
}

TEST_F(Nand, RandomDataInAddsBytesAtANewColumn)
{
    erase(&n, 0);
    nand_command(&n, 0x80);
    send_address(&n, 0, 2);
    nand_write_data(&n, 0x12);
    nand_command(&n, 0x85);
    nand_address(&n, 0x00);
    nand_address(&n, 0x08); // column 0x800: the spare area
    nand_write_data(&n, 0x34);
    nand_command(&n, 0x10);
    EXPECT_EQ(0x12, page_data(2)[0]);
    EXPECT_EQ(0x34, page_data(2)[0x800]);
    EXPECT_EQ(0xFF, page_data(2)[1]);
}

// A column beyond the page has no place in the page register: the bytes are
// dropped and the page is programmed with what the register holds.
TEST_F(Nand, ColumnBeyondThePageDropsTheData)
{
    std::vector<uint8_t> before(page_data(4), page_data(4) + PAGE);
    for (uint32_t column : {PAGE, PAGE + 1, 0xFFFFu}) {
        program(&n, column, 4, std::vector<uint8_t>(300, 0x00));
        EXPECT_EQ(0, std::memcmp(before.data(), page_data(4), PAGE)) << column;
    }
}

TEST_F(Nand, EraseClearsTheWholeBlockOfThePage)
{
    std::vector<uint8_t> prev(page_data(63), page_data(63) + PAGE), next(page_data(128), page_data(128) + PAGE);
    erase(&n, 64 + 17);
    bool erased = true;
    for (size_t i = 0; i < BLOCK_BYTES; i++)
        erased = erased && page_data(64)[i] == 0xFF;
    EXPECT_TRUE(erased);
    EXPECT_EQ(0, std::memcmp(prev.data(), page_data(63), PAGE));
    EXPECT_EQ(0, std::memcmp(next.data(), page_data(128), PAGE));
    EXPECT_EQ(0xC0, status(&n));
}

TEST_F(Nand, ConfirmsOutsideTheirModeOnlyReturnToIdle)
{
    std::vector<uint8_t> before(n.data.begin(), n.data.begin() + BLOCK_BYTES * 2);
    // 0xD0 after a read command, 0x10 and 0x15 after an erase command, 0xD0 while idle.
    nand_command(&n, 0x00);
    send_address(&n, 0, 0);
    nand_command(&n, 0xD0);
    EXPECT_EQ(NAND_MODE_IDLE, n.mode);
    for (uint8_t confirm : {0x10, 0x15}) {
        nand_command(&n, 0x60);
        nand_address(&n, 0);
        nand_address(&n, 0);
        nand_command(&n, 0x70);
        nand_command(&n, confirm);
        EXPECT_EQ(NAND_MODE_IDLE, n.mode);
    }
    nand_command(&n, 0xD0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), n.data.begin()));
}

TEST_F(Nand, StatusAndResetCommand)
{
    EXPECT_EQ(0xC0, status(&n));
    EXPECT_FALSE(nand_is_busy(&n));
    EXPECT_FALSE(nand_write_protected(&n));
    EXPECT_TRUE(nand_present(&n));

    n.status = 0xFF; // only bits 7, 6 and 0 are read
    EXPECT_EQ(0xC1, status(&n));
    n.status = 0x00;
    n.accumulated_status = 0x1F;
    nand_command(&n, 0xFF);
    EXPECT_EQ(0x40, n.status); // write protection kept, ready set
    EXPECT_EQ(0, n.accumulated_status);
    EXPECT_EQ(NAND_POINTER_A, n.pointer_mode);
    EXPECT_TRUE(nand_write_protected(&n));
}

TEST_F(Nand, AbsentDeviceIgnoresEverything)
{
    n.page_count = 0;
    nand_command(&n, 0x90);
    nand_address(&n, 0);
    EXPECT_EQ(0, nand_read_data(&n));
    nand_command(&n, 0x70);
    EXPECT_EQ(0, nand_read_data(&n));
    EXPECT_FALSE(nand_present(&n));
    EXPECT_FALSE(nand_is_busy(&n));
}

// Saves after some activity: a half-sent program and two changed blocks.
std::vector<uint8_t> busy_state(nand_flash &n)
{
    erase(&n, 5);
    n.modified[0] = 1;
    n.modified[700] = 1;
    n.data[700 * size_t(BLOCK_BYTES) + 9] = 0x42;
    nand_command(&n, 0x80);
    for (uint8_t b : {0x10, 0x00, 0x22, 0x01})
        nand_address(&n, b);
    nand_write_data(&n, 0x5A);
    std::vector<uint8_t> out;
    nand_save_state(&n, out);
    return out;
}

TEST_F(Nand, StateRoundTripRestoresListedBlocks)
{
    std::vector<uint8_t> saved = busy_state(n);
    EXPECT_EQ(21 + PAGE + 4 + 2 * (4 + BLOCK_BYTES), saved.size());

    m.modified.assign(1024, 0);
    m.modified[3] = 1;
    boot(&m); // reloading the image clears every flag
    EXPECT_EQ(0, m.modified[3]);
    mstate_reader r = mstate_reader_open(saved.data(), saved.size());
    nand_load_state(&m, &r);
    EXPECT_EQ(0, r.error);
    EXPECT_EQ(saved.size(), r.pos);
    std::vector<uint8_t> again;
    nand_save_state(&m, again);
    EXPECT_EQ(saved, again);
    EXPECT_EQ(1, m.modified[0]);
    EXPECT_EQ(1, m.modified[700]);
    EXPECT_EQ(0, m.modified[1]);
    EXPECT_EQ(0x42, m.data[700 * size_t(BLOCK_BYTES) + 9]);

    // The half-sent program goes on the same way in both.
    for (nand_flash *d : {&n, &m}) {
        nand_write_data(d, 0x66);
        nand_command(d, 0x10);
    }
    EXPECT_EQ(0, std::memcmp(n.data.data() + 0x122 * size_t(PAGE), m.data.data() + 0x122 * size_t(PAGE), PAGE));
    EXPECT_EQ(0x5A & image_byte(0x122 * PAGE + 0x10), m.data[0x122 * size_t(PAGE) + 0x10]);
}

TEST_F(Nand, BadStatesFailTheLoad)
{
    const std::vector<uint8_t> good = busy_state(n);
    const size_t list = 21 + PAGE; // offset of the block count
    auto put32 = [](std::vector<uint8_t> &s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            s[at + i] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char *what;
        void (*edit)(std::vector<uint8_t> &, size_t, decltype(put32) &);
    };
    const Case cases[] = {
        {"block index 1024", [](std::vector<uint8_t> &s, size_t list, decltype(put32) &p) { p(s, list + 4, 1024); }},
        {"more blocks than the flash has",
         [](std::vector<uint8_t> &s, size_t list, decltype(put32) &p) { p(s, list, 1025); }},
        {"block data cut short", [](std::vector<uint8_t> &s, size_t, decltype(put32) &) { s.resize(s.size() - 1); }},
        {"count cut short", [](std::vector<uint8_t> &s, size_t list, decltype(put32) &) { s.resize(list + 3); }},
        {"mode 9", [](std::vector<uint8_t> &s, size_t, decltype(put32) &) { s[0] = 9; }},
        {"pointer mode 3", [](std::vector<uint8_t> &s, size_t, decltype(put32) &) { s[1] = 3; }},
        {"page 65536", [](std::vector<uint8_t> &s, size_t, decltype(put32) &p) { p(s, 2, 65536); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> s = good;
        c.edit(s, list, put32);
        boot(&m);
        mstate_reader r = mstate_reader_open(s.data(), s.size());
        nand_load_state(&m, &r);
        EXPECT_EQ(1, r.error);
        EXPECT_LE(m.mode, NAND_MODE_DATA_OUT);
        EXPECT_LE(m.pointer_mode, NAND_POINTER_C);
        EXPECT_LT(m.page_addr, m.page_count);
    }

    // Block data cut short: the block is zeroed and still counts as changed.
    std::vector<uint8_t> s = good;
    s.resize(s.size() - 10);
    boot(&m);
    mstate_reader r = mstate_reader_open(s.data(), s.size());
    nand_load_state(&m, &r);
    EXPECT_EQ(1, m.modified[700]);
    EXPECT_EQ(0, m.data[700 * size_t(BLOCK_BYTES) + 9]);
}

// A column address restored from a state is never used outside the page.
TEST_F(Nand, RestoredColumnFarBeyondThePageIsHarmless)
{
    std::vector<uint8_t> s;
    nand_command(&n, 0x80);
    send_address(&n, 0, 1);
    nand_save_state(&n, s);
    for (int i = 0; i < 4; i++)
        s[6 + i] = 0xF0 | uint8_t(i); // byte_addr := 0xF3F2F1F0
    mstate_reader r = mstate_reader_open(s.data(), s.size());
    nand_load_state(&n, &r);
    EXPECT_EQ(0, r.error);
    std::vector<uint8_t> before(page_data(1), page_data(1) + PAGE);
    nand_write_data(&n, 0);
    nand_command(&n, 0x10);
    EXPECT_EQ(0, std::memcmp(before.data(), page_data(1), PAGE));
    start_read(&n, 0, 1);
    n.byte_addr = 0xFFFFFFF0u;
    EXPECT_EQ(0xFF, nand_read_data(&n));
}

} // namespace
