// Audio output through SDL's disk audio driver, which writes what the device
// plays into a file: the device and its buffer size, the fallback from a
// missing device, the volume, the 4096-frame cut, the drop and underrun
// rules, and a homebrew set's phrase queued at the device's rate and level
// and played as queued.
//
// While the test holds the device lock, SDL's audio thread cannot take
// anything from the queue, so what is queued (and dropped) is exact.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/adapter.h"
#include "board/board.h"
#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_loop.h"
#include "tests/board/homebrew.h"
#include "tests/frontend/support.h"

namespace {

constexpr uint32_t BYTES_PER_MS = 48 * 4; // 48 kHz stereo 16-bit

struct Audio : ::testing::Test {
    scratch_dir dir;
    std::string raw_path = dir.path + "/played.raw";

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw_path.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        std::memset(&fe_app, 0, sizeof fe_app);
        fe_app.adapter_copy.audio_rate = 16000.0;
        fe_app.adapter = &fe_app.adapter_copy;
        fe_app.settings.volume = 100;
        fe_app.settings.latency_ms = 250;
        fe_log_open((dir.path + "/frontend.log").c_str());
    }

    void TearDown() override
    {
        fe_seams = fe_seams_sdl;
        fe_audio_close();
        fe_log_close();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::memset(&fe_app, 0, sizeof fe_app);
    }

    std::string log() const { return read_file_text(dir.path + "/frontend.log"); }

    // Replaces the stream with one that leaves 48 kHz stereo as it is, so
    // the file holds exactly the samples queued.
    void pass_through_stream()
    {
        SDL_FreeAudioStream(fe_app.audio.stream);
        fe_app.audio.stream = SDL_NewAudioStream(AUDIO_S16LSB, 2, 48000, AUDIO_S16LSB, 2, 48000);
        ASSERT_NE(fe_app.audio.stream, nullptr) << SDL_GetError();
    }

    uint32_t queued() const { return SDL_GetQueuedAudioSize(fe_app.audio.device); }

    // Lets the device play until the queue is empty (or ten minutes pass),
    // closes it and returns what it played.
    std::vector<int16_t> play_out()
    {
        const uint64_t deadline = SDL_GetTicks64() + 600000;
        while (queued() > 0 && SDL_GetTicks64() < deadline)
            SDL_Delay(1);
        EXPECT_EQ(queued(), 0u) << "the device stopped playing";
        fe_audio_close();
        const std::string bytes = read_file_text(raw_path);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
};

// What fe_audio_queue handed the device queue, through the loop's seam.
std::vector<int16_t> handed;

int keep_and_queue(uint32_t device, const void *data, uint32_t bytes)
{
    const int16_t *p = static_cast<const int16_t *>(data);
    handed.insert(handed.end(), p, p + bytes / 2);
    return SDL_QueueAudio(device, data, bytes);
}

// The stereo frames that are not silent, in order: a stream without the
// silence a device plays while its queue is empty.
std::vector<int16_t> sounding(const std::vector<int16_t> &s)
{
    std::vector<int16_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        if (s[i] || s[i + 1]) {
            out.push_back(s[i]);
            out.push_back(s[i + 1]);
        }
    return out;
}

// The samples from the first non-zero one on.
std::vector<int16_t> from_first_sound(const std::vector<int16_t> &s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == 0)
        i++;
    return std::vector<int16_t>(s.begin() + long(i), s.end());
}

} // namespace

