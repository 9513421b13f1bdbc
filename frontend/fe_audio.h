// Audio output: the device in queue mode and the stream that converts the
// adapter's rate and channels to the device's.
#pragma once

void fe_audio_open();
void fe_audio_close();
void fe_audio_flush();
void fe_audio_pause(int paused);
