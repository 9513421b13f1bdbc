// Screenshots: the last fetched frame (before brightness, gamma and
// overlays), turned as it is displayed, written as a PNG into the
// screenshots folder.
#include "frontend/fe_screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "frontend/fe_app.h"
#include "frontend/fe_files.h"
#include "frontend/fe_png.h"
#include "frontend/ui/fe_menu.h"

// Reads fe_app.frame32 as w×h 32-bit pixels in row order, keeping bits 16–23, 8–15 and 0–7 as red,
// green and blue; without an adapter or frame it returns with no toast.
void fe_screenshot()
{
    const fe_adapter *a = fe_app.adapter;
    const uint32_t *frame = fe_app.frame32;
    if (!a || !frame || a->width <= 0 || a->height <= 0)
        return;

    const time_t now = std::time(nullptr);
    struct tm local;
    char stamp[40] = "";
    // If localtime_r fails, the stamp stays empty and the name reads like "id--045.png".
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "shot-%Y%m%d-%H%M%S", &local);
    char name[128];
    // Only the last three digits of the frame count are kept, e.g. frame 12345 gives "345".
    std::snprintf(name, sizeof name, "%s-%s-%03u.png", a->id ? a->id : "", stamp, unsigned(fe_app.frame_count % 1000));
    char path[FE_MAX_PATH];
    if (!fe_app.screenshots_dir[0] || !fe_path_join(path, sizeof path, fe_app.screenshots_dir, name)) {
        fe_toast("Screenshot failed: %s", name);
        return;
    }

    const int w = a->width, h = a->height;
    const int rotation = fe_app.settings.rotation & 3;
    // Odd rotations swap the sides, e.g. a 224×288 frame at rotation 1 becomes a 288×224 image.
    const int out_w = rotation & 1 ? h : w;
    const int out_h = rotation & 1 ? w : h;
    uint8_t *rgb = static_cast<uint8_t *>(std::malloc(size_t(out_w) * size_t(out_h) * 3));
    // A failed allocation returns silently, with no toast.
    if (!rgb)
        return;
    // Output pixel (x, y) comes from the frame turned clockwise by
    // `rotation` quarter turns.
    uint8_t *p = rgb;
    for (int y = 0; y < out_h; y++) {
        for (int x = 0; x < out_w; x++, p += 3) {
            int sx = x, sy = y;
            switch (rotation) {
            case 1:
                sx = y;
                // For example, output (0,0) reads frame (0, h-1), the bottom-left pixel.
                sy = h - 1 - x;
                break;
            case 2:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 3:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            // The source row stride is always the frame width w, never out_w.
            const uint32_t c = frame[size_t(sy) * size_t(w) + size_t(sx)];
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
        }
    }
    const bool ok = fe_png_write(path, rgb, out_w, out_h);
    std::free(rgb);
    // The success toast names only the file, while the failure toast shows the full path.
    if (ok)
        fe_toast("Screenshot saved: %s", name);
    else
        fe_toast("Screenshot failed: %s", path);
}
