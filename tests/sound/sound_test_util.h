// Helpers of the sound tests: test audio, the twolame encoder and the mpg123
// decoder as outside references, a bit writer for hand-made frames, and
// whole-stream decoding with the board's decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/devices/mpeg_audio.h"
#include "tests/support/run_command.h"

// A scratch folder, removed with its files at the end of the scope.
struct scratch_dir {
    std::string path;
    scratch_dir();
    ~scratch_dir();
    std::string file(const char *name) const { return path + "/" + name; }
};

bool write_bytes(const std::string &path, const void *data, size_t size);
std::vector<uint8_t> read_bytes(const std::string &path);

// Deterministic test audio: two tones per channel (different per channel)
// plus noise, interleaved.
std::vector<int16_t> test_signal(int rate, int channels, int frames, uint32_t seed);

// Encodes with twolame: mode "m", "s", "j" or "d", bitrate in kbit/s, with a
// check word per frame when crc is set. Empty on failure (reported).
std::vector<uint8_t> twolame_encode(const scratch_dir &dir, const std::vector<int16_t> &pcm, int rate, int channels,
                                    const char *mode, int kbps, bool crc);
// Decodes with mpg123 to 16-bit samples at the stream's own rate and channels.
std::vector<int16_t> mpg123_decode(const scratch_dir &dir, const std::vector<uint8_t> &stream);

// Every frame of a stream decoded by one decoder, samples appended.
struct decoded_stream {
    std::vector<int16_t> pcm;
    int frames = 0;
    int64_t samples = 0; // per channel
    int rate = 0;
    int channels = 0;
    int last_alloc_table = -1;
    int joint_frames = 0; // frames with bands that share one set of samples
    int32_t end_pos = 0;  // position after the last frame
};
decoded_stream decode_stream(const std::vector<uint8_t> &stream, int32_t accepted);

// Most significant bit first, as the decoder reads.
struct bit_writer {
    std::vector<uint8_t> bytes;
    int64_t bits = 0;
    void put(uint32_t value, int n);
    void put_bits(const std::vector<uint8_t> &src, int64_t nbits); // src's first nbits
};

// A compact frame with random but valid contents: 1 or 2 channels (channel 2
// silent when silent_right), the given allocation table and block count.
std::vector<uint8_t> make_compact_frame(int channels, int alloc_table, int blocks, uint32_t seed, bool low_rate = false,
                                        bool silent_right = false);
