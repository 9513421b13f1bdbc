#include "tests/frontend/ui_canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

void ui_canvas::open(int w, int h, bool font)
{
    close();
    ui_stub_reset();
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    fe_app.renderer = renderer;
    fe_app.adapter = ui_test_adapter();
    fe_app.output_w = w;
    fe_app.output_h = h;
    fe_app.ui_unit = std::max(45, std::min(w * 100 / 1280, h * 100 / 760));
    if (font)
        fe_font_load(renderer);
}

void ui_canvas::close()
{
    std::free(fe_app.browser.entries); // a listing the ROM browser made
    fe_app.browser.entries = nullptr;
    fe_font_free();
    if (fe_app.glow_texture)
        SDL_DestroyTexture(fe_app.glow_texture);
    fe_app.glow_texture = nullptr;
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (surface)
        SDL_FreeSurface(surface);
    renderer = nullptr;
    surface = nullptr;
    fe_app.renderer = nullptr;
}

uint32_t ui_canvas::pixel(int x, int y)
{
    SDL_RenderFlush(renderer);
    const uint8_t *row = static_cast<const uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->pitch);
    uint32_t value;
    std::memcpy(&value, row + size_t(x) * 4, 4);
    return value;
}

void ui_canvas::clear(uint32_t argb)
{
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24);
    SDL_RenderClear(renderer);
}

bool ui_canvas::any_not(int x, int y, int w, int h, uint32_t rgb_colour)
{
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            if (rgb(i, j) != rgb_colour)
                return true;
    return false;
}

namespace {

bool demo_gadget(char *buffer, size_t size)
{
    std::snprintf(buffer, size, "Stage 3");
    return true;
}

const fe_input_def test_inputs[] = {
    {"p1_up", "P1 Up", 1, 0x1, 82, -1, 11, 0},
    {"p1_down", "P1 Down", 1, 0x2, 81, -1, 12, 0},
    {"p1_button1", "P1 Button 1", 1, 0x10, 29, -1, 0, 0},
    {"p2_up", "P2 Up", 2, 0x100, 12, -1, 11, 0},
    {"coin1", "Coin 1", 0, 0x10000, 34, -1, 4, 5},
};

const fe_gadget_def test_gadgets[] = {{"stage", "Stage", demo_gadget}};

fe_adapter make_adapter()
{
    fe_adapter a{};
    a.id = "demo";
    a.title = "Demo Game";
    a.subtitle = "Test Board - 1999";
    a.full_title = "Demo Game";
    a.rom_hint = "demo.zip";
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.fps = 60.0;
    a.players = 2;
    a.inputs = test_inputs;
    a.input_count = int32_t(std::size(test_inputs));
    a.gadgets = test_gadgets;
    a.gadget_count = 1;
    return a;
}

const fe_adapter test_adapter = make_adapter();

} // namespace

const fe_adapter *ui_test_adapter() { return &test_adapter; }
