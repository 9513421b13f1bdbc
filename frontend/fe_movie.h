// Input movies: "FEMOVIE1", the length S of a save-state container, the
// container, then one little-endian input word per emulated frame.
#pragma once

#include <cstdint>

// Starts recording the running game into a new file of the movies folder.
void fe_movie_record_start();
// Closes the recording ("Recording saved"), as fe_movie_stop.
void fe_movie_record_stop();
// Loads the newest movie of the current version and plays it back.
void fe_movie_play_latest();
// Stops a recording or a playback, with their toasts.
void fe_movie_stop();

// The frame step's side: during playback, the next word into *word (0 and
// the playback stopped once fewer than 4 bytes are left) and true; false
// when no movie plays and the controls give the word.
bool fe_movie_next_word(uint32_t *word);
// Appends the frame's word to a running recording.
void fe_movie_write_word(uint32_t word);
