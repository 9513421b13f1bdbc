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
    uint64_t now;      // counter ticks (1 MHz)
    int refresh;       // display rate, 0 unknown
    bool vsync;        // the renderer grants vsync
    uint8_t keys[512]; // keyboard state
    std::vector<uint32_t> delays;
    bool sleeps_take_time; // a delay moves the clock on
    uint64_t read_step;    // each read of the clock moves it on by this much
};
extern fake_clock clock_seam;
constexpr uint64_t FAKE_FREQ = 1000000;
void fake_seams_install();
void fake_seams_remove();
