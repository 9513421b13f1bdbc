// A full menu frame on SDL's software renderer: the pause menu over the dimmed
// game picture, with a toast showing and the FPS gadget switched on, drawn and
// presented by fe_present into a window (SDL's dummy video driver unless
// another is asked for). Prints the median frame time per output size.
#include "frontend/fe_app.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

void menu_frame(benchmark::State &state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video driver");
        return;
    }
    SDL_Window *window = SDL_CreateWindow("bench", 0, 0, w, h, 0);
    SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    std::memset(&fe_app, 0, sizeof fe_app);
    fe_app.perf_freq = SDL_GetPerformanceFrequency();
    fe_app.slot = 1;
    fe_app.menu.highlight_y = -1;
    fe_hotkeys_defaults();
    if (!renderer || !fe_font_load(renderer)) {
        state.SkipWithError("no software renderer or font");
        return;
    }
    static fe_adapter adapter{};
    adapter.title = "Vantoria II";
    adapter.width = 320;
    adapter.height = 240;
    adapter.aspect = 4.0 / 3.0;
    adapter.players = 2;
    fe_app.adapter = &adapter;
    fe_app.window = window;
    fe_app.renderer = renderer;

    // The game picture: a 320 x 240 frame.
    SDL_Texture *frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    std::vector<uint32_t> pixels(320 * 240);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
    SDL_UpdateTexture(frame, nullptr, pixels.data(), 320 * 4);
    fe_app.frame_texture = frame;

    fe_app.rom_loaded = 1;
    fe_app.running = 1;
    fe_app.fps = 60.0;
    fe_app.settings.gadgets[0] = {1, 1, 0, 0, 0};
    fe_menu_open(FE_MENU_PAUSE);
    fe_app.menu.cursor[FE_MENU_PAUSE] = 3;
    fe_toast("Saved to slot 3");
    fe_app.toast_until = ~uint64_t(0); // keep it on screen for the whole run
    fe_app.nav.mouse_x = -1;

    std::vector<double> frame_ms;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        fe_present();
        SDL_RenderFlush(renderer);
        frame_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    state.counters["median_ms"] = frame_ms.empty() ? 0.0 : frame_ms[frame_ms.size() / 2];

    SDL_DestroyTexture(frame);
    fe_font_free();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fe_app.renderer = nullptr;
    fe_app.window = nullptr;
    fe_app.frame_texture = nullptr;
}

} // namespace

BENCHMARK(menu_frame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MinTime(1.0);
