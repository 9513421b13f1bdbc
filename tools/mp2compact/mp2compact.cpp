// Standard Layer II frames to compact frames. The board's decoder does the
// parsing of frame contents: it gives each frame's allocation table, and the
// exact end of the short last frame.
#include "tools/mp2compact/mp2compact.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "board/devices/mpeg_audio.h"

namespace {

// Samples per channel in one Layer II frame, and the same frame counted in blocks of 32 samples
// (36 x 32 = 1152).
constexpr int32_t FRAME_SAMPLES = 1152;
constexpr int32_t FULL_BLOCKS = 36;

// Layer II bitrates in kbit/s by index, MPEG-1 then the lower rates of MPEG-2.
const int32_t bitrates[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
// Sample rates by the two rate bits, in the same two rows as the bitrates; index 3 gives 0, which
// split_frames refuses.
const int32_t rates[2][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}};

// One standard frame as found in the input: its byte offset, its byte length with padding, and its
// raw 32-bit header.
struct frame {
    size_t offset;
    size_t length;
    uint32_t header;
};

// Reads four bytes as a big-endian word, the order the frame header is stored in.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Walks the stream header by header, each frame's length giving the next header's position, so the
// input must be nothing but back-to-back frames; any gap, stray byte or cut tail fails with a
// message naming the byte. On failure frames may already hold the frames found before it.
bool split_frames(const uint8_t *data, size_t size, std::vector<frame> &frames, char *msg, size_t msg_size)
{
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 4) {
            std::snprintf(msg, msg_size, "incomplete frame header at byte %zu", pos);
            return false;
        }
        const uint32_t h = be32(data + pos);
        // The top 12 bits, the sync bits plus the high version bit, must all be set.
        if ((h >> 20) != 0xFFF) {
            std::snprintf(msg, msg_size, "no frame header at byte %zu", pos);
            return false;
        }
        // In the standard header, layer bits 18-17 read 2 for Layer II.
        if (((h >> 17) & 3) != 2) {
            std::snprintf(msg, msg_size, "the frame at byte %zu is not Layer II", pos);
            return false;
        }
        // Version bit 19 set picks the MPEG-1 row of both tables, clear picks the MPEG-2 row.
        const int mpeg2 = ((h >> 19) & 1) ? 0 : 1;
        const int32_t kbps = bitrates[mpeg2][(h >> 12) & 15];
        const int32_t rate = rates[mpeg2][(h >> 10) & 3];
        if (kbps == 0 || rate == 0) {
            std::snprintf(msg, msg_size, "the frame at byte %zu has a free-format or reserved bitrate or rate", pos);
            return false;
        }
        // Bytes per frame = 1152 samples x kbps x 1000 / 8 bits / rate, i.e. 144000 x kbps / rate
        // rounded down, plus padding bit 9. Example: 128 kbit/s at 44100 Hz gives 417 bytes, or
        // 418 when padded.
        const size_t length = size_t(144000) * size_t(kbps) / size_t(rate) + ((h >> 9) & 1);
        if (length > size - pos) {
            std::snprintf(msg, msg_size, "the frame at byte %zu is cut short (%zu of %zu bytes)", pos, size - pos,
                          length);
            return false;
        }
        frames.push_back({pos, length, h});
        pos += length;
    }
    // An empty input reaches here without entering the loop.
    if (frames.empty()) {
        std::snprintf(msg, msg_size, "no Layer II frames");
        return false;
    }
    return true;
}

// Appends v as four big-endian bytes.
void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// The compact header: sync, version/layer value, an unused bit, c, rate, the
// two low bits of the block count (3c + them), mode, extension, allocation
// table, an unused bit.
uint32_t compact_header(uint32_t standard, int32_t blocks, int32_t alloc_table)
{
    // v keeps the standard header's version and layer bits (19-17) at the same place.
    const uint32_t v = (standard >> 17) & 7;
    // The block count is split as 3c + x: 36 full blocks give c = 12 and x = 0; 35 blocks give c =
    // 11 and x = 2.
    const uint32_t c = uint32_t(blocks / 3);
    const uint32_t x = uint32_t(blocks % 3);
    const uint32_t rate = (standard >> 10) & 3;
    const uint32_t mode = (standard >> 6) & 3;
    const uint32_t extension = (standard >> 4) & 3;
    // The allocation table index goes to bits 3-1; bit 16 and bit 0 stay zero, and the standard
    // bitrate, padding and private bits are not carried over.
    return 0xFFFu << 20 | v << 17 | c << 12 | rate << 10 | x << 8 | mode << 6 | extension << 4 |
           uint32_t(alloc_table) << 1;
}

} // namespace

