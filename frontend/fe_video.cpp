// Picture output. The board's frame goes through a per-channel table
// (brightness and gamma) into an opaque ARGB buffer and the streaming frame
// texture; the renderer then scales and dims it, and one pre-built overlay
// (the phosphor mask and the scanlines, multiplied together) modulates the
// same rectangle.
//
// Turning the picture is done here rather than by the renderer: software
// renderers turn a scaled copy through a temporary surface, which costs tens
// of milliseconds a frame. The frame is copied turned into a second texture
// and the overlay is built turned, so every draw is a plain scaled copy, and
// the result is the picture turned about the centre of its rectangle. Both
// are opaque, so they are kept without alpha, which the software renderer
// copies and modulates a little faster.
//
// The renderer is chosen here too, since what it costs to draw the picture
// decides it: see fe_renderer_create.
#include "frontend/fe_video.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/fe_app.h"
#include "frontend/fe_files.h"

namespace {

const fe_adapter &adapter() { return *fe_app.adapter; }

uint32_t rgb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Copies a w x h picture turned clockwise by `turns` quarter turns into dst
// (h x w when the turns are odd), whose rows are `pitch` pixels apart.
void turn_copy(const uint32_t *src, int w, int h, int turns, uint32_t *dst, int pitch)
{
    for (int y = 0; y < h; y++) {
        const uint32_t *row = src + size_t(y) * size_t(w);
        for (int x = 0; x < w; x++) {
            int col, line;
            switch (turns) {
            case 1:
                col = h - 1 - y, line = x;
                break;
            case 2:
                col = w - 1 - x, line = h - 1 - y;
                break;
            case 3:
                col = y, line = w - 1 - x;
                break;
            default:
                col = x, line = y;
                break;
            }
            dst[size_t(line) * size_t(pitch) + size_t(col)] = row[x];
        }
    }
}

// The rectangle a picture of rectangle r covers once turned about its centre.
SDL_Rect turned_rect(const SDL_Rect &r, int turns)
{
    if (!(turns & 1))
        return r;
    return SDL_Rect{r.x + (r.w - r.h) / 2, r.y + (r.h - r.w) / 2, r.h, r.w};
}

// Makes sure turned_texture holds the current frame with these turns.
bool turned_frame(int turns)
{
    const int w = adapter().width, h = adapter().height;
    const int tw = (turns & 1) ? h : w, th = (turns & 1) ? w : h;
    if (!fe_app.frame_out)
        return false;
    if (fe_app.turned_texture) {
        int qw = 0, qh = 0;
        SDL_QueryTexture(fe_app.turned_texture, nullptr, nullptr, &qw, &qh);
        if (qw != tw || qh != th) {
            SDL_DestroyTexture(fe_app.turned_texture);
            fe_app.turned_texture = nullptr;
        }
    }
    if (!fe_app.turned_texture) {
        fe_app.turned_rotation = 0;
        fe_app.turned_texture =
            SDL_CreateTexture(fe_app.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, tw, th);
        if (!fe_app.turned_texture)
            return false;
    }
    if (fe_app.turned_rotation != turns) {
        void *pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(fe_app.turned_texture, nullptr, &pixels, &pitch) != 0)
            return false;
        turn_copy(fe_app.frame_out, w, h, turns, static_cast<uint32_t *>(pixels), pitch / 4);
        SDL_UnlockTexture(fe_app.turned_texture);
        fe_app.turned_rotation = turns;
    }
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    SDL_GetTextureScaleMode(fe_app.frame_texture, &mode);
    SDL_SetTextureScaleMode(fe_app.turned_texture, mode);
    return true;
}

