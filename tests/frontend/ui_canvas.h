// A software renderer drawing into a surface, for pixel probes of the ui, and
// the frontend around it: fe_app reset with a scratch data folder, the menus'
// clock driven by the test, and a small fake game behind an adapter record.
#pragma once

#include "frontend/fe_app.h"
#include "frontend/ui/fe_draw.h"

#include <SDL.h>

#include <string>
#include <vector>

// The loop's performance counter while a canvas is open (ticks of 1 MHz, the
// frequency fe_app.perf_freq is set to); the menus, toasts and key capture
// read the time from it.
extern uint64_t ui_clock;

// What the fake game behind ui_test_adapter() was asked to do, and the
// answers it gives; reset by ui_canvas::open.
struct ui_fake_game {
    bool check_rom_ok = true;
    bool load_rom_ok = true;
    bool load_state_ok = true;
    std::string rom_error = "the set is missing files";
    int rom_checks = 0;
    std::string rom_checked; // the path of the last check_rom
    int rom_loads = 0;
    std::string rom_loaded; // the path of the last load_rom
    int unloads = 0;
    int resets = 0;
    int state_loads = 0;                // load_state calls that succeeded
    std::vector<uint8_t> state_payload; // what save_state hands out
    std::vector<uint32_t> inputs;       // every set_inputs
};
extern ui_fake_game ui_game;

struct ui_canvas {
    SDL_Surface *surface = nullptr;
    SDL_Renderer *renderer = nullptr;
    std::string data_dir; // holds states/, screenshots/, movies/, nvram/, settings.ini and frontend.log

    // The output size, fe_app reset as start-up leaves it (the fake game's
    // adapter, its defaults, the data folder), and the font.
    void open(int w, int h, bool font = true);
    void close();
    ~ui_canvas() { close(); }
    // 0xAARRGGBB of one output pixel (after flushing what is queued).
    uint32_t pixel(int x, int y);
    void clear(uint32_t argb);
    // Red, green and blue as 0xRRGGBB.
    uint32_t rgb(int x, int y) { return pixel(x, y) & 0xFFFFFF; }
    // Whether any pixel of the rectangle differs from the colour.
    bool any_not(int x, int y, int w, int h, uint32_t rgb_colour);
    // A frame texture of the adapter's size filled with one colour, as the
    // game's picture (fe_app.frame_texture).
    void picture(uint32_t argb);
    // The file of a slot (0 the autosave) and a valid state in it, as a save
    // of the fake game writes it.
    std::string slot_file(int slot);
    void write_slot(int slot);
    // The whole log so far.
    std::string log();
};

// The audio device on SDL's dummy driver, opened by fe_audio_open (playing);
// false when SDL has none.
bool ui_audio_open();
// Queues some sound on the device after pausing it, so that none of it
// plays away before the test looks.
void ui_audio_queue_some();
uint32_t ui_audio_queued();
bool ui_audio_paused();

// The fake game's adapter: two players, a few inputs, one gadget, 320 x 240,
// with save states, and ROMs the answers of ui_game decide.
const fe_adapter *ui_test_adapter();