TEST_F(Audio, BufferSizeFollowsTheLatencyTarget)
{
    const struct {
        int latency;
        int samples;
    } cases[] = {{16, 256},  {23, 256},  {24, 512},   {43, 512},   {44, 1024},
                 {87, 1024}, {88, 2048}, {171, 2048}, {172, 4096}, {250, 4096}};
    for (const auto &c : cases) {
        fe_app.settings.latency_ms = c.latency;
        fe_audio_open();
        ASSERT_NE(fe_app.audio.device, 0u) << SDL_GetError();
        EXPECT_EQ(fe_app.audio.spec.samples, c.samples) << c.latency;
        EXPECT_EQ(fe_app.audio.spec.freq, 48000);
        EXPECT_EQ(fe_app.audio.spec.channels, 2);
        EXPECT_EQ(fe_app.audio.spec.format, AUDIO_S16LSB);
        EXPECT_NE(fe_app.audio.stream, nullptr);
        EXPECT_EQ(SDL_GetAudioDeviceStatus(fe_app.audio.device), SDL_AUDIO_PLAYING);
    }
    const std::string text = log();
    EXPECT_NE(text.find("audio: 48000 Hz, 2 ch, buffer 256 samples, target latency 16 ms\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("audio: 48000 Hz, 2 ch, buffer 4096 samples, target latency 250 ms\n"), std::string::npos);
    fe_audio_close();
    EXPECT_EQ(fe_app.audio.device, 0u);
    EXPECT_EQ(fe_app.audio.stream, nullptr);
}

TEST_F(Audio, MissingDeviceFallsBackToTheDefault)
{
    // The disk driver takes any name as a file to write; the dummy driver
    // has only its default device, like a machine whose headphones left.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    std::strcpy(fe_app.settings.device, "Headphones That Left");
    fe_audio_open();
    EXPECT_NE(fe_app.audio.device, 0u);
    EXPECT_NE(fe_app.audio.stream, nullptr);
    const std::string text = log();
    EXPECT_NE(text.find("audio device 'Headphones That Left' unavailable ("), std::string::npos) << text;
    EXPECT_NE(text.find("); using default\n"), std::string::npos) << text;
    EXPECT_NE(text.find("audio: 48000 Hz"), std::string::npos) << text;
}

TEST_F(Audio, NoDeviceMeansSilence)
{
    fe_audio_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    fe_audio_open(); // the audio subsystem is down: nothing can be opened
    EXPECT_EQ(fe_app.audio.device, 0u);
    EXPECT_EQ(fe_app.audio.stream, nullptr);
    EXPECT_NE(log().find("audio disabled: "), std::string::npos) << log();
    const int16_t samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    fe_app.frame_count = 500;
    fe_audio_queue(samples, 4);
    fe_audio_flush();
    fe_audio_pause(1);
    EXPECT_EQ(fe_app.audio.underruns, 0);
    EXPECT_EQ(fe_app.audio.drops, 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
}

TEST_F(Audio, VolumeMuteAndTheFrameCutReachTheDevice)
{
    fe_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u);
    pass_through_stream();
    std::vector<int16_t> block(2 * 5000);
    for (size_t i = 0; i < block.size(); i++)
        block[i] = int16_t(i < 2 * 4096 ? int(i * 37 % 2001) - 1000 : 12345);
    block[0] = -1000;
    block[1] = -3; // odd and negative: the scaling shifts, rounding down
    block[2] = 32767;
    block[3] = -32768;

    std::vector<int16_t> want;
    SDL_LockAudioDevice(fe_app.audio.device);
    struct {
        int volume, mute, frames;
    } steps[] = {{100, 0, 300}, {50, 0, 300}, {77, 0, 300}, {0, 0, 10}, {100, 1, 300}, {100, 0, 5000}};
    for (const auto &s : steps) {
        fe_app.settings.volume = s.volume;
        fe_app.settings.mute = s.mute;
        fe_audio_queue(block.data(), s.frames);
        const int gain = s.mute ? 0 : s.volume * 256 / 100;
        for (int i = 0; i < 2 * std::min(s.frames, 4096); i++)
            want.push_back(int16_t((block[size_t(i)] * gain) >> 8));
    }
    EXPECT_EQ(queued(), want.size() * 2);
    SDL_UnlockAudioDevice(fe_app.audio.device);
    EXPECT_EQ(want[300 * 2 + 1], -2) << "-3 at half volume";
    EXPECT_EQ(want[600 * 2 + 0], -770) << "-1000 x 197 / 256, rounded down";

    const std::vector<int16_t> played = from_first_sound(play_out());
    ASSERT_GE(played.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(played[i], want[i]) << "sample " << i;
    for (size_t i = want.size(); i < played.size(); i++)
        ASSERT_EQ(played[i], 0) << "past the 4096th frame of a game frame, sample " << i;
    EXPECT_EQ(fe_app.audio.underruns, 0);
    EXPECT_EQ(fe_app.audio.drops, 0);
}

TEST_F(Audio, DropsWhenTheQueueIsFullAndUnderrunsWhenItIsEmpty)
{
    const int16_t silence[2 * 800] = {};
    for (int latency : {250, 16}) {
        SCOPED_TRACE(latency);
        fe_app.settings.latency_ms = latency;
        fe_app.audio.drops = fe_app.audio.underruns = 0;
        fe_audio_open();
        ASSERT_NE(fe_app.audio.device, 0u);
        pass_through_stream();
        const uint32_t limit = uint32_t(latency * 2 + 40) * BYTES_PER_MS;
        SDL_LockAudioDevice(fe_app.audio.device);
        fe_app.frame_count = 121;
        fe_audio_queue(silence, 800); // 3,200 bytes into an empty queue
        EXPECT_EQ(fe_app.audio.underruns, 1);
        // Chunks go in while the queue holds no more than the limit.
        uint32_t expect_queued = 3200;
        while (expect_queued <= limit) {
            fe_audio_queue(silence, 800);
            expect_queued += 3200;
            ASSERT_EQ(queued(), expect_queued);
        }
        EXPECT_EQ(fe_app.audio.drops, 0);
        fe_audio_queue(silence, 800);
        fe_audio_queue(silence, 800);
        EXPECT_EQ(fe_app.audio.drops, 2);
        EXPECT_EQ(queued(), expect_queued);
        EXPECT_EQ(fe_app.audio.underruns, 1);

        // An empty queue counts only after the first 120 frames.
        fe_audio_flush();
        EXPECT_EQ(queued(), 0u);
        fe_app.frame_count = 120;
        fe_audio_queue(silence, 800);
        EXPECT_EQ(fe_app.audio.underruns, 1);
        fe_audio_flush();
        fe_app.frame_count = 121;
        fe_audio_queue(silence, 800);
        EXPECT_EQ(fe_app.audio.underruns, 2);
        SDL_UnlockAudioDevice(fe_app.audio.device);
    }
}

TEST_F(Audio, FlushEmptiesQueueAndStreamAndPauseHoldsTheDevice)
{
    fe_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u);
    std::vector<int16_t> tone(2 * 1000, 1000);
    SDL_LockAudioDevice(fe_app.audio.device);
    fe_audio_queue(tone.data(), 1000);
    EXPECT_GT(queued(), 0u);
    // Part of a frame can wait in the stream for the resampler; put some
    // there by hand.
    SDL_AudioStreamPut(fe_app.audio.stream, tone.data(), 400);
    fe_audio_flush();
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(SDL_AudioStreamAvailable(fe_app.audio.stream), 0);
    SDL_UnlockAudioDevice(fe_app.audio.device);
    fe_audio_pause(1);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(fe_app.audio.device), SDL_AUDIO_PAUSED);
    fe_audio_pause(0);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(fe_app.audio.device), SDL_AUDIO_PLAYING);
}

