// nb7k-run: boots the NB7000-B on a ROM set without any window and runs it
// for a number of frames, with optional per-frame CRCs, inputs, the last
// picture as PPM and the sound as WAV.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "board/board.h"

namespace {

const char USAGE[] =
    "usage: nb7k-run --rom PATH --game ID [options]\n"
    "  --rom PATH       the ROM set: a zip archive or a folder\n"
    "  --game ID        vantor2, tovel or candorel (or 0, 1, 2)\n"
    "  --interpreter    run the SH-3 program on the interpreter only\n"
    "  --frames N       frames to run (default 600)\n"
    "  --inputs FILE    input words: lines of \"FRAME WORD\"; each word holds until the next line\n"
    "  --frame-crc      print each frame's CRC-32 (its 320 x 240 pixels as big-endian 0x00RRGGBB words)\n"
    "  --ppm FILE       write the last frame as a PPM picture\n"
    "  --wav FILE       write the sound as 16 kHz mono 16-bit WAV\n";

struct options {
    const char *rom = nullptr;
    int game = -1;
    bool interpreter = false;
    long frames = 600;
    const char *inputs = nullptr;
    bool frame_crc = false;
    const char *ppm = nullptr;
    const char *wav = nullptr;
};

struct input_change {
    long frame;
    uint32_t word;
};

int game_from_text(const char *text)
{
    for (int g = 0; g < ROMSET_GAME_COUNT; g++) {
        const romset_game *rec = romset_game_by_index(g);
        if (std::strcmp(text, rec->id) == 0 || (text[0] == char('0' + g) && !text[1]))
            return g;
    }
    return -1;
}

bool parse_long(const char *text, long *out)
{
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || errno || v < 0)
        return false;
    *out = v;
    return true;
}

// Parses the command line; prints the reason and returns false on a mistake.
bool parse_args(int argc, char **argv, options *o)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(a, "--interpreter")) {
            o->interpreter = true;
        } else if (!std::strcmp(a, "--frame-crc")) {
            o->frame_crc = true;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (!has_value) {
            std::fprintf(stderr, "nb7k-run: %s needs a value (or is not an option)\n", a);
            return false;
        } else if (!std::strcmp(a, "--rom")) {
            o->rom = argv[++i];
        } else if (!std::strcmp(a, "--game")) {
            o->game = game_from_text(argv[++i]);
            if (o->game < 0) {
                std::fprintf(stderr, "nb7k-run: unknown game \"%s\" (vantor2, tovel, candorel or 0-2)\n", argv[i]);
                return false;
            }
        } else if (!std::strcmp(a, "--frames")) {
            if (!parse_long(argv[++i], &o->frames)) {
                std::fprintf(stderr, "nb7k-run: --frames takes a whole number, not \"%s\"\n", argv[i]);
                return false;
            }
        } else if (!std::strcmp(a, "--inputs")) {
            o->inputs = argv[++i];
        } else if (!std::strcmp(a, "--ppm")) {
            o->ppm = argv[++i];
        } else if (!std::strcmp(a, "--wav")) {
            o->wav = argv[++i];
        } else {
            std::fprintf(stderr, "nb7k-run: unknown option %s\n", a);
            return false;
        }
    }
    if (!o->rom || o->game < 0) {
        std::fprintf(stderr, "nb7k-run: --rom and --game are needed\n");
        return false;
    }
    return true;
}

// "FRAME WORD" lines (the word in decimal or 0x hexadecimal); '#' starts a comment.
bool read_inputs(const char *path, std::vector<input_change> *out)
{
    FILE *f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "nb7k-run: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    char line[256];
    int number = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f)) {
        number++;
        if (char *hash = std::strchr(line, '#'))
            *hash = 0;
        char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\n' || *p == '\r' || !*p)
            continue;
        char *end = nullptr;
        errno = 0;
        const long long frame = std::strtoll(p, &end, 10);
        bool good = end != p && (*end == ' ' || *end == '\t') && frame >= 0 && !errno;
        unsigned long long word = 0;
        if (good) {
            while (*end == ' ' || *end == '\t')
                end++;
            char *after = nullptr;
            word = *end == '-' ? ~0ull : std::strtoull(end, &after, 0);
            good = after && after != end && !errno && word <= 0xFFFFFFFFull;
            while (good && (*after == ' ' || *after == '\t' || *after == '\n' || *after == '\r'))
                after++;
            good = good && !*after;
        }
        if (!good || (!out->empty() && frame < out->back().frame)) {
            std::fprintf(stderr, "nb7k-run: %s:%d: expected \"FRAME WORD\" with frames in ascending order\n", path,
                         number);
            ok = false;
        } else {
            out->push_back({long(frame), uint32_t(word)});
        }
    }
    std::fclose(f);
    return ok;
}

