// Construction, wiring, reset and destruction of the board, and the NAND part
// of the NVRAM restored at reset.
#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "tests/board/board_fixture.h"

namespace {

// The ids of the process's threads.
std::set<int> thread_ids()
{
    std::set<int> ids;
    DIR *d = opendir("/proc/self/task");
    if (!d)
        return ids;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            ids.insert(std::atoi(e->d_name));
    closedir(d);
    return ids;
}

// The threads listed now that were not listed in `before`. A thread that has
// been joined may stay listed for a moment after the join returns, so the
// list is read until it holds `want` of them or a generous deadline passes;
// a worker that is really left running stays listed past it.
std::set<int> new_threads(const std::set<int> &before, size_t want)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::set<int> added;
        for (int id : thread_ids())
            if (!before.count(id))
                added.insert(id);
        if (added.size() == want || std::chrono::steady_clock::now() > deadline)
            return added;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<int32_t> timer_ids(const board *b)
{
    std::vector<int32_t> ids;
    for (const sched_timer *t : b->timers)
        ids.push_back(t->id);
    return ids;
}

std::vector<uint8_t> eeprom_of(const board *b)
{
    std::vector<uint8_t> out;
    eeprom_save(&b->rtc, out);
    return out;
}

} // namespace

TEST(BoardBuild, ResetListsTheSixteenTimersInTheirFixedOrder)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    const std::vector<int32_t> expected = {10, 11, 100, 101, 102, 103, 104, 105, 106, 107, 108, 12, 13, 14, 15, 200};
    EXPECT_EQ(timer_ids(b.get()), expected);
    EXPECT_EQ(b->maincpu.spin_timer, b->timers[1]);
    EXPECT_EQ(b->blitter.busy_timer, b->timers[15]);
    board_run_frame(b.get());
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    EXPECT_EQ(timer_ids(b.get()), expected);
    // The spare timer holds its place and is never armed.
    EXPECT_FALSE(b->spare_timer->enabled);
}

TEST(BoardBuild, OnlyAWholeEepromImageIsTaken)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    std::vector<uint8_t> image(513);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> erased(512, 0xFF);
    const struct {
        size_t length;
        bool taken;
    } cases[] = {{0, false}, {511, false}, {512, true}, {513, false}};
    for (const auto &c : cases) {
        board_reset(b.get(), image.data(), c.length, nullptr, 0);
        const std::vector<uint8_t> want = c.taken ? std::vector<uint8_t>(image.begin(), image.begin() + 512) : erased;
        EXPECT_EQ(eeprom_of(b.get()), want) << c.length << " bytes";
    }
}

TEST(BoardBuild, ResetClearsTheMachineButKeepsInputsAndDips)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 1, false);
    ASSERT_TRUE(b);
    for (int f = 0; f < 5; f++)
        board_run_frame(b.get());
    EXPECT_NE(b->nvram_changes, 0); // the demo talked to its EEPROM
    b->input_word = INPUT_P1_B2 | INPUT_COIN1;
    b->dip_byte = 3;
    board_write32(b.get(), 0xF0000100, 0x12345678);
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    EXPECT_EQ(b->input_word, INPUT_P1_B2 | INPUT_COIN1);
    EXPECT_EQ(b->dip_byte, 3);
    EXPECT_EQ(b->frame_count, 0u);
    EXPECT_EQ(b->nvram_changes, 0);
    EXPECT_EQ(b->serial_deselect, 1);
    EXPECT_EQ(board_read32(b.get(), HOMEBREW_VARS + HB_FRAME), 0u);
    EXPECT_EQ(board_read32(b.get(), 0xF0000100), 0u);
    EXPECT_EQ(b->idle_pc, 0x0C04A0AA);
    EXPECT_EQ(b->idle_offset, 0x22F0);
    EXPECT_EQ(b->cpu.regs.pc, 0xA0000000u);
    // The DIP byte answers the blitter's external register.
    EXPECT_EQ(board_read32(b.get(), 0x18000050), 3u);
}

TEST(BoardBuild, RepeatedResetsKeepOneBlitterWorkerAndDestructionStopsIt)
{
    // Threads are told apart by id, so one an earlier test joined that is
    // still listed at the start counts for nothing.
    const std::set<int> before = thread_ids();
    ASSERT_FALSE(before.empty());
    const size_t workers = blit_thread_wanted() ? 1 : 0;
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    board_run_frame(b.get());
    EXPECT_EQ(new_threads(before, workers).size(), workers);
    for (int i = 0; i < 4; i++) {
        board_reset(b.get(), nullptr, 0, nullptr, 0);
        board_run_frame(b.get());
    }
    EXPECT_EQ(new_threads(before, workers).size(), workers);
    EXPECT_EQ(board_current, b.get());
    b.reset();
    EXPECT_EQ(board_current, nullptr);
    EXPECT_EQ(new_threads(before, 0).size(), 0u);
}

