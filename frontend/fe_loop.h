// The main loop: one pass polls events, runs or rewinds frames, presents and
// sleeps. Its clocks and the display's refresh rate go through seams that the
// tests can replace.
#pragma once

#include <cstdint>

union SDL_Event;

struct fe_loop_seams {
    uint64_t (*counter)();                // SDL_GetPerformanceCounter
    int (*refresh_rate)();                // the window display's rate in Hz, 0 unknown
    const uint8_t *(*keyboard_state)();   // SDL_GetKeyboardState
    void (*delay)(uint32_t ms);           // SDL_Delay
};

// The seams in use (SDL's by default).
extern fe_loop_seams fe_seams;

// One pass of the main loop.
void fe_loop_pass();
// Passes until fe_app.quit.
void fe_loop_run();
// Handles one event as the pass does (for tests that feed events).
void fe_loop_event(const SDL_Event *event);
