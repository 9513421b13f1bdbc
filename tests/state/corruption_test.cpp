// Damaged machine states, rewind snapshots and NVRAM overlays: every cut and
// a few thousand random corruptions (flipped bytes, wrong sizes, huge counts)
// are either refused or loaded, never read or write out of bounds (the
// sanitizer builds run this too), and a refused load leaves the machine as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <zlib.h>

#include "board/mstate.h"
#include "tests/board/board_fixture.h"
#include "tests/state/state_layout.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr int FULL_CORRUPTIONS = 4, FULL_SPREAD_CUTS = 2, REWIND_CORRUPTIONS = 150, OVERLAY_CORRUPTIONS = 300;
#else
constexpr int FULL_CORRUPTIONS = 30, FULL_SPREAD_CUTS = 8, REWIND_CORRUPTIONS = 1000, OVERLAY_CORRUPTIONS = 2000;
#endif

uint32_t digest(const std::vector<uint8_t> &bytes) { return uint32_t(crc32_z(0, bytes.data(), bytes.size())); }

std::vector<uint8_t> full_state(board *b)
{
    std::vector<uint8_t> s;
    EXPECT_TRUE(mstate_save(b, s));
    return s;
}

// One random damage: a flipped byte, a huge or random 32-bit value, bytes
// cut out or put in. Half of them land in the small structural blocks before
// the CPU block, where the counts and indexes are.
void damage(std::vector<uint8_t> &s, size_t structural_end, std::mt19937 &rng)
{
    const size_t limit = rng() % 2 ? std::min(structural_end, s.size()) : s.size();
    const size_t at = rng() % limit;
    switch (rng() % 6) {
    case 0:
    case 1:
        s[at] ^= uint8_t(1u << (rng() % 8));
        break;
    case 2: {
        const uint32_t values[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 4097, 65, 0, uint32_t(rng())};
        if (at + 4 <= s.size())
            set32(s, at, values[rng() % 7]);
        break;
    }
    case 3:
        s[at] = uint8_t(rng());
        break;
    case 4:
        s.erase(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + 1 + rng() % 64)));
        break;
    default:
        s.insert(s.begin() + long(at), 1 + rng() % 64, uint8_t(rng()));
        break;
    }
}

std::vector<uint8_t> pack(const std::vector<uint8_t> &raw)
{
    std::vector<uint8_t> out(8 + compressBound(raw.size()));
    uLongf len = out.size() - 8;
    EXPECT_EQ(compress2(out.data() + 8, &len, raw.data(), raw.size(), 0), Z_OK); // stored: quick, and any stream loads
    out.resize(8 + len);
    set32(out, 0, uint32_t(raw.size()));
    set32(out, 4, uint32_t(len));
    return out;
}

std::vector<uint8_t> unpack(const std::vector<uint8_t> &snap)
{
    std::vector<uint8_t> raw(get32(snap, 0));
    uLongf got = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &got, snap.data() + 8, get32(snap, 4)), Z_OK);
    return raw;
}

} // namespace

TEST(StateCorruption, FullStatesCutOrDamagedAreRefusedAndRolledBack)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    run_frames(b.get(), 60);
    const std::vector<uint8_t> orig = full_state(b.get());
    const uint32_t orig_digest = digest(orig);
    const state_layout l = state_walk(orig, false);

    // Cuts at every block boundary, one byte either side, and across the blocks.
    std::vector<size_t> cuts = {0, 19, 20, 21};
    for (size_t at : {l.quanta_count, l.device, l.spin, l.timers, l.active, l.cpu, l.rtc, l.nand, l.ymz, l.blitter,
                      l.ram, l.cache, l.board, l.end - 1})
        for (size_t d : {size_t(0), size_t(1), size_t(4)})
            cuts.push_back(at - std::min(at, d));
    for (size_t at : l.active_entries)
        cuts.push_back(at + 2);
    for (int i = 1; i <= FULL_SPREAD_CUTS; i++)
        cuts.push_back(orig.size() * size_t(i) / size_t(FULL_SPREAD_CUTS + 1));
    for (size_t cut : cuts) {
        ASSERT_LT(cut, orig.size());
        EXPECT_FALSE(mstate_load(b.get(), orig.data(), cut)) << "cut at " << cut;
        EXPECT_EQ(digest(full_state(b.get())), orig_digest) << "cut at " << cut;
    }

    std::mt19937 rng(1234);
    int refused = 0;
    for (int i = 0; i < FULL_CORRUPTIONS; i++) {
        std::vector<uint8_t> s = orig;
        damage(s, l.cpu, rng);
        if (mstate_load(b.get(), s.data(), s.size())) {
            ASSERT_TRUE(mstate_load(b.get(), orig.data(), orig.size()));
            continue;
        }
        refused++;
        ASSERT_EQ(digest(full_state(b.get())), orig_digest) << "corruption " << i;
    }
    EXPECT_GT(refused, FULL_CORRUPTIONS / 5);
}

