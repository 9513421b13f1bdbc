// The compact-frame converter and the command-line tools mpadec and mp2compact.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/sound/sound_test_util.h"
#include "tools/mp2compact/mp2compact.h"

namespace {

// Frame headers are stored most significant byte first.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Five frames of joint stereo at 44.1 kHz, 192 kbit/s (allocation table 1), with check words.
const std::vector<uint8_t> &protected_stream(const scratch_dir &dir)
{
    static std::vector<uint8_t> mp2;
    // The encode runs only on the first call. Later calls return the cached bytes and ignore dir.
    if (mp2.empty())
        mp2 = twolame_encode(dir, test_signal(44100, 2, 5000, 9), 44100, 2, "j", 192, true);
    return mp2;
}

// Each frame gets the compact header and loses its check word; only the last
// frame is changed further (made short and cut after its last granule).
TEST(Mp2Compact, RewritesHeadersAndDropsCheckWords)
{
    scratch_dir dir;
    const std::vector<uint8_t> &mp2 = protected_stream(dir);
    ASSERT_FALSE(mp2.empty());
    std::vector<uint8_t> out;
    mp2compact_info info{};
    char msg[256] = "";
    ASSERT_TRUE(mp2compact_convert(mp2.data(), mp2.size(), 0, out, &info, msg, sizeof msg)) << msg;
    EXPECT_EQ(2, info.channels);
    EXPECT_EQ(44100, info.rate);

    size_t in = 0, at = 0;
    int frames = 0;
    while (in < mp2.size()) {
        const uint32_t h = be32(&mp2[in]);
        ASSERT_EQ(0xFFFu, h >> 20);
        // A protection bit of 0 marks a frame that carries a 16-bit check word after its header.
        ASSERT_EQ(0u, (h >> 16) & 1) << "the stream should carry check words";
        // A Layer II frame holds 144 * bitrate / rate bytes plus the padding bit. 144000 * 192 /
        // 44100 truncates to 626.
        const size_t length = 144000 * 192 / 44100 + ((h >> 9) & 1);
        const bool last = in + length >= mp2.size();
        const uint32_t c = be32(&out[at]);
        EXPECT_EQ(0xFFFu, c >> 20);
        EXPECT_EQ(6u, (c >> 17) & 7);          // MPEG-1 Layer II
        EXPECT_EQ(0u, (c >> 10) & 3);          // 44.1 kHz
        EXPECT_EQ(1u, (c >> 6) & 3);           // joint stereo
        EXPECT_EQ((h >> 4) & 3, (c >> 4) & 3); // mode extension
        EXPECT_EQ(1u, (c >> 1) & 7);           // allocation table
        // The block count is three times the 4-bit field plus the 2-bit field. Full frames carry
        // 36 blocks (3 * 12 + 0) of 32 samples, which is 1152.
        const uint32_t blocks = 3 * ((c >> 12) & 15) + ((c >> 8) & 3);
        EXPECT_EQ(last ? 35u : 36u, blocks);
        if (!last) {
            // The input body starts after the 4-byte header and 2-byte check word, and the output
            // body after the 4-byte header. Each output frame is therefore two bytes shorter.
            EXPECT_TRUE(std::equal(mp2.begin() + in + 6, mp2.begin() + in + length, out.begin() + at + 4))
                << "frame " << frames;
            at += length - 2;
        } else {
            EXPECT_LT(out.size() - at, length - 2);
            // The final output byte is left out of the comparison, as the cut after the last
            // granule can end inside it.
            EXPECT_TRUE(std::equal(out.begin() + at + 4, out.end() - 1, mp2.begin() + in + 6));
        }
        in += length;
        frames++;
    }
    EXPECT_EQ(frames, info.frames);
}

TEST(Mp2Compact, KeepsTheSamplesAskedFor)
{
    scratch_dir dir;
    const std::vector<uint8_t> &mp2 = protected_stream(dir);
    const int all = decode_stream(mp2, MPEG_AUDIO_L2_ANY).frames;
    ASSERT_GE(all, 5);
    struct keep_case {
        int64_t keep;
        int frames;
        int64_t samples;
    };
    // Each expected count is a whole number of 32-sample blocks. For example, keep 5000 gives 157
    // blocks (5024 samples), which spans five frames of at most 36 blocks. Keep 0 and a keep past
    // the stream both give every frame, with the last shortened to 35 blocks.
    const keep_case cases[] = {
        {0, all, (all - 1) * 1152 + 35 * 32},       {1, 1, 32}, {1152, 1, 1120}, {1153, 2, 1152 + 32}, {5000, 5, 5024},
        {1000000, all, (all - 1) * 1152 + 35 * 32},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> out;
        mp2compact_info info{};
        char msg[256] = "";
        ASSERT_TRUE(mp2compact_convert(mp2.data(), mp2.size(), c.keep, out, &info, msg, sizeof msg)) << msg;
        EXPECT_EQ(c.frames, info.frames) << c.keep;
        EXPECT_EQ(c.samples, info.samples) << c.keep;
        const decoded_stream d = decode_stream(out, MPEG_AUDIO_COMPACT);
        EXPECT_EQ(c.frames, d.frames) << c.keep;
        EXPECT_EQ(c.samples, d.samples) << c.keep;
        // end_pos is in bits, and rounding it up to bytes must give the output size, so nothing
        // trails the last frame.
        EXPECT_EQ(out.size(), size_t(d.end_pos + 7) / 8) << "the last frame ends in the last byte, " << c.keep;
    }
}

TEST(Mp2Compact, RefusesWhatIsNotLayerII)
{
    scratch_dir dir;
    const std::vector<uint8_t> &mp2 = protected_stream(dir);
    std::vector<uint8_t> cut(mp2.begin(), mp2.end() - 10);
    std::vector<uint8_t> layer3 = {0xFF, 0xFB, 0x90, 0x00};
    std::vector<uint8_t> free_format = {0xFF, 0xFD, 0x04, 0x00};
    std::vector<uint8_t> garbage(mp2.begin(), mp2.begin() + 100);
    // Breaking the first byte removes the sync at offset 0. The expected message shows the
    // converter reports this rather than searching onward.
    garbage[0] = 0x12;
    struct bad_case {
        const char *name;
        std::vector<uint8_t> data;
        const char *message;
    };
    const bad_case cases[] = {
        {"empty", {}, "no Layer II frames"},
        {"garbage", garbage, "no frame header at byte 0"},
        {"last frame cut", cut, "is cut short"},
        {"Layer III", layer3, "is not Layer II"},
        {"free format", free_format, "free-format or reserved"},
        {"three bytes", {0xFF, 0xFD, 0x04}, "incomplete frame header"},
    };
    for (const auto &c : cases) {
        // Out is preset so the test can check that a failed conversion leaves it untouched. The
        // info pointer is null in every case.
        std::vector<uint8_t> out = {1, 2, 3};
        char msg[256] = "";
        EXPECT_FALSE(mp2compact_convert(c.data.data(), c.data.size(), 0, out, nullptr, msg, sizeof msg)) << c.name;
        EXPECT_NE(nullptr, std::strstr(msg, c.message)) << c.name << ": " << msg;
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), out) << c.name;
    }
}

