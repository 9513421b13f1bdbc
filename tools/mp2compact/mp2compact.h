// Converts a stream of standard MPEG-1/2 Layer II frames (as an encoder
// writes them) into the YMZ770's compact frames: each 32-bit header is
// rewritten in the compact layout, the check word of protected frames is
// dropped, and the last frame is made short (fewer than 36 blocks of 32
// samples), which is how the chip knows a phrase has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct mp2compact_info {
    int32_t frames;  // frames written
    int64_t samples; // samples per channel they decode to
    int32_t rate;
    int32_t channels;
};

// keep_samples > 0 keeps the frames that cover that many samples per channel
// and cuts the last one to the 32-sample blocks still needed; 0 keeps every
// frame. The last frame carries at most 35 blocks either way, so up to 32
// samples of a stream that ends on a frame boundary are dropped. On failure
// returns false with a message and leaves out unchanged.
bool mp2compact_convert(const uint8_t *data, size_t size, int64_t keep_samples, std::vector<uint8_t> &out,
                        mp2compact_info *info, char *msg, size_t msg_size);