TEST(StateCorruption, RewindSnapshotsCutOrDamagedAreRefusedUntouched)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    run_frames(b.get(), 40);
    std::vector<uint8_t> snap;
    mstate_rewind_save(b.get(), snap);
    run_frames(b.get(), 4);
    mstate_rewind_save(b.get(), snap);
    ASSERT_FALSE(snap.empty());
    const std::vector<uint8_t> raw = unpack(snap);
    const state_layout l = state_walk(raw, true);
    ASSERT_LT(l.end, raw.size());

    // What a refused load must not change: the machine's registers and
    // devices, RAM, the baselines and the dirty tiles.
    std::vector<uint8_t> machine;
    mstate_write(b.get(), machine, true);
    const uint32_t machine_digest = digest(machine);
    const std::vector<uint64_t> ram = b->ram;
    const std::vector<uint8_t> ram_base = b->rewind_ram_base;
    const std::vector<uint8_t> dirty = b->blitter.dirty_tiles;
    auto untouched = [&] {
        std::vector<uint8_t> now;
        mstate_write(b.get(), now, true);
        return digest(now) == machine_digest && b->ram == ram && b->rewind_ram_base == ram_base &&
               b->blitter.dirty_tiles == dirty;
    };

    int tried = 0;
    auto attempt = [&](const std::vector<uint8_t> &s, const std::string &what) {
        tried++;
        if (mstate_rewind_load(b.get(), s.data(), s.size(), true)) {
            // Loaded: go back to where the test stands.
            b->rewind_ram_base = ram_base;
            std::fill(b->blitter.dirty_tiles.begin(), b->blitter.dirty_tiles.end(), 0);
            mstate_reader r = mstate_reader_open(machine.data(), machine.size());
            ASSERT_TRUE(mstate_read(b.get(), &r, true));
            b->ram = ram;
            b->blitter.dirty_tiles = dirty;
            return;
        }
        ASSERT_TRUE(untouched()) << what;
    };

    // Cuts of the packed snapshot and of the payload (packed again).
    for (size_t cut = 0; cut < snap.size(); cut += std::max<size_t>(1, snap.size() / 200))
        attempt(std::vector<uint8_t>(snap.begin(), snap.begin() + long(cut)), "packed cut " + std::to_string(cut));
    std::vector<size_t> cuts = {0, 19, 20, l.end - 1, l.end, l.end + 3, l.end + 4, raw.size() - 1};
    for (size_t i = 1; i < 64; i++)
        cuts.push_back(l.cpu * i / 64);
    for (size_t i = 1; i < 32; i++)
        cuts.push_back(raw.size() * i / 32);
    for (size_t cut : cuts)
        attempt(pack(std::vector<uint8_t>(raw.begin(), raw.begin() + long(cut))), "payload cut " + std::to_string(cut));

    std::mt19937 rng(99);
    for (int i = 0; i < REWIND_CORRUPTIONS; i++) {
        std::vector<uint8_t> s = raw;
        damage(s, i % 3 ? l.cpu : s.size(), rng);
        if (i % 10 == 0) {
            std::vector<uint8_t> packed = snap; // damage the packed bytes themselves
            damage(packed, 8, rng);
            attempt(packed, "packed corruption " + std::to_string(i));
        } else {
            attempt(pack(s), "payload corruption " + std::to_string(i));
        }
    }
    EXPECT_GT(tried, REWIND_CORRUPTIONS);
}

TEST(StateCorruption, DamagedNandOverlaysStayInsideTheImage)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    constexpr size_t BLOCK = 135168;
    const std::vector<uint8_t> pristine = b->nand.data;
    std::vector<uint8_t> good;
    put32(good, 3);
    for (uint32_t index : {2u, 40u, 1023u}) {
        put32(good, index);
        good.resize(good.size() + BLOCK, uint8_t(index));
    }
    std::mt19937 rng(7);
    for (int i = 0; i < OVERLAY_CORRUPTIONS; i++) {
        std::vector<uint8_t> s = good;
        if (i % 4 == 0)
            s.resize(rng() % s.size());
        else
            damage(s, 16, rng);
        board_restore_nand_overlay(b.get(), s.data(), s.size());
        // Only whole blocks ever arrive, and each one marked.
        for (uint32_t block = 0; block < b->nand.modified.size(); block++) {
            if (!b->nand.modified[block])
                continue;
            const uint8_t *at = b->nand.data.data() + block * BLOCK;
            ASSERT_NE(std::search(s.begin(), s.end(), at, at + 64), s.end())
                << "corruption " << i << ", block " << block;
            std::copy(pristine.begin() + long(block * BLOCK), pristine.begin() + long((block + 1) * BLOCK),
                      b->nand.data.begin() + long(block * BLOCK));
            b->nand.modified[block] = 0;
        }
        ASSERT_EQ(b->nand.data.size(), pristine.size());
    }
    EXPECT_TRUE(b->nand.data == pristine);
}
