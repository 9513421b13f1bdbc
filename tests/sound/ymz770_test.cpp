// The YMZ770 playing phrases from a synthetic sound ROM: output, pan, loops,
// channel control, sequencers, mute, master volume and clipping.
#include <gtest/gtest.h>

#include <memory>

#include "board/devices/mpeg_audio.h"
#include "tests/sound/ymz_test_util.h"

namespace {

std::vector<int32_t> as_ints(const std::vector<int16_t> &pcm, size_t from = 0, size_t count = SIZE_MAX)
{
    std::vector<int32_t> v;
    for (size_t i = from; i < pcm.size() && v.size() < count; i++)
        v.push_back(pcm[i]);
    return v;
}

std::vector<int32_t> slice(const std::vector<int32_t> &v, size_t from, size_t count)
{
    return std::vector<int32_t>(v.begin() + long(from), v.begin() + long(from + count));
}

// The phrase decoded `passes` times in a row by one decoder, as a looping
// channel plays it: the synthesis history runs on across the restarts.
std::vector<int32_t> looped(int passes)
{
    const test_phrase &p = phrase0();
    auto m = std::make_unique<mpeg_audio>();
    mpeg_audio_init(m.get(), p.stream.data(), MPEG_AUDIO_COMPACT, false, 0);
    std::vector<int32_t> out;
    std::vector<int16_t> buf(MPEG_AUDIO_MAX_OUTPUT);
    for (int pass = 0; pass < passes; pass++) {
        int32_t pos = 0;
        for (int f = 0; f < p.frames; f++) {
            int32_t n = 0, rate = 0, ch = 0;
            EXPECT_TRUE(
                mpeg_audio_decode_frame(m.get(), &pos, int32_t(p.stream.size() * 8), buf.data(), &n, &rate, &ch));
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        }
    }
    return out;
}

TEST(Ymz770, UnitGainPlaysTheDecodedPhrase)
{
    const test_phrase &p = phrase0();
    ASSERT_EQ(3, p.frames);
    ASSERT_EQ(3008u, p.pcm.size());
    test_chip chip(make_sound_rom());
    chip.play_unit(0, 0);
    EXPECT_EQ(5, chip.y->channels[0].phrase_attr);

    std::vector<int32_t> first;
    std::vector<int32_t> second = chip.run(4000, &first);
    EXPECT_EQ(as_ints(p.pcm), slice(second, 0, p.pcm.size()));
    EXPECT_EQ(std::vector<int32_t>(4000, 0), first);
    // Played once: silence after the short last frame, and the channel stopped.
    EXPECT_EQ(std::vector<int32_t>(4000 - p.pcm.size(), 0), slice(second, p.pcm.size(), 4000 - p.pcm.size()));
    EXPECT_EQ(0, chip.y->channels[0].is_playing);
}

TEST(Ymz770, PanSplitsBetweenTheOutputs)
{
    const test_phrase &p = phrase0();
    struct pan_case {
        uint8_t value; // register value; the pan is value << 3
        bool to_first, to_second;
    };
    for (const pan_case c : {pan_case{0, true, false}, pan_case{16, false, true}}) {
        test_chip chip(make_sound_rom());
        chip.play_unit(0, 0);
        chip.reg(0x42, c.value);
        std::vector<int32_t> first;
        std::vector<int32_t> second = chip.run(int(p.pcm.size()), &first);
        EXPECT_EQ(c.to_first ? as_ints(p.pcm) : std::vector<int32_t>(p.pcm.size(), 0), first) << int(c.value);
        EXPECT_EQ(c.to_second ? as_ints(p.pcm) : std::vector<int32_t>(p.pcm.size(), 0), second) << int(c.value);
    }
    // Pan 64 halves the sample on either side (arithmetic shifts round down).
    test_chip chip(make_sound_rom());
    chip.play_unit(0, 0);
    chip.reg(0x42, 8);
    std::vector<int32_t> first;
    std::vector<int32_t> second = chip.run(64, &first);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(p.pcm[size_t(i)] >> 1, second[size_t(i)]) << i;
        EXPECT_EQ(p.pcm[size_t(i)] >> 1, first[size_t(i)]) << i;
    }
}

// Loop 255 restarts for ever; loop n plays n more times and stops.
TEST(Ymz770, LoopCounts)
{
    const size_t len = phrase0().pcm.size();
    const std::vector<int32_t> three = looped(3);
    {
        test_chip chip(make_sound_rom());
        chip.play_unit(0, 0, 3); // start, loop for ever
        EXPECT_EQ(255, chip.y->channels[0].loop);
        std::vector<int32_t> out = chip.run(int(3 * len + 100));
        EXPECT_EQ(three, slice(out, 0, 3 * len));
        EXPECT_EQ(1, chip.y->channels[0].is_playing);
        EXPECT_EQ(255, chip.y->channels[0].loop);
    }
    {
        test_chip chip(make_sound_rom());
        chip.play_unit(0, 0);
        chip.y->channels[0].loop = 2;
        std::vector<int32_t> out = chip.run(int(3 * len + 500));
        EXPECT_EQ(three, slice(out, 0, 3 * len));
        EXPECT_EQ(std::vector<int32_t>(500, 0), slice(out, 3 * len, 500));
        EXPECT_EQ(0, chip.y->channels[0].is_playing);
    }
    {
        // A phrase that never decodes (an unused entry points past the ROM)
        // stops even when looping for ever: two failed decodes in a row.
        test_chip chip(make_sound_rom());
        chip.play_unit(0, 9, 3);
        EXPECT_EQ(std::vector<int32_t>(10, 0), chip.run(10));
        EXPECT_EQ(0, chip.y->channels[0].is_playing);
    }
}