uint32_t frame_crc(const std::vector<uint32_t> &frame)
{
    std::vector<uint8_t> bytes(frame.size() * 4);
    for (size_t i = 0; i < frame.size(); i++) {
        bytes[4 * i] = uint8_t(frame[i] >> 24);
        bytes[4 * i + 1] = uint8_t(frame[i] >> 16);
        bytes[4 * i + 2] = uint8_t(frame[i] >> 8);
        bytes[4 * i + 3] = uint8_t(frame[i]);
    }
    return uint32_t(crc32_z(0, bytes.data(), bytes.size()));
}

bool write_ppm(const char *path, const std::vector<uint32_t> &frame)
{
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", BOARD_FRAME_WIDTH, BOARD_FRAME_HEIGHT);
    std::vector<uint8_t> rgb(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); i++) {
        rgb[3 * i] = uint8_t(frame[i] >> 16);
        rgb[3 * i + 1] = uint8_t(frame[i] >> 8);
        rgb[3 * i + 2] = uint8_t(frame[i]);
    }
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

// The adapter's conversion: x 32768, then limited and truncated toward zero.
int16_t to_s16(float sample)
{
    const double s = double(sample) * 32768.0;
    if (s > 32767.0)
        return 32767;
    return int16_t(s < -32768.0 ? -32768.0 : s);
}

void put_le(std::vector<uint8_t> &out, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool write_wav(const char *path, const std::vector<float> &samples)
{
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + data_bytes);
    const char *riff = "RIFF", *wave = "WAVEfmt ", *data = "data";
    out.insert(out.end(), riff, riff + 4);
    put_le(out, 36 + data_bytes, 4);
    out.insert(out.end(), wave, wave + 8);
    put_le(out, 16, 4);                   // format chunk size
    put_le(out, 1, 2);                    // PCM
    put_le(out, 1, 2);                    // mono
    put_le(out, BOARD_SOUND_RATE, 4);     // samples per second
    put_le(out, BOARD_SOUND_RATE * 2, 4); // bytes per second
    put_le(out, 2, 2);                    // bytes per sample frame
    put_le(out, 16, 2);                   // bits per sample
    out.insert(out.end(), data, data + 4);
    put_le(out, data_bytes, 4);
    for (float s : samples)
        put_le(out, uint16_t(to_s16(s)), 2);
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

struct board_owner {
    board *b = new board();
    board_owner() { board_init(b); }
    ~board_owner()
    {
        board_destroy(b);
        delete b;
    }
};

} // namespace

int main(int argc, char **argv)
{
    options o;
    if (!parse_args(argc, argv, &o)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::vector<input_change> inputs;
    if (o.inputs && !read_inputs(o.inputs, &inputs))
        return 2;

    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    board_owner owner;
    board *b = owner.b;
    b->use_recompiler = o.interpreter ? 0 : 1;
    std::string message;
    if (!board_load_rom_set(b, o.game, o.rom, &message)) {
        std::fprintf(stderr, "nb7k-run: %s\n", message.c_str());
        return 1;
    }
    board_reset(b, nullptr, 0, nullptr, 0);
    if (!b->recomp_error.empty())
        std::fprintf(stderr, "nb7k-run: SH-3 recompiler off (%s); using the interpreter\n", b->recomp_error.c_str());

    std::vector<float> sound;
    size_t next_input = 0;
    double first_frame = 0.0;
    bool stop_reported = false;
    for (long f = 0; f < o.frames; f++) {
        while (next_input < inputs.size() && inputs[next_input].frame <= f)
            b->input_word = inputs[next_input++].word;
        const bool translating = b->use_recompiler;
        board_run_frame(b);
        if (f == 0)
            first_frame = std::chrono::duration<double>(clock::now() - start).count();
        if (translating && !b->use_recompiler && !stop_reported) {
            std::fprintf(stderr, "nb7k-run: SH-3 recompiler stopped (%s); continuing on the interpreter\n",
                         b->recomp_error.c_str());
            stop_reported = true;
        }
        if (o.wav)
            sound.insert(sound.end(), b->audio.begin(), b->audio.end());
        if (o.frame_crc)
            std::printf("frame %ld crc 0x%08" PRIx32 "\n", f, frame_crc(b->frame));
    }
    const double wall = std::chrono::duration<double>(clock::now() - start).count();

    const sh_cpu &cpu = b->cpu;
    const uint64_t run = cpu.cycles_native + cpu.cycles_interp;
    std::printf("frames %ld, emulated cycles %" PRIu64 ", instructions interpreted %" PRIu64
                ", instructions compiled %" PRIu64 ", compiled cycles %.2f%%, wall time %.3f s (first frame %.3f s)\n",
                o.frames, b->maincpu.total_cycles, cpu.insns_interp, board_insns_compiled(b),
                run ? 100.0 * double(cpu.cycles_native) / double(run) : 0.0, wall, first_frame);
    if (o.ppm && !write_ppm(o.ppm, b->frame)) {
        std::fprintf(stderr, "nb7k-run: cannot write %s\n", o.ppm);
        return 1;
    }
    if (o.wav && !write_wav(o.wav, sound)) {
        std::fprintf(stderr, "nb7k-run: cannot write %s\n", o.wav);
        return 1;
    }
    return 0;
}
