// The drawing layer: rectangles, rounded rectangles, gradients and text from
// the built-in font atlas. Colours are 0xAABBGGRR.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

extern SDL_Texture *fe_font_texture;

bool fe_font_load(SDL_Renderer *renderer);
void fe_font_free();
int fe_text_width(const char *text, int size);
int fe_line_height(int size);
int fe_draw_text(SDL_Renderer *renderer, const char *text, int x, int y, int size, uint32_t colour, int align);
void fe_fill_rect(SDL_Renderer *renderer, int x, int y, int w, int h, uint32_t colour);
void fe_rect_outline(SDL_Renderer *renderer, int x, int y, int w, int h, int thickness, uint32_t colour);
void fe_fill_rounded_rect(SDL_Renderer *renderer, int x, int y, int w, int h, int radius, uint32_t colour);
void fe_fill_gradient(SDL_Renderer *renderer, int x, int y, int w, int h, uint32_t top, uint32_t bottom);