// Row y of a mask (the patterns repeat every four rows).
void mask_row(uint32_t *row, int w, int y, int mask, int dark)
{
    for (int x = 0; x < w; x++) {
        const int t = mask == 2 ? (x + (y & 2)) % 3 : x % 3;
        int c[3] = {dark, dark, dark};
        c[t] = 255;
        if (mask == 3) {
            const bool odd_triad = (x / 3) & 1;
            if ((y % 4 == 1 && odd_triad) || (y % 4 == 3 && !odd_triad))
                c[t] = dark;
        }
        // The shadow mask's row dimming belongs to the mask: at strength 0
        // every pattern is neutral.
        if (mask == 2 && (y & 1) && dark < 255)
            for (int &v : c)
                v = v * 9 / 10;
        row[x] = rgb(c[0], c[1], c[2]);
    }
}

// What each of the h rows of the picture keeps (0..255) under the
// scanlines: the game's lines as 2 x lines rows, clear then black, stretched
// over h rows with linear filtering, at the scanline strength.
std::vector<int> scanline_levels(int h, int lines, int scanlines)
{
    std::vector<int> keep(size_t(h), 255);
    if (scanlines <= 0 || lines <= 0)
        return keep;
    const int strength = std::min(scanlines, 100) * 255 / 100;
    const int rows = 2 * lines;
    auto alpha = [](int row) { return (row & 1) ? 255.0 : 0.0; };
    for (int y = 0; y < h; y++) {
        // Pixel centres: output row y samples the source at this position.
        const double p = std::clamp((y + 0.5) * rows / h - 0.5, 0.0, double(rows - 1));
        const int i = int(p);
        const double f = p - i;
        const double a = alpha(i) * (1 - f) + (i + 1 < rows ? alpha(i + 1) : alpha(i)) * f;
        keep[size_t(y)] = 255 - int(std::lround(a * strength / 255.0));
    }
    return keep;
}

// The overlay for a picture rectangle of w x h: mask times scanlines, built
// turned like the picture.
SDL_Texture *make_overlay(int w, int h, int turns)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    const fe_settings &s = fe_app.settings;
    const int tw = (turns & 1) ? h : w, th = (turns & 1) ? w : h;
    SDL_Texture *t = SDL_CreateTexture(fe_app.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, tw, th);
    if (!t)
        return nullptr;
    uint32_t *pixels = static_cast<uint32_t *>(std::malloc(size_t(w) * size_t(h) * 4));
    uint32_t *turned = turns ? static_cast<uint32_t *>(std::malloc(size_t(w) * size_t(h) * 4)) : pixels;
    if (!pixels || !turned) {
        std::free(pixels);
        if (turned != pixels)
            std::free(turned);
        SDL_DestroyTexture(t);
        return nullptr;
    }
    if (s.mask > 0)
        fe_mask_fill(pixels, w, h, s.mask, s.mask_strength);
    else
        std::fill(pixels, pixels + size_t(w) * size_t(h), 0xFFFFFFFFu);
    const std::vector<int> keep = scanline_levels(h, adapter().height, s.scanlines);
    for (int y = 0; y < h; y++) {
        const uint32_t k = uint32_t(keep[size_t(y)]);
        if (k == 255)
            continue;
        uint32_t *row = pixels + size_t(y) * size_t(w);
        for (int x = 0; x < w; x++) {
            const uint32_t p = row[x];
            const uint32_t r = (((p >> 16) & 255) * k + 127) / 255, g = (((p >> 8) & 255) * k + 127) / 255,
                           b = ((p & 255) * k + 127) / 255;
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    if (turns)
        turn_copy(pixels, w, h, turns, turned, tw);
    SDL_UpdateTexture(t, nullptr, turned, tw * 4);
    if (turned != pixels)
        std::free(turned);
    std::free(pixels);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_MOD);
    return t;
}

} // namespace

