// Rewind snapshots: what a snapshot holds, stepping back through a chain,
// loading without stepping back, and the refusals that leave the machine alone.
#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "board/mstate.h"
#include "tests/board/board_fixture.h"
#include "tests/state/state_layout.h"

namespace {

// Takes one rewind snapshot. An empty result is how mstate_rewind_save reports a snapshot it could
// not make, as the failed-compression test shows, so an empty result fails the test here.
std::vector<uint8_t> snapshot(board *b)
{
    std::vector<uint8_t> s;
    mstate_rewind_save(b, s);
    EXPECT_FALSE(s.empty());
    return s;
}

// A snapshot is a u32 unpacked size at offset 0, a u32 packed size at offset 4 and a zlib stream
// from offset 8. The buffer is sized from the first field, and the stream must fill it exactly.
std::vector<uint8_t> unpack(const std::vector<uint8_t> &snap)
{
    std::vector<uint8_t> raw(get32(snap, 0));
    uLongf got = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &got, snap.data() + 8, get32(snap, 4)), Z_OK);
    EXPECT_EQ(got, raw.size());
    return raw;
}

// The inverse of unpack, so that edited payloads can be wrapped as snapshots again. The size
// fields are written last because the packed length is only known after compress2 has trimmed the
// worst-case compressBound buffer.
std::vector<uint8_t> pack(const std::vector<uint8_t> &raw)
{
    std::vector<uint8_t> out(8 + compressBound(raw.size()));
    uLongf len = out.size() - 8;
    EXPECT_EQ(compress2(out.data() + 8, &len, raw.data(), raw.size(), 1), Z_OK);
    out.resize(8 + len);
    set32(out, 0, uint32_t(raw.size()));
    set32(out, 4, uint32_t(len));
    return out;
}

// The page and tile indexes listed after the machine part of a rewind payload, in stored order.
struct deltas {
    std::vector<uint32_t> pages, tiles;
    size_t first_page; // where the first page's bytes are
};

// Skips the machine part with state_walk in rewind mode, then reads a u32 count and that many
// 4100-byte entries (a u32 index and 4096 bytes), once for pages and once for tiles. For one page
// after a machine part ending at E, the count is at E, the index at E + 4 and first_page is E + 8.
deltas deltas_of(const std::vector<uint8_t> &raw)
{
    deltas d{};
    size_t at = state_walk(raw, true).end;
    const uint32_t n = get32(raw, at);
    at += 4;
    d.first_page = at + 4;
    for (uint32_t i = 0; i < n; i++, at += 4100)
        d.pages.push_back(get32(raw, at));
    const uint32_t m = get32(raw, at);
    at += 4;
    for (uint32_t i = 0; i < m; i++, at += 4100)
        d.tiles.push_back(get32(raw, at));
    EXPECT_EQ(at, raw.size());
    return d;
}

// What a snapshot has to bring back (video memory as a CRC-32: 128 MiB a copy).
struct moment {
    std::vector<uint64_t> ram;
    uint32_t vram;
    std::vector<uint8_t> machine;
    S_ regs;
};

moment capture(board *b)
{
    // Waits for the blitter to go idle so that the pixels and the state read below are not taken
    // from the middle of a blit.
    blit_wait_idle(&b->blitter);
    moment m;
    m.ram = b->ram;
    const blit_bitmap *v = b->blitter.vram;
    // Hashes four bytes for each of pitch × height pixels, so the whole buffer is compared, not
    // only a visible area.
    m.vram = uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(v->pixels), size_t(v->pitch) * size_t(v->height) * 4));
    mstate_write(b, m.machine, true);
    m.regs = b->cpu.regs;
    return m;
}

void expect_at(board *b, const moment &m, const std::string &where)
{
    const moment now = capture(b);
    EXPECT_TRUE(now.ram == m.ram) << where << ": RAM";
    EXPECT_EQ(now.vram, m.vram) << where << ": video memory";
    EXPECT_TRUE(now.machine == m.machine) << where << ": registers and devices";
    EXPECT_EQ(std::memcmp(&now.regs, &m.regs, sizeof m.regs), 0) << where << ": CPU registers";
}

} // namespace

TEST(Rewind, ASnapshotHoldsThePreviousContentsOfWhatChanged)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    run_frames(b.get(), 30);
    deltas first = deltas_of(unpack(snapshot(b.get())));
    EXPECT_TRUE(first.pages.empty() && first.tiles.empty()) << "the first snapshot after a rebase";

    // One RAM byte: one page, holding the old byte.
    uint8_t *ram = reinterpret_cast<uint8_t *>(b->ram.data());
    // Address 0x123456 is in page 0x123456 / 4096 = 0x123, at offset 0x123456 % 4096 = 0x456. The
    // snapshot must therefore list exactly page 0x123 and hold the byte from before the flip at
    // first_page + 0x456.
    const uint8_t old = ram[0x123456];
    ram[0x123456] ^= 0xFF;
    const std::vector<uint8_t> raw = unpack(snapshot(b.get()));
    const deltas one = deltas_of(raw);
    EXPECT_EQ(one.pages, std::vector<uint32_t>({0x123456 / 4096}));
    EXPECT_EQ(raw[one.first_page + 0x123456 % 4096], old);

    // A tile drawn over with the same pixels is still stored.
    b->blitter.dirty_tiles[300] = 1;
    EXPECT_EQ(deltas_of(unpack(snapshot(b.get()))).tiles, std::vector<uint32_t>({300}));
}

