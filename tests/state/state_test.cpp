// Machine states: saving and loading back, the header check, the limits the
// reader enforces, rollback after a refused load, cache RAM and NAND blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "board/mstate.h"
#include "tests/board/board_fixture.h"
#include "tests/state/state_layout.h"

namespace {

std::vector<uint8_t> save(board *b)
{
    std::vector<uint8_t> s;
    EXPECT_TRUE(mstate_save(b, s));
    return s;
}

bool load(board *b, const std::vector<uint8_t> &s) { return mstate_load(b, s.data(), s.size()); }

// A demo board 60 frames in, and its state.
struct fixture {
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, true);
    std::vector<uint8_t> state;
    fixture()
    {
        // If the boot fails, the state stays empty, and every test asserts on b before using it.
        if (!b)
            return;
        run_frames(b.get(), 60);
        state = save(b.get());
    }
};

// Walks the scheduler's active list from its head and maps each timer to its position in
// board.timers. A timer not found there, such as a recreated one-shot, gives -1.
std::vector<int32_t> active_indexes(const board *b)
{
    std::vector<int32_t> out;
    for (const sched_timer *t = b->sched.timers; t; t = t->next) {
        int32_t index = -1;
        for (size_t i = 0; i < b->timers.size(); i++)
            if (b->timers[i] == t)
                index = int32_t(i);
        out.push_back(index);
    }
    return out;
}

// An active-list entry for a one-shot: index -1, id, param, then two times, each a u32 seconds
// value and 8 zero bytes, then a final byte of 1. That is 37 bytes in all.
std::vector<uint8_t> one_shot(int32_t id, uint32_t param, uint32_t seconds)
{
    std::vector<uint8_t> e;
    put32(e, uint32_t(-1));
    put32(e, uint32_t(id));
    put32(e, param);
    for (int t = 0; t < 2; t++) {
        put32(e, seconds);
        for (int i = 0; i < 8; i++)
            e.push_back(0);
    }
    e.push_back(1);
    return e;
}

// A one-shot armed for the state's base time, as a sync armed at the end of a
// frame is: it belongs at the head of the active list.
std::vector<uint8_t> one_shot_now(const std::vector<uint8_t> &state, int32_t id, uint32_t param)
{
    // Both time fields, at entry offsets 12 and 24, receive the 12 bytes that follow the header,
    // which is the state's base time.
    std::vector<uint8_t> e = one_shot(id, param, 0);
    for (size_t t = 0; t < 2; t++)
        std::copy(state.begin() + long(MSTATE_HEADER_SIZE), state.begin() + long(MSTATE_HEADER_SIZE + 12),
                  e.begin() + long(12 + 12 * t));
    return e;
}

// Fields of persistent timer i in the timers block.
constexpr size_t TIMER_BYTES = 1 + 4 + 3 * 12;
constexpr size_t TIMER_PERIOD = 5, TIMER_EXPIRE = 29;
// Positions in board.timers.
constexpr size_t SOUND_POS = 0, TRIGGER_POS = 1, TMU0_POS = 2, VBLANK_POS = 12, LINE_POS = 14;
// Offsets inside the board registers.
constexpr size_t REG_NVRAM_CHANGES = 12, REG_SOUND_TOTAL = 36;

} // namespace

TEST(MachineState, SaveLoadSaveGivesTheSameBytes)
{
    fixture f;
    ASSERT_TRUE(f.b);
    const state_layout l = state_walk(f.state, false);
    EXPECT_EQ(l.end, f.state.size()) << "the layout the reader expects";
    ASSERT_TRUE(load(f.b.get(), f.state));
    // A load followed by a save must reproduce the state byte for byte, so the load keeps
    // everything the save writes.
    EXPECT_EQ(save(f.b.get()), f.state);

    // Another board, interpreted this time, takes the same machine.
    board_ptr other = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(other);
    ASSERT_TRUE(load(other.get(), f.state));
    EXPECT_EQ(save(other.get()), f.state);
    // The frame counter travels in the state, so the second board reports the 60 frames the first
    // one ran.
    EXPECT_EQ(other->frame_count, 60u);
}

