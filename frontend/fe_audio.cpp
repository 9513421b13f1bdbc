// Audio output. The device runs in queue mode: the frame step converts each
// frame's sound to the device's format through an SDL audio stream and
// queues it; SDL's audio thread plays the queue. Nothing here waits for that
// thread.
#include "frontend/fe_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "frontend/fe_app.h"
#include "frontend/fe_loop.h"

namespace {

// Requested rate only: the open allows frequency and channel changes, so the device may run at
// another rate and the stream converts to whatever was granted.
constexpr int DEVICE_RATE = 48000;
// Frames past 4096 in one call are cut off, and audio_chunk is sized for exactly this many stereo
// frames.
constexpr int MAX_FRAMES = 4096;   // stereo frames taken from one game frame
constexpr int CHUNK_BYTES = 16384; // what is drained from the stream at a time
// An empty device queue counts as an underrun only after 120 game frames, so the start of play is
// not counted.
constexpr uint64_t UNDERRUN_GRACE = 120;

// The volume-scaled frame on its way into the stream.
int16_t audio_chunk[MAX_FRAMES * 2];

// The result is the buffer size in sample frames, rounded down to a power of two: for example, 50
// ms gives 1024, which is about 21 ms at 48000 Hz.
uint16_t buffer_samples(int latency_ms)
{
    if (latency_ms < 24)
        return 256;
    if (latency_ms < 44)
        return 512;
    if (latency_ms < 88)
        return 1024;
    if (latency_ms < 172)
        return 2048;
    return 4096;
}

SDL_AudioDeviceID open_device(const char *name, SDL_AudioSpec *granted)
{
    SDL_AudioSpec want{};
    want.freq = DEVICE_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = buffer_samples(fe_app.settings.latency_ms);
    return SDL_OpenAudioDevice(name, 0, &want, granted,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
}

} // namespace

// Safe to call when nothing is open; zeroing the device and stream makes queue, pause and flush do
// nothing afterwards.
void fe_audio_close()
{
    fe_audio_out &a = fe_app.audio;
    if (a.device)
        SDL_CloseAudioDevice(a.device);
    a.device = 0;
    if (a.stream)
        SDL_FreeAudioStream(a.stream);
    a.stream = nullptr;
}

void fe_audio_open()
{
    // Closing first lets a settings change reopen the device without leaving the old device or
    // stream open.
    fe_audio_close();
    fe_audio_out &a = fe_app.audio;
    fe_settings &s = fe_app.settings;
    // Terminates the device name in case the settings buffer was filled to the end.
    s.device[sizeof s.device - 1] = '\0';
    SDL_AudioSpec granted{};
    SDL_AudioDeviceID device = 0;
    // An empty name means the default device, and a named device that fails falls back to the
    // default.
    if (s.device[0]) {
        device = open_device(s.device, &granted);
        if (!device)
            fe_log("audio device '%s' unavailable (%s); using default", s.device, SDL_GetError());
    }
    if (!device)
        device = open_device(nullptr, &granted);
    // With no device, the device stays 0 and the stream stays null, so audio stays off until the
    // next open.
    if (!device) {
        fe_log("audio disabled: %s", SDL_GetError());
        return;
    }
    a.device = device;
    a.spec.freq = granted.freq;
    a.spec.format = granted.format;
    a.spec.channels = granted.channels;
    a.spec.samples = granted.samples;
    // Rounds the adapter's rate to the nearest Hz: 44100.4 becomes 44100.
    const int rate = int(std::trunc(fe_app.adapter->audio_rate + 0.5));
    a.stream = SDL_NewAudioStream(AUDIO_S16LSB, 2, rate, granted.format, granted.channels, granted.freq);
    // If the stream fails, the device stays open but fe_audio_queue returns early, so nothing
    // plays.
    if (!a.stream)
        fe_log("audio stream from %d Hz failed: %s", rate, SDL_GetError());
    fe_log("audio: %d Hz, %d ch, buffer %d samples, target latency %d ms", granted.freq, granted.channels,
           granted.samples, s.latency_ms);
    // Unpauses the device so it starts playing the queue.
    SDL_PauseAudioDevice(device, 0);
}

// Clears both the device queue and the stream's pending data, so sound from before does not play
// afterwards.
void fe_audio_flush()
{
    if (fe_app.audio.device)
        SDL_ClearQueuedAudio(fe_app.audio.device);
    if (fe_app.audio.stream)
        SDL_AudioStreamClear(fe_app.audio.stream);
}

void fe_audio_pause(int paused)
{
    if (fe_app.audio.device)
        SDL_PauseAudioDevice(fe_app.audio.device, paused ? 1 : 0);
}

void fe_audio_queue(const int16_t *samples, int frames)
{
    fe_audio_out &a = fe_app.audio;
    if (frames <= 0 || !a.device || !a.stream)
        return;
    const int n = std::min(frames, MAX_FRAMES);
    // The gain is in 1/256 steps: volume 50 gives 128, so a sample of 1000 becomes 500. Since the
    // gain is at most 256, no sample grows.
    const int gain = fe_app.settings.mute ? 0 : std::clamp(fe_app.settings.volume, 0, 100) * 256 / 100;
    for (int i = 0; i < 2 * n; i++)
        audio_chunk[i] = int16_t((samples[i] * gain) >> 8);
    // Four bytes per stereo frame: two 16-bit samples.
    SDL_AudioStreamPut(a.stream, audio_chunk, n * 4);

    // For example, 2 channels at 48000 Hz in 16-bit give 192000 bytes per second.
    const uint64_t bytes_per_second =
        uint64_t(a.spec.channels) * uint64_t(std::max(a.spec.freq, 0)) * (SDL_AUDIO_BITSIZE(a.spec.format) / 8);
    // The queue may hold twice the latency plus 40 ms: a latency of 50 ms gives 140 ms, which is
    // 140 × 192 = 26880 bytes.
    const uint64_t limit = uint64_t(std::max(fe_app.settings.latency_ms * 2 + 40, 0)) * (bytes_per_second / 1000);
    uint8_t drained[CHUNK_BYTES];
    for (;;) {
        const int got = SDL_AudioStreamGet(a.stream, drained, sizeof drained);
        if (got <= 0)
            break;
        const uint32_t queued = SDL_GetQueuedAudioSize(a.device);
        if (queued == 0 && fe_app.frame_count > UNDERRUN_GRACE)
            a.underruns++;
        // A chunk that would push the queue past the limit is dropped and counted, which keeps
        // latency from growing. The test is skipped below 1000 bytes per second, where the limit
        // would be 0.
        if (bytes_per_second >= 1000 && queued > limit) {
            a.drops++;
            continue;
        }
        fe_seams.queue_audio(a.device, drained, uint32_t(got));
    }
}
