// The decoder against an independent one: audio encoded by twolame at
// several rates, bitrates and modes, decoded by mpg123 and by the board's
// decoder, as standard frames and converted to compact frames.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/sound/sound_test_util.h"
#include "tools/mp2compact/mp2compact.h"

namespace {

struct reference_case {
    int rate;
    int channels;
    const char *mode;
    int kbps;
    bool crc;
    int alloc_table; // the table the frames use, so each case covers what it claims
};

const reference_case cases[] = {
    {48000, 2, "s", 192, false, 0}, {44100, 2, "j", 192, true, 1}, {48000, 1, "m", 48, false, 2},
    {32000, 1, "m", 32, true, 3},   {32000, 2, "j", 64, false, 3}, {44100, 2, "d", 160, false, 0},
    {24000, 2, "j", 64, true, 4},   {16000, 1, "m", 32, false, 4}, {22050, 2, "s", 96, false, 4},
};

std::string describe(const reference_case &c)
{
    return std::to_string(c.rate) + " Hz, " + c.mode + ", " + std::to_string(c.kbps) + " kbit/s" +
           (c.crc ? ", CRC" : "");
}

// Every sample within 2 of the reference; reports the first that is not.
void expect_close(const std::vector<int16_t> &ours, const std::vector<int16_t> &ref, size_t count,
                  const std::string &what)
{
    ASSERT_LE(count, ours.size()) << what;
    ASSERT_LE(count, ref.size()) << what;
    for (size_t i = 0; i < count; i++)
        if (std::abs(ours[i] - ref[i]) > 2) {
            ADD_FAILURE() << what << ": sample " << i << " is " << ours[i] << ", mpg123 has " << ref[i];
            return;
        }
}

TEST(MpegAudioReference, MatchesMpg123OnStandardAndCompactFrames)
{
    scratch_dir dir;
    uint32_t seed = 1;
    for (const auto &c : cases) {
        const std::string what = describe(c);
        const int frames = c.rate / 4; // a quarter of a second
        const std::vector<uint8_t> mp2 = twolame_encode(dir, test_signal(c.rate, c.channels, frames, seed++), c.rate,
                                                        c.channels, c.mode, c.kbps, c.crc);
        ASSERT_FALSE(mp2.empty()) << what;
        const std::vector<int16_t> ref = mpg123_decode(dir, mp2);
        ASSERT_FALSE(ref.empty()) << what;

        const decoded_stream standard = decode_stream(mp2, MPEG_AUDIO_L2_ANY);
        EXPECT_EQ(c.rate, standard.rate) << what;
        EXPECT_EQ(c.channels, standard.channels) << what;
        EXPECT_EQ(c.alloc_table, standard.last_alloc_table) << what;
        if (*c.mode == 'j') {
            EXPECT_GT(standard.joint_frames, 0) << what;
        }
        ASSERT_EQ(ref.size(), standard.pcm.size()) << what;
        expect_close(standard.pcm, ref, ref.size(), what);

        std::vector<uint8_t> compact;
        mp2compact_info info{};
        char msg[256] = "";
        ASSERT_TRUE(mp2compact_convert(mp2.data(), mp2.size(), 0, compact, &info, msg, sizeof msg)) << msg;
        const decoded_stream converted = decode_stream(compact, MPEG_AUDIO_COMPACT);
        EXPECT_EQ(standard.frames, converted.frames) << what;
        EXPECT_EQ(c.rate, converted.rate) << what;
        EXPECT_EQ(info.samples, converted.samples) << what;
        EXPECT_EQ(standard.samples - 32, converted.samples) << what; // the last frame is one block short
        expect_close(converted.pcm, ref, converted.pcm.size(), what + " (compact)");
        // The same frames give the same samples in either form.
        EXPECT_TRUE(std::equal(converted.pcm.begin(), converted.pcm.end(), standard.pcm.begin())) << what;
    }
}

} // namespace
