// nb7k-run: boots the NB7000-B on a ROM set without any window and runs it
// through the game adapter for a number of frames, with optional per-frame
// CRCs, inputs, the last picture as PPM, the sound as WAV, machine states
// saved and loaded, and a rewind check.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>

#include "board/adapter.h"
#include "board/board.h"
#include "board/mstate.h"
#include "frontend/fe_files.h"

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
    "  --wav FILE       write the sound as 16 kHz mono 16-bit WAV\n"
    "  --save-at N FILE save the machine state to FILE after N frames\n"
    "  --load FILE      start from a machine state saved by --save-at (frames count from 0 after it)\n"
    "  --rewind-test N  run N frames with a rewind snapshot after every 4th, then step back through\n"
    "                   all of them and check each restored machine against the one recorded\n";

// Command-line settings; -1 in save_at and rewind_frames, and a null path, mean the option was not
// given.
struct options {
    const char *rom = nullptr;
    // Stays -1 until --game names a known game; parse_args requires that it does.
    int game = -1;
    bool interpreter = false;
    long frames = 600;
    const char *inputs = nullptr;
    bool frame_crc = false;
    const char *ppm = nullptr;
    const char *wav = nullptr;
    long save_at = -1;
    const char *save_file = nullptr;
    const char *load = nullptr;
    long rewind_frames = -1;
};

// One line of the inputs file: from frame on, the game is given word.
struct input_change {
    long frame;
    uint32_t word;
};

// Accepts a game by its id or by its index written as one digit; anything else gives -1.
int game_from_text(const char *text)
{
    for (int g = 0; g < ROMSET_GAME_COUNT; g++) {
        const romset_game *rec = romset_game_by_index(g);
        // The digit form matches one character and needs the text to end after it, so "01" or "10"
        // match no index.
        if (std::strcmp(text, rec->id) == 0 || (text[0] == char('0' + g) && !text[1]))
            return g;
    }
    return -1;
}

// Reads a non-negative decimal number; empty text, trailing characters, overflow (errno) and
// negatives return false and leave out untouched.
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
    // Flags without a value are tested first; every other argument needs one more after it, so an
    // option missing its value, or a stray word at the end, gets the "needs a value" message.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(a, "--interpreter")) {
            o->interpreter = true;
        } else if (!std::strcmp(a, "--frame-crc")) {
            o->frame_crc = true;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            // Help prints and ends the program at once with status 0, whatever else is on the
            // line.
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
        } else if (!std::strcmp(a, "--save-at")) {
            // --save-at takes two values, so both must be present before the count is parsed.
            if (i + 2 >= argc || !parse_long(argv[i + 1], &o->save_at)) {
                std::fprintf(stderr, "nb7k-run: --save-at takes a frame count and a file\n");
                return false;
            }
            o->save_file = argv[i + 2];
            i += 2;
        } else if (!std::strcmp(a, "--load")) {
            o->load = argv[++i];
        } else if (!std::strcmp(a, "--rewind-test")) {
            if (!parse_long(argv[++i], &o->rewind_frames)) {
                std::fprintf(stderr, "nb7k-run: --rewind-test takes a whole number, not \"%s\"\n", argv[i]);
                return false;
            }
        } else {
            std::fprintf(stderr, "nb7k-run: unknown option %s\n", a);
            return false;
        }
    }
    if (!o->rom || o->game < 0) {
        std::fprintf(stderr, "nb7k-run: --rom and --game are needed\n");
        return false;
    }
    // --rewind-test also sets the frame count, overriding --frames in either order.
    if (o->rewind_frames >= 0)
        o->frames = o->rewind_frames;
    // A save after exactly o->frames frames is allowed; main makes that one after its loop.
    if (o->save_file && o->save_at > o->frames) {
        std::fprintf(stderr, "nb7k-run: --save-at %ld lies past the last frame (%ld)\n", o->save_at, o->frames);
        return false;
    }
    return true;
}

// Why a path that exists cannot be read as a file, or null when it can be
// tried: a folder (or a device) opens, but reading it gives nothing useful.
const char *not_a_file(const char *path)
{
    struct stat st;
    // A path stat cannot see is left to fopen, whose errno then gives the reason.
    if (stat(path, &st) != 0)
        return nullptr; // opening it tells why
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    // Devices, pipes and the like are turned away too.
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    return nullptr;
}

