// mpadec [--compact] FILE OUTFILE
//
// Decodes a stream of Layer II frames (standard ones, or the YMZ770's compact
// frames with --compact) with the board's frame decoder and writes the
// samples, channels interleaved, as signed 16-bit little-endian values.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "board/devices/mpeg_audio.h"
#include "tools/common/tool_files.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: mpadec [--compact] FILE OUTFILE\n"
                         "Decodes Layer II frames (compact YMZ770 frames with --compact) to signed\n"
                         "16-bit little-endian samples, channels interleaved.\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    bool compact = false;
    const char *paths[2] = {nullptr, nullptr};
    int npaths = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--compact") == 0)
            compact = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return usage();
        else if (npaths < 2)
            paths[npaths++] = argv[i];
        else
            return usage();
    }
    if (npaths != 2)
        return usage();

    std::vector<uint8_t> data;
    char msg[512];
    if (!tool_read_file(paths[0], &data, msg, sizeof msg)) {
        std::fprintf(stderr, "mpadec: %s\n", msg);
        return 1;
    }
    // Decoder positions are bit offsets in int32_t, so the file's size times 8 must fit.
    if (data.size() > size_t(INT32_MAX / 8)) {
        std::fprintf(stderr, "mpadec: %s is too large (at most %d bytes)\n", paths[0], INT32_MAX / 8);
        return 1;
    }

    auto dec = std::make_unique<mpeg_audio>();
    // One decoder reads the whole file in the chosen mode, with pos and limit counted in bits.
    mpeg_audio_init(dec.get(), data.data(), compact ? MPEG_AUDIO_COMPACT : MPEG_AUDIO_L2_ANY, false, 0);
    const int32_t limit = int32_t(data.size() * 8);
    int32_t pos = 0;
    long frames = 0;
    long long samples = 0;
    int32_t rate = 0, channels = 0;
    std::vector<uint8_t> pcm;
    int16_t out[MPEG_AUDIO_MAX_OUTPUT];
    // Frames are decoded back to back until the decoder reports failure; whatever follows that
    // point is ignored without a message.
    for (;;) {
        int32_t count = 0, frame_rate = 0, frame_channels = 0;
        if (!mpeg_audio_decode_frame(dec.get(), &pos, limit, out, &count, &frame_rate, &frame_channels))
            break;
        frames++;
        // count is samples per channel, so the total printed is per channel too.
        samples += count;
        // The rate and channels printed are those of the last frame decoded.
        rate = frame_rate;
        channels = frame_channels;
        // count x channels interleaved values, each written low byte first.
        for (int32_t i = 0; i < count * frame_channels; i++) {
            pcm.push_back(uint8_t(out[i]));
            pcm.push_back(uint8_t(uint16_t(out[i]) >> 8));
        }
    }
    // Nothing is written when not even the first frame decodes.
    if (frames == 0) {
        std::fprintf(stderr, "mpadec: no %s frames in %s\n", compact ? "compact" : "Layer II", paths[0]);
        return 1;
    }

    if (!tool_write_file(paths[1], pcm.data(), pcm.size(), msg, sizeof msg)) {
        std::fprintf(stderr, "mpadec: %s\n", msg);
        return 1;
    }
    std::printf("%ld frames, %lld samples, %d Hz, %d channel%s\n", frames, samples, rate, channels,
                channels == 1 ? "" : "s");
    return 0;
}