// A phrase of the homebrew demo, fed frame by frame as the frame step does,
// with the device playing it at its own pace: what is queued holds the phrase
// at 48 kHz, at the volume's level, without gaps, and the file holds what was
// queued. Whether the device ran dry between two frames depends on how fast
// this machine is, so the underruns are reported, not judged.
TEST_F(Audio, HomebrewPhraseReachesTheDevice)
{
    // The game's sound first, so that how fast the board runs here (a
    // sanitizer build is slow) does not hold up the feeding below.
    constexpr int FIRST = 95, LAST = 200, PRESS = 100;
    std::vector<std::vector<int16_t>> frames;
    {
        const std::string set = dir.path + "/tovel";
        std::string message;
        ASSERT_TRUE(homebrew_build_set(HOMEBREW_DEMO, 1, set, &message)) << message;
        fe_adapter game;
        adapter_init(&game, 1);
        adapter_use_interpreter = 1;
        char error[256] = "";
        ASSERT_TRUE(game.load_rom(set.c_str(), error, sizeof error)) << error;
        std::vector<int16_t> buffer(2 * ADAPTER_AUDIO_FRAMES_MAX + 16);
        for (int f = 0; f <= LAST; f++) {
            game.set_inputs(f == PRESS ? uint32_t(INPUT_P1_B1) : 0u);
            int n = 0;
            ASSERT_EQ(game.run_frame(buffer.data(), &n, error, sizeof error), 0) << error;
            if (f >= FIRST)
                frames.emplace_back(buffer.begin(), buffer.begin() + 2 * n);
        }
        game.unload();
        adapter_use_interpreter = 0;
    }
    std::vector<int16_t> source;
    for (const auto &f : frames)
        source.insert(source.end(), f.begin(), f.end());

    fe_app.settings.volume = 80;
    fe_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u);
    ASSERT_EQ(fe_app.audio.spec.freq, 48000);
    ASSERT_EQ(fe_app.audio.spec.channels, 2);
    handed.clear();
    fe_seams.queue_audio = keep_and_queue;
    const uint64_t deadline = SDL_GetTicks64() + 600000; // only a device that stopped takes this long
    for (size_t i = 0; i < frames.size(); i++) {
        // Stay about 400 ms ahead of the device, as the main loop's pacing
        // does. The queue only shrinks while this waits, so it stays below
        // the drop limit however late the next turn comes.
        while (queued() > 400 * BYTES_PER_MS && SDL_GetTicks64() < deadline)
            SDL_Delay(1);
        fe_app.frame_count = FIRST + i + 1;
        fe_audio_queue(frames[i].data(), int(frames[i].size() / 2));
    }
    const std::vector<int16_t> played = play_out();
    EXPECT_EQ(fe_app.audio.drops, 0);
    std::printf("audio underruns: %d (chunks that found the real-time device's queue empty)\n", fe_app.audio.underruns);
    EXPECT_TRUE(sounding(played) == sounding(handed)) << "the device played other sound than was queued";

    // Where the phrase starts and ends, its level, its zero crossings and
    // its longest run of silence, on the sum of both channels (the demo may
    // play on one side only).
    struct span {
        size_t first = 0, last = 0;
        double rms = 0;
        int crossings = 0;
        size_t longest_quiet = 0;
    };
    auto measure = [](const std::vector<int16_t> &s, int threshold) {
        auto mono = [&](size_t i) { return int(s[2 * i]) + int(s[2 * i + 1]); };
        span p;
        const size_t frames = s.size() / 2;
        while (p.first < frames && std::abs(mono(p.first)) <= threshold)
            p.first++;
        p.last = frames;
        while (p.last > p.first && std::abs(mono(p.last - 1)) <= threshold)
            p.last--;
        double sum = 0;
        size_t quiet = 0;
        for (size_t i = p.first; i < p.last; i++) {
            sum += double(s[2 * i]) * s[2 * i] + double(s[2 * i + 1]) * s[2 * i + 1];
            if (i > p.first && (mono(i) < 0) != (mono(i - 1) < 0))
                p.crossings++;
            quiet = mono(i) == 0 && s[2 * i] == 0 ? quiet + 1 : 0;
            p.longest_quiet = std::max(p.longest_quiet, quiet);
        }
        p.rms = p.last > p.first ? std::sqrt(sum / double(2 * (p.last - p.first))) : 0;
        return p;
    };
    const span in = measure(source, 300), out = measure(handed, 240);
    ASSERT_GT(in.last - in.first, 16000u) << "the phrase lasts over a second";
    ASSERT_LT(in.last, source.size() / 2) << "and ends inside the frames fed";
    ASSERT_GT(in.rms, 1000.0);
    const double length_ratio = double(out.last - out.first) / double(in.last - in.first);
    EXPECT_NEAR(length_ratio, 3.0, 0.01) << "16 kHz in, 48 kHz out";
    EXPECT_NEAR(out.rms / in.rms, 0.8, 0.02) << "volume 80";
    EXPECT_NEAR(double(out.crossings), double(in.crossings), in.crossings * 0.01) << "the same tone";
    // No gap: no run of silence in the phrase longer than the source's.
    EXPECT_LE(out.longest_quiet, 3 * in.longest_quiet + 3);
}
