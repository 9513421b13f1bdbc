// The 520 draw kernels of the blitter and the colour tables they read.
//
// Every kernel draws one sprite from video memory into video memory with the
// same geometry (clip, source wrap, flips, visiting order) and its own pixel
// rule. 512 blending kernels sit in one table, eight sub-tables of 64 indexed
// by d_mode * 8 + s_mode; eight non-blending kernels (four untinted copies and
// four tinted plain kernels) are called directly by the draw command.
#pragma once

#include <cstdint>

#include "blitter/blit_types.h"

// Colour tables (entries 0..31), computed by the compiler: they exist once per
// process, are never rewritten, and so are safe to read from any thread.
//   blit_mul_table[f][v] = min(31, f * v / 31)
//   blit_rev_table[f][v] = min(31, (31 - f) * v / 31)
//   blit_add_table[a][b] = min(31, a + b)
// Row f is a factor (an alpha or a channel); column v a channel or a tint factor.
struct blit_colour_tables {
    uint8_t mul[32][64];
    uint8_t rev[32][64];
    uint8_t add[32][32];
};

constexpr blit_colour_tables blit_build_colour_tables()
{
    blit_colour_tables t{};
    for (unsigned f = 0; f < 32; f++) {
        for (unsigned v = 0; v < 64; v++) {
            unsigned m = f * v / 31, r = (31 - f) * v / 31;
            t.mul[f][v] = uint8_t(m > 31 ? 31 : m);
            t.rev[f][v] = uint8_t(r > 31 ? 31 : r);
        }
        for (unsigned b = 0; b < 32; b++)
            t.add[f][b] = uint8_t(f + b > 31 ? 31 : f + b);
    }
    return t;
}

alignas(64) inline constexpr blit_colour_tables blit_colour = blit_build_colour_tables();
inline constexpr const auto &blit_mul_table = blit_colour.mul;
inline constexpr const auto &blit_rev_table = blit_colour.rev;
inline constexpr const auto &blit_add_table = blit_colour.add;

// dst: video memory (8192 x 4096, pitch 8192); clip: inclusive, may reach past
// video memory; src_pixels: its first pixel; src_x 0..8191, src_y 0..4095;
// width 1..8192, height 1..4096; flip_y 0 or 1; alphas 0..31; tint in the
// order blue, green, red, each 0..63 with 32 neutral.
#define BLIT_KERNEL_PARAMS                                                                                             \
    blit_bitmap *dst, const blit_rect *clip, const uint32_t *src_pixels, uint32_t src_x, uint32_t src_y,               \
        int32_t dst_x, int32_t dst_y, int32_t width, int32_t height, uint8_t flip_y, uint8_t s_alpha, uint8_t d_alpha, \
        const uint8_t *tint
#define BLIT_KERNEL_ARGS                                                                                               \
    dst, clip, src_pixels, src_x, src_y, dst_x, dst_y, width, height, flip_y, s_alpha, d_alpha, tint

typedef void (*blit_kernel_fn)(BLIT_KERNEL_PARAMS);

// Sub-tables of blit_kernels, in table order.
enum : int {
    BLIT_FAMILY_FX0_TINT_TRANS,
    BLIT_FAMILY_FX0_TINT_OPAQUE,
    BLIT_FAMILY_FX1_TINT_TRANS,
    BLIT_FAMILY_FX1_TINT_OPAQUE,
    BLIT_FAMILY_FX0_NOTINT_TRANS,
    BLIT_FAMILY_FX0_NOTINT_OPAQUE,
    BLIT_FAMILY_FX1_NOTINT_TRANS,
    BLIT_FAMILY_FX1_NOTINT_OPAQUE,
    BLIT_FAMILY_COUNT,
};
constexpr int BLIT_MODE_COUNT = 64; // d_mode * 8 + s_mode
constexpr int BLIT_BLEND_KERNELS = BLIT_FAMILY_COUNT * BLIT_MODE_COUNT;

