// The main loop: one pass polls events, runs or rewinds frames, presents and
// sleeps. Its clocks, the display's refresh rate, the renderer's vsync, the
// keyboard and the audio device's queue go through seams that the tests can
// replace.
#pragma once

#include <cstdint>

union SDL_Event;

struct fe_loop_seams {
    uint64_t (*counter)();              // SDL_GetPerformanceCounter
    uint64_t (*frequency)();            // SDL_GetPerformanceFrequency: counter ticks per second
    int (*refresh_rate)();              // the window display's rate in Hz, 0 unknown
    const uint8_t *(*keyboard_state)(); // SDL_GetKeyboardState
    void (*delay)(uint32_t ms);         // SDL_Delay
    bool (*vsync_granted)();            // the renderer presents in step with the display
    int (*queue_audio)(uint32_t device, const void *data, uint32_t bytes); // SDL_QueueAudio
};

// The seams in use (SDL's by default).
extern fe_loop_seams fe_seams;
// SDL's seams, to put back after a test.
extern const fe_loop_seams fe_seams_sdl;

// Forgets what earlier passes measured (profile sums, the vsync check); the
// loop starts from here.
void fe_loop_reset();
// One pass of the main loop.
void fe_loop_pass();
// Passes until fe_app.quit.
void fe_loop_run();
// Handles one event as the pass does (for tests that feed events).
void fe_loop_event(const SDL_Event *event);
// Whether presents pace the loop: vsync asked for, granted by the renderer,
// and seen to hold the presents back.
bool fe_loop_vsync_active();
// frames_limit is set and reached.
bool fe_frames_limit_reached();
