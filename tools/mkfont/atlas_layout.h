// The atlas layout rules of mkfont, apart from FreeType so that they can be
// checked on their own: where a cell of a given width goes, and whether a
// glyph's ink fits its row.
#pragma once

#include "frontend/ui/fe_draw.h"

// Empty columns on each side of a glyph's ink, and empty lines kept at the top
// and bottom of every row, so that linear filtering never reaches a neighbour.
constexpr int MKFONT_PAD_X = 2;
constexpr int MKFONT_MARGIN_Y = 1;

struct mkfont_packer {
    int pen_x = 0;
    int row = 0;
};

// Places the next cell, left to right in rows; false when it needs a row the
// atlas does not have (or is wider than the atlas).
inline bool mkfont_place(mkfont_packer &packer, int w, int *x, int *y)
{
    if (w > FE_FONT_ATLAS_W)
        return false;
    if (packer.pen_x + w > FE_FONT_ATLAS_W) {
        packer.pen_x = 0;
        packer.row++;
    }
    if (packer.row >= FE_FONT_ROWS)
        return false;
    *x = packer.pen_x;
    *y = packer.row * FE_FONT_ROW;
    packer.pen_x += w;
    return true;
}

// Ink of ink_h lines whose top is `top` lines below the row's top.
inline bool mkfont_fits_row(int top, int ink_h)
{
    return ink_h <= 0 || (top >= MKFONT_MARGIN_Y && top + ink_h <= FE_FONT_ROW - MKFONT_MARGIN_Y);
}
