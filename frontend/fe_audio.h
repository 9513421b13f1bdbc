// Audio output: the device in queue mode and the stream that converts the
// adapter's rate and channels to the device's.
#pragma once

#include <cstdint>

// (Re)opens the device (the configured one, else the default) and the stream.
void fe_audio_open();
void fe_audio_close();
// Drops everything waiting in the device queue and the stream.
void fe_audio_flush();
void fe_audio_pause(int paused);
// Queues one frame's sound: `frames` interleaved stereo frames at the
// adapter's rate (at most 4096 are taken), scaled by the volume (silence when
// muted), converted through the stream and queued in 16 KiB chunks. A chunk
// finding the queue empty after the first 120 frames counts an underrun; a
// chunk arriving while the queue holds more than twice the latency target
// plus 40 ms is dropped and counted. Nothing happens without a device.
void fe_audio_queue(const int16_t *samples, int frames);
