// A deliberately slow reference of one draw: plain geometry and direct colour
// arithmetic, written apart from the kernels so that they can be checked
// against it pixel by pixel.
#pragma once

#include <cstdint>

#include "blitter/blit_types.h"

enum ref_kind {
    REF_COPY,  // the source pixel unchanged
    REF_PLAIN, // tinted, no blending
    REF_BLEND, // tinted or not, blended by the two modes
};

struct ref_draw {
    ref_kind kind;
    bool flip_x, flip_y, trans, tinted;
    int s_mode, d_mode;
    int s_alpha, d_alpha;
    int tint[3]; // blue, green, red
    uint32_t src_x, src_y;
    int32_t dst_x, dst_y, width, height;
    blit_rect clip;
};

// vram: 8192 x 4096 pixels, pitch 8192.
void ref_draw_sprite(uint32_t *vram, const ref_draw &d);

// The blend of one pixel (sp over dp) by the rule of a draw.
uint32_t ref_pixel(const ref_draw &d, uint32_t sp, uint32_t dp);
