// A software renderer drawing into a surface, for pixel probes of the ui.
#pragma once

#include "frontend/ui/fe_draw.h"
#include "tests/frontend/stubs_ui.h"

#include <SDL.h>

struct ui_canvas {
    SDL_Surface *surface = nullptr;
    SDL_Renderer *renderer = nullptr;

    // The output size, a reset of fe_app and the stand-ins, and the font.
    void open(int w, int h, bool font = true);
    void close();
    // 0xAARRGGBB of one output pixel (after flushing what is queued).
    uint32_t pixel(int x, int y);
    void clear(uint32_t argb);
    // Red, green and blue as 0xRRGGBB.
    uint32_t rgb(int x, int y) { return pixel(x, y) & 0xFFFFFF; }
    // Whether any pixel of the rectangle differs from the colour.
    bool any_not(int x, int y, int w, int h, uint32_t rgb_colour);
};

// A small adapter for the tests: two players, a few inputs, one gadget.
const fe_adapter *ui_test_adapter();
