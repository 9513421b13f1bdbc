// Filled, outlined and rounded rectangles and vertical gradients. Every fill
// picks its blend mode from its own alpha, so opaque fills stay plain copies.
#include "frontend/ui/fe_draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace {

// Colours are 0xAABBGGRR, with red in the low byte. Any alpha below 255 blends; an opaque colour
// overwrites.
void use_colour(SDL_Renderer *renderer, uint32_t colour)
{
    uint8_t alpha = colour >> 24;
    SDL_SetRenderDrawBlendMode(renderer, alpha < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, alpha);
}

void fill(SDL_Renderer *renderer, int x, int y, int w, int h)
{
    // Empty or negative sizes draw nothing.
    if (w <= 0 || h <= 0)
        return;
    SDL_Rect rect = {x, y, w, h};
    SDL_RenderFillRect(renderer, &rect);
}

} // namespace

void fe_fill_rect(SDL_Renderer *renderer, int x, int y, int w, int h, uint32_t colour)
{
    use_colour(renderer, colour);
    fill(renderer, x, y, w, h);
}

void fe_rect_outline(SDL_Renderer *renderer, int x, int y, int w, int h, int thickness, uint32_t colour)
{
    int t = thickness;
    use_colour(renderer, colour);
    fill(renderer, x, y, w, t);
    fill(renderer, x, y + h - t, w, t);
    // The side bars span only between the top and bottom bars, so the corners are not drawn twice,
    // which would darken a translucent outline there.
    fill(renderer, x, y + t, t, h - 2 * t);
    fill(renderer, x + w - t, y + t, t, h - 2 * t);
}

void fe_fill_rounded_rect(SDL_Renderer *renderer, int x, int y, int w, int h, int radius, uint32_t colour)
{
    // A negative radius counts as 0, and the radius is capped at half the smaller side.
    int r = std::max(radius, 0);
    if (2 * r > h)
        r = h / 2;
    if (2 * r > w)
        r = w / 2;
    use_colour(renderer, colour);
    fill(renderer, x + r, y, w - 2 * r, h);
    // Each corner row is inset by where a circle of radius r crosses the
    // middle of that pixel row.
    for (int k = 0; k < r; k++) {
        double i = r - k;
        // With r = 4 and k = 0, i is 4 and sqrt(16 - 12.25) is about 1.94, so d = int(4 - 1.94 +
        // 0.5) = 2 and the top row is inset by 2 pixels.
        int d = int(r - std::sqrt(double(r) * r - (i - 0.5) * (i - 0.5)) + 0.5);
        fill(renderer, x + d, y + k, r - d, 1);
        fill(renderer, x + w - r, y + k, r - d, 1);
        fill(renderer, x + d, y + h - 1 - k, r - d, 1);
        fill(renderer, x + w - r, y + h - 1 - k, r - d, 1);
    }
    fill(renderer, x, y + r, r, h - 2 * r);
    fill(renderer, x + w - r, y + r, r, h - 2 * r);
}

void fe_fill_gradient(SDL_Renderer *renderer, int x, int y, int w, int h, uint32_t top, uint32_t bottom)
{
    if (h <= 0)
        return;
    // The gradient uses at most 64 bands, each channel interpolated separately. Band k covers rows
    // k*h/n to (k+1)*h/n, so the bands tile h exactly: with h = 100, band 0 is row 0 and band 1 is
    // rows 1 and 2.
    int n = std::min(h, 64);
    for (int k = 0; k < n; k++) {
        uint32_t colour = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int t = int((top >> shift) & 0xFF), b = int((bottom >> shift) & 0xFF);
            colour |= uint32_t((t + k * (b - t) / n) & 0xFF) << shift;
        }
        int y0 = y + k * h / n, y1 = y + (k + 1) * h / n;
        fe_fill_rect(renderer, x, y0, w, y1 - y0, colour);
    }
}