bool mp2compact_convert(const uint8_t *data, size_t size, int64_t keep_samples, std::vector<uint8_t> &out,
                        mp2compact_info *info, char *msg, size_t msg_size)
{
    // Positions handed to the decoder are bit offsets in int32_t, so the byte count times 8 must
    // fit.
    if (size > size_t(INT32_MAX / 8)) {
        std::snprintf(msg, msg_size, "the stream is too large (at most %d bytes)", INT32_MAX / 8);
        return false;
    }
    std::vector<frame> frames;
    if (!split_frames(data, size, frames, msg, msg_size))
        return false;

    // Frames to keep, and the blocks of the last one.
    size_t count = frames.size();
    // Without trimming the last frame still drops to 35 blocks, because the last frame must be
    // short.
    int32_t last_blocks = FULL_BLOCKS - 1;
    // Trimming applies only when keep_samples is positive and below what the frames hold;
    // otherwise every frame is kept.
    if (keep_samples > 0 && keep_samples < int64_t(count) * FRAME_SAMPLES) {
        // Example: keep_samples = 3000 keeps ceil(3000 / 1152) = 3 frames; rest = 3000 - 2304 =
        // 696 samples, rounded up to 22 blocks, so 3008 samples are written.
        count = size_t((keep_samples + FRAME_SAMPLES - 1) / FRAME_SAMPLES);
        const int64_t rest = keep_samples - int64_t(count - 1) * FRAME_SAMPLES;
        last_blocks = int32_t((rest + 31) / 32);
        // A rest of exactly 1152 would need 36 blocks, which a short frame cannot carry, so it is
        // held to 35.
        if (last_blocks > FULL_BLOCKS - 1)
            last_blocks = FULL_BLOCKS - 1;
    }

    // One decoder goes through the standard frames in order, each at its own byte offset, to learn
    // each frame's allocation table.
    auto dec = std::make_unique<mpeg_audio>();
    mpeg_audio_init(dec.get(), data, MPEG_AUDIO_L2_ANY, false, 0);
    std::vector<uint8_t> result;
    std::vector<int16_t> pcm(MPEG_AUDIO_MAX_OUTPUT);
    int32_t rate = 0, channels = 0;
    for (size_t i = 0; i < count; i++) {
        const frame &f = frames[i];
        // The decoder's position and limit are in bits; the limit stops it at this frame's end.
        int32_t pos = int32_t(f.offset * 8), samples = 0;
        if (!mpeg_audio_decode_frame(dec.get(), &pos, int32_t((f.offset + f.length) * 8), pcm.data(), &samples, &rate,
                                     &channels)) {
            std::snprintf(msg, msg_size, "the frame at byte %zu does not decode", f.offset);
            return false;
        }
        // The table index the decoder chose must be 0 to 4 before it goes into the compact header.
        if (dec->alloc_table < 0 || dec->alloc_table > 4) {
            std::snprintf(msg, msg_size, "the frame at byte %zu uses a bitrate its mode does not allow", f.offset);
            return false;
        }
        const bool last = i + 1 == count;
        const size_t start = result.size();
        put32(result, compact_header(f.header, last ? last_blocks : FULL_BLOCKS, dec->alloc_table));
        // Protection bit 16 clear means a 2-byte check word follows the header; the compact frame
        // keeps only the bytes after it.
        const size_t body = 4 + (((f.header >> 16) & 1) ? 0 : 2); // skip the check word
        result.insert(result.end(), data + f.offset + body, data + f.offset + f.length);
        if (!last)
            continue;

        // Cut the short frame right after the last granule it decodes, so
        // nothing of its unused sample data can be taken for a frame.
        auto check = std::make_unique<mpeg_audio>();
        // A fresh decoder reads only the compact frame just written, from its first byte, and
        // leaves end at the bit just past what it decoded.
        mpeg_audio_init(check.get(), result.data() + start, MPEG_AUDIO_COMPACT, false, 0);
        int32_t end = 0, n = 0, r = 0, c = 0;
        if (!mpeg_audio_decode_frame(check.get(), &end, int32_t((result.size() - start) * 8), pcm.data(), &n, &r, &c)) {
            std::snprintf(msg, msg_size, "the short last frame (from byte %zu) does not decode", f.offset);
            return false;
        }
        // Keeps ceil(end / 8) bytes and clears the unused low bits of the final byte; end = 1003
        // keeps 126 bytes and ANDs the last one with 0xE0.
        result.resize(start + size_t(end + 7) / 8);
        if (end % 8)
            result.back() &= uint8_t(0xFF << (8 - end % 8));
    }

    // out changes only here, after every frame has succeeded.
    out.swap(result);
    if (info) {
        info->frames = int32_t(count);
        // The full frames plus the last one's blocks of 32, e.g. 2 x 1152 + 22 x 32 = 3008.
        info->samples = int64_t(count - 1) * FRAME_SAMPLES + int64_t(last_blocks) * 32;
        // Rate and channels are those the last standard frame decoded to.
        info->rate = rate;
        info->channels = channels;
    }
    return true;
}
