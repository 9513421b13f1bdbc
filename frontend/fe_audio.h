// Audio output: the device in queue mode and the stream that converts the
// adapter's rate and channels to the device's.
#pragma once

#include <cstdint>

void fe_audio_open();
void fe_audio_close();
void fe_audio_flush();
void fe_audio_pause(int paused);
// Queues one frame's sound: `frames` interleaved 16-bit stereo frames at the
// adapter's rate, scaled by the volume, converted and queued on the device,
// counting drops and underruns.
void fe_audio_queue(const int16_t *samples, int frames);
