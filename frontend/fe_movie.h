// Input movies: "FEMOVIE1", a save state, then one input word per frame.
#pragma once

void fe_movie_record_start();
void fe_movie_record_stop();
void fe_movie_play_latest();
// Stops a recording or a playback, with their toasts.
void fe_movie_stop();