TEST(MachineState, AForeignHeaderIsRefusedWithTheMachineUntouched)
{
    fixture f;
    ASSERT_TRUE(f.b);
    const struct {
        const char *name;
        size_t at; // byte to change; past the header: cut the state to 19 bytes
    } cases[] = {{"magic", 1}, {"version", 4}, {"tag", 8}, {"game", 12}, {"program CRC", 16}, {"19 bytes", 99}};
    for (const auto &c : cases) {
        std::vector<uint8_t> s = f.state;
        // Offsets inside the header flip one bit of a header field; the 99 marker lies past the
        // header and cuts the state to 19 bytes instead.
        if (c.at < MSTATE_HEADER_SIZE)
            s[c.at] ^= 1;
        else
            s.resize(19);
        EXPECT_FALSE(mstate_check(f.b.get(), s.data(), s.size())) << c.name;
        EXPECT_FALSE(load(f.b.get(), s)) << c.name;
        // After each refusal a save still gives the original bytes, so neither the check nor the
        // load changed anything.
        EXPECT_EQ(save(f.b.get()), f.state) << c.name;
    }
    EXPECT_TRUE(mstate_check(f.b.get(), f.state.data(), f.state.size()));
    board_ptr tovel = boot_homebrew(HOMEBREW_DEMO, 1, false);
    ASSERT_TRUE(tovel);
    // The same state passes mstate_check on its own board but fails on a board booted with 1 as
    // the second argument.
    EXPECT_FALSE(mstate_check(tovel.get(), f.state.data(), f.state.size()));
}

