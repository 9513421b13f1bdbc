// nb7k-run: a headless run with its frame CRCs, picture and sound files;
// command-line mistakes; and sets that fail verification, whose message must
// reach the user unchanged.
#include <sys/wait.h>

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "board/romset.h"
#include "tests/board/board_fixture.h"
#include "tools/mkromset/mkromset.h"

namespace {

// status stays -1 unless the child exited normally; run_tool fills it from WIFEXITED/WEXITSTATUS,
// so a crash or signal shows as -1 rather than as an exit code.
struct run_output {
    int status = -1;
    std::string out, err;
};

// Reads the whole file as bytes into a string; a file that cannot be opened yields an empty
// string, which the callers then see as empty output.
std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The command goes through the shell with stdout and stderr sent to two files in one static
// scratch folder that every call shares, so each call overwrites the last one's output and calls
// must not overlap.
run_output run_tool(const std::string &args)
{
    static homebrew_scratch scratch;
    run_output r;
    const std::string out = scratch.path + "/out.txt", err = scratch.path + "/err.txt";
    const std::string cmd = std::string(VTQ_BIN_DIR) + "/nb7k-run " + args + " > " + out + " 2> " + err;
    const int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Turns each 32-bit pixel into four bytes, high byte first (0x00112233 becomes 00 11 22 33), then
// takes zlib's CRC-32 from seed 0, so the result can be compared with the tool's --frame-crc
// lines.
uint32_t crc_of_big_endian_words(const std::vector<uint32_t> &frame)
{
    std::vector<uint8_t> bytes;
    for (uint32_t p : frame)
        for (int s : {24, 16, 8, 0})
            bytes.push_back(uint8_t(p >> s));
    return uint32_t(crc32_z(0, bytes.data(), bytes.size()));
}

// Reads n bytes at offset at as a little-endian number, walking from the last byte to the first:
// bytes 80 3E 00 00 give 0x3E80 = 16000. There is no bounds check, so callers check the string's
// size first.
uint32_t le(const std::string &s, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

} // namespace

// The child run is compared frame by frame with the same set booted in this process, so every CRC
// line must match exactly.
TEST(Nb7kRun, RunsASetHeadlessWithCrcsPictureAndSound)
{
    homebrew_scratch dir;
    const std::string &set = homebrew_set(HOMEBREW_DEMO, 0);
    {
        // Each line of the inputs file holds a frame and an input word: the word is 0x10 from
        // frame 3 and 0 again from frame 4. The block closes the stream, so the file is flushed
        // before the tool reads it.
        std::ofstream in(dir.path + "/inputs.txt");
        in << "# frame word\n0 0\n3 0x10\n4 0\n";
    }
    constexpr int FRAMES = 8;
    // The game is given by name here, while the other tests pass its number 0.
    const run_output r = run_tool("--rom " + set + " --game vantor2 --interpreter --frames " + std::to_string(FRAMES) +
                                  " --frame-crc --inputs " + dir.path + "/inputs.txt --ppm " + dir.path +
                                  "/last.ppm --wav " + dir.path + "/sound.wav");
    // On failure the child's stderr is printed, so the tool's own message shows up in the test
    // log.
    ASSERT_EQ(r.status, 0) << r.err;
    // The adapter's one log line, and nothing else.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("\\[[0-9:]{8}\\] SH-3 on the interpreter \\(--interpreter\\)\n")))
        << r.err;

    // The same frames in this process.
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    std::string want;
    size_t samples = 0;
    for (int f = 0; f < FRAMES; f++) {
        // This mirrors the inputs file by pressing INPUT_P1_B1 only on frame 3, so the CRCs agree
        // only if that constant is the file's 0x10.
        b->input_word = f == 3 ? uint32_t(INPUT_P1_B1) : 0u;
        board_run_frame(b.get());
        // The sample count is summed over all frames, because the WAV data size is checked against
        // it below.
        samples += b->audio.size();
        char line[64];
        // The format must match the tool's CRC line character for character, since the text is
        // compared as a whole.
        std::snprintf(line, sizeof line, "frame %d crc 0x%08x\n", f, crc_of_big_endian_words(b->frame));
        want += line;
    }
    // All CRC lines come before the summary, so the text up to "frames " is exactly the CRC block.
    const size_t summary_at = r.out.find("frames ");
    ASSERT_NE(summary_at, std::string::npos);
    EXPECT_EQ(r.out.substr(0, summary_at), want);
    // The interpreter is forced, so compiled instructions and the compiled share must be zero;
    // cycle counts and times vary and are only matched as numbers.
    const std::regex summary("frames 8, emulated cycles [0-9]+, instructions interpreted [0-9]+, instructions "
                             "compiled 0, compiled cycles 0\\.00%, wall time [0-9.]+ s \\(first frame [0-9.]+ s\\)\n");
    EXPECT_TRUE(std::regex_match(r.out.substr(summary_at), summary)) << r.out.substr(summary_at);

    const std::string ppm = slurp(dir.path + "/last.ppm");
    const std::string head = "P6\n320 240\n255\n";
    // A binary P6 image stores three bytes per pixel after a 15-byte text header.
    ASSERT_EQ(ppm.size(), head.size() + BOARD_FRAME_PIXELS * 3);
    EXPECT_EQ(ppm.substr(0, head.size()), head);
    // Row 120, column 160 gives index 38560, the centre of a 320x240 frame. Its red byte comes
    // from bits 16-23 of the pixel and its blue byte from bits 0-7.
    const size_t mid = 120 * 320 + 160;
    EXPECT_EQ(uint8_t(ppm[head.size() + mid * 3]), uint8_t(b->frame[mid] >> 16));
    EXPECT_EQ(uint8_t(ppm[head.size() + mid * 3 + 2]), uint8_t(b->frame[mid]));

    const std::string wav = slurp(dir.path + "/sound.wav");
    // The WAV has a 44-byte header, then 16-bit mono samples at two bytes each.
    ASSERT_EQ(wav.size(), 44 + 2 * samples);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(wav, 22, 2), 1u);     // mono
    EXPECT_EQ(le(wav, 24, 4), 16000u); // samples per second
    EXPECT_EQ(le(wav, 34, 2), 16u);    // bits
    // The data chunk's size field at offset 40 must equal the sample bytes.
    EXPECT_EQ(le(wav, 40, 4), 2 * samples);
}

TEST(Nb7kRun, CommandLineMistakesAreRefused)
{
    homebrew_scratch dir;
    const std::string &set = homebrew_set(HOMEBREW_DEMO, 0);
    {
        std::ofstream(dir.path + "/short.txt") << "0 1\n12\n";
        std::ofstream(dir.path + "/backwards.txt") << "10 1\n5 2\n";
        std::ofstream(dir.path + "/negative.txt") << "0 -1\n";
    }
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"", "--rom and --game are needed"},
        {"--rom " + set, "--rom and --game are needed"},
        {"--rom " + set + " --game pacman", "unknown game \"pacman\""},
        {"--rom " + set + " --game 0 --frames -3", "--frames takes a whole number"},
        {"--rom " + set + " --game 0 --frames", "--frames needs a value"},
        {"--rom " + set + " --game 0 --speed 2", "unknown option --speed"},
        {"--rom " + set + " --game 0 --inputs " + dir.path + "/short.txt", "short.txt:2: expected \"FRAME WORD\""},
        {"--rom " + set + " --game 0 --inputs " + dir.path + "/backwards.txt", "backwards.txt:2: expected"},
        {"--rom " + set + " --game 0 --inputs " + dir.path + "/negative.txt", "negative.txt:1: expected"},
        {"--rom " + set + " --game 0 --inputs " + dir.path + "/none.txt", "cannot open"},
        {"--rom " + set + " --game 0 --inputs " + dir.path,
         "cannot read the inputs from " + dir.path + ": it is a folder"},
    };
    // Every command-line mistake must exit with 2, name the problem on stderr and print nothing on
    // stdout.
    for (const auto &c : cases) {
        const run_output r = run_tool(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST(Nb7kRun, EveryVerificationMessageReachesTheUser)
{
    homebrew_scratch dir;
    mkromset_spec base;
    base.game = 0;
    base.folder = true;
    std::string message;
    ASSERT_TRUE(homebrew_program(HOMEBREW_DEMO, 0, &base.program, &message)) << message;
    base.nand = homebrew_nand();
    base.sound = homebrew_sound();
    int sets = 0;
    // Copies the good spec, damages one named file through the given option, and builds the result
    // into a fresh folder set1, set2 and so on. EXPECT is used instead of ASSERT because the
    // lambda returns a path.
    auto broken = [&](const char *name, void (*change)(mkromset_file_opts &)) {
        mkromset_spec spec = base;
        mkromset_file_opts o;
        o.name = name;
        change(o);
        spec.files.push_back(o);
        const std::string path = dir.path + "/set" + std::to_string(++sets);
        char msg[512] = "";
        EXPECT_TRUE(mkromset_build(spec, path.c_str(), msg, sizeof msg)) << msg;
        return path;
    };
    // A file with a .zip name whose contents are not an archive.
    const std::string not_a_set = dir.path + "/notes.zip";
    std::ofstream(not_a_set) << "not a zip archive";
    const struct {
        int game;
        std::string path;
    } cases[] = {
        {0, broken("u2", [](mkromset_file_opts &o) { o.omit = true; })},
        {0, broken("u23", [](mkromset_file_opts &o) { o.corrupt = true; })},
        {0, broken("vantor2_u4", [](mkromset_file_opts &o) { o.truncate = 4096; })},
        {1, homebrew_set(HOMEBREW_DEMO, 0)}, // another game's set
        {0, dir.path + "/nowhere"},
        {0, not_a_set},
    };
    for (const auto &c : cases) {
        std::string expected;
        // The library's own verification supplies the exact text the tool must print, so each case
        // must first fail verification.
        ASSERT_FALSE(romset_verify(c.game, c.path.c_str(), &expected, nullptr)) << c.path;
        const run_output r = run_tool("--rom " + c.path + " --game " + std::to_string(c.game) + " --frames 1");
        EXPECT_EQ(r.status, 1) << c.path;
        // The whole of stderr is compared, so the message must come through word for word behind
        // the tool's prefix.
        EXPECT_EQ(r.err, "nb7k-run: " + expected + "\n");
        EXPECT_EQ(r.out, "");
        // The board itself reports the same text and keeps nothing.
        board_ptr b(new board());
        board_init(b.get());
        std::string got;
        EXPECT_FALSE(board_load_rom_set(b.get(), c.game, c.path.c_str(), &got));
        EXPECT_EQ(got, expected);
    }
}

TEST(Nb7kRun, SavesLoadsAndRewindsThroughTheAdapter)
{
    homebrew_scratch dir;
    // The shared arguments pin the game, the interpreter and CRC output, so two runs give
    // comparable CRC lines.
    const std::string set = "--rom " + homebrew_set(HOMEBREW_DEMO, 0) + " --game vantor2 --interpreter --frame-crc";
    const std::string state = dir.path + "/at20.nb7k";
    const run_output whole = run_tool(set + " --frames 40 --save-at 20 " + state);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const run_output rest = run_tool(set + " --frames 20 --load " + state);
    ASSERT_EQ(rest.status, 0) << rest.err;
    // The loaded run's frames 0..19 are the whole run's frames 20..39.
    std::regex crc_line("frame ([0-9]+) crc (0x[0-9a-f]{8})\n");
    std::vector<std::string> a, b;
    for (std::sregex_iterator i(whole.out.begin(), whole.out.end(), crc_line), end; i != end; ++i)
        a.push_back((*i)[2]);
    for (std::sregex_iterator i(rest.out.begin(), rest.out.end(), crc_line), end; i != end; ++i)
        b.push_back((*i)[2]);
    ASSERT_EQ(a.size(), 40u);
    EXPECT_EQ(std::vector<std::string>(a.begin() + 20, a.end()), b);

    const run_output rewind = run_tool(set + " --rewind-test 24");
    ASSERT_EQ(rewind.status, 0) << rewind.err;
    EXPECT_TRUE(
        std::regex_search(rewind.out, std::regex("\nrewind 6 snapshots, [0-9.]+ KB on average, restored exactly\n$")))
        << rewind.out;

    // Problems with files exit with 1 and command-line mistakes exit with 2.
    const struct {
        const char *args;
        int status;
        std::string says;
    } cases[] = {
        {" --frames 5 --load /nonexistent/state", 1, "nb7k-run: cannot read /nonexistent/state\n"},
        {" --frames 5 --save-at 6 x", 2, "nb7k-run: --save-at 6 lies past the last frame (5)\n"},
        {" --frames 5 --save-at", 2, "nb7k-run: --save-at needs a value (or is not an option)\n"},
        {" --rewind-test many", 2, "nb7k-run: --rewind-test takes a whole number, not \"many\"\n"},
        {" --frames 5 --load /tmp", 1, "nb7k-run: cannot read /tmp: it is a folder, not a machine state\n"},
    };
    for (const auto &c : cases) {
        const run_output r = run_tool(set + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    // A state of another game is refused with the adapter's message.
    const run_output foreign =
        run_tool("--rom " + homebrew_set(HOMEBREW_DEMO, 1) + " --game tovel --frames 1 --load " + state);
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(
        foreign.err.find(state + ": This state belongs to another version, ROM revision or build of the runtime.\n"),
        std::string::npos)
        << foreign.err;
}