// A start (2) while playing restarts the phrase once the current frame has
// played out; start-when-stopped (6) leaves a playing channel alone; 0 stops
// it after the current frame.
TEST(Ymz770, ChannelControl)
{
    const test_phrase &p = phrase0();
    // A restart replays frame 0 with the history frame 0 left: a decoder fed frame 0 twice.
    auto m = std::make_unique<mpeg_audio>();
    mpeg_audio_init(m.get(), p.stream.data(), MPEG_AUDIO_COMPACT, false, 0);
    std::vector<int16_t> again(MPEG_AUDIO_MAX_OUTPUT);
    for (int k = 0; k < 2; k++) {
        int32_t pos = 0, n = 0, rate = 0, ch = 0;
        ASSERT_TRUE(mpeg_audio_decode_frame(m.get(), &pos, int32_t(p.stream.size() * 8), again.data(), &n, &rate, &ch));
    }
    struct control_case {
        uint8_t value;
        std::vector<int32_t> expected; // the 1152 samples after the current frame
    };
    const control_case cases[] = {
        {6, slice(as_ints(p.pcm), 1152, 1152)},
        {2, as_ints(again, 0, 1152)},
        {0, std::vector<int32_t>(1152, 0)},
    };
    for (const auto &c : cases) {
        test_chip chip(make_sound_rom());
        chip.play_unit(0, 0);
        chip.run(500);
        chip.reg(0x43, c.value);
        std::vector<int32_t> rest = chip.run(652 + 1152);
        EXPECT_EQ(slice(as_ints(p.pcm), 500, 652), slice(rest, 0, 652)) << int(c.value);
        EXPECT_EQ(c.expected, slice(rest, 652, 1152)) << int(c.value);
    }
}

// Steps run one per sample; a wait of timer 1 holds the next step back 63
// samples.
TEST(Ymz770, SequencerWaitsAndStartsChannels)
{
    const test_phrase &p = phrase0();
    test_chip chip(make_sound_rom({{0, {0x40, 0, 0x41, 128, 0x42, 16, 0x0E, 0, 0x43, 2, 0x0F, 0}}}));
    chip.reg(0x82, 0);
    chip.reg(0x83, 1); // timer 1
    chip.reg(0x80, 0);
    chip.reg(0x81, 2); // start sequence 0
    std::vector<int32_t> out = chip.run(67 + int(p.pcm.size()));
    EXPECT_EQ(std::vector<int32_t>(67, 0), slice(out, 0, 67));
    EXPECT_EQ(as_ints(p.pcm), slice(out, 67, p.pcm.size()));
    EXPECT_EQ(0, chip.y->sequences[0].is_playing);
}

// The end step stops the channels of the stop mask (each after its current
// frame); with the loop bit set the steps start over.
TEST(Ymz770, SequencerEndAndLoop)
{
    const test_phrase &p = phrase0();
    {
        test_chip chip(make_sound_rom({{3, {0x40, 0, 0x41, 128, 0x42, 16, 0x43, 2, 0x0E, 0, 0x0F, 0}}}));
        chip.reg(0xB2, 0x00);
        chip.reg(0xB3, 10); // sequencer 3: timer 10, a wait of 351 samples
        chip.reg(0xB6, 0x01);
        chip.reg(0xB0, 3);
        chip.reg(0xB1, 2);
        std::vector<int32_t> out = chip.run(3000);
        // The channel starts at sample 3; the end step at sample 356 stops it
        // once the first frame (1152 samples) is out.
        EXPECT_EQ(std::vector<int32_t>(3, 0), slice(out, 0, 3));
        EXPECT_EQ(as_ints(p.pcm, 0, 1152), slice(out, 3, 1152));
        EXPECT_EQ(std::vector<int32_t>(3000 - 1155, 0), slice(out, 1155, 3000 - 1155));
        EXPECT_EQ(0, chip.y->sequences[3].is_playing);
        EXPECT_EQ(0, chip.y->channels[0].is_playing);
    }
    {
        // Master volume 64, wait 31, master volume 128, wait 31, end: a period of 67 samples.
        test_chip chip(make_sound_rom({{0, {0x01, 64, 0x0E, 0, 0x01, 128, 0x0E, 0, 0x0F, 0}}}));
        chip.reg(0x80, 0);
        chip.reg(0x81, 3); // start, loop
        const std::pair<int, uint8_t> checks[] = {{1, 64}, {33, 64}, {34, 128}, {67, 128}, {68, 64}, {101, 128}};
        int done = 0;
        for (auto [samples, vlma] : checks) {
            chip.run(samples - done);
            done = samples;
            EXPECT_EQ(vlma, chip.y->vlma) << "after " << samples << " samples";
        }
        EXPECT_EQ(1, chip.y->sequences[0].is_playing);
    }
    {
        // Stopping a playing sequence by register stops its stop-mask channels too.
        test_chip chip(make_sound_rom({{0, {0x0E, 0, 0x0F, 0}}}));
        chip.play_unit(1, 0);
        chip.play_unit(2, 0);
        chip.reg(0x86, 0x02);
        chip.reg(0x81, 2);
        chip.run(10);
        chip.reg(0x81, 0);
        EXPECT_EQ(0, chip.y->sequences[0].is_playing);
        EXPECT_EQ(0, chip.y->channels[1].is_playing);
        EXPECT_EQ(1, chip.y->channels[2].is_playing);
    }
}