TEST(Rewind, SteppingBackRestoresEverySnapshotExactly)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, true);
    ASSERT_TRUE(b);
    std::vector<std::vector<uint8_t>> snaps;
    std::vector<moment> moments;
    // Thirty-six frames with a snapshot on every fourth (f = 3, 7, ..., 35) give nine snapshots,
    // each paired with a capture taken right after it.
    for (int f = 0; f < 36; f++) {
        b->input_word = scripted_input(f + 80);
        board_run_frame(b.get());
        if (f % 4 == 3) {
            snaps.push_back(snapshot(b.get()));
            moments.push_back(capture(b.get()));
        }
    }
    // Loading the newest without stepping back leaves the baselines alone.
    const std::vector<uint8_t> base_ram = b->rewind_ram_base, base_vram = b->rewind_vram_base;
    ASSERT_TRUE(mstate_rewind_load(b.get(), snaps.back().data(), snaps.back().size(), false));
    EXPECT_TRUE(b->rewind_ram_base == base_ram && b->rewind_vram_base == base_vram);
    expect_at(b.get(), moments.back(), "newest, kept");

    // The chain is consumed newest first, one snapshot per load with the last argument true, using
    // the unsigned i-- > 0 countdown.
    for (size_t i = snaps.size(); i-- > 0;) {
        ASSERT_TRUE(mstate_rewind_load(b.get(), snaps[i].data(), snaps[i].size(), true)) << i;
        expect_at(b.get(), moments[i], "snapshot " + std::to_string(i));
    }
    // The machine runs on from the oldest, and a new chain starts from there.
    run_frames(b.get(), 4);
    const std::vector<uint8_t> next = snapshot(b.get());
    const moment there = capture(b.get());
    run_frames(b.get(), 4);
    ASSERT_TRUE(mstate_rewind_load(b.get(), next.data(), next.size(), true));
    expect_at(b.get(), there, "after stepping back and running on");
}

TEST(Rewind, SteppingBackAcrossARefusedLoadRestoresEverySnapshotExactly)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    run_frames(b.get(), 20);
    std::vector<std::vector<uint8_t>> snaps;
    std::vector<moment> moments;
    // Snapshots are taken at f = 3, 7, 11, 15, 19 and 23. The refused load at f = 13 falls between
    // the third and the fourth, so stepping back has to cross it.
    for (int f = 0; f < 24; f++) {
        b->input_word = scripted_input(f + 90);
        board_run_frame(b.get());
        if (f % 4 == 3) {
            snaps.push_back(snapshot(b.get()));
            moments.push_back(capture(b.get()));
        }
        if (f == 13) {
            // A damaged state is refused and rolled back; the chain goes on.
            std::vector<uint8_t> state;
            ASSERT_TRUE(mstate_save(b.get(), state));
            state.pop_back();
            EXPECT_FALSE(mstate_load(b.get(), state.data(), state.size()));
        }
    }
    for (size_t i = snaps.size(); i-- > 0;) {
        ASSERT_TRUE(mstate_rewind_load(b.get(), snaps[i].data(), snaps[i].size(), true)) << i;
        expect_at(b.get(), moments[i], "snapshot " + std::to_string(i));
    }
}

TEST(Rewind, PagesInUseAreFoundUnderUnalignedBuffers)
{
    // Video memory comes from the C heap and need not start on a page: a
    // window of it is in use when either page under it is.
    page_buffer<uint8_t> mem;
    mem.resize_zeroed(4 * HOST_PAGE);
    mem[2 * HOST_PAGE + 8] = 1; // touches the third page only
    std::vector<uint8_t> used;
    // The window starts 16 bytes into the buffer and ends at 3 × HOST_PAGE. Slice 0 covers buffer
    // bytes 16 to HOST_PAGE + 15, away from the byte at 2 × HOST_PAGE + 8. Slices 1 and 2 both
    // reach into the third buffer page, which gives {0, 1, 1}.
    host_pages_in_use(mem.data() + 16, 3 * HOST_PAGE - 16, &used);
    EXPECT_EQ(used, std::vector<uint8_t>({0, 1, 1}));
    // An aligned window over only the first two pages gives two zero entries. The output holds one
    // entry per window page and replaces the previous result rather than adding to it.
    host_pages_in_use(mem.data(), 2 * HOST_PAGE, &used);
    EXPECT_EQ(used, std::vector<uint8_t>({0, 0}));
}

