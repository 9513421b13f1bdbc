// The whole program's sound on SDL's disk audio driver: a phrase a homebrew
// set plays when its button is pressed is queued for the device at the
// device's rate and at the volume's level, and the device plays what was
// queued, in order. The phrase is measured on what the program queued, which
// does not depend on how fast this machine is; how often the real-time device
// found its queue empty does, so that is reported, not judged.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

namespace {

constexpr int PRESS_FROM = 130, PRESS_TO = 134; // button A, frames [from, to)
constexpr int RUN_FRAMES = 300;
constexpr int KEY_A = 29; // Z, player 1's button A
// How much sound may wait in the device queue before the next chunk is held
// back: a quarter second, so that with a 16 KiB chunk on top the queue stays
// well below what the program drops at a 250 ms latency target (540 ms).
constexpr uint32_t LEAD_BYTES = 48000 * 4 / 4;
// Only a device that has stopped playing takes this long to make room.
constexpr uint64_t GIVE_UP_MS = 10 * 60 * 1000;

uint8_t keys[512];

const uint8_t *keyboard()
{
    keys[KEY_A] = fe_app.frame_count >= PRESS_FROM && fe_app.frame_count < PRESS_TO;
    return keys;
}

// Everything the program queued for the device, in order.
std::vector<uint8_t> queued;
bool device_stopped;

// Keeps a copy of each chunk and hands it to the device, first waiting while
// the device has more than LEAD_BYTES to play: like a device that blocks
// while it is full, it holds the program back instead of letting a slow turn
// of this process (or of SDL's audio thread) decide what is dropped.
int keep_and_queue(uint32_t device, const void *data, uint32_t bytes)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    queued.insert(queued.end(), p, p + bytes);
    const uint64_t give_up = SDL_GetTicks64() + GIVE_UP_MS;
    while (SDL_GetQueuedAudioSize(device) > LEAD_BYTES && !device_stopped)
        if (SDL_GetTicks64() > give_up)
            device_stopped = true;
        else
            SDL_Delay(1);
    return SDL_QueueAudio(device, data, bytes);
}

// Little-endian 16-bit stereo frames, left in the low half.
std::vector<uint32_t> stereo_frames(const std::vector<uint8_t> &bytes)
{
    std::vector<uint32_t> frames;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        frames.push_back(uint32_t(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24));
    return frames;
}

// The frames before `end` that are not silent, in order: what remains of a
// stream when the silence a device plays while its queue is empty is taken out.
std::vector<uint32_t> sounding(const std::vector<uint32_t> &frames, size_t end = SIZE_MAX)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < frames.size() && i < end; i++)
        if (frames[i])
            out.push_back(frames[i]);
    return out;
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
    unsetenv("SDL_DISKAUDIODELAY"); // the device plays in real time
    setenv("XDG_DATA_HOME", dir.at("xdg").c_str(), 1);
    setenv("HOME", dir.at("home").c_str(), 1);
    const std::string data = dir.at("xdg") + "/Duskfern/Vantoria II and Tovel Recomp";
    ASSERT_TRUE(fe_make_dirs(data.c_str()));
    const std::string ini = "[audio]\nlatency_ms = 250\nvolume = 80\n";
    write_bytes(data + "/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end()));

    fe_seams = fe_seams_sdl;
    fe_seams.keyboard_state = keyboard;
    fe_seams.queue_audio = keep_and_queue;
    queued.clear();
    device_stopped = false;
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
    EXPECT_FALSE(device_stopped) << "the device stopped taking sound from its queue";
    EXPECT_EQ(fe_app.audio.drops, 0);
    std::printf("audio underruns: %d (chunks that found the real-time device's queue empty)\n", fe_app.audio.underruns);
    RecordProperty("underruns", fe_app.audio.underruns);

    // What was queued: 16-bit stereo at 48 kHz, both sides alike.
    const std::vector<uint32_t> frames = stereo_frames(queued);
    std::vector<int16_t> left;
    for (size_t i = 0; i < frames.size(); i++) {
        ASSERT_EQ(frames[i] & 0xFFFF, frames[i] >> 16) << "frame " << i;
        left.push_back(int16_t(frames[i] & 0xFFFF));
    }
    const std::vector<int16_t> board = reference_sound(set);
    const size_t out_at = onset(left, 300), ref_at = onset(board, 300);
    ASSERT_LT(out_at, left.size()) << "no phrase in what was queued";
    ASSERT_LT(ref_at, board.size());
    // A quarter second, from 50 ms into the phrase.
    double out_hz, out_rms, ref_hz, ref_rms;
    measure(left, out_at + 48000 / 20, 48000 / 4, 48000, &out_hz, &out_rms);
    measure(board, ref_at + 16000 / 20, 16000 / 4, 16000, &ref_hz, &ref_rms);
    EXPECT_GT(ref_hz, 50.0);
    EXPECT_NEAR(out_hz, ref_hz, ref_hz * 0.01);
    EXPECT_NEAR(out_rms, ref_rms * 204 / 256, ref_rms * 0.05);

    // What the device played: the queued sound in order, with silence
    // wherever the queue ran dry, up to what was still queued at the exit
    // (at most LEAD_BYTES and a chunk, long after the part measured above).
    const std::vector<uint32_t> played = sounding(stereo_frames(read_bytes(raw)));
    const std::vector<uint32_t> sent = sounding(frames);
    ASSERT_LE(played.size(), sent.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), sent.begin())) << "the device played other sound";
    EXPECT_GE(played.size(), sounding(frames, out_at + 48000 * 3 / 10).size()) << "the phrase was not played";
}

} // namespace
