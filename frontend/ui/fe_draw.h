// The drawing layer: rectangles, rounded rectangles, gradients and text from
// the built-in font atlas. Colours are 0xAABBGGRR.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

// The font atlas: a coverage image of FE_FONT_ATLAS_W x FE_FONT_ATLAS_H bytes
// holding the glyphs of U+0020..U+007E and U+00A0..U+00FF rasterised at
// FE_FONT_SIZE pixels, in rows of FE_FONT_ROW pixels, packed left to right in
// code-point order. tools/mkfont writes fe_font_atlas.cpp with the image as a
// zlib stream and the glyph table.
constexpr int FE_FONT_SIZE = 44;
constexpr int FE_FONT_ROW = 58;
constexpr int FE_FONT_ROWS = 6;
constexpr int FE_FONT_ATLAS_W = 1024;
constexpr int FE_FONT_ATLAS_H = FE_FONT_ROW * FE_FONT_ROWS; // 348
constexpr int FE_GLYPH_COUNT = 95 + 96;                     // 191
constexpr int FE_GLYPH_FALLBACK = '?' - 32;                 // 31

struct fe_glyph {
    int16_t x;        // left edge of the cell in the atlas
    int16_t y;        // top edge of the cell: a multiple of FE_FONT_ROW
    int16_t w;        // cell width in atlas pixels
    int16_t h;        // cell height, FE_FONT_ROW
    float advance;    // pen advance at the design size
    int16_t x_offset; // the cell's left edge relative to the pen, at the design size
};

extern const unsigned char fe_font_atlas[];
extern const size_t fe_font_atlas_size;
extern const fe_glyph fe_glyphs[FE_GLYPH_COUNT];

extern SDL_Texture *fe_font_texture;

// The glyph of a code point; the "?" glyph for everything outside the table.
int fe_glyph_index(uint32_t code_point);
// Decodes one character at text (not at its terminating NUL) and returns the
// position after it; malformed sequences give U+FFFD.
const char *fe_utf8_next(const char *text, uint32_t *code_point);

bool fe_font_load(SDL_Renderer *renderer);
// fe_font_load from another stream: false (and no texture) when the stream
// does not inflate to exactly one atlas image or the texture cannot be made.
bool fe_font_load_from(SDL_Renderer *renderer, const unsigned char *stream, size_t size);
void fe_font_free();
int fe_text_width(const char *text, int size);
int fe_line_height(int size);
int fe_draw_text(SDL_Renderer *renderer, const char *text, int x, int y, int size, uint32_t colour, int align);
void fe_fill_rect(SDL_Renderer *renderer, int x, int y, int w, int h, uint32_t colour);
void fe_rect_outline(SDL_Renderer *renderer, int x, int y, int w, int h, int thickness, uint32_t colour);
void fe_fill_rounded_rect(SDL_Renderer *renderer, int x, int y, int w, int h, int radius, uint32_t colour);
void fe_fill_gradient(SDL_Renderer *renderer, int x, int y, int w, int h, uint32_t top, uint32_t bottom);