TEST(Rewind, RefusedSnapshotsLeaveTheMachineAsItWas)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    run_frames(b.get(), 20);
    snapshot(b.get());
    run_frames(b.get(), 4);
    const std::vector<uint8_t> good = snapshot(b.get());
    const std::vector<uint8_t> raw = unpack(good);
    const size_t deltas_at = state_walk(raw, true).end;
    b->blitter.dirty_tiles[5] = 1; // so that a damaged load would have work to undo
    const moment before = capture(b.get());

    // Builds a payload from the good machine part followed by the given page and tile lists, each
    // entry a u32 index and 4096 filler bytes of 0xEE, then packs it. This lets the test try
    // indexes the machine would never write.
    auto with_deltas = [&](std::vector<uint32_t> pages, std::vector<uint32_t> tiles) {
        std::vector<uint8_t> r(raw.begin(), raw.begin() + long(deltas_at));
        for (const auto *list : {&pages, &tiles}) {
            put32(r, uint32_t(list->size()));
            for (uint32_t i : *list) {
                put32(r, i);
                r.resize(r.size() + 4096, 0xEE);
            }
        }
        return pack(r);
    };
    std::vector<uint8_t> foreign = raw;
    // Byte 12 lies in the header field that the header test calls game.
    foreign[12] ^= 1;
    std::vector<uint8_t> damaged = raw;
    set32(damaged, state_walk(raw, true).timers, 3);
    // One page and one tile, unpacked again so that the tile's last byte can be dropped and the
    // payload repacked with a 4095-byte tile.
    std::vector<uint8_t> short_tile = with_deltas({1}, {7});
    short_tile = unpack(short_tile);
    short_tile.resize(short_tile.size() - 1);
    const struct {
        const char *name;
        std::vector<uint8_t> snap;
    } cases[] = {
        {"7 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
        {"packed size past the end",
         [&] {
             auto s = good;
             set32(s, 4, uint32_t(good.size()));
             return s;
         }()},
        {"raw size one more",
         [&] {
             auto s = good;
             set32(s, 0, get32(good, 0) + 1);
             return s;
         }()},
        {"raw size huge",
         [&] {
             auto s = good;
             set32(s, 0, 0xFFFFFFF0u);
             return s;
         }()},
        {"not a stream",
         [&] {
             auto s = good;
             s[10] ^= 0xFF;
             return s;
         }()},
        {"another game", pack(foreign)},
        {"a damaged machine part", pack(damaged)},
        {"page 2048", with_deltas({3, 2048}, {})},
        {"tile 32768", with_deltas({3}, {32768})},
        {"a tile cut short", pack(short_tile)},
    };
    // Each case must be refused and must leave RAM, video memory, the machine part, the CPU
    // registers and tile 5's pending dirty flag exactly as captured before the first attempt.
    for (const auto &c : cases) {
        EXPECT_FALSE(mstate_rewind_load(b.get(), c.snap.data(), c.snap.size(), true)) << c.name;
        expect_at(b.get(), before, c.name);
        EXPECT_TRUE(b->blitter.dirty_tiles[5]) << c.name;
    }
    // Both with_deltas calls build identical buffers, and both temporaries live to the end of the
    // statement. Page 2047 and tile 32767 load, so 2048 and 32768 above are the first indexes past
    // the limits.
    EXPECT_TRUE(
        mstate_rewind_load(b.get(), with_deltas({2047}, {32767}).data(), with_deltas({2047}, {32767}).size(), true));

    // With the baselines marked invalid there is nothing to step back from, so even the good
    // snapshot is refused.
    b->rewind_base_valid = 0;
    EXPECT_FALSE(mstate_rewind_load(b.get(), good.data(), good.size(), true)) << "after a rewind reset";
}

TEST(Rewind, AFailedCompressionKeepsTheChain)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    run_frames(b.get(), 20);
    snapshot(b.get());
    const moment at_first = capture(b.get());
    run_frames(b.get(), 4);
    std::vector<uint8_t> lost;
    mstate_compress = [](std::vector<uint8_t> &, const uint8_t *, size_t) { return false; };
    mstate_rewind_save(b.get(), lost);
    mstate_compress = mstate_compress_zlib;
    EXPECT_TRUE(lost.empty());
    run_frames(b.get(), 4);
    const std::vector<uint8_t> next = snapshot(b.get());
    const moment at_next = capture(b.get());
    run_frames(b.get(), 4);
    ASSERT_TRUE(mstate_rewind_load(b.get(), next.data(), next.size(), true));
    expect_at(b.get(), at_next, "the snapshot after the lost one");
    // The baselines stepped back over both intervals: RAM and video memory
    // are those of the first snapshot again once a restore copies them back.
    EXPECT_TRUE(std::memcmp(b->rewind_ram_base.data(), at_first.ram.data(), BOARD_RAM_SIZE) == 0);
}