extern const blit_kernel_fn blit_kernels[BLIT_BLEND_KERNELS];
extern const blit_kernel_fn *const blit_kernels_fx0_tint_trans;
extern const blit_kernel_fn *const blit_kernels_fx0_tint_opaque;
extern const blit_kernel_fn *const blit_kernels_fx1_tint_trans;
extern const blit_kernel_fn *const blit_kernels_fx1_tint_opaque;
extern const blit_kernel_fn *const blit_kernels_fx0_notint_trans;
extern const blit_kernel_fn *const blit_kernels_fx0_notint_opaque;
extern const blit_kernel_fn *const blit_kernels_fx1_notint_trans;
extern const blit_kernel_fn *const blit_kernels_fx1_notint_opaque;

// The non-blending kernels.
void blit_copy_fx0_trans(BLIT_KERNEL_PARAMS);
void blit_copy_fx0_opaque(BLIT_KERNEL_PARAMS);
void blit_copy_fx1_trans(BLIT_KERNEL_PARAMS);
void blit_copy_fx1_opaque(BLIT_KERNEL_PARAMS);
void blit_plain_fx0_tint_trans(BLIT_KERNEL_PARAMS);
void blit_plain_fx0_tint_opaque(BLIT_KERNEL_PARAMS);
void blit_plain_fx1_tint_trans(BLIT_KERNEL_PARAMS);
void blit_plain_fx1_tint_opaque(BLIT_KERNEL_PARAMS);

// The blending kernels by name: blit_draw_<fx0|fx1>_<tint|notint>_<trans|opaque>_s<S>d<D>.
// BLIT_EACH_MODE lists one family in table order (d_mode * 8 + s_mode).
// clang-format off
#define BLIT_EACH_SMODE(X, FX, TI, TR, D) \
    X(FX, TI, TR, 0, D) X(FX, TI, TR, 1, D) X(FX, TI, TR, 2, D) X(FX, TI, TR, 3, D) \
    X(FX, TI, TR, 4, D) X(FX, TI, TR, 5, D) X(FX, TI, TR, 6, D) X(FX, TI, TR, 7, D)
#define BLIT_EACH_MODE(X, FX, TI, TR) \
    BLIT_EACH_SMODE(X, FX, TI, TR, 0) BLIT_EACH_SMODE(X, FX, TI, TR, 1) \
    BLIT_EACH_SMODE(X, FX, TI, TR, 2) BLIT_EACH_SMODE(X, FX, TI, TR, 3) \
    BLIT_EACH_SMODE(X, FX, TI, TR, 4) BLIT_EACH_SMODE(X, FX, TI, TR, 5) \
    BLIT_EACH_SMODE(X, FX, TI, TR, 6) BLIT_EACH_SMODE(X, FX, TI, TR, 7)
// All eight families in table order.
#define BLIT_EACH_FAMILY(X) \
    BLIT_EACH_MODE(X, fx0, tint, trans)   BLIT_EACH_MODE(X, fx0, tint, opaque) \
    BLIT_EACH_MODE(X, fx1, tint, trans)   BLIT_EACH_MODE(X, fx1, tint, opaque) \
    BLIT_EACH_MODE(X, fx0, notint, trans) BLIT_EACH_MODE(X, fx0, notint, opaque) \
    BLIT_EACH_MODE(X, fx1, notint, trans) BLIT_EACH_MODE(X, fx1, notint, opaque)
// clang-format on

#define BLIT_DRAW_NAME(FX, TI, TR, S, D) blit_draw_##FX##_##TI##_##TR##_s##S##d##D
#define BLIT_DECLARE_DRAW(FX, TI, TR, S, D) void BLIT_DRAW_NAME(FX, TI, TR, S, D)(BLIT_KERNEL_PARAMS);
BLIT_EACH_FAMILY(BLIT_DECLARE_DRAW)
