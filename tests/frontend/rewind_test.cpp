// The rewind ring: its bookkeeping (cadence, budget, 4096-slot eviction,
// newest-first restores that keep one entry, failed restores) on a fake
// adapter, and on the demo game both with the adapter's compact snapshots
// and with packed full states: each step back lands on the machine as it
// was, and going on from there replays the frames of the first pass.
#include <zlib.h>

#include <cstring>
#include <map>

#include "frontend/fe_rewind.h"
#include "tests/frontend/states_fixture.h"

namespace {

// Serials of the held entries, oldest first (fake compact snapshots).
std::vector<uint32_t> serials()
{
    const fe_rewind_ring &r = fe_app.rewind;
    std::vector<uint32_t> out;
    for (int i = 0; i < r.count; i++)
        out.push_back(le32(static_cast<const uint8_t *>(r.entries[(r.head + i) % r.capacity])));
    return out;
}

// Takes one snapshot (the frame counter moved on to the next multiple of 4).
void capture()
{
    fe_app.frame_count += FE_REWIND_INTERVAL;
    fe_rewind_capture();
}

void strip_compact_snapshots()
{
    fe_app.adapter_copy.rewind_save = nullptr;
    fe_app.adapter_copy.rewind_load = nullptr;
    fe_app.adapter_copy.rewind_reset = nullptr;
}

} // namespace

