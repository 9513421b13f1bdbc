// Picture output: the frame conversion through the brightness/gamma table,
// and a whole host frame with the game picture on SDL's software renderer
// (upload, picture with scanlines and a mask, present) at 1280 x 720, run
// headless through SDL's dummy video driver.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/fe_app.h"
#include "frontend/fe_video.h"

namespace {

constexpr int W = 320, H = 240;

// A 320 x 240, 4:3 game with a busy picture and a table that is not the identity.
void game_state(std::vector<uint32_t> &frame32, std::vector<uint32_t> &frame_out)
{
    std::memset(&fe_app, 0, sizeof fe_app);
    fe_app.adapter_copy.width = W;
    fe_app.adapter_copy.height = H;
    fe_app.adapter_copy.aspect = 4.0 / 3.0;
    fe_app.adapter = &fe_app.adapter_copy;
    fe_app.settings.brightness = 110;
    fe_app.settings.gamma = 120;
    fe_app.lut_dirty = 1;
    frame32.resize(W * H);
    frame_out.resize(W * H);
    uint32_t seed = 12345;
    for (auto &p : frame32) {
        seed = seed * 1664525u + 1013904223u;
        p = seed >> 8;
    }
    fe_app.frame32 = frame32.data();
    fe_app.frame_out = frame_out.data();
    fe_lut_build();
    fe_app.lut_dirty = 0;
}

void BM_UploadConversion(benchmark::State &state)
{
    std::vector<uint32_t> frame32, frame_out;
    game_state(frame32, frame_out);
    for (auto _ : state) {
        fe_frame_apply_lut(frame32.data(), frame_out.data(), W * H);
        benchmark::DoNotOptimize(frame_out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    state.SetLabel("pixels/s through the table, 320 x 240");
}
BENCHMARK(BM_UploadConversion);

// Upload, picture with scanlines and mask `range(0)` turned by `range(1)`
// quarter turns (the games stand upright: 3), present; the median host frame
// in milliseconds is printed as a counter.
void BM_HostFrame(benchmark::State &state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::vector<uint32_t> frame32, frame_out;
    game_state(frame32, frame_out);
    fe_app.settings.scanlines = 50;
    fe_app.settings.mask = int(state.range(0));
    fe_app.settings.mask_strength = 60;
    fe_app.settings.rotation = int(state.range(1));
    fe_app.window = SDL_CreateWindow("bench", 0, 0, 1280, 720, 0);
    fe_app.renderer = fe_app.window ? SDL_CreateRenderer(fe_app.window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (fe_app.renderer)
        fe_app.frame_texture =
            SDL_CreateTexture(fe_app.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, W, H);
    int out_w = 0, out_h = 0;
    if (fe_app.renderer)
        SDL_GetRendererOutputSize(fe_app.renderer, &out_w, &out_h);
    if (!fe_app.frame_texture || out_w != 1280 || out_h != 720) {
        state.SkipWithError("no 1280 x 720 software renderer");
    } else {
        std::vector<double> ms;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            fe_video_upload();
            SDL_SetRenderDrawColor(fe_app.renderer, 0, 0, 0, 255);
            SDL_RenderClear(fe_app.renderer);
            fe_draw_picture(out_w, out_h, 0);
            SDL_RenderPresent(fe_app.renderer);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
        const char *names[] = {"no mask", "aperture grille", "shadow mask", "slot mask"};
        state.SetLabel(std::string(names[state.range(0) & 3]) + (state.range(1) ? ", turned" : ", upright"));
    }
    fe_video_free();
    if (fe_app.renderer)
        SDL_DestroyRenderer(fe_app.renderer);
    if (fe_app.window)
        SDL_DestroyWindow(fe_app.window);
    std::memset(&fe_app, 0, sizeof fe_app);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HostFrame)->ArgsProduct({{1, 2, 3}, {0, 3}})->Unit(benchmark::kMillisecond);

} // namespace
