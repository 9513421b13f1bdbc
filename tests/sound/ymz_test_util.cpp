/*
 * Provides the fixtures that the YMZ770 tests share: one cached test phrase, a sound ROM built
 * around it, and a small chip wrapper. phrase0 encodes a synthetic signal with twolame, converts
 * it to compact frames and decodes it back once. make_sound_rom passes that stream to the ROM
 * builder, splits the result into u23 and u24, and joins them again the way the board loads them.
 * test_chip owns the ROM bytes and the chip, and must be built from such an image before reg,
 * play_unit or run is called.
 */
#include "tests/sound/ymz_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/sound/sound_test_util.h"
#include "tools/mp2compact/mp2compact.h"

const test_phrase &phrase0()
{
    // Kept across calls: an empty stream means it has not been built yet, so the next call tries
    // again.
    static test_phrase p;
    if (p.stream.empty()) {
        scratch_dir dir;
        std::vector<uint8_t> mp2 = twolame_encode(dir, test_signal(16000, 1, 3200, 77), 16000, 1, "m", 64, false);
        char msg[256] = "";
        mp2compact_info info{};
        if (!mp2compact_convert(mp2.data(), mp2.size(), 3000, p.stream, &info, msg, sizeof msg))
            ADD_FAILURE() << "cannot make the test phrase: " << msg;
        // The reference PCM comes from decoding the converted stream, not from the source signal,
        // so tests compare against what the decoder makes of it.
        decoded_stream d = decode_stream(p.stream, MPEG_AUDIO_COMPACT);
        p.pcm = d.pcm;
        p.frames = d.frames;
    }
    return p;
}

std::vector<uint8_t> load_sound_region(const std::vector<uint8_t> &u23, const std::vector<uint8_t> &u24)
{
    std::vector<uint8_t> region(SOUNDROM_SIZE, 0xFF);
    for (size_t i = 0; i < u23.size(); i++)
        region[i] = u23[i ^ 1];
    for (size_t i = 0; i < u24.size(); i++)
        region[SOUNDROM_CHIP_SIZE + i] = u24[i ^ 1];
    return region;
}

std::vector<uint8_t> make_sound_rom(const std::vector<soundrom_sequence> &sequences)
{
    static std::vector<uint8_t> plain; // the ROM without sequences, built once
    // Only the sequence-free ROM is cached; any call with sequences builds a new ROM.
    if (sequences.empty() && !plain.empty())
        return plain;
    std::vector<uint8_t> region, u23, u24;
    char msg[256] = "";
    if (!soundrom_build({{0, 5, phrase0().stream}}, sequences, region, nullptr, msg, sizeof msg))
        ADD_FAILURE() << msg;
    // Splitting and rejoining runs the ROM through the same byte-swap path the board uses.
    soundrom_split(region, u23, u24);
    std::vector<uint8_t> rom = load_sound_region(u23, u24);
    if (sequences.empty())
        plain = rom;
    return rom;
}

test_chip::test_chip(std::vector<uint8_t> rom_image) : rom(std::move(rom_image)), y(std::make_unique<ymz770>())
{
    // The rate is set before ymz770_start, which receives the ROM.
    y->rate = 16000;
    ymz770_start(y.get(), rom.data(), rom.size());
    ymz770_reset(y.get());
    reg(0x01, 128); // master volume at unity
}

test_chip::~test_chip() { ymz770_free(y.get()); }

void test_chip::play_unit(int ch, uint8_t p, uint8_t control)
{
    // Each channel has four registers from 0x40, so channel 2 uses 0x48 to 0x4B.
    const uint8_t base = uint8_t(0x40 + 4 * ch);
    reg(base + 0, p);
    reg(base + 1, 128); // channel volume at unity
    reg(base + 2, 16);  // pan 128: all to the second output
    reg(base + 3, control);
}

std::vector<int32_t> test_chip::run(int count, std::vector<int32_t> *first)
{
    const size_t n = static_cast<size_t>(count);
    std::vector<float> a(n), b(n);
    ymz770_generate(y.get(), a.data(), b.data(), count);
    std::vector<int32_t> out(n);
    for (size_t i = 0; i < n; i++)
        out[i] = int32_t(std::lround(double(b[i]) * 32768.0));
    if (first) {
        first->resize(n);
        for (size_t i = 0; i < n; i++)
            (*first)[i] = int32_t(std::lround(double(a[i]) * 32768.0));
    }
    return out;
}
