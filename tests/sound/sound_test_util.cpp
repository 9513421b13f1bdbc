/*
 * Builds test audio and outside references for the sound tests, and decodes whole streams with the
 * board's decoder. twolame_encode and mpg123_decode pass data through files in a scratch_dir,
 * which a test creates first and which deletes them when it leaves scope. Each helper uses fixed
 * file names, so every call overwrites that helper's files from the previous call. decode_stream
 * runs one mpeg_audio over a whole stream and sums what each frame yields. make_compact_frame
 * packs frame fields with bit_writer, sized by the decoder's allocation tables.
 */
#include "tests/sound/sound_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "board/devices/mpeg_audio_tables.h"

scratch_dir::scratch_dir()
{
    // mkdtemp replaces the trailing Xs in this array in place and returns a pointer into it, so
    // the name is copied into path before the array goes out of scope.
    char tmpl[] = "/tmp/vtq-sound-XXXXXX";
    const char *p = mkdtemp(tmpl);
    if (!p)
        ADD_FAILURE() << "cannot create a scratch folder";
    // On failure path falls back to "/tmp", and the destructor checks for exactly that value so it
    // never deletes the shared folder itself.
    path = p ? p : "/tmp";
}

scratch_dir::~scratch_dir()
{
    std::error_code ec;
    if (path != "/tmp")
        std::filesystem::remove_all(path, ec);
}

bool write_bytes(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // The result of fclose is checked as well, so a buffered write that fails only when flushed
    // still reports false.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::vector<uint8_t> data;
    FILE *f = std::fopen(path.c_str(), "rb");
    // A missing or unreadable file gives an empty vector, which the callers report as a failure.
    if (!f)
        return data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    return data;
}

std::vector<int16_t> test_signal(int rate, int channels, int frames, uint32_t seed)
{
    std::vector<int16_t> pcm(size_t(frames) * channels);
    uint32_t lcg = seed;
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) {
            // The generator advances once per channel sample, so the seed alone fixes the whole
            // signal.
            lcg = lcg * 1664525u + 1013904223u;
            const double t = double(i) / rate;
            // Channel 0 gets 440 Hz and 2900 Hz, channel 1 gets 610 Hz and 2300 Hz; the noise term
            // lcg >> 20 minus 2048 lies in -2048..2047. The peak of 9000 + 4000 + 2048 = 15048
            // stays inside int16_t, so the cast cannot wrap.
            double v = 9000.0 * std::sin(2 * M_PI * (440.0 + 170.0 * c) * t) +
                       4000.0 * std::sin(2 * M_PI * (2900.0 - 600.0 * c) * t) + double(int32_t(lcg >> 20) - 2048);
            pcm[size_t(i) * channels + c] = int16_t(v);
        }
    return pcm;
}

std::vector<uint8_t> twolame_encode(const scratch_dir &dir, const std::vector<int16_t> &pcm, int rate, int channels,
                                    const char *mode, int kbps, bool crc)
{
    const std::string in = dir.file("in.raw"), out = dir.file("out.mp2");
    // The samples are written in host byte order, two bytes each.
    if (!write_bytes(in, pcm.data(), pcm.size() * 2)) {
        ADD_FAILURE() << "cannot write " << in;
        return {};
    }
    // Removing the old output keeps a failed run from reading back the previous case's stream.
    std::remove(out.c_str());
    // The trailing 2>&1 sends twolame's error text into the log as well.
    const std::string cmd = "twolame --quiet -r -s " + std::to_string(rate) + " -N " + std::to_string(channels) +
                            " -m " + mode + " -b " + std::to_string(kbps) + (crc ? " -p " : " ") + in + " " + out +
                            " 2>&1";
    std::string log;
    if (run_command(cmd, &log) != 0) {
        ADD_FAILURE() << "twolame failed (is it installed?): " << cmd << "\n" << log;
        return {};
    }
    return read_bytes(out);
}

std::vector<int16_t> mpg123_decode(const scratch_dir &dir, const std::vector<uint8_t> &stream)
{
    const std::string in = dir.file("ref.mp2"), out = dir.file("ref.raw");
    if (!write_bytes(in, stream.data(), stream.size())) {
        ADD_FAILURE() << "cannot write " << in;
        return {};
    }
    // Raw output to stdout at the stream's own rate and channel count: no
    // resampling or channel mixing is asked for.
    const std::string cmd = "mpg123 -q -s -e s16 " + in + " > " + out + " 2>/dev/null";
    if (run_command(cmd) != 0) {
        ADD_FAILURE() << "mpg123 failed (is it installed?): " << cmd;
        return {};
    }
    std::vector<uint8_t> raw = read_bytes(out);
    // An odd trailing byte is dropped; each pair is read low byte first, for example bytes 0x34,
    // 0x12 give 0x1234.
    std::vector<int16_t> pcm(raw.size() / 2);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = int16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    return pcm;
}

