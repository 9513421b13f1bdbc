// Bitmaps, rectangles and the pixel format shared by the blitter, its kernels
// and the board's render.
#pragma once

#include <cstdint>

// A 32-bit bitmap; pixel (x, y) is element y * pitch + x.
struct blit_bitmap {
    uint32_t *pixels; // owned, freed with the bitmap
    int32_t width;
    int32_t height;
    int32_t pitch; // pixels per row
};

// An inclusive rectangle.
struct blit_rect {
    int32_t min_x;
    int32_t max_x;
    int32_t min_y;
    int32_t max_y;
};
static_assert(sizeof(blit_rect) == 16);

constexpr int32_t BLIT_VRAM_WIDTH = 8192;
constexpr int32_t BLIT_VRAM_HEIGHT = 4096;
constexpr uint32_t BLIT_VRAM_PIXELS = uint32_t(BLIT_VRAM_WIDTH) * uint32_t(BLIT_VRAM_HEIGHT);

// Video-memory pixel: red, green and blue as 5-bit fields at bits 19, 11 and 3,
// and the opaque flag at bit 29; the blitter writes no other bit.
constexpr uint32_t BLIT_PIXEL_OPAQUE = 0x20000000;
constexpr int BLIT_RED_SHIFT = 19;
constexpr int BLIT_GREEN_SHIFT = 11;
constexpr int BLIT_BLUE_SHIFT = 3;

// A bitmap of width x height pixels, pitch width, all zero (untouched pages
// stay unallocated until written); throws std::bad_alloc when the memory cannot
// be had. Free it with blit_bitmap_free.
blit_bitmap *blit_bitmap_alloc(int32_t width, int32_t height);
void blit_bitmap_free(blit_bitmap *bitmap);
