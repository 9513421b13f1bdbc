// Damaged rewind snapshots: cuts of the packed snapshot and of its payload,
// and random corruptions of both, are refused or loaded, never read or write
// out of bounds, and a refused snapshot leaves the machine, RAM, the
// baselines and the dirty tiles as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "board/mstate.h"
#include "tests/board/board_fixture.h"
#include "tests/state/damage.h"
#include "tests/state/state_layout.h"

namespace {

constexpr int REWIND_CORRUPTIONS = DAMAGE_QUICK ? 300 : 3000;
constexpr size_t PACKED_CUTS = DAMAGE_QUICK ? 30 : 200;
constexpr size_t PAYLOAD_CUTS = DAMAGE_QUICK ? 16 : 64;

} // namespace

TEST(StateCorruption, RewindSnapshotsCutOrDamagedAreRefusedUntouched)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    run_frames(b.get(), 40);
    const frame_work normal = run_watched(b.get(), 3);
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
            // Loaded: it must run, then go back to where the test stands.
            const frame_work work = run_watched(b.get(), 2);
            EXPECT_TRUE(like_a_frame(work, normal))
                << what << ": " << work.steps << " steps, " << work.timers << " timers in a frame";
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
    for (size_t cut = 0; cut < snap.size(); cut += std::max<size_t>(1, snap.size() / PACKED_CUTS))
        attempt(std::vector<uint8_t>(snap.begin(), snap.begin() + long(cut)), "packed cut " + std::to_string(cut));
    std::vector<size_t> cuts = {0, 19, 20, l.end - 1, l.end, l.end + 3, l.end + 4, raw.size() - 1};
    for (size_t i = 1; i < PAYLOAD_CUTS; i++)
        cuts.push_back(l.cpu * i / PAYLOAD_CUTS);
    for (size_t i = 1; i < PAYLOAD_CUTS / 2; i++)
        cuts.push_back(raw.size() * i / (PAYLOAD_CUTS / 2));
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
