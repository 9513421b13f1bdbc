// Draw-kernel throughput on one thread, in pixels per second (items/s), for
// each kernel family on 32 x 32 and 320 x 240 sprites. A blending family
// figure is the mean over its 64 source and destination modes. The sprite is
// a disc: about 78% of its pixels carry the opaque flag.
#include <benchmark/benchmark.h>

#include <random>

#include "blitter/blit_device.h"
#include "blitter/kernels/blit_kernels.h"

namespace {

// Source sprites start at x 0: the small one on rows 0 to 31, the large one on rows 64 to 303, so
// the two never overlap.
constexpr int SMALL_Y = 0, LARGE_Y = 64; // source rows of the two sprites
// This is where the random 320 x 240 background sits, clear of both sprites.
constexpr int DST_X = 2085, DST_Y = 2048;

struct Vram {
    blit_bitmap *bitmap;
    Vram()
    {
        bitmap = blit_bitmap_alloc(BLIT_VRAM_WIDTH, BLIT_VRAM_HEIGHT);
        // A fixed seed makes every run draw the same pixels.
        std::mt19937 gen(1);
        sprite(gen, SMALL_Y, 32, 32);
        sprite(gen, LARGE_Y, 320, 240);
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                bitmap->pixels[(DST_Y + y) * BLIT_VRAM_WIDTH + DST_X + x] = uint32_t(gen()) & 0x00F8F8F8;
    }
    // A disc (an ellipse for 320 x 240) of opaque pixels on transparent ones.
    void sprite(std::mt19937 &gen, int top, int w, int h)
    {
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                // Each pixel centre is scaled to -0.5..0.5, and the pixel is inside when its
                // distance from the middle is under 0.5. On 32 x 32, pixel (0,0) gives 0.469,
                // which is outside, while (16,16) gives 0.0005, which is inside. The disc covers
                // about pi/4 of the square.
                const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
                const bool inside = dx * dx + dy * dy < 0.25;
                bitmap->pixels[(top + y) * BLIT_VRAM_WIDTH + x] =
                    (uint32_t(gen()) & 0x00F8F8F8) | (inside ? BLIT_PIXEL_OPAQUE : 0);
            }
        }
    }
    ~Vram() { blit_bitmap_free(bitmap); }
};

Vram &vram()
{
    // The VRAM is built on the first benchmark that draws and is then shared by all of them.
    static Vram v;
    return v;
}

// The clip rectangle reaches the last column and row of VRAM, so no draw is clipped.
const blit_rect WHOLE = {0, BLIT_VRAM_WIDTH - 1, 0, BLIT_VRAM_HEIGHT - 1};

void draw(blit_kernel_fn fn, int w, int h, const uint8_t *tint)
{
    // The source is the same bitmap. Only w == 32 selects the small sprite; any other width reads
    // the large one.
    fn(vram().bitmap, &WHOLE, vram().bitmap->pixels, 0, w == 32 ? SMALL_Y : LARGE_Y, DST_X, DST_Y, w, h, 0, 20, 11,
       tint);
}

const uint8_t TINT[3] = {40, 24, 50};
const uint8_t NEUTRAL[3] = {32, 32, 32};

void BM_Copy(benchmark::State &state, blit_kernel_fn fn)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state)
        draw(fn, w, h, NEUTRAL);
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void BM_Plain(benchmark::State &state, blit_kernel_fn fn)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state)
        draw(fn, w, h, TINT);
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void BM_BlendFamily(benchmark::State &state, int family)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    // The kernel table is grouped by family, with BLIT_MODE_COUNT entries each, so family f's
    // modes start at f * BLIT_MODE_COUNT.
    const blit_kernel_fn *kernels = blit_kernels + family * BLIT_MODE_COUNT;
    // Families numbered below BLIT_FAMILY_FX0_NOTINT_TRANS get TINT; the rest get NEUTRAL.
    const uint8_t *tint = family < BLIT_FAMILY_FX0_NOTINT_TRANS ? TINT : NEUTRAL;
    for (auto _ : state)
        for (int m = 0; m < BLIT_MODE_COUNT; m++)
            draw(kernels[m], w, h, tint);
    // Every mode's pixels are counted, so items/s is the per-pixel rate averaged over all modes.
    state.SetItemsProcessed(int64_t(state.iterations()) * BLIT_MODE_COUNT * w * h);
}

// Each benchmark runs at both sizes, for at least 0.2 seconds each.
#define SIZES ->Args({32, 32})->Args({320, 240})->MinTime(0.2)
BENCHMARK_CAPTURE(BM_Copy, fx0_opaque, blit_copy_fx0_opaque) SIZES;
BENCHMARK_CAPTURE(BM_Copy, fx0_trans, blit_copy_fx0_trans) SIZES;
BENCHMARK_CAPTURE(BM_Copy, fx1_opaque, blit_copy_fx1_opaque) SIZES;
BENCHMARK_CAPTURE(BM_Copy, fx1_trans, blit_copy_fx1_trans) SIZES;
BENCHMARK_CAPTURE(BM_Plain, fx0_tint_opaque, blit_plain_fx0_tint_opaque) SIZES;
BENCHMARK_CAPTURE(BM_Plain, fx0_tint_trans, blit_plain_fx0_tint_trans) SIZES;
BENCHMARK_CAPTURE(BM_Plain, fx1_tint_opaque, blit_plain_fx1_tint_opaque) SIZES;
BENCHMARK_CAPTURE(BM_Plain, fx1_tint_trans, blit_plain_fx1_tint_trans) SIZES;
BENCHMARK_CAPTURE(BM_BlendFamily, fx0_tint_trans, BLIT_FAMILY_FX0_TINT_TRANS) SIZES;
BENCHMARK_CAPTURE(BM_BlendFamily, fx0_tint_opaque, BLIT_FAMILY_FX0_TINT_OPAQUE) SIZES;
BENCHMARK_CAPTURE(BM_BlendFamily, fx1_tint_trans, BLIT_FAMILY_FX1_TINT_TRANS) SIZES;
BENCHMARK_CAPTURE(BM_BlendFamily, fx1_tint_opaque, BLIT_FAMILY_FX1_TINT_OPAQUE) SIZES;
BENCHMARK_CAPTURE(BM_BlendFamily, fx0_notint_trans, BLIT_FAMILY_FX0_NOTINT_TRANS) SIZES;
BENCHMARK_CAPTURE(BM_BlendFamily, fx0_notint_opaque, BLIT_FAMILY_FX0_NOTINT_OPAQUE) SIZES;
BENCHMARK_CAPTURE(BM_BlendFamily, fx1_notint_trans, BLIT_FAMILY_FX1_NOTINT_TRANS) SIZES;
BENCHMARK_CAPTURE(BM_BlendFamily, fx1_notint_opaque, BLIT_FAMILY_FX1_NOTINT_OPAQUE) SIZES;

} // namespace

BENCHMARK_MAIN();