// "FRAME WORD" lines (the word in decimal or 0x hexadecimal); '#' starts a comment.
bool read_inputs(const char *path, std::vector<input_change> *out)
{
    if (const char *why = not_a_file(path)) {
        std::fprintf(stderr, "nb7k-run: cannot read the inputs from %s: %s\n", path, why);
        return false;
    }
    FILE *f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "nb7k-run: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    char line[256];
    int number = 0;
    bool ok = true;
    // Stops at the first bad line; ok carries that out of the loop so the file is still closed.
    while (ok && std::fgets(line, sizeof line, f)) {
        number++;
        // Everything from '#' on is dropped before parsing, so a comment-only line counts as
        // blank.
        if (char *hash = std::strchr(line, '#'))
            *hash = 0;
        char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        // Blank lines are skipped but still counted, keeping the line numbers in messages right.
        if (*p == '\n' || *p == '\r' || !*p)
            continue;
        char *end = nullptr;
        errno = 0;
        const long long frame = std::strtoll(p, &end, 10);
        // The frame must be a non-negative decimal followed by a space or tab; "12" alone or
        // "12,5" fails.
        bool good = end != p && (*end == ' ' || *end == '\t') && frame >= 0 && !errno;
        unsigned long long word = 0;
        if (good) {
            while (*end == ' ' || *end == '\t')
                end++;
            char *after = nullptr;
            // strtoull would turn "-1" into a large value without an error, so a leading minus is
            // forced out of range; base 0 takes 0x hexadecimal and reads a leading 0 as octal.
            word = *end == '-' ? ~0ull : std::strtoull(end, &after, 0);
            // after stays null when the minus case skipped strtoull, which fails the line as well.
            good = after && after != end && !errno && word <= 0xFFFFFFFFull;
            while (good && (*after == ' ' || *after == '\t' || *after == '\n' || *after == '\r'))
                after++;
            // Only spaces, tabs and the line end may follow the word.
            good = good && !*after;
        }
        // Equal frames are allowed; main applies them in file order, so the later word wins for
        // that frame.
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

// zlib's crc32_z from 0 over the pixels, each word laid out big-endian as --frame-crc describes.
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
    // Binary PPM with 8-bit channels; the pixel bytes follow the frame's words in order, so frame
    // must hold width x height words.
    std::fprintf(f, "P6\n%d %d\n255\n", BOARD_FRAME_WIDTH, BOARD_FRAME_HEIGHT);
    std::vector<uint8_t> rgb(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); i++) {
        // Each 0x00RRGGBB word becomes three bytes, its top byte dropped.
        rgb[3 * i] = uint8_t(frame[i] >> 16);
        rgb[3 * i + 1] = uint8_t(frame[i] >> 8);
        rgb[3 * i + 2] = uint8_t(frame[i]);
    }
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // Both the write and the close must succeed; a failed close can mean buffered bytes never
    // reached the file.
    return std::fclose(f) == 0 && ok;
}

// The adapter's conversion: x 32768, then limited and truncated toward zero.
int16_t to_s16(float sample)
{
    // Examples: 0.5 gives 16384; 1.0 gives 32768, held to 32767; -1.0 gives exactly -32768;
    // -0.00002 gives -0.65, truncated to 0.
    const double s = double(sample) * 32768.0;
    if (s > 32767.0)
        return 32767;
    return int16_t(s < -32768.0 ? -32768.0 : s);
}