TEST(MachineState, CountsIndexesAndPositionsAreChecked)
{
    fixture f;
    ASSERT_TRUE(f.b);
    const std::vector<uint8_t> &orig = f.state;
    const state_layout l = state_walk(orig, false);
    ASSERT_EQ(get32(orig, l.quanta_count), 1u);
    // The first quantum entry follows its u32 count; quanta copies its 28 bytes.
    const size_t quantum = l.quanta_count + 4;
    using edit = std::function<void(std::vector<uint8_t> &)>;
    // Sets the count to n by inserting n - 1 copies of the first entry in front of it, or by
    // removing it when n is 0. When n is 1, only the count is rewritten.
    auto quanta = [&](uint32_t n) {
        return edit([&, n](std::vector<uint8_t> &s) {
            const std::vector<uint8_t> entry(s.begin() + long(quantum), s.begin() + long(quantum + 28));
            for (uint32_t i = 1; i < n; i++)
                s.insert(s.begin() + long(quantum), entry.begin(), entry.end());
            if (n == 0)
                s.erase(s.begin() + long(quantum), s.begin() + long(quantum + 28));
            set32(s, l.quanta_count, n);
        });
    };
    // The active list grown to n entries with input-sync one-shots.
    auto active = [&](uint32_t n) {
        // Prepends input-sync one-shots due at the base time until the list holds n entries. A
        // list already that long only gets its count rewritten.
        return edit([&, n](std::vector<uint8_t> &s) {
            const std::vector<uint8_t> e = one_shot_now(s, TIMER_INPUT_SYNC, 2);
            std::vector<uint8_t> more;
            for (uint32_t i = get32(s, l.active); i < n; i++)
                more.insert(more.end(), e.begin(), e.end());
            s.insert(s.begin() + long(l.active + 4), more.begin(), more.end());
            set32(s, l.active, n);
        });
    };
    auto timer_time = [&](size_t pos, size_t field, uint32_t seconds, uint64_t attoseconds) {
        return edit([&, pos, field, seconds, attoseconds](std::vector<uint8_t> &s) {
            // Offset of a time field: past the 4-byte timer count, past pos earlier timers of
            // TIMER_BYTES each, then the field inside the timer.
            const size_t at = l.timers + 4 + pos * TIMER_BYTES + field;
            set32(s, at, seconds);
            set64(s, at + 4, attoseconds);
        });
    };
    const uint32_t base_seconds = get32(orig, MSTATE_HEADER_SIZE);
    const size_t min_quantum = MSTATE_HEADER_SIZE + 12 + 1;
    auto reg = [&](size_t offset, uint32_t v) {
        return edit([&, offset, v](std::vector<uint8_t> &s) { set32(s, l.board + offset, v); });
    };
    const size_t vblank_pos = 12; // TIMER_VBLANK's place in board.timers
    const struct {
        const char *name;
        edit change;
        bool loads;
    } cases[] = {
        {"quantum count 0", quanta(0), false},
        {"quantum count 64", quanta(64), true},
        {"quantum count 65", quanta(65), false},
        {"a quantum of no length", [&](auto &s) { set64(s, quantum + 8, 0); }, false},
        {"a base time of a whole second of attoseconds",
         [&](auto &s) { set64(s, MSTATE_HEADER_SIZE + 4, uint64_t(SCHED_AS_PER_SECOND)); }, false},
        {"queue count 33", [&](auto &s) { set32(s, l.device + 42 + 9, 33); }, false},
        {"queue count -1", [&](auto &s) { set32(s, l.device + 42 + 9, uint32_t(-1)); }, false},
        {"timer count 15", [&](auto &s) { set32(s, l.timers, 15); }, false},
        {"active list of 4096", active(4096), true},
        {"active list of 4097", active(4097), false},
        {"a timer index past the list", [&](auto &s) { set32(s, l.active_entries[0], 16); }, false},
        {"a timer linked twice",
         [&](auto &s) {
             // Copies the first active entry's leading 4 bytes, its timer index, and appends them
             // just before the CPU block, so that one timer is listed twice.
             const std::vector<uint8_t> e(s.begin() + long(l.active_entries[0]),
                                          s.begin() + long(l.active_entries[0] + 4));
             s.insert(s.begin() + long(l.cpu), e.begin(), e.end());
             set32(s, l.active, get32(s, l.active) + 1);
         },
         false},
        {"no vblank timer armed",
         [&](auto &s) {
             // Drops the vblank timer's 4-byte entry and lowers the list count to match, so the
             // list is still well formed.
             for (size_t at : l.active_entries)
                 if (get32(s, at) == vblank_pos) {
                     s.erase(s.begin() + long(at), s.begin() + long(at + 4));
                     set32(s, l.active, get32(s, l.active) - 1);
                     return;
                 }
         },
         false},
        // Well-formed states that would never reach their next vblank.
        {"the sound timer every attosecond", timer_time(SOUND_POS, TIMER_PERIOD, 0, 1), false},
        {"the trigger timer every attosecond", timer_time(TRIGGER_POS, TIMER_PERIOD, 0, 1), false},
        {"a timer unit channel repeating", timer_time(TMU0_POS, TIMER_PERIOD, 1, 0), false},
        {"a quantum of one attosecond",
         [&](auto &s) {
             set64(s, quantum, 1);
             set64(s, quantum + 8, 1);
         },
         false},
        {"a quantum of 1,000 attoseconds",
         [&](auto &s) {
             set64(s, quantum, 1000);
             set64(s, quantum + 8, 1000);
         },
         false},
        {"a minimum quantum of one attosecond", [&](auto &s) { set64(s, min_quantum, 1); }, false},
        {"a minimum quantum of 1,000 attoseconds", [&](auto &s) { set64(s, min_quantum, 1000); }, false},
        {"the line timer due at second 999,999,999", timer_time(LINE_POS, TIMER_EXPIRE, 999999999, 0), false},
        {"a flipped bit in the top byte of the sound timer's expiry",
         [&](auto &s) { s[l.timers + 4 + SOUND_POS * TIMER_BYTES + TIMER_EXPIRE + 3] ^= 0x08; }, false},
        {"the vblank due a second late", timer_time(VBLANK_POS, TIMER_EXPIRE, base_seconds + 1, 0), false},
        {"the active list out of expiry order",
         [&](auto &s) {
             // Swapping the first two 4-byte indexes keeps the list well formed but out of expiry
             // order.
             const size_t a = l.active_entries[0], b = l.active_entries[1];
             for (size_t i = 0; i < 4; i++)
                 std::swap(s[a + i], s[b + i]);
         },
         false},
        {"an input sync a second ahead",
         [&](auto &s) {
             // A one-shot due a second after the base time, added at the tail of the list.
             std::vector<uint8_t> e = one_shot(TIMER_INPUT_SYNC, 2, base_seconds + 1);
             s.insert(s.begin() + long(l.cpu), e.begin(), e.end());
             set32(s, l.active, get32(s, l.active) + 1);
         },
         false},
        {"the CPU most of a second behind",
         [&](auto &s) {
             set32(s, l.device + 18, 0);
             set64(s, l.device + 22, 0);
         },
         false},
        {"sound samples near the counter's end",
         [&](auto &s) { set64(s, l.board + REG_SOUND_TOTAL, uint64_t(INT64_MAX) - 5); }, false},
        {"a one-shot of another id",
         [&](auto &s) {
             // The id is TIMER_VBLANK rather than the input-sync id used by the one-shots that
             // load.
             const std::vector<uint8_t> e = one_shot(TIMER_VBLANK, 0, 5);
             s.insert(s.begin() + long(l.cpu), e.begin(), e.end());
             set32(s, l.active, get32(s, l.active) + 1);
         },
         false},
        {"cache page 256",
         [&](auto &s) {
             // The saved state lists no cache pages, so the count becomes 1 and one entry is
             // inserted: index 256 with a zeroed page.
             set32(s, l.cache, 1);
             std::vector<uint8_t> page;
             put32(page, 256);
             page.resize(4 + MSTATE_CACHE_PAGE_BYTES, 0);
             s.insert(s.begin() + long(l.cache + 4), page.begin(), page.end());
         },
         false},
        {"main RAM length 0",
         [&](auto &s) {
             // Removes the RAM bytes, which run from just after the length field up to the cache
             // block, and sets the length to 0.
             s.erase(s.begin() + long(l.ram + 4), s.begin() + long(l.cache));
             set32(s, l.ram, 0);
         },
         false},
        {"main RAM that is not a stream", [&](auto &s) { s[l.ram + 6] ^= 0xFF; }, false},
        {"sound rate 0", reg(REG_SOUND_RATE, 0), false},
        {"sound period 0", [&](auto &s) { set64(s, l.board + REG_SOUND_PERIOD, 0); }, false},
        {"sound sample index 16000", reg(REG_SOUND_INDEX, 16000), false},
        {"sound position far behind", reg(REG_SOUND_SECONDS, uint32_t(-5)), false},
        {"one byte more", [](auto &s) { s.push_back(0); }, false},
        {"one byte less", [](auto &s) { s.pop_back(); }, false},
    };
    // Each case edits a fresh copy. A case that loads is undone by loading the original again. A
    // refused case must leave the machine saving exactly the original bytes, which checks the
    // rollback.
    for (const auto &c : cases) {
        std::vector<uint8_t> s = orig;
        c.change(s);
        const bool loaded = load(f.b.get(), s);
        EXPECT_EQ(loaded, c.loads) << c.name;
        if (loaded)
            ASSERT_TRUE(load(f.b.get(), orig)) << c.name;
        else
            EXPECT_EQ(save(f.b.get()), orig) << c.name << ": the machine is as it was";
    }
}

