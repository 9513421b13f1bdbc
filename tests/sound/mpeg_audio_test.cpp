// The frame decoder on hand-made compact frames: sync search, frame sizes,
// channel layout, history, limits, sample conversion and the state block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "board/devices/mpeg_audio.h"
#include "tests/sound/sound_test_util.h"

namespace {

struct frame_result {
    bool ok = false;
    int32_t pos = 0;
    int32_t samples = -1;
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<int16_t> pcm;
};

std::unique_ptr<mpeg_audio> make_decoder(const uint8_t *base, int32_t accepted = MPEG_AUDIO_COMPACT,
                                         bool lsb_first = false, int32_t align = 0)
{
    auto m = std::make_unique<mpeg_audio>();
    mpeg_audio_init(m.get(), base, accepted, lsb_first, align);
    return m;
}

frame_result decode(mpeg_audio *m, int32_t pos, int32_t limit)
{
    frame_result r;
    r.pos = pos;
    r.pcm.assign(MPEG_AUDIO_MAX_OUTPUT, 0x5A5A);
    r.ok = mpeg_audio_decode_frame(m, &r.pos, limit, r.pcm.data(), &r.samples, &r.rate, &r.channels);
    if (r.ok)
        r.pcm.resize(size_t(r.samples) * r.channels);
    return r;
}

// A fresh decoder on the first frame of a buffer of nbits bits.
frame_result decode_fresh(const std::vector<uint8_t> &data, int64_t nbits, int32_t accepted = MPEG_AUDIO_COMPACT)
{
    auto m = make_decoder(data.data(), accepted);
    return decode(m.get(), 0, int32_t(nbits));
}

// The bits a decoder consumes for a frame: where it stops.
int32_t frame_end(const std::vector<uint8_t> &frame)
{
    frame_result r = decode_fresh(frame, int64_t(frame.size()) * 8);
    EXPECT_TRUE(r.ok);
    return r.pos;
}

TEST(MpegAudioDecode, TooFewBitsFailWithoutReading)
{
    std::vector<uint8_t> frame = make_compact_frame(1, 2, 36, 1);
    auto m = make_decoder(frame.data());
    for (int32_t limit : {0, 8, 15}) {
        frame_result r = decode(m.get(), 0, limit);
        EXPECT_FALSE(r.ok) << limit;
        EXPECT_EQ(0, r.pos) << limit;
        EXPECT_EQ(0x5A5A, uint16_t(r.pcm[0]));
    }
    // A start position past the limit, or before the buffer, is no frame either.
    EXPECT_FALSE(decode(m.get(), 64, 32).ok);
    EXPECT_FALSE(decode(m.get(), -8, 1000).ok);
    // Sixteen bits without a sync.
    std::vector<uint8_t> zeros(4, 0);
    EXPECT_FALSE(decode_fresh(zeros, 32).ok);
}

// Whatever comes before a frame is passed over bit by bit, including false
// syncs whose version/layer value is not a frame's: the search resumes one bit
// after the start of such a sync, so a frame overlapping it is still found.
TEST(MpegAudioDecode, SyncSearchSkipsGarbageAndFalseSyncs)
{
    const std::vector<uint8_t> frame = make_compact_frame(2, 0, 36, 7);
    const int64_t frame_bits = int64_t(frame.size()) * 8;
    const frame_result clean = decode_fresh(frame, frame_bits);
    ASSERT_TRUE(clean.ok);
    ASSERT_EQ(1152, clean.samples);

    struct prefix_case {
        const char *name;
        std::vector<std::pair<uint32_t, int>> fields; // value, bits
    };
    const prefix_case cases[] = {
        {"five zero bits", {{0, 5}}},
        {"garbage bytes", {{0x12345678, 32}, {0x9ABC, 16}, {0x3, 3}}},
        {"one extra one bit", {{1, 1}}},
        {"three extra one bits (three overlapping false syncs)", {{7, 3}}},
        {"sync with value 0", {{0xFFF, 12}, {0, 3}}},
        {"sync with value 4, then garbage", {{0xFFF, 12}, {4, 3}, {0x0A, 8}}},
        {"sync at the end of garbage", {{0x2A, 8}, {0xFFF, 12}, {1, 3}, {0, 2}}},
    };
    for (const auto &c : cases) {
        bit_writer w;
        for (auto [value, n] : c.fields)
            w.put(value, n);
        const int64_t prefix = w.bits;
        w.put_bits(frame, frame_bits);
        frame_result r = decode_fresh(w.bytes, w.bits);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(clean.pcm, r.pcm) << c.name;
        EXPECT_EQ(prefix + clean.pos, r.pos) << c.name;
    }
}

// With only the compact format accepted, a standard header is read as a
// compact one; with only MPEG-1 standard frames accepted, the lower-rate
// value 2 is a false sync.
TEST(MpegAudioDecode, AcceptedFormats)
{
    const std::vector<uint8_t> low = make_compact_frame(1, 4, 36, 3, true);
    frame_result r = decode_fresh(low, int64_t(low.size()) * 8, MPEG_AUDIO_COMPACT);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(24000, r.rate); // rate index 1 of the lower rates
    EXPECT_FALSE(decode_fresh(low, int64_t(low.size()) * 8, MPEG_AUDIO_L2_MPEG1).ok);
}

// The block count of a compact frame is 3c plus two more bits; a frame makes
// at most 36 blocks, and a frame of 0 blocks decodes to no samples. A short
// frame's samples are the start of the full frame's.
TEST(MpegAudioDecode, BlockCounts)
{
    const frame_result full = decode_fresh(make_compact_frame(2, 1, 36, 11), 1 << 20);
    ASSERT_TRUE(full.ok);
    for (int blocks : {0, 1, 4, 35, 36, 47}) {
        std::vector<uint8_t> frame = make_compact_frame(2, 1, blocks, 11);
        frame_result r = decode_fresh(frame, int64_t(frame.size()) * 8);
        ASSERT_TRUE(r.ok) << blocks;
        const int produced = blocks < 36 ? blocks : 36;
        EXPECT_EQ(produced * 32, r.samples) << blocks;
        EXPECT_EQ(2, r.channels);
        EXPECT_EQ(48000, r.rate);
        EXPECT_TRUE(std::equal(r.pcm.begin(), r.pcm.end(), full.pcm.begin())) << blocks;
    }
    // c = 1 with the extra bits 1: 4 blocks, 128 samples per channel.
    std::vector<uint8_t> four = make_compact_frame(1, 2, 4, 5);
    EXPECT_EQ(0x15, four[2]); // c 0001, rate 01, extra bits 01
    frame_result r = decode_fresh(four, int64_t(four.size()) * 8);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(128, r.samples);
    EXPECT_EQ(1, r.channels);
}

// A mono frame writes each block's 32 samples in a row; a stereo frame
// interleaves: the left channel of a stereo frame whose right channel is
// silent matches the mono frame made of the same codes.
TEST(MpegAudioDecode, MonoAndStereoLayout)
{
    // Both frames draw the same codes for the left channel when the right one is silent.
    const std::vector<uint8_t> mono = make_compact_frame(1, 3, 36, 21);
    const std::vector<uint8_t> stereo = make_compact_frame(2, 3, 36, 21, false, true);
    frame_result m = decode_fresh(mono, int64_t(mono.size()) * 8);
    frame_result s = decode_fresh(stereo, int64_t(stereo.size()) * 8);
    ASSERT_TRUE(m.ok && s.ok);
    ASSERT_EQ(1, m.channels);
    ASSERT_EQ(2, s.channels);
    ASSERT_EQ(1152u, m.pcm.size());
    ASSERT_EQ(2304u, s.pcm.size());
    int nonzero = 0;
    for (size_t i = 0; i < 1152; i++) {
        ASSERT_EQ(m.pcm[i], s.pcm[2 * i]) << i;
        ASSERT_EQ(0, s.pcm[2 * i + 1]) << i;
        nonzero += m.pcm[i] != 0;
    }
    EXPECT_GT(nonzero, 1000);
}

// The synthesis history carries from frame to frame until it is cleared.
TEST(MpegAudioDecode, HistoryCarriesUntilCleared)
{
    std::vector<uint8_t> stream = make_compact_frame(2, 0, 36, 31);
    const int32_t second_start = int32_t(stream.size()) * 8;
    std::vector<uint8_t> second = make_compact_frame(2, 0, 36, 32);
    stream.insert(stream.end(), second.begin(), second.end());
    const int32_t limit = int32_t(stream.size()) * 8;

    auto m = make_decoder(stream.data());
    frame_result a = decode(m.get(), 0, limit);
    ASSERT_TRUE(a.ok);
    frame_result b = decode(m.get(), a.pos, limit);
    ASSERT_TRUE(b.ok);

    auto fresh = make_decoder(stream.data());
    frame_result alone = decode(fresh.get(), second_start, limit);
    ASSERT_TRUE(alone.ok);
    EXPECT_NE(b.pcm, alone.pcm);

    mpeg_audio_clear(m.get());
    frame_result again = decode(m.get(), second_start, limit);
    EXPECT_EQ(alone.pcm, again.pcm);
    frame_result without_clear = decode(m.get(), second_start, limit);
    EXPECT_NE(alone.pcm, without_clear.pcm);
}

// A limit anywhere inside the frame fails the decode and leaves the position;
// a limit exactly at the frame's end is enough.
TEST(MpegAudioDecode, LimitInsideFrameFails)
{
    const std::vector<uint8_t> frame = make_compact_frame(2, 4, 36, 41);
    const int32_t end = frame_end(frame);
    auto m = make_decoder(frame.data());
    for (int32_t limit : {20, 40, 200, end / 2, end - 1}) {
        frame_result r = decode(m.get(), 0, limit);
        EXPECT_FALSE(r.ok) << limit;
        EXPECT_EQ(0, r.pos) << limit;
    }
    frame_result r = decode(m.get(), 0, end);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(end, r.pos);
}

// Bits read least significant first: the same frame with every byte's bits
// reversed decodes the same. An alignment rounds the position after a frame.
TEST(MpegAudioDecode, BitOrderAndAlignment)
{
    const std::vector<uint8_t> frame = make_compact_frame(1, 1, 36, 51);
    const frame_result msb = decode_fresh(frame, int64_t(frame.size()) * 8);
    ASSERT_TRUE(msb.ok);

    std::vector<uint8_t> reversed(frame);
    for (uint8_t &b : reversed) {
        uint8_t r = 0;
        for (int i = 0; i < 8; i++)
            r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
        b = r;
    }
    auto lsb = make_decoder(reversed.data(), MPEG_AUDIO_COMPACT, true);
    frame_result r = decode(lsb.get(), 0, int32_t(reversed.size()) * 8);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(msb.pcm, r.pcm);
    EXPECT_EQ(msb.pos, r.pos);

    std::vector<uint8_t> padded(frame);
    padded.resize(padded.size() + 64, 0);
    auto aligned = make_decoder(padded.data(), MPEG_AUDIO_COMPACT, false, 256);
    r = decode(aligned.get(), 0, int32_t(padded.size()) * 8);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ((msb.pos + 255) / 256 * 256, r.pos);
}

// Values out of range saturate; a NaN becomes silence instead of an
// undefined conversion.
TEST(MpegAudioDecode, OutOfRangeAndNaNSaturate)
{
    const std::vector<uint8_t> frame = make_compact_frame(1, 2, 1, 61);
    auto m = make_decoder(frame.data());
    for (double &v : m->history[0])
        v = std::numeric_limits<double>::quiet_NaN();
    frame_result r = decode(m.get(), 0, int32_t(frame.size()) * 8);
    ASSERT_TRUE(r.ok);
    for (int16_t s : r.pcm)
        EXPECT_EQ(0, s);

    for (int i = 0; i < 1024; i++)
        m->history[0][i] = (i / 7) % 2 ? 1e300 : -1e300;
    r = decode(m.get(), 0, int32_t(frame.size()) * 8);
    ASSERT_TRUE(r.ok);
    int high = 0, low = 0;
    for (int16_t s : r.pcm) {
        EXPECT_TRUE(s == 32767 || s == -32768) << s;
        high += s == 32767;
        low += s == -32768;
    }
    EXPECT_GT(high, 0);
    EXPECT_GT(low, 0);
}

TEST(MpegAudioState, RoundTripContinuesTheStream)
{
    std::vector<uint8_t> stream;
    for (uint32_t seed : {71u, 72u, 73u}) {
        std::vector<uint8_t> f = make_compact_frame(2, 0, 36, seed);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    const int32_t limit = int32_t(stream.size()) * 8;
    auto a = make_decoder(stream.data());
    frame_result first = decode(a.get(), 0, limit);
    ASSERT_TRUE(first.ok);

    std::vector<uint8_t> saved;
    mpeg_audio_save_state(a.get(), saved);
    ASSERT_EQ(MPEG_AUDIO_STATE_SIZE, saved.size());

    auto b = make_decoder(stream.data());
    mstate_reader r = mstate_reader_open(saved.data(), saved.size());
    mpeg_audio_load_state(b.get(), &r);
    EXPECT_EQ(0, r.error);
    EXPECT_EQ(saved.size(), r.pos);
    std::vector<uint8_t> again;
    mpeg_audio_save_state(b.get(), again);
    EXPECT_EQ(saved, again);

    int32_t pos = first.pos;
    for (int i = 0; i < 2; i++) {
        frame_result x = decode(a.get(), pos, limit);
        frame_result y = decode(b.get(), pos, limit);
        ASSERT_TRUE(x.ok && y.ok);
        EXPECT_EQ(x.pcm, y.pcm);
        pos = x.pos;
    }
}

// Positions and indexes no decoder can hold fail the load cleanly: the error
// flag is set and the decoder keeps working on safe values.
TEST(MpegAudioState, BadValuesFailTheLoad)
{
    const std::vector<uint8_t> frame = make_compact_frame(2, 0, 36, 81);
    auto m = make_decoder(frame.data());
    std::vector<uint8_t> good;
    mpeg_audio_save_state(m.get(), good);

    // Byte offsets within the block.
    const size_t history_pos = 8 * 4 + 2 * 256 + 768 + 2 * 1536 + 512 + 16384;
    const size_t bit_pos = history_pos + 8 + 8192;
    struct bad_case {
        const char *name;
        size_t offset;
        int32_t value;
    };
    const bad_case cases[] = {
        {"history position past 512", history_pos, 513},
        {"negative history position", history_pos + 4, -32},
        {"alignment not a power of two", 4, 5},
        {"rate index", 8, 8},
        {"allocation table", 16, 9},
        {"joint bands above total bands", 28, 40},
        {"quantisation class", 32 + 4 * 40, 18},
        {"scale factor index", 32 + 512 + 4 * 3, 64},
        {"negative bit position", bit_pos, -1},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad(good);
        std::memcpy(&bad[c.offset], &c.value, 4);
        auto d = make_decoder(frame.data());
        mstate_reader r = mstate_reader_open(bad.data(), bad.size());
        mpeg_audio_load_state(d.get(), &r);
        EXPECT_EQ(1, r.error) << c.name;
        EXPECT_TRUE(d->history_pos[0] >= 0 && d->history_pos[0] <= 512) << c.name;
        EXPECT_TRUE(d->history_pos[1] >= 0 && d->history_pos[1] <= 512) << c.name;
        EXPECT_TRUE(decode(d.get(), 0, int32_t(frame.size()) * 8).ok) << c.name;
    }

    // A block cut short.
    auto d = make_decoder(frame.data());
    mstate_reader r = mstate_reader_open(good.data(), good.size() - 1);
    mpeg_audio_load_state(d.get(), &r);
    EXPECT_EQ(1, r.error);
    EXPECT_TRUE(decode(d.get(), 0, int32_t(frame.size()) * 8).ok);
}

} // namespace
