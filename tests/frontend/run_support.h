// A small fake game behind an adapter record, an fe_app set up around it
// without SDL, and loop seams driven by the test (clock, display rate,
// keyboard, sleeps, vsync).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/fe_app.h"
#include "tests/frontend/scratch.h"

// Input bits and keys of the fake game.
enum : uint32_t {
    FAKE_UP = 0x1,
    FAKE_COIN = 0x10000,
    FAKE_START = 0x40000,
    FAKE_SERVICE = 0x100000,
};
enum : int {
    FAKE_KEY_UP = 82,     // Up arrow
    FAKE_KEY_COIN = 34,   // 5
    FAKE_KEY_START = 40,  // Return
    FAKE_KEY_START2 = 30, // 1
    FAKE_KEY_SERVICE = 38,
    FAKE_COIN_PULSE = 5,
};
constexpr int FAKE_W = 64;
constexpr int FAKE_H = 32;

struct fake_game {
    std::vector<uint32_t> words; // every set_inputs
    int frames_run;
    int stop_at_frame; // run_frame fails at this frame (1-based), 0 never
    int audio_frames;  // stereo frames per run_frame
    int16_t sample;    // value of every sample
    int resets;
    int set_dips_calls;
    uint16_t dips[4];
    int loads;
    int unloads;
    bool load_ok;
    std::string load_error;
    std::string loaded_path;
    bool check_ok;
    int checks;
    uint32_t fingerprint;
    // NVRAM
    std::vector<uint8_t> nvram; // what get_nvram hands out
    bool nvram_changed;
    int get_nvram_calls;
    int set_nvram_calls;
    bool set_nvram_ok;
    std::vector<uint8_t> nvram_given;
    // States
    int load_state_calls;
    bool load_state_ok;
    std::vector<uint8_t> state_given;
    uint32_t pixel; // every pixel of the frame
};

extern fake_game fake;

// The adapter record of the fake game (its id "fakegame").
fe_adapter fake_adapter();
void fake_reset();

// fe_app zeroed and filled as start-up leaves it (no SDL objects): the fake
// adapter, buffers, defaults, a ROM loaded and the game running, data
// folders under `data_dir` (created).
void fake_app_setup(const std::string &data_dir);
void fake_app_teardown();

// Loop seams driven by the test.
struct fake_clock {
    void (*on_delay)(); // called at every sleep, after it is recorded (one per loop pass)
    uint64_t now;       // counter ticks (1 MHz)
    int refresh;        // display rate, 0 unknown
    bool vsync;         // the renderer grants vsync
    uint8_t keys[512];  // keyboard state
    std::vector<uint32_t> delays;
    bool sleeps_take_time; // a delay moves the clock on
    uint64_t read_step;    // each read of the clock moves it on by this much
};
extern fake_clock clock_seam;
constexpr uint64_t FAKE_FREQ = 1000000;
void fake_seams_install();
void fake_seams_remove();

// The loop draws and presents: a software renderer on a surface of this size
// (with the font) stands in for the window's.
void fake_renderer_open(int w, int h);
void fake_renderer_close();
// 0xAARRGGBB of one pixel of that surface (after what is queued is drawn).
uint32_t fake_canvas_pixel(int x, int y);

// The audio device on SDL's dummy driver, held paused so that what the frame
// step queues stays in the queue for the test to measure. The fake game's
// sound is at the device's own rate, so the queue grows by exactly 4 bytes
// per stereo frame. SDL's audio must be initialised.
void fake_audio_open();
uint32_t fake_audio_queued();

// A virtual game controller (every button and axis) opened by the frontend
// as controller 0; SDL's game-controller subsystem must be initialised.
struct virtual_pad {
    virtual_pad();
    ~virtual_pad();
    virtual_pad(const virtual_pad &) = delete;
    virtual_pad &operator=(const virtual_pad &) = delete;
    void button(int b, bool down);
    void axis(int a, int value);
};
