// One emulated frame, and starting and ending the game.
#pragma once

void fe_run_frame();
void fe_game_start();
void fe_game_end(int autosave);
void fe_inputs_release();
// Clears the input state: last word and pulses to 0, every input marked held.
void fe_input_clear();
// Fetches the current frame from the adapter and uploads it.
void fe_frame_fetch();
