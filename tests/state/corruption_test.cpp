// Damaged machine states and NVRAM overlays: cuts at every block boundary and
// random corruptions (flipped bytes, wrong sizes, huge counts) are refused or
// loaded, never read or write out of bounds (the sanitizer builds run this
// too), and a refused state leaves the machine as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "board/mstate.h"
#include "tests/board/board_fixture.h"
#include "tests/state/damage.h"
#include "tests/state/state_layout.h"

namespace {

constexpr int FULL_CORRUPTIONS = DAMAGE_QUICK ? 12 : 100;
constexpr int FULL_SPREAD_CUTS = DAMAGE_QUICK ? 2 : 8;
constexpr int OVERLAY_CORRUPTIONS = DAMAGE_QUICK ? 500 : 3000;

std::vector<uint8_t> full_state(board *b)
{
    std::vector<uint8_t> s;
    EXPECT_TRUE(mstate_save(b, s));
    return s;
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
            if (!DAMAGE_QUICK || d < 4)
                cuts.push_back(at - std::min(at, d));
    for (size_t i = 0; i < l.active_entries.size(); i += DAMAGE_QUICK ? 4 : 1)
        cuts.push_back(l.active_entries[i] + 2);
    for (int i = 1; i <= FULL_SPREAD_CUTS; i++)
        cuts.push_back(orig.size() * size_t(i) / size_t(FULL_SPREAD_CUTS + 1));
    for (size_t cut : cuts) {
        ASSERT_LT(cut, orig.size());
        EXPECT_FALSE(mstate_load(b.get(), orig.data(), cut)) << "cut at " << cut;
        EXPECT_EQ(digest(full_state(b.get())), orig_digest) << "cut at " << cut;
    }

    // What a few frames of the undamaged machine take.
    const frame_work normal = run_watched(b.get(), 3);
    ASSERT_TRUE(mstate_load(b.get(), orig.data(), orig.size()));

    std::mt19937 rng(1234);
    int refused = 0;
    for (int i = 0; i < FULL_CORRUPTIONS; i++) {
        std::vector<uint8_t> s = orig;
        damage(s, l.cpu, rng);
        if (mstate_load(b.get(), s.data(), s.size())) {
            // A state that loads must run: every frame ends, after about a frame's work.
            const frame_work work = run_watched(b.get(), 3);
            EXPECT_TRUE(like_a_frame(work, normal))
                << "corruption " << i << ": " << work.steps << " steps, " << work.timers << " timers in a frame";
            ASSERT_TRUE(mstate_load(b.get(), orig.data(), orig.size()));
            continue;
        }
        refused++;
        ASSERT_EQ(digest(full_state(b.get())), orig_digest) << "corruption " << i;
    }
    EXPECT_GT(refused, 0);
}

TEST(StateCorruption, DamagedNandOverlaysStayInsideTheImage)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    constexpr size_t BLOCK = NAND_BLOCK_TOTAL_BYTES;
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

// A state of another moment that is refused only after its RAM and video
// memory were read: what the load overwrote comes back, and tiles it cleared
// or filled are as they were.
TEST(StateCorruption, ALateRefusalPutsBackTheRamAndVideoMemoryItOverwrote)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    auto paint = [&](uint32_t first_tile, uint32_t count, uint32_t colour) {
        blit_wait_idle(&b->blitter);
        blit_bitmap *v = b->blitter.vram;
        for (uint32_t t = first_tile; t < first_tile + count; t++)
            for (int32_t y = 0; y < BLIT_TILE_SIZE; y++)
                for (int32_t x = 0; x < BLIT_TILE_SIZE; x++)
                    v->pixels[size_t(int32_t(t / BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE + y) * size_t(v->pitch) +
                              (t % BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE + size_t(x)] = colour + uint32_t(x ^ y);
    };
    run_frames(b.get(), 30);
    paint(BLIT_TILE_COLUMNS * 40, 300, 0x11000000); // spans a band boundary
    std::vector<uint8_t> other = full_state(b.get());
    const state_layout l = state_walk(other, false);

    run_frames(b.get(), 40);
    paint(BLIT_TILE_COLUMNS * 100 + 7, 20, 0x22000000);
    const std::vector<uint8_t> now = full_state(b.get());
    ASSERT_NE(now, other);

    std::vector<uint8_t> bad_rate = other;
    set32(bad_rate, l.board + REG_SOUND_RATE, 12345);
    for (const std::vector<uint8_t> &s :
         {bad_rate, std::vector<uint8_t>(other.begin(), other.begin() + long(l.cache) + 2),
          std::vector<uint8_t>(other.begin(), other.end() - 1)}) {
        EXPECT_FALSE(mstate_load(b.get(), s.data(), s.size()));
        EXPECT_EQ(full_state(b.get()), now);
    }
    ASSERT_TRUE(mstate_load(b.get(), other.data(), other.size()));
    EXPECT_EQ(full_state(b.get()), other);
}