std::vector<int16_t> read_pcm(const std::string &path)
{
    std::vector<uint8_t> raw = read_bytes(path);
    std::vector<int16_t> pcm(raw.size() / 2);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = int16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    return pcm;
}

TEST(SoundTools, MpadecAndMp2CompactCommandLines)
{
    scratch_dir dir;
    const std::string bin = VTQ_BIN_DIR;
    const std::vector<uint8_t> &mp2 = protected_stream(dir);
    ASSERT_TRUE(write_bytes(dir.file("a.mp2"), mp2.data(), mp2.size()));

    std::string out;
    // run_command returns the exit status and collects the command's standard output into out.
    ASSERT_EQ(0, run_command(bin + "/mpadec " + dir.file("a.mp2") + " " + dir.file("a.raw"), &out));
    const decoded_stream standard = decode_stream(mp2, MPEG_AUDIO_L2_ANY);
    EXPECT_EQ(standard.pcm, read_pcm(dir.file("a.raw")));
    EXPECT_NE(std::string::npos,
              out.find(std::to_string(standard.frames) + " frames, " + std::to_string(standard.samples) + " samples"))
        << out;

    out.clear();
    // 3000 samples round up to 94 blocks, which is 3008 samples, in three frames (36 + 36 + 22).
    ASSERT_EQ(0, run_command(bin + "/mp2compact --samples 3000 " + dir.file("a.mp2") + " " + dir.file("a.cmp"), &out));
    EXPECT_NE(std::string::npos, out.find("3 frames, 3008 samples")) << out;
    const std::vector<uint8_t> compact = read_bytes(dir.file("a.cmp"));
    const decoded_stream converted = decode_stream(compact, MPEG_AUDIO_COMPACT);
    EXPECT_EQ(3008, converted.samples);

    ASSERT_EQ(0, run_command(bin + "/mpadec --compact " + dir.file("a.cmp") + " " + dir.file("c.raw")));
    EXPECT_EQ(converted.pcm, read_pcm(dir.file("c.raw")));

    // Failures: a message and a non-zero status, and no output file.
    const char text[] = "this is not audio\n";
    ASSERT_TRUE(write_bytes(dir.file("text"), text, sizeof text - 1));
    out.clear();
    // Merging standard error lets the error messages be checked. Bad input exits with 1, and a bad
    // option (below) with 2.
    EXPECT_EQ(1, run_command(bin + "/mpadec " + dir.file("missing.mp2") + " " + dir.file("m.raw") + " 2>&1", &out));
    EXPECT_NE(std::string::npos, out.find("cannot read")) << out;
    out.clear();
    EXPECT_EQ(1, run_command(bin + "/mpadec --compact " + dir.file("text") + " " + dir.file("m.raw") + " 2>&1", &out));
    EXPECT_NE(std::string::npos, out.find("no compact frames")) << out;
    EXPECT_TRUE(read_bytes(dir.file("m.raw")).empty());
    EXPECT_EQ(2, run_command(bin + "/mpadec --bogus a b 2>/dev/null"));
    out.clear();
    EXPECT_EQ(1, run_command(bin + "/mp2compact " + dir.file("text") + " " + dir.file("m.cmp") + " 2>&1", &out));
    EXPECT_NE(std::string::npos, out.find("no frame header")) << out;
}