decoded_stream decode_stream(const std::vector<uint8_t> &stream, int32_t accepted)
{
    decoded_stream d;
    auto m = std::make_unique<mpeg_audio>();
    // A single decoder decodes the whole stream, so its synthesis history carries from frame to
    // frame.
    mpeg_audio_init(m.get(), stream.data(), accepted, false, 0);
    std::vector<int16_t> out(MPEG_AUDIO_MAX_OUTPUT);
    int32_t pos = 0;
    for (;;) {
        int32_t samples = 0, rate = 0, channels = 0;
        // pos and the limit count bits, not bytes; decoding stops at the first frame that fails or
        // would run past the end. If none decodes, frames stays 0 and last_alloc_table -1.
        if (!mpeg_audio_decode_frame(m.get(), &pos, int32_t(stream.size() * 8), out.data(), &samples, &rate, &channels))
            break;
        d.frames++;
        d.samples += samples;
        d.rate = rate;
        d.channels = channels;
        d.last_alloc_table = m->alloc_table;
        // A frame counts as joint when fewer bands than the total have their own samples per
        // channel.
        d.joint_frames += m->joint_bands < m->total_bands;
        // samples counts per channel, so samples * channels interleaved values are appended.
        d.pcm.insert(d.pcm.end(), out.begin(), out.begin() + samples * channels);
        d.end_pos = pos;
    }
    return d;
}

void bit_writer::put(uint32_t value, int n)
{
    // Writes the low n bits of value, most significant first; for example put(5, 3) on an empty
    // writer gives one byte 0xA0 and bits 3.
    for (int i = n - 1; i >= 0; i--) {
        // A fresh zero byte is added whenever the bit count reaches a byte boundary.
        if (bits % 8 == 0)
            bytes.push_back(0);
        if ((value >> i) & 1)
            bytes.back() |= uint8_t(0x80 >> (bits % 8));
        bits++;
    }
}

void bit_writer::put_bits(const std::vector<uint8_t> &src, int64_t nbits)
{
    for (int64_t i = 0; i < nbits; i++)
        put((src[size_t(i / 8)] >> (7 - i % 8)) & 1, 1);
}

std::vector<uint8_t> make_compact_frame(int channels, int alloc_table, int blocks, uint32_t seed, bool low_rate,
                                        bool silent_right)
{
    uint32_t lcg = seed;
    auto rnd = [&](uint32_t n) {
        lcg = lcg * 1664525u + 1013904223u;
        // Scales the 32-bit state into 0..n-1; for example state 0x80000000 with n 4 gives 2.
        return uint32_t((uint64_t(lcg) * n) >> 32);
    };
    bit_writer w;
    w.put(0xFFF, 12);
    w.put(low_rate ? 2 : 6, 3);
    w.put(0, 1);
    // The block count is split into two header fields: for example blocks 35 writes 11 in four
    // bits and 2 in two bits.
    w.put(uint32_t(blocks / 3), 4);
    w.put(1, 2); // rate index
    w.put(uint32_t(blocks % 3), 2);
    w.put(channels == 1 ? 3 : 0, 2); // mono or stereo
    w.put(0, 2);
    w.put(uint32_t(alloc_table), 3);
    w.put(0, 1);

    const int bands = mpeg_audio_table_bands(alloc_table);
    int classes[2][32] = {};
    for (int b = 0; b < bands; b++)
        for (int c = 0; c < channels; c++) {
            const int nbits = mpeg_audio_alloc_bits(alloc_table, b);
            // A silent right channel gets allocation code 0 in every band, so the steps below
            // write no scale selection, scale factors or samples for it.
            uint32_t code = (c == 1 && silent_right) ? 0 : rnd(1u << nbits);
            w.put(code, nbits);
            classes[c][b] = mpeg_audio_alloc_class(alloc_table, b, code);
        }
    int scfsi[2][32] = {};
    for (int b = 0; b < bands; b++)
        for (int c = 0; c < channels; c++)
            if (classes[c][b]) {
                scfsi[c][b] = int(rnd(4));
                w.put(uint32_t(scfsi[c][b]), 2);
            }
    // Scale selections 0 to 3 give 3, 2, 1 and 2 six-bit scale factors, each drawn from 4..43.
    static const int scale_count[4] = {3, 2, 1, 2};
    for (int b = 0; b < bands; b++)
        for (int c = 0; c < channels; c++)
            if (classes[c][b])
                for (int i = 0; i < scale_count[scfsi[c][b]]; i++)
                    w.put(4 + rnd(40), 6);
    for (int granule = 0; granule < 12; granule++)
        for (int b = 0; b < bands; b++)
            for (int c = 0; c < channels; c++) {
                const int k = classes[c][b];
                if (!k)
                    continue;
                const mpeg_audio_class &q = mpeg_audio_classes[k];
                // A grouped class packs three samples into one code below steps cubed; otherwise
                // three separate codes each lie below 2^bits - 1, so none is all ones.
                if (q.group_bits) {
                    w.put(rnd(uint32_t(q.steps * q.steps * q.steps)), q.group_bits);
                } else {
                    for (int i = 0; i < 3; i++)
                        w.put(rnd((1u << q.bits) - 1), q.bits);
                }
            }
    return w.bytes;
}