bool fe_gl_renders_on_cpu(const char *gl_renderer)
{
    if (!gl_renderer)
        return false;
    static const char *const cpu[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"};
    for (const char *name : cpu)
        if (std::strstr(gl_renderer, name))
            return true;
    return false;
}

SDL_Renderer *fe_renderer_create(SDL_Window *window, bool vsync)
{
    SDL_Renderer *r = SDL_CreateRenderer(
        window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    SDL_RendererInfo info;
    if (r && SDL_GetRendererInfo(r, &info) == 0 && std::strncmp(info.name, "opengl", 6) == 0 &&
        SDL_GL_GetCurrentContext()) {
        using get_string = const unsigned char *(*)(unsigned);
        constexpr unsigned gl_renderer = 0x1F01; // GL_RENDERER
        const auto gl_get_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
        const char *name = gl_get_string ? reinterpret_cast<const char *>(gl_get_string(gl_renderer)) : nullptr;
        if (fe_gl_renders_on_cpu(name)) {
            fe_log("OpenGL renders on the CPU (%s); using the software renderer", name);
            SDL_DestroyRenderer(r);
            r = nullptr;
        }
    }
    if (!r) {
        // The software renderer's window surface goes to the window system
        // directly, not through another (accelerated) renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return r;
}

void fe_lut_build()
{
    const double brightness = fe_app.settings.brightness / 100.0;
    const double exponent = 1.0 / (fe_app.settings.gamma / 100.0);
    for (int i = 0; i < 256; i++) {
        const double x = brightness * std::pow(i / 255.0, exponent);
        fe_app.lut[i] = uint8_t(std::trunc(std::clamp(x, 0.0, 1.0) * 255 + 0.5));
    }
}

void fe_frame16_to_32(const uint16_t *in, uint32_t *out, int pixels)
{
    for (int i = 0; i < pixels; i++) {
        const uint32_t v = in[i];
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        out[i] = ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
    }
}

void fe_frame_apply_lut(const uint32_t *in, uint32_t *out, int pixels)
{
    // The table spread into the three channel positions, so each pixel is
    // three loads and two ORs.
    uint32_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; i++) {
        const uint32_t v = fe_app.lut[i];
        red[i] = 0xFF000000u | v << 16;
        green[i] = v << 8;
        blue[i] = v;
    }
    for (int i = 0; i < pixels; i++) {
        const uint32_t p = in[i];
        out[i] = red[(p >> 16) & 255] | green[(p >> 8) & 255] | blue[p & 255];
    }
}

void fe_video_upload()
{
    if (fe_app.lut_dirty) {
        fe_lut_build();
        fe_app.lut_dirty = 0;
    }
    if (!fe_app.frame32 || !fe_app.frame_out || !fe_app.frame_texture)
        return;
    const int w = adapter().width, h = adapter().height;
    fe_frame_apply_lut(fe_app.frame32, fe_app.frame_out, w * h);
    SDL_UpdateTexture(fe_app.frame_texture, nullptr, fe_app.frame_out, w * 4);
    fe_app.turned_rotation = 0;
    fe_app.frame_serial++;
}

void fe_picture_rect(int output_w, int output_h, SDL_Rect *dst)
{
    const fe_adapter &a = adapter();
    const fe_settings &s = fe_app.settings;
    const bool square = s.aspect_mode == 1;
    const double aspect = square ? double(a.width) / a.height : a.aspect;
    int avail_w = output_w, avail_h = output_h;
    if (s.rotation & 1)
        std::swap(avail_w, avail_h);
    int w, h;
    if (s.scale_mode == 1) {
        int n = std::max(1, avail_h / a.height);
        auto size = [&] {
            h = a.height * n;
            w = square ? a.width * n : int(std::trunc(h * aspect + 0.5));
        };
        size();
        while (n > 1 && (w > avail_w || h > avail_h)) {
            n--;
            size();
        }
    } else {
        w = int(std::trunc(avail_h * aspect + 0.5));
        h = avail_h;
        if (w > avail_w) {
            h = int(std::trunc(avail_w / aspect + 0.5));
            w = avail_w;
        }
    }
    dst->x = (output_w - w) / 2;
    dst->y = (output_h - h) / 2;
    dst->w = w;
    dst->h = h;
}

void fe_draw_picture(int output_w, int output_h, int dim)
{
    if (!fe_app.frame_texture)
        return;
    const fe_settings &s = fe_app.settings;
    SDL_Rect rect;
    fe_picture_rect(output_w, output_h, &rect);
    const int turns = s.rotation & 3;
    const SDL_Rect screen = turned_rect(rect, turns);
    SDL_Texture *picture = turns && turned_frame(turns) ? fe_app.turned_texture : fe_app.frame_texture;
    // The frame is opaque: copying it without blending looks the same and
    // saves the software renderer a blend per pixel.
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
    if (dim)
        SDL_SetTextureColorMod(picture, 90, 90, 100);
    else
        SDL_SetTextureColorMod(picture, 255, 255, 255);
    if (picture == fe_app.frame_texture && turns)
        SDL_RenderCopyEx(fe_app.renderer, picture, nullptr, &rect, turns * 90.0, nullptr, SDL_FLIP_NONE);
    else
        SDL_RenderCopy(fe_app.renderer, picture, nullptr, &screen);
    if (s.scanlines > 0 || s.mask > 0) {
        fe_crt_textures(&rect);
        if (fe_app.mask_texture)
            SDL_RenderCopy(fe_app.renderer, fe_app.mask_texture, nullptr, &screen);
    }
}

void fe_mask_fill(uint32_t *pixels, int w, int h, int mask, int strength)
{
    const int dark = 255 - (strength * 255 / 100) * 2 / 3;
    for (int y = 0; y < std::min(h, 4); y++)
        mask_row(pixels + size_t(y) * size_t(w), w, y, mask, dark);
    for (int y = 4; y < h; y++)
        std::memcpy(pixels + size_t(y) * size_t(w), pixels + size_t(y % 4) * size_t(w), size_t(w) * 4);
}

void fe_crt_textures(const SDL_Rect *dst)
{
    const fe_settings &s = fe_app.settings;
    const int scanlines = std::clamp(s.scanlines, 0, 100), turns = s.rotation & 3;
    if (s.mask == 0 && scanlines == 0)
        return;
    auto &key = fe_app.mask_key;
    if (key.w == dst->w && key.h == dst->h && key.mask == s.mask && key.strength == s.mask_strength &&
        key.scanlines == scanlines && key.rotation == turns)
        return;
    if (fe_app.mask_texture)
        SDL_DestroyTexture(fe_app.mask_texture);
    fe_app.mask_texture = make_overlay(dst->w, dst->h, turns);
    // Kept also when the texture could not be made: no retry every frame.
    key.w = dst->w;
    key.h = dst->h;
    key.mask = s.mask;
    key.strength = s.mask_strength;
    key.scanlines = scanlines;
    key.rotation = turns;
}

void fe_crt_free()
{
    if (fe_app.scanline_texture)
        SDL_DestroyTexture(fe_app.scanline_texture);
    if (fe_app.mask_texture)
        SDL_DestroyTexture(fe_app.mask_texture);
    fe_app.scanline_texture = nullptr;
    fe_app.mask_texture = nullptr;
    std::memset(&fe_app.mask_key, 0, sizeof fe_app.mask_key);
}

void fe_window_apply()
{
    const fe_settings &s = fe_app.settings;
    SDL_SetWindowFullscreen(fe_app.window, s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (s.fullscreen)
        return;
    const int h = adapter().height * s.window_scale;
    const int w = int(std::trunc(h * adapter().aspect + 0.5));
    if (s.rotation & 1)
        SDL_SetWindowSize(fe_app.window, h, w);
    else
        SDL_SetWindowSize(fe_app.window, w, h);
}

void fe_video_free()
{
    fe_crt_free();
    if (fe_app.turned_texture)
        SDL_DestroyTexture(fe_app.turned_texture);
    fe_app.turned_texture = nullptr;
    fe_app.turned_rotation = 0;
    if (fe_app.frame_texture)
        SDL_DestroyTexture(fe_app.frame_texture);
    fe_app.frame_texture = nullptr;
    // The menu's backdrop shows the picture, so it goes with it.
    if (fe_app.backdrop_texture)
        SDL_DestroyTexture(fe_app.backdrop_texture);
    fe_app.backdrop_texture = nullptr;
    std::memset(&fe_app.backdrop_key, 0, sizeof fe_app.backdrop_key);
}