// Mute silences both outputs while the channels go on decoding and the
// sequences go on running.
TEST(Ymz770, MuteKeepsEverythingRunning)
{
    const test_phrase &p = phrase0();
    test_chip chip(make_sound_rom({{0, {0x0E, 0, 0x01, 100, 0x0F, 0}}}));
    chip.play_unit(0, 0);
    chip.reg(0x81, 2);
    chip.reg(0x00, 0x01);
    std::vector<int32_t> first;
    std::vector<int32_t> muted = chip.run(1500, &first);
    EXPECT_EQ(std::vector<int32_t>(1500, 0), muted);
    EXPECT_EQ(std::vector<int32_t>(1500, 0), first);
    EXPECT_EQ(100, chip.y->vlma);
    EXPECT_EQ(0, chip.y->sequences[0].is_playing);
    chip.reg(0x01, 128);
    chip.reg(0x00, 0x00);
    EXPECT_EQ(slice(as_ints(p.pcm), 1500, 500), chip.run(500));
}

// Master volume, the extra shift, channel volume and the clip limiter, on two
// channels whose frames hold a constant sample.
TEST(Ymz770, MasterVolumeShiftAndClipping)
{
    struct mix_case {
        int16_t sample; // on each of two channels
        uint8_t volume2, vlma, bsl, cpl;
        int32_t expected; // second output x 32768
    };
    const mix_case cases[] = {
        {20000, 128, 128, 0, 0, 40000},   {20000, 128, 128, 0, 1, 32767},   {20000, 128, 128, 0, 2, 28672},
        {20000, 128, 128, 0, 3, 24576},   {20000, 128, 128, 0, 4, 40000},   {-20000, 128, 128, 0, 1, -32768},
        {-20000, 128, 128, 0, 2, -28672}, {-20000, 128, 128, 0, 3, -24576}, {20000, 128, 64, 0, 0, 20000},
        {20000, 128, 64, 1, 0, 40000},    {20000, 128, 255, 0, 0, 79687},   {20000, 64, 128, 0, 0, 20000},
        {10000, 128, 128, 2, 0, 80000},   {10000, 128, 128, 2, 1, 32767},
    };
    for (const auto &c : cases) {
        test_chip chip(make_sound_rom());
        for (int k = 0; k < 2; k++) {
            ymz770_channel &ch = chip.y->channels[k];
            for (int16_t &s : ch.output)
                s = c.sample;
            ch.output_ptr = 0;
            ch.output_remaining = 16;
            ch.volume = 0x1000000;
            ch.volume2 = c.volume2;
            ch.pan = 128;
        }
        chip.reg(0x01, c.vlma);
        chip.reg(0x02, uint8_t(c.cpl << 4 | c.bsl));
        std::vector<int32_t> out = chip.run(1);
        EXPECT_EQ(c.expected, out[0]) << c.sample << " volume2 " << int(c.volume2) << " vlma " << int(c.vlma) << " bsl "
                                      << int(c.bsl) << " cpl " << int(c.cpl);
    }
}

struct sync_log {
    ymz770 *y;
    std::vector<std::pair<int, uint32_t>> calls;
    std::vector<uint8_t> vlma_seen;
};

void record_sync(void *user, int offset, uint32_t data)
{
    auto *log = static_cast<sync_log *>(user);
    log->calls.push_back({offset, data});
    log->vlma_seen.push_back(log->y->vlma);
}

// Register numbers (even lanes) never bring the stream up to date; values (odd
// lanes) do, before they take effect.
TEST(Ymz770, ValueWritesSyncFirst)
{
    test_chip chip(make_sound_rom());
    sync_log log{chip.y.get(), {}, {}};
    chip.y->sync = {record_sync, &log};
    ymz770_write(chip.y.get(), 0, 0x01);
    ymz770_write(chip.y.get(), 2, 0x01);
    EXPECT_TRUE(log.calls.empty());
    ymz770_write(chip.y.get(), 3, 0x140);
    ASSERT_EQ(1u, log.calls.size());
    EXPECT_EQ(3, log.calls[0].first);
    EXPECT_EQ(0x140u, log.calls[0].second);
    EXPECT_EQ(128, log.vlma_seen[0]); // the old value while syncing
    EXPECT_EQ(0x40, chip.y->vlma);
}

} // namespace
