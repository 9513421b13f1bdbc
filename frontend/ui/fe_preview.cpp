// Picture boxes and saved-time texts of the main menu and the slot screens.
#include "frontend/ui/fe_preview.h"
#include "frontend/fe_app.h"

#include <SDL.h>

#include <cmath>
#include <ctime>

namespace {

int turns() { return fe_app.settings.rotation & 3; }

// The displayed picture's width over its height. An adapter always gives an
// aspect; a record without one falls back to its pixel shape.
double displayed_aspect()
{
    const fe_adapter *adapter = fe_app.adapter;
    double a = adapter ? adapter->aspect : 0.0;
    if (!(a > 0.0) || !std::isfinite(a))
        a = adapter && adapter->width > 0 && adapter->height > 0 ? double(adapter->width) / adapter->height : 4.0 / 3.0;
    return turns() & 1 ? 1.0 / a : a;
}

} // namespace

void fe_preview_size(int room_w, int room_h, int *w, int *h)
{
    double a = displayed_aspect();
    // Compared as real numbers, so that an extreme aspect never has to fit
    // an int; the side that is computed is then no larger than its room.
    if (double(room_h) < std::trunc(room_w / a)) {
        *w = int(std::trunc(room_h * a));
        *h = room_h;
    } else {
        *w = room_w;
        *h = int(std::trunc(room_w / a));
    }
}

void fe_preview_copy(SDL_Texture *texture, int x, int y, int w, int h)
{
    int t = turns();
    // The copy is placed unturned, centred on the box, and turned about its
    // centre; for a quarter turn its sides are the box's swapped.
    int uw = t & 1 ? h : w, uh = t & 1 ? w : h;
    SDL_Rect dst = {x + (w - uw) / 2, y + (h - uh) / 2, uw, uh};
    SDL_RenderCopyEx(fe_app.renderer, texture, nullptr, &dst, t * 90.0, nullptr, SDL_FLIP_NONE);
}

bool fe_format_saved_time(int64_t seconds, char *out, size_t size)
{
    if (size > 0)
        out[0] = 0;
    time_t t = time_t(seconds);
    struct tm local;
    if (!localtime_r(&t, &local))
        return false;
    return std::strftime(out, size, "%Y-%m-%d %H:%M", &local) > 0;
}