TEST(MachineState, CountersLoadedNearTheirEndWrapInsteadOfOverflowing)
{
    fixture f;
    ASSERT_TRUE(f.b);
    std::vector<uint8_t> s = f.state;
    set32(s, state_walk(s, false).board + REG_NVRAM_CHANGES, uint32_t(INT32_MAX));
    ASSERT_TRUE(load(f.b.get(), s));
    board_write8(f.b.get(), BOARD_SERIAL_PORT + 1, 0x05); // an EEPROM write counts one change
    EXPECT_EQ(f.b->nvram_changes, INT32_MIN);
}

TEST(MachineState, TimersComeBackInTheSavedOrderAndOneShotsAreRecreated)
{
    fixture f;
    ASSERT_TRUE(f.b);
    const state_layout l = state_walk(f.state, false);
    std::vector<uint8_t> s = f.state;
    // A one-shot due at the base time, inserted at the head of the active list. The expected order
    // is its -1 followed by the saved persistent indexes.
    const std::vector<uint8_t> e = one_shot_now(f.state, TIMER_INPUT_SYNC, 33);
    s.insert(s.begin() + long(l.active + 4), e.begin(), e.end());
    set32(s, l.active, get32(s, l.active) + 1);
    std::vector<int32_t> want = {-1};
    for (size_t at : l.active_entries)
        want.push_back(int32_t(get32(f.state, at)));

    ASSERT_TRUE(load(f.b.get(), s));
    EXPECT_EQ(active_indexes(f.b.get()), want);
    // The list head is the recreated one-shot, so its id, param, callback, user and temporary flag
    // are checked on it.
    const sched_timer *last = f.b->sched.timers;
    EXPECT_EQ(last->id, TIMER_INPUT_SYNC);
    EXPECT_EQ(last->param, 33);
    EXPECT_EQ(last->callback, mstate_cb_input_sync);
    EXPECT_EQ(last->user, &f.b->maincpu);
    EXPECT_TRUE(last->temporary);
    // Persistent timers outside the active list are parked, in descending order.
    std::vector<int32_t> parked;
    for (const sched_timer *t = f.b->sched.inactive; t; t = t->next) {
        EXPECT_FALSE(t->active);
        for (size_t i = 0; i < f.b->timers.size(); i++)
            if (f.b->timers[i] == t)
                parked.push_back(int32_t(i));
    }
    // The parked timers plus the persistent active ones (want without its one-shot) account for
    // every entry of board.timers.
    EXPECT_EQ(parked.size() + want.size() - 1, f.b->timers.size());
    EXPECT_TRUE(std::is_sorted(parked.rbegin(), parked.rend()));
}

