// What the main menu's preview card and the slot screens' preview share: the
// box of the displayed picture's shape inside a room, a copy of a picture in
// the frame's own orientation turned as the game is shown, and saved times
// as the menus print them.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Texture;

// The largest box of the adapter's aspect (turned with the rotation setting)
// that fits room_w x room_h: the full height when the width that goes with it
// fits, else the full width.
void fe_preview_size(int room_w, int room_h, int *w, int *h);
// Copies texture, turned by the rotation setting, so that it covers the box
// (x, y, w, h) given in displayed orientation.
void fe_preview_copy(SDL_Texture *texture, int x, int y, int w, int h);
// "%Y-%m-%d %H:%M" in local time; false (out empty) when the time cannot be
// converted.
bool fe_format_saved_time(int64_t seconds, char *out, size_t size);