// Appends the low n bytes of v, least significant first.
void put_le(std::vector<uint8_t> &out, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool write_wav(const char *path, const std::vector<float> &samples)
{
    // Two bytes per mono sample.
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    // 44 bytes hold the RIFF header, the format chunk and the data chunk header written below.
    out.reserve(44 + data_bytes);
    const char *riff = "RIFF", *wave = "WAVEfmt ", *data = "data";
    out.insert(out.end(), riff, riff + 4);
    // The RIFF size counts what follows its own 8 bytes: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data header, 36 in all, plus the samples.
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

// Unloads the game however main ends.
struct adapter_session {
    // rec starts zeroed, so unload is null until adapter_init fills it.
    fe_adapter rec{};
    ~adapter_session()
    {
        // unload is called only once the adapter has set it.
        if (rec.unload)
            rec.unload();
    }
};

bool save_state_file(const fe_adapter &rec, const char *path)
{
    size_t len = 0;
    // The state comes back in a buffer released with free below.
    void *state = rec.save_state(&len);
    if (!state) {
        std::fprintf(stderr, "nb7k-run: the machine state could not be made\n");
        return false;
    }
    // The buffer is freed whether or not the write worked.
    const bool ok = fe_write_file_atomic(path, state, len);
    std::free(state);
    if (!ok)
        std::fprintf(stderr, "nb7k-run: cannot write %s\n", path);
    return ok;
}

bool load_state_file(const fe_adapter &rec, const char *path)
{
    if (const char *why = not_a_file(path)) {
        std::fprintf(stderr, "nb7k-run: cannot read %s: %s, not a machine state\n", path, why);
        return false;
    }
    size_t len = 0;
    // The file's buffer is released with free below.
    char *data = fe_read_file(path, &len);
    if (!data) {
        std::fprintf(stderr, "nb7k-run: cannot read %s\n", path);
        return false;
    }
    char message[300] = "";
    // load_state runs only after check_state accepts the data; message holds the reason from
    // whichever refused.
    const bool ok =
        rec.check_state(data, len, message, sizeof message) && rec.load_state(data, len, message, sizeof message);
    std::free(data);
    if (!ok)
        std::fprintf(stderr, "nb7k-run: %s: %s\n", path, message);
    return ok;
}

// A quick 64-bit digest of a memory image (four interleaved lanes).
uint64_t digest(const void *data, size_t bytes)
{
    // Only whole 64-bit words are read: bytes past the last multiple of 8 are not hashed.
    const uint64_t *w = static_cast<const uint64_t *>(data);
    uint64_t h[4] = {1, 2, 3, 4};
    const size_t n = bytes / 8;
    size_t i = 0;
    // Words go four at a time into four lanes; the 1 to 3 left over are folded into lane 0.
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; k++)
            h[k] = (h[k] ^ w[i + size_t(k)]) * 0x9E3779B97F4A7C15ull;
    for (; i < n; i++)
        h[0] = (h[0] ^ w[i]) * 0x9E3779B97F4A7C15ull;
    return h[0] ^ (h[1] << 1) ^ (h[2] << 2) ^ (h[3] << 3);
}

// What a rewind snapshot must bring back.
struct rewind_point {
    // The frame after which the snapshot was taken, counted from 0.
    long frame;
    std::vector<uint8_t> snapshot;
    // Digests taken when the snapshot was made, compared after it is loaded back.
    uint64_t ram, vram, machine;
};

void measure(board *b, rewind_point *p)
{
    // The blitter is brought to idle before video memory and the machine state are read.
    blit_wait_idle(&b->blitter);
    p->ram = digest(b->ram.data(), BOARD_RAM_SIZE);
    const blit_bitmap *v = b->blitter.vram;
    // Video memory spans pitch x height pixels of 4 bytes each.
    p->vram = digest(v->pixels, size_t(v->pitch) * size_t(v->height) * 4);
    std::vector<uint8_t> machine;
    mstate_write(b, machine, true);
    // The length is mixed in because the digest skips a tail shorter than 8 bytes, so a state
    // differing only in such a tail or in its size still shows.
    p->machine = digest(machine.data(), machine.size() & ~size_t(7)) ^ machine.size();
}

// Steps back through the snapshots, newest first; false after the first mismatch.
bool rewind_check(const fe_adapter &rec, std::vector<rewind_point> &points)
{
    // Total snapshot bytes, used only for the average printed at the end.
    size_t bytes = 0;
    for (const rewind_point &p : points)
        bytes += p.snapshot.size();
    // i-- > 0 counts from the last index down to 0 without wrapping size_t.
    for (size_t i = points.size(); i-- > 0;) {
        rewind_point &p = points[i];
        // Each snapshot is loaded into the running machine, which measure then reads through
        // adapter_board.
        if (!rec.rewind_load(p.snapshot.data(), p.snapshot.size(), 1)) {
            std::fprintf(stderr, "nb7k-run: rewind snapshot %zu (after frame %ld) was refused\n", i, p.frame);
            return false;
        }
        rewind_point now{};
        measure(adapter_board, &now);
        // RAM is compared first, then video memory, then the rest of the state; only the first
        // part that differs is reported.
        const char *what = now.ram != p.ram           ? "RAM"
                           : now.vram != p.vram       ? "video memory"
                           : now.machine != p.machine ? "registers and devices"
                                                      : nullptr;
        if (what) {
            std::fprintf(stderr, "nb7k-run: rewind snapshot %zu (after frame %ld): %s differ\n", i, p.frame, what);
            return false;
        }
    }
    // Reached only when every snapshot matched; an empty list prints 0 KB rather than dividing by
    // zero.
    std::printf("rewind %zu snapshots, %.1f KB on average, restored exactly\n", points.size(),
                points.empty() ? 0.0 : double(bytes) / 1024.0 / double(points.size()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    options o;
    // Usage mistakes and a bad inputs file exit with 2; failures once the machine is being set up
    // exit with 1.
    if (!parse_args(argc, argv, &o)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::vector<input_change> inputs;
    if (o.inputs && !read_inputs(o.inputs, &inputs))
        return 2;

    using clock = std::chrono::steady_clock;
    // Timing starts before the ROM set loads, so the first-frame time includes loading and
    // booting.
    const clock::time_point start = clock::now();
    adapter_use_interpreter = o.interpreter ? 1 : 0;
    // The session unloads the game on every return below, the error returns included.
    adapter_session session;
    fe_adapter &rec = session.rec;
    adapter_init(&rec, o.game);
    char message[4096] = "";
    if (!rec.load_rom(o.rom, message, sizeof message)) {
        std::fprintf(stderr, "nb7k-run: %s\n", message);
        return 1;
    }
    // A loaded state replaces the booted machine, and frame numbers for inputs, --save-at and CRCs
    // start again from 0.
    if (o.load && !load_state_file(rec, o.load))
        return 1;
    // The adapter's machine, read directly for sound, pictures, digests and the counters.
    board *b = adapter_board;

    std::vector<float> sound;
    std::vector<rewind_point> points;
    size_t next_input = 0;
    double first_frame = 0.0;
    for (long f = 0; f < o.frames; f++) {
        // The state is saved before frame save_at runs, i.e. after save_at frames; --save-at 0
        // saves the machine as loaded or booted.
        if (f == o.save_at && !save_state_file(rec, o.save_file))
            return 1;
        // Applies every change due by this frame in file order; a word holds until a later line
        // replaces it.
        while (next_input < inputs.size() && inputs[next_input].frame <= f)
            rec.set_inputs(inputs[next_input++].word);
        int count = 0;
        // The frame's result is not checked; the run goes on regardless.
        rec.run_frame(nullptr, &count, message, sizeof message);
        if (f == 0)
            first_frame = std::chrono::duration<double>(clock::now() - start).count();
        // b->audio is appended after every frame, building the sound for the WAV.
        if (o.wav)
            sound.insert(sound.end(), b->audio.begin(), b->audio.end());
        if (o.frame_crc)
            std::printf("frame %ld crc 0x%08" PRIx32 "\n", f, frame_crc(b->frame));
        // A snapshot after every 4th frame: f = 3, 7, 11 and so on, so 10 frames give 2 snapshots.
        if (o.rewind_frames >= 0 && (f + 1) % 4 == 0) {
            rewind_point p{};
            p.frame = f;
            size_t len = 0;
            void *snap = rec.rewind_save(&len);
            if (!snap) {
                std::fprintf(stderr, "nb7k-run: no rewind snapshot after frame %ld\n", f);
                return 1;
            }
            // The snapshot is copied and its buffer freed, so each point owns its bytes.
            p.snapshot.assign(static_cast<uint8_t *>(snap), static_cast<uint8_t *>(snap) + len);
            std::free(snap);
            // Measured right after saving, so the digests describe the state the snapshot holds.
            measure(b, &p);
            points.push_back(std::move(p));
        }
    }
    // --save-at equal to the frame count is handled here, since the loop never reaches f ==
    // o.frames.
    if (o.save_at == o.frames && o.save_file && !save_state_file(rec, o.save_file))
        return 1;
    const double wall = std::chrono::duration<double>(clock::now() - start).count();

    const sh_cpu &cpu = b->cpu;
    // The compiled share is cycles_native over both counters; with no cycles it prints 0%.
    const uint64_t run = cpu.cycles_native + cpu.cycles_interp;
    std::printf("frames %ld, emulated cycles %" PRIu64 ", instructions interpreted %" PRIu64
                ", instructions compiled %" PRIu64 ", compiled cycles %.2f%%, wall time %.3f s (first frame %.3f s)\n",
                o.frames, b->maincpu.total_cycles, cpu.insns_interp, board_insns_compiled(b),
                run ? 100.0 * double(cpu.cycles_native) / double(run) : 0.0, wall, first_frame);
    // Picture and sound are written from the final state before the rewind check loads older
    // snapshots into the machine.
    if (o.ppm && !write_ppm(o.ppm, b->frame)) {
        std::fprintf(stderr, "nb7k-run: cannot write %s\n", o.ppm);
        return 1;
    }
    if (o.wav && !write_wav(o.wav, sound)) {
        std::fprintf(stderr, "nb7k-run: cannot write %s\n", o.wav);
        return 1;
    }
    if (o.rewind_frames >= 0 && !rewind_check(rec, points))
        return 1;
    return 0;
}
