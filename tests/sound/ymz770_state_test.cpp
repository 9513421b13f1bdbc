// The YMZ770's state block: round trip mid-phrase, and values no running chip
// can hold.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sound/ymz_test_util.h"

namespace {

// A chip mid-way: a looping channel inside its second frame, another on the
// first output, a sequence inside a wait.
std::unique_ptr<test_chip> busy_chip()
{
    auto chip = std::make_unique<test_chip>(make_sound_rom({{0, {0x0E, 0, 0x01, 100, 0x0F, 0}}}));
    chip->play_unit(0, 0, 3);
    chip->play_unit(1, 0);
    chip->reg(0x46, 0);
    chip->reg(0x83, 60);
    chip->reg(0x81, 2);
    chip->run(1700);
    return chip;
}

TEST(Ymz770State, SaveLoadSaveIsIdenticalAndPlaysOn)
{
    auto a = busy_chip();
    std::vector<uint8_t> saved;
    ymz770_save_state(a->y.get(), saved);
    ASSERT_EQ(YMZ770_STATE_SIZE, saved.size());

    test_chip b(make_sound_rom({{0, {0x0E, 0, 0x01, 100, 0x0F, 0}}}));
    mstate_reader r = mstate_reader_open(saved.data(), saved.size());
    ymz770_load_state(b.y.get(), &r);
    EXPECT_EQ(0, r.error);
    EXPECT_EQ(saved.size(), r.pos);
    std::vector<uint8_t> again;
    ymz770_save_state(b.y.get(), again);
    EXPECT_EQ(saved, again);

    std::vector<int32_t> first_a, first_b;
    std::vector<int32_t> second_a = a->run(4000, &first_a);
    std::vector<int32_t> second_b = b.run(4000, &first_b);
    EXPECT_EQ(second_a, second_b);
    EXPECT_EQ(first_a, first_b);
    EXPECT_NE(std::vector<int32_t>(4000, 0), second_a);
    EXPECT_EQ(100, b.y->vlma); // the sequence ran on

    // A chip without its ROM yet still writes a whole block.
    auto bare = std::make_unique<ymz770>();
    std::vector<uint8_t> empty;
    ymz770_save_state(bare.get(), empty);
    EXPECT_EQ(YMZ770_STATE_SIZE, empty.size());
}

// Positions and indexes loaded from a state are range-checked: a bad one sets
// the reader's error flag, is replaced by a safe value, and the chip plays on
// without reading outside its buffers.
TEST(Ymz770State, BadPositionsFailTheLoad)
{
    auto chip = busy_chip();
    std::vector<uint8_t> good;
    ymz770_save_state(chip->y.get(), good);

    const size_t ch1 = 7 + YMZ770_CHANNEL_STATE_SIZE;
    const size_t remaining = 24 + 2 * YMZ770_OUTPUT_SIZE, ptr = remaining + 4, stream = remaining + 12;
    const size_t history_pos = remaining + 16 + 21280;
    const size_t seq2 = 7 + YMZ770_CHANNELS * YMZ770_CHANNEL_STATE_SIZE + 2 * 20;
    struct bad_case {
        const char *name;
        size_t offset;
        int width;
        int32_t value;
    };
    const bad_case cases[] = {
        {"shift above 7", 5, 1, 8},
        {"phrase above 255", ch1, 2, 256},
        {"output pointer past the buffer", ch1 + ptr, 4, 4097},
        {"negative output pointer", ch1 + ptr, 4, -5},
        {"samples left past the buffer", ch1 + remaining, 4, 4097},
        {"negative samples left", ch1 + remaining, 4, -1},
        {"pointer plus samples left past the buffer", ch1 + ptr, 4, 4000},
        {"negative stream position", ch1 + stream, 4, -8},
        {"decoder history position", ch1 + history_pos, 4, 600},
        {"sequence number above 255", seq2 + 4, 2, 300},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad(good);
        std::memcpy(&bad[c.offset], &c.value, size_t(c.width));
        if (std::strcmp(c.name, "pointer plus samples left past the buffer") == 0) {
            const int32_t left = 200;
            std::memcpy(&bad[ch1 + remaining], &left, 4);
        }
        test_chip t(make_sound_rom());
        mstate_reader r = mstate_reader_open(bad.data(), bad.size());
        ymz770_load_state(t.y.get(), &r);
        EXPECT_EQ(1, r.error) << c.name;
        const ymz770_channel &ch = t.y->channels[1];
        EXPECT_LE(ch.output_ptr + ch.output_remaining, YMZ770_OUTPUT_SIZE) << c.name;
        EXPECT_LE(t.y->bsl, 7) << c.name;
        t.run(3000); // plays on safely
    }

    test_chip t(make_sound_rom());
    mstate_reader r = mstate_reader_open(good.data(), good.size() - 1);
    ymz770_load_state(t.y.get(), &r);
    EXPECT_EQ(1, r.error);
}

} // namespace
