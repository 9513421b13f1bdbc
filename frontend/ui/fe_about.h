// The About screen's text: the closing lines of the program's About text,
// which name the components it is built with and their licences, and the
// lines the screen draws, laid out for the current output.
#pragma once

#include <cstdint>

// Appended (after a line feed) to the About text of the game descriptor.
constexpr const char *FE_ABOUT_LICENCES =
    "SDL2 and zlib: zlib licence.  TinyCC: LGPL-2.1.  libzip: BSD-3-Clause.  DejaVu fonts: Bitstream Vera licence.\n"
    "This program: MIT licence.  The full licence texts are in its licences folder.";

// Hands each line of the About screen to emit, top to bottom, with its place
// (left-aligned at x, y), text size and colour. Lines below the output are
// handed over too.
void fe_about_lines(void (*emit)(void *user, const char *text, int x, int y, int size, uint32_t colour), void *user);
