// Text from the built-in font atlas: UTF-8 decoding, measuring and drawing.
// The atlas is one texture of white pixels whose alpha is the glyph coverage,
// so a line of text is one colour change and one copy per visible character.
#include "frontend/ui/fe_draw.h"

#include <SDL.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>

SDL_Texture *fe_font_texture;

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

float scale_of(int size) { return float(size) / float(FE_FONT_SIZE); }

} // namespace

int fe_glyph_index(uint32_t code_point)
{
    if (code_point >= 0x20 && code_point <= 0x7E)
        return int(code_point - 32);
    if (code_point >= 0xA0 && code_point <= 0xFF)
        return int(code_point - 65);
    return FE_GLYPH_FALLBACK;
}

// Only as strict as drawing needs: overlong forms and surrogates decode to
// code points outside the table and so show as "?" anyway.
const char *fe_utf8_next(const char *text, uint32_t *code_point)
{
    auto byte = [](const char *p) { return uint8_t(*p); };
    uint8_t lead = byte(text);
    if (lead < 0x80) {
        *code_point = lead;
        return text + 1;
    }
    if (lead < 0xC0) {
        *code_point = REPLACEMENT;
        return text + 1;
    }
    int more = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t value = lead & (lead < 0xE0 ? 0x1F : lead < 0xF0 ? 0x0F : 0x07);
    const char *p = text + 1;
    for (int i = 0; i < more; i++, p++) {
        // A byte that does not continue the sequence (the terminating NUL
        // included) ends it and is read again as the next character.
        if ((byte(p) & 0xC0) != 0x80) {
            *code_point = REPLACEMENT;
            return p;
        }
        value = (value << 6) | (byte(p) & 0x3F);
    }
    *code_point = value;
    return p;
}

bool fe_font_load_from(SDL_Renderer *renderer, const unsigned char *stream, size_t size)
{
    fe_font_free();
    const size_t pixels = size_t(FE_FONT_ATLAS_W) * FE_FONT_ATLAS_H;
    std::unique_ptr<uint8_t[]> coverage(new (std::nothrow) uint8_t[pixels]);
    std::unique_ptr<uint32_t[]> argb(new (std::nothrow) uint32_t[pixels]);
    if (!coverage || !argb || !renderer)
        return false;
    uLongf inflated = uLongf(pixels);
    if (uncompress(coverage.get(), &inflated, stream, uLong(size)) != Z_OK || inflated != pixels)
        return false;
    for (size_t i = 0; i < pixels; i++)
        argb[i] = uint32_t(coverage[i]) << 24 | 0x00FFFFFFu;

    SDL_Texture *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             FE_FONT_ATLAS_W, FE_FONT_ATLAS_H);
    if (!texture)
        return false;
    if (SDL_UpdateTexture(texture, nullptr, argb.get(), FE_FONT_ATLAS_W * 4) != 0) {
        SDL_DestroyTexture(texture);
        return false;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    fe_font_texture = texture;
    return true;
}

bool fe_font_load(SDL_Renderer *renderer) { return fe_font_load_from(renderer, fe_font_atlas, fe_font_atlas_size); }

void fe_font_free()
{
    if (fe_font_texture)
        SDL_DestroyTexture(fe_font_texture);
    fe_font_texture = nullptr;
}

int fe_text_width(const char *text, int size)
{
    if (!text)
        return 0;
    float advance = 0;
    for (const char *p = text; *p;) {
        uint32_t c;
        p = fe_utf8_next(p, &c);
        advance += fe_glyphs[fe_glyph_index(c)].advance;
    }
    return int(advance * scale_of(size) + 0.5f);
}

int fe_line_height(int size) { return int(scale_of(size) * float(FE_FONT_ROW) + 0.5f); }

int fe_draw_text(SDL_Renderer *renderer, const char *text, int x, int y, int size, uint32_t colour, int align)
{
    if (!text || !fe_font_texture)
        return 0;
    int width = fe_text_width(text, size);
    if (align == 2)
        x -= width;
    else if (align == 1)
        x -= width / 2;
    SDL_SetTextureColorMod(fe_font_texture, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    SDL_SetTextureAlphaMod(fe_font_texture, colour >> 24);

    float s = scale_of(size);
    float pen = float(x);
    for (const char *p = text; *p;) {
        uint32_t c;
        p = fe_utf8_next(p, &c);
        const fe_glyph &g = fe_glyphs[fe_glyph_index(c)];
        if (c != 0x20) {
            SDL_Rect src = {g.x, g.y, g.w, g.h};
            SDL_Rect dst = {int(float(g.x_offset) * s + pen + 0.5f), y, int(float(g.w) * s + 0.99f),
                            int(float(g.h) * s + 0.99f)};
            SDL_RenderCopy(renderer, fe_font_texture, &src, &dst);
        }
        pen += g.advance * s;
    }
    return width;
}
