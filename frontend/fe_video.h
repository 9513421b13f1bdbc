// Picture output: the brightness/gamma table, the frame upload, the picture
// with aspect, rotation, scaling, scanlines and phosphor masks, and the window.
#pragma once

#include <cstdint>

struct SDL_Rect;

void fe_lut_build();
void fe_frame16_to_32(const uint16_t *in, uint32_t *out, int pixels);
void fe_video_upload();
// Where the picture goes in an output of that size.
void fe_picture_rect(int output_w, int output_h, SDL_Rect *dst);
void fe_draw_picture(int output_w, int output_h, int dim);
void fe_crt_textures(const SDL_Rect *dst);
void fe_window_apply();
void fe_video_free();