TEST(BoardBuild, TheClockStartsAtTheHostsLocalTime)
{
    // Read the host clock on both sides of the reset: the board took one of them.
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    const std::time_t t0 = std::time(nullptr);
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    const std::time_t t1 = std::time(nullptr);
    auto bcd = [](int v) { return uint8_t((v / 10) << 4 | (v % 10)); };
    auto regs_of = [&](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return std::vector<uint8_t>{
            bcd(tm.tm_sec),  bcd(tm.tm_min),     bcd(tm.tm_hour),      uint8_t(1u << tm.tm_wday),
            bcd(tm.tm_mday), bcd(tm.tm_mon + 1), bcd(tm.tm_year % 100)};
    };
    std::vector<uint8_t> got;
    for (uint32_t r = 0; r < 7; r++)
        got.push_back(rtc9701_read_reg(&b->rtc, r));
    // A busy machine may take more than a second over the reset: any second
    // from t0 to t1 will do.
    bool seen = false;
    for (std::time_t t = t0; t <= t1 && !seen; t++)
        seen = got == regs_of(t);
    EXPECT_TRUE(seen);
}

TEST(BoardBuild, SavedOneShotTimersHaveNoBoardCallback)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    void *user = nullptr;
    EXPECT_EQ(board_timer_callback_for_id(TIMER_VBLANK, &user), nullptr);
    EXPECT_EQ(user, b.get());
}

// ---- the NAND overlay ----

namespace {

constexpr size_t BLOCK = 135168;

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back(uint8_t(x >> (8 * i)));
}

std::vector<uint8_t> block_bytes(uint32_t seed)
{
    std::vector<uint8_t> v(BLOCK);
    for (size_t i = 0; i < BLOCK; i++)
        v[i] = uint8_t(seed + i * 13);
    return v;
}

std::vector<uint32_t> modified_blocks(const board *b)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < b->nand.modified.size(); i++)
        if (b->nand.modified[i])
            out.push_back(i);
    return out;
}

bool block_is(const board *b, uint32_t index, const std::vector<uint8_t> &want)
{
    return std::memcmp(b->nand.data.data() + index * BLOCK, want.data(), BLOCK) == 0;
}

} // namespace

TEST(BoardNvram, AWellFormedOverlayRoundTrips)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    std::vector<uint8_t> fresh;
    board_save_nand_overlay(b.get(), fresh);
    EXPECT_EQ(fresh, std::vector<uint8_t>({0, 0, 0, 0}));

    std::vector<uint8_t> overlay;
    put32(overlay, 2);
    for (uint32_t index : {5u, 900u}) {
        put32(overlay, index);
        const std::vector<uint8_t> data = block_bytes(index);
        overlay.insert(overlay.end(), data.begin(), data.end());
    }
    board_reset(b.get(), nullptr, 0, overlay.data(), overlay.size());
    EXPECT_EQ(modified_blocks(b.get()), std::vector<uint32_t>({5, 900}));
    EXPECT_TRUE(block_is(b.get(), 5, block_bytes(5)));
    std::vector<uint8_t> again;
    board_save_nand_overlay(b.get(), again);
    EXPECT_EQ(again, overlay);
    // A reset without an overlay reloads the set's image.
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    EXPECT_TRUE(modified_blocks(b.get()).empty());
}

TEST(BoardNvram, ADamagedOverlayRestoresWhatItCanAndStops)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    // Block 0 holds the sprite sheet: a cut-off copy of it must not reach it.
    const std::vector<uint8_t> pristine(b->nand.data.begin(), b->nand.data.begin() + BLOCK);
    const std::vector<uint8_t> zeros(BLOCK, 0);
    ASSERT_NE(pristine, zeros);
    auto with_blocks = [](uint32_t count, std::vector<uint32_t> indexes) {
        std::vector<uint8_t> v;
        put32(v, count);
        for (uint32_t i : indexes) {
            put32(v, i);
            const std::vector<uint8_t> data = block_bytes(i);
            v.insert(v.end(), data.begin(), data.end());
        }
        return v;
    };
    std::vector<uint8_t> cut = with_blocks(3, {1, 2});
    put32(cut, 0);
    cut.insert(cut.end(), 100, 0xAB); // only part of block 0
    const struct {
        const char *name;
        std::vector<uint8_t> overlay;
        std::vector<uint32_t> modified;
    } cases[] = {
        {"count 3, two blocks, nothing after", with_blocks(3, {1, 2}), {1, 2}},
        // A cut-off block keeps the set's contents and is not marked changed.
        {"count 3, the third block cut short", cut, {1, 2}},
        {"an index past the last block stops", with_blocks(3, {4, 1024, 6}), {4}},
        {"count 0", with_blocks(0, {}), {}},
        {"shorter than a count", {1, 0}, {}},
    };
    for (const auto &c : cases) {
        board_reset(b.get(), nullptr, 0, c.overlay.data(), c.overlay.size());
        EXPECT_EQ(modified_blocks(b.get()), c.modified) << c.name;
        EXPECT_TRUE(block_is(b.get(), 0, pristine)) << c.name;
    }
}

TEST(BoardBuild, ALoadFailureKeepsTheLoadersMessage)
{
    board_ptr b(new board());
    board_init(b.get());
    std::string message;
    EXPECT_FALSE(board_load_rom_set(b.get(), 0, "/nonexistent/vantor2.zip", &message));
    EXPECT_EQ(message, "cannot open /nonexistent/vantor2.zip");
}