TEST_F(FeTest, RingIsMadeOnlyWithRewindOn)
{
    use_fake_adapter();
    fe_app.settings.rewind = 0;
    fe_rewind_reset();
    EXPECT_EQ(fake.rewind_resets, 1) << "the adapter forgets its baseline either way";
    EXPECT_EQ(fe_app.rewind.capacity, 0);
    EXPECT_EQ(fe_app.rewind.entries, nullptr);
    capture();
    EXPECT_EQ(fe_app.rewind.count, 0);
    EXPECT_FALSE(fe_rewind_restore_newest());

    fe_app.settings.rewind = 1;
    fe_app.settings.rewind_mb = 48;
    fe_app.rewind.rewinding = 1;
    fe_rewind_reset();
    EXPECT_EQ(fe_app.rewind.capacity, FE_REWIND_SLOTS);
    EXPECT_EQ(fe_app.rewind.budget_bytes, 48ull << 20);
    EXPECT_EQ(fe_app.rewind.rewinding, 1);

    // Only every 4th frame is captured.
    for (int f = 1; f <= 12; f++) {
        fe_app.frame_count = uint64_t(f);
        fe_rewind_capture();
    }
    EXPECT_EQ(serials(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(fe_app.rewind.total_bytes, 3 * fake.snapshot_size);

    fe_rewind_reset();
    EXPECT_EQ(fe_app.rewind.count, 0);
    EXPECT_EQ(fe_app.rewind.total_bytes, 0u);
    EXPECT_EQ(fake.rewind_resets, 3);
}

TEST_F(FeTest, RingStaysWithinItsBudgetAndSlots)
{
    use_fake_adapter();
    fe_app.settings.rewind_mb = 16;
    fe_rewind_reset();
    fake.snapshot_size = 3 << 20;
    for (int i = 0; i < 10; i++) {
        capture();
        EXPECT_LE(fe_app.rewind.count, 5);
        EXPECT_LE(fe_app.rewind.total_bytes, 16u << 20);
    }
    EXPECT_EQ(serials(), (std::vector<uint32_t>{6, 7, 8, 9, 10}));

    // One snapshot larger than the whole budget is kept, alone.
    fake.snapshot_size = 20 << 20;
    capture();
    capture();
    EXPECT_EQ(serials(), (std::vector<uint32_t>{12}));
    EXPECT_EQ(fe_app.rewind.total_bytes, 20u << 20);

    // Exactly the budget is within it: four of 4 MiB stay, a fifth evicts.
    fe_rewind_reset();
    fake.snapshot_size = 4 << 20;
    for (int i = 0; i < 4; i++)
        capture();
    EXPECT_EQ(fe_app.rewind.count, 4);
    EXPECT_EQ(fe_app.rewind.total_bytes, 16u << 20);
    capture();
    EXPECT_EQ(fe_app.rewind.count, 4);

    // 4096 entries fill the ring; the 4097th evicts the oldest first.
    fake.snapshot_size = 16;
    fe_app.settings.rewind_mb = 512;
    fe_rewind_reset();
    fake.next_serial = 1;
    for (int i = 0; i < FE_REWIND_SLOTS; i++)
        capture();
    EXPECT_EQ(fe_app.rewind.count, FE_REWIND_SLOTS);
    EXPECT_EQ(fe_app.rewind.head, 0);
    capture();
    EXPECT_EQ(fe_app.rewind.count, FE_REWIND_SLOTS);
    EXPECT_EQ(fe_app.rewind.head, 1);
    EXPECT_EQ(serials().front(), 2u);
    EXPECT_EQ(serials().back(), uint32_t(FE_REWIND_SLOTS + 1));
    EXPECT_EQ(fe_app.rewind.total_bytes, uint64_t(FE_REWIND_SLOTS) * 16);
}

TEST_F(FeTest, RestoresGoNewestFirstAndKeepOneEntry)
{
    use_fake_adapter();
    fe_rewind_reset();
    for (int i = 0; i < 4; i++)
        capture();
    while (fe_rewind_restore_newest()) {
    }
    EXPECT_EQ(fake.restored, (std::vector<uint32_t>{4, 3, 2}));
    EXPECT_EQ(serials(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(fe_app.rewind.total_bytes, fake.snapshot_size);

    // A compact snapshot that fails ends the whole history: the older ones
    // are deltas that needed it. A new chain starts at the next capture.
    capture();
    capture();
    capture();
    const int resets = fake.rewind_resets;
    fake.rewind_ok = false;
    EXPECT_FALSE(fe_rewind_restore_newest());
    EXPECT_EQ(fe_app.rewind.count, 0);
    EXPECT_EQ(fe_app.rewind.total_bytes, 0u);
    EXPECT_EQ(fake.rewind_resets, resets + 1);
    fake.rewind_ok = true;
    capture();
    capture();
    EXPECT_TRUE(fe_rewind_restore_newest());
    EXPECT_EQ(fake.restored.back(), 9u);
}

TEST_F(FeTest, FullStatesArePackedWhenTheAdapterHasNoSnapshots)
{
    use_fake_adapter();
    strip_compact_snapshots();
    fe_rewind_reset();
    fake.payload.assign(100000, 0);
    for (size_t i = 0; i < fake.payload.size(); i++)
        fake.payload[i] = uint8_t(i / 1000);
    for (int i = 0; i < 3; i++) {
        fake.payload[0] = uint8_t(i);
        capture();
    }
    ASSERT_EQ(fe_app.rewind.count, 3);
    const uint8_t *entry = static_cast<const uint8_t *>(fe_app.rewind.entries[2]);
    const uint32_t raw = le32(entry), packed = le32(entry + 4);
    EXPECT_EQ(raw, fake.payload.size());
    EXPECT_EQ(fe_app.rewind.sizes[2], uint64_t(packed) + 8);
    EXPECT_LT(packed, raw / 10) << "the ring counts the packed size";
    std::vector<uint8_t> unpacked(raw);
    uLongf got = raw;
    ASSERT_EQ(uncompress(unpacked.data(), &got, entry + 8, packed), Z_OK);
    EXPECT_EQ(unpacked, fake.payload);

    EXPECT_TRUE(fe_rewind_restore_newest());
    EXPECT_EQ(fake.loaded, fake.payload);

    // A damaged entry is not loaded; the others stay usable.
    fake.loads = 0;
    static_cast<uint8_t *>(fe_app.rewind.entries[1])[20] ^= 0xFF;
    EXPECT_FALSE(fe_rewind_restore_newest());
    EXPECT_EQ(fake.loads, 0);
    EXPECT_EQ(fe_app.rewind.count, 1);
    capture();
    fake.load_ok = false;
    EXPECT_FALSE(fe_rewind_restore_newest());
    EXPECT_EQ(fe_app.rewind.count, 1);
}

TEST_F(FeTest, RewindingStepsBackAndReplaysTheSameFrames)
{
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact snapshots" : "packed full states");
        boot_demo();
        if (!compact)
            strip_compact_snapshots();
        fe_app.frame_count = 0;
        fe_rewind_reset();

        // First pass: the frame at every position, the machine at every
        // snapshot (taken when the frame counter, here the position, is a
        // multiple of 4).
        int pos = 0;
        std::map<int, uint32_t> frames;
        std::map<int, std::vector<uint8_t>> machines;
        while (pos < 48) {
            run(1, demo_script, &pos);
            frames[pos] = frame_crc();
            if (pos % 4 == 0)
                machines[pos] = machine_state();
        }
        ASSERT_EQ(fe_app.rewind.count, 12);

        // Five steps back: 48 (the present), 44, 40, 36, 32.
        for (int back = 48; back >= 32; back -= 4) {
            ASSERT_TRUE(fe_rewind_restore_newest()) << back;
            EXPECT_TRUE(machine_state() == machines[back]) << back;
        }
        pos = 32;
        EXPECT_EQ(fe_app.rewind.count, 7);

        // Going on replays the frames of the first pass; the frame counter
        // kept counting, so these snapshots fall on positions 36 to 48.
        while (pos < 48) {
            run(1, demo_script, &pos);
            EXPECT_EQ(frame_crc(), frames[pos]) << pos;
        }
        EXPECT_TRUE(machine_state() == machines[48]);

        // All the way back through the new snapshots and the old ones; one is kept.
        for (int back : {48, 44, 40, 36, 28, 24, 20, 16, 12, 8}) {
            ASSERT_TRUE(fe_rewind_restore_newest()) << back;
            EXPECT_TRUE(machine_state() == machines[back]) << back;
        }
        EXPECT_EQ(fe_app.rewind.count, 1);
        EXPECT_FALSE(fe_rewind_restore_newest());
        EXPECT_TRUE(machine_state() == machines[8]);
        pos = 8;
        run(8, demo_script, &pos);
        EXPECT_EQ(frame_crc(), frames[16]);
        fe_rewind_free();
    }
}

TEST_F(FeTest, AFailedRestoreLeavesTheGameWhereItWas)
{
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact snapshots" : "packed full states");
        boot_demo();
        if (!compact)
            strip_compact_snapshots();
        fe_app.frame_count = 0;
        fe_rewind_reset();
        int pos = 0;
        std::map<int, std::vector<uint8_t>> machines;
        auto play_to = [&](int end) {
            while (pos < end) {
                run(1, demo_script, &pos);
                if (pos % 4 == 0)
                    machines[pos] = machine_state();
            }
        };
        play_to(18);
        ASSERT_EQ(fe_app.rewind.count, 4);
        const std::vector<uint8_t> now = machine_state();

        // The newest entry (16) damaged inside its zlib stream.
        const int newest = (fe_app.rewind.head + fe_app.rewind.count - 1) % fe_app.rewind.capacity;
        uint8_t *entry = static_cast<uint8_t *>(fe_app.rewind.entries[newest]);
        entry[8 + fe_app.rewind.sizes[newest] / 2 - 4] ^= 0xFF;
        EXPECT_FALSE(fe_rewind_restore_newest());
        EXPECT_TRUE(machine_state() == now);

        // Every later step back lands on a moment the game went through:
        // packed full states go on past the lost one; compact snapshots,
        // whose older deltas needed it, start a new history.
        play_to(30);
        const std::vector<int> want = compact ? std::vector<int>{28, 24} : std::vector<int>{28, 24, 20, 12, 8};
        std::vector<int> got;
        while (fe_rewind_restore_newest()) {
            const int at = want[std::min(got.size(), want.size() - 1)];
            EXPECT_TRUE(machine_state() == machines[at]) << at;
            got.push_back(at);
        }
        EXPECT_EQ(got.size(), want.size());
        EXPECT_EQ(fe_app.rewind.count, 1);
        fe_rewind_free();
    }
}
