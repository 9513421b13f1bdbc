// The whole program's sound on SDL's disk audio driver: a phrase a homebrew
// set plays when its button is pressed reaches the output file at the
// device's rate and at the volume's level, and the queue never runs dry
// once the game is under way. The disk driver takes the queue slightly slower
// than real time (SDL_DISKAUDIODELAY), so the queue only grows: a busy machine
// that holds the program back for a moment cannot empty it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "board/adapter.h"
#include "frontend/fe_entry.h"
#include "frontend/fe_loop.h"
#include "tests/board/board_fixture.h"
#include "tests/frontend/scratch.h"

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
#define SANITIZED_BUILD 1
#else
#define SANITIZED_BUILD 0
#endif

namespace {

constexpr int PRESS_FROM = 130, PRESS_TO = 134; // button A, frames [from, to)
constexpr int RUN_FRAMES = 300;
constexpr int KEY_A = 29; // Z, player 1's button A

uint8_t keys[512];

const uint8_t *keyboard()
{
    keys[KEY_A] = fe_app.frame_count >= PRESS_FROM && fe_app.frame_count < PRESS_TO;
    return keys;
}

// The phrase as the board hands it over, at the adapter's 16 kHz.
std::vector<int16_t> reference_sound(const std::string &set)
{
    fe_adapter a;
    adapter_init(&a, 0);
    char error[512] = {};
    std::vector<int16_t> mono;
    if (!a.load_rom(set.c_str(), error, sizeof error)) {
        ADD_FAILURE() << error;
        return mono;
    }
    a.reset();
    std::vector<int16_t> audio(size_t(a.audio_frames_max) * 2 + 16);
    for (int f = 0; f < RUN_FRAMES; f++) {
        a.set_inputs(f >= PRESS_FROM && f < PRESS_TO ? uint32_t(INPUT_P1_B1) : 0u);
        int n = 0;
        a.run_frame(audio.data(), &n, error, sizeof error);
        for (int i = 0; i < n; i++)
            mono.push_back(audio[size_t(i) * 2]);
    }
    a.unload();
    return mono;
}

size_t onset(const std::vector<int16_t> &s, int threshold)
{
    for (size_t i = 0; i < s.size(); i++)
        if (std::abs(int(s[i])) > threshold)
            return i;
    return s.size();
}

// Frequency (from rising zero crossings) and RMS of [from, from + n).
void measure(const std::vector<int16_t> &s, size_t from, size_t n, int rate, double *hz, double *rms)
{
    int crossings = 0;
    double sum = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < from + n && i < s.size(); i++) {
        sum += double(s[i]) * s[i];
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (!crossings)
                first = i;
            last = i;
            crossings++;
        }
    }
    *hz = crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
    *rms = std::sqrt(sum / double(n));
}

TEST(Sound, APhrasePlaysAtTheDeviceRateAndTheVolumesLevel)
{
    scratch_dir dir;
    const std::string &set = homebrew_set(HOMEBREW_DEMO, 0);
    const std::string raw = dir.at("out.raw");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "90", 1); // 4096 samples at 48 kHz last 85.3 ms
    setenv("XDG_DATA_HOME", dir.at("xdg").c_str(), 1);
    setenv("HOME", dir.at("home").c_str(), 1);
    const std::string data = dir.at("xdg") + "/Duskfern/Vantoria II and Tovel Recomp";
    ASSERT_TRUE(fe_make_dirs(data.c_str()));
    const std::string ini = "[audio]\nlatency_ms = 250\nvolume = 80\n";
    write_bytes(data + "/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end()));

    fe_seams = fe_seams_sdl;
    fe_seams.keyboard_state = keyboard;
    std::vector<std::string> text = {"vtq-recomp", "--rom", set, "--no-menu", "--frames", std::to_string(RUN_FRAMES)};
    std::vector<char *> argv;
    for (std::string &s : text)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const int rc = fe_main(app_descriptor(), int(text.size()), argv.data());
    fe_seams = fe_seams_sdl;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(fe_app.audio.spec.freq, 48000);
    EXPECT_EQ(fe_app.audio.spec.channels, 2);

    const std::string log = read_text(data + "/frontend.log");
    EXPECT_NE(log.find("] exit: 300 frames, "), std::string::npos) << log;
#if !SANITIZED_BUILD
    EXPECT_NE(log.find("] exit: 300 frames, 0 audio underruns, 0 drops"), std::string::npos) << log;
#endif

    // The file: 16-bit stereo at 48 kHz, both sides alike.
    const std::vector<uint8_t> bytes = read_bytes(raw);
    std::vector<int16_t> left;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const int16_t l = int16_t(bytes[i] | bytes[i + 1] << 8), r = int16_t(bytes[i + 2] | bytes[i + 3] << 8);
        ASSERT_EQ(l, r) << "frame " << i / 4;
        left.push_back(l);
    }
    const std::vector<int16_t> board = reference_sound(set);
    const size_t out_at = onset(left, 300), ref_at = onset(board, 300);
    ASSERT_LT(out_at, left.size()) << "no phrase in the output";
    ASSERT_LT(ref_at, board.size());
#if SANITIZED_BUILD
    // Too slow to play in real time: the queue runs dry between frames, so
    // only the path itself is checked here.
    return;
#endif
    // A quarter second, from 50 ms into the phrase.
    double out_hz, out_rms, ref_hz, ref_rms;
    measure(left, out_at + 48000 / 20, 48000 / 4, 48000, &out_hz, &out_rms);
    measure(board, ref_at + 16000 / 20, 16000 / 4, 16000, &ref_hz, &ref_rms);
    EXPECT_GT(ref_hz, 50.0);
    EXPECT_NEAR(out_hz, ref_hz, ref_hz * 0.01);
    EXPECT_NEAR(out_rms, ref_rms * 204 / 256, ref_rms * 0.05);
}

} // namespace
