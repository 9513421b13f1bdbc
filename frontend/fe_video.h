// Picture output: the brightness/gamma table, the frame upload, the picture
// with aspect, rotation, scaling, scanlines and phosphor masks, and the window.
#pragma once

#include <cstdint>

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Window;

// The window's renderer: an accelerated one (with vsync when asked), else
// SDL's software renderer. An OpenGL driver that rasterises on the CPU
// (Mesa's llvmpipe, softpipe, swrast) counts as software: the picture is then
// drawn by SDL's own renderer straight into the window, which costs a
// fraction of the CPU time. Null when no renderer can be had.
SDL_Renderer *fe_renderer_create(SDL_Window *window, bool vsync);
// Whether an OpenGL renderer string (GL_RENDERER) names a CPU rasteriser.
bool fe_gl_renders_on_cpu(const char *gl_renderer);
// Rebuilds fe_app.lut from the brightness and gamma settings.
void fe_lut_build();
// RGB555 (bit 15 ignored) to 0x00RRGGBB.
void fe_frame16_to_32(const uint16_t *in, uint32_t *out, int pixels);
// 0x00RRGGBB through fe_app.lut, per channel, to opaque ARGB.
void fe_frame_apply_lut(const uint32_t *in, uint32_t *out, int pixels);
// Rebuilds the table when marked, maps frame32 into frame_out and uploads it
// into the frame texture.
void fe_video_upload();
// Where the picture goes in an output of that size (in picture orientation;
// the rotation turns it about its centre).
void fe_picture_rect(int output_w, int output_h, SDL_Rect *dst);
// The picture, turned, scaled, dimmed when dim is set, with its overlay.
void fe_draw_picture(int output_w, int output_h, int dim);
// Makes sure the overlay (mask_texture: the phosphor mask times the
// scanlines, turned like the picture, drawn by modulation) matches this
// picture rectangle and the settings; rebuilt only when they change.
void fe_crt_textures(const SDL_Rect *dst);
// The phosphor-mask pattern (1 aperture grille, 2 shadow mask, 3 slot mask)
// at a strength of 0..100, w x h opaque ARGB pixels.
void fe_mask_fill(uint32_t *pixels, int w, int h, int mask, int strength);
// Destroys the overlay textures and forgets their key; they are made again on
// their next use (after a change of the frame size).
void fe_crt_free();
// Sizes the window for the picture, or makes it desktop full screen.
void fe_window_apply();
// Destroys the overlay textures, the turned frame and the frame texture.
void fe_video_free();