TEST(MachineState, CacheRamAndNandBlocksFollowTheState)
{
    fixture f;
    ASSERT_TRUE(f.b);
    board *b = f.b.get();
    EXPECT_EQ(get32(f.state, state_walk(f.state, false).cache), 0u) << "the demo leaves cache RAM alone";

    constexpr size_t BLOCK = NAND_BLOCK_TOTAL_BYTES;
    // A copy of block 9 as it stands before any edit, to compare against after the load.
    const std::vector<uint8_t> pristine9(b->nand.data.begin() + 9 * BLOCK, b->nand.data.begin() + 10 * BLOCK);
    // Cache pages span 0x10000 bytes, or 8192 64-bit words. Offset 7 × 0x10000 + 24 is therefore
    // page 7, word 24 / 8 = 3, which is cache_ram[7 × 8192 + 3], and the state then lists one
    // cache page, index 7.
    board_write64(b, BOARD_CACHE_RAM_BASE + 7 * 0x10000 + 24, 0x1122334455667788ull);
    b->nand.data[5 * BLOCK + 10] ^= 0x5A;
    // The block is marked modified by hand. After the load below, it is the only block still
    // marked.
    b->nand.modified[5] = 1;
    const std::vector<uint8_t> with = save(b);
    const state_layout l = state_walk(with, false);
    EXPECT_EQ(get32(with, l.cache), 1u);
    EXPECT_EQ(get32(with, l.cache + 4), 7u);

    // Change other things, then go back.
    board_write64(b, BOARD_CACHE_RAM_BASE + 7 * 0x10000 + 24, 0);
    // Page 200 held zeros when the state was saved, so the load must clear this byte again.
    board_write8(b, BOARD_CACHE_RAM_BASE + 200 * 0x10000 + 7, 1);
    b->nand.data[9 * BLOCK] ^= 0xFF;
    b->nand.modified[9] = 1;
    ASSERT_TRUE(load(b, with));
    EXPECT_EQ(b->cache_ram[7 * 8192 + 3], 0x1122334455667788ull);
    EXPECT_EQ(b->cache_ram[200 * 8192], 0u);
    std::vector<uint32_t> modified;
    for (uint32_t i = 0; i < b->nand.modified.size(); i++)
        if (b->nand.modified[i])
            modified.push_back(i);
    // Block 9's later edit and its modified mark are both undone, and its bytes match the copy
    // taken before.
    EXPECT_EQ(modified, std::vector<uint32_t>({5}));
    EXPECT_EQ(std::memcmp(b->nand.data.data() + 9 * BLOCK, pristine9.data(), BLOCK), 0);

    // A state without cache bytes clears cache RAM.
    board_write8(b, BOARD_CACHE_RAM_BASE + 807, 7);
    ASSERT_TRUE(load(b, f.state));
    EXPECT_EQ(b->cache_ram[7 * 8192 + 3], 0u);
    EXPECT_EQ(b->cache_ram[100], 0u);
}

TEST(MachineState, ALoadInvalidatesTheRewindBaselines)
{
    fixture f;
    ASSERT_TRUE(f.b);
    std::vector<uint8_t> snap;
    mstate_rewind_save(f.b.get(), snap);
    ASSERT_FALSE(snap.empty());
    EXPECT_TRUE(f.b->rewind_base_valid);
    ASSERT_TRUE(load(f.b.get(), f.state));
    EXPECT_FALSE(f.b->rewind_base_valid);
    EXPECT_FALSE(mstate_rewind_load(f.b.get(), snap.data(), snap.size(), true));
}

// What a load rolls back to is kept unpacked, so a load needs no compression:
// with packing failing, a load still goes through, and a state whose RAM
// could not be packed is refused with nothing changed.
TEST(MachineState, LoadsNeedNoPackingAndAStateWithoutRamIsRefused)
{
    fixture f;
    ASSERT_TRUE(f.b);
    run_frames(f.b.get(), 5);
    const std::vector<uint8_t> now = save(f.b.get());
    mstate_compress = [](std::vector<uint8_t> &, const uint8_t *, size_t) { return false; };
    std::vector<uint8_t> broken;
    EXPECT_FALSE(mstate_save(f.b.get(), broken)) << "a state whose RAM could not be packed";
    EXPECT_TRUE(load(f.b.get(), f.state));
    mstate_compress = mstate_compress_zlib;
    // With zlib restored, the save equals f.state, so the load made while packing failed brought
    // back the whole machine.
    EXPECT_EQ(save(f.b.get()), f.state);
    ASSERT_TRUE(load(f.b.get(), now));
    // What the failed save left in broken must be refused, and the machine must stay at now.
    EXPECT_FALSE(load(f.b.get(), broken)) << "main RAM of length 0";
    EXPECT_EQ(save(f.b.get()), now);
}