// A compact frame of no sample blocks decodes to nothing: mpadec writes an
// empty file and says so, and passes no buffer it does not have to the write.
TEST(SoundTools, MpadecWritesAnEmptyFileForFramesWithoutSamples)
{
    std::vector<uint8_t> stream(64, 0);
    size_t bit = 0;
    // Bit indexes count from the top bit of each byte, and value is written most significant bit
    // first. The fields below make a 32-bit header; the rest of the 64 bytes stays zero.
    const auto put = [&](uint32_t value, int n) { // most significant bit first
        for (int i = n - 1; i >= 0; i--, bit++)
            stream[bit >> 3] |= uint8_t(((value >> i) & 1) << (7 - (bit & 7)));
    };
    put(0xFFF, 12); // sync
    put(6, 3);      // a compact frame at the higher rates
    put(0, 1);
    put(0, 4); // block count 3 x 0 + 0
    put(0, 2); // rate
    put(0, 2);
    put(3, 2); // mono
    put(0, 2);
    put(0, 3); // allocation table 0
    put(0, 1);
    const decoded_stream d = decode_stream(stream, MPEG_AUDIO_COMPACT);
    ASSERT_EQ(d.frames, 1);
    ASSERT_EQ(d.samples, 0);

    scratch_dir dir;
    ASSERT_TRUE(write_bytes(dir.file("empty.cmp"), stream.data(), stream.size()));
    std::string out;
    EXPECT_EQ(0, run_command(std::string(VTQ_BIN_DIR) + "/mpadec --compact " + dir.file("empty.cmp") + " " +
                                 dir.file("empty.raw") + " 2>&1",
                             &out));
    EXPECT_NE(std::string::npos, out.find("1 frames, 0 samples")) << out;
    std::ifstream raw(dir.file("empty.raw"), std::ios::binary);
    // The file must exist even though it is empty, which separates an empty output from no output.
    EXPECT_TRUE(raw.good());
    EXPECT_TRUE(read_bytes(dir.file("empty.raw")).empty());
}

} // namespace
