// mkfont: rasterises a TrueType face into the frontend's font atlas and writes
// it as a C++ source file: the coverage image as a zlib stream and the glyph
// table. The program itself never links FreeType; it only carries the result.
//
//   mkfont FONT.ttf OUT.cpp [SIZE]
//
// Glyphs are rendered unhinted at the design size, so the advances keep their
// fractions and the shapes scale evenly when the menus draw them at other
// sizes. Each cell holds the glyph's ink with two empty columns on either side
// and at least one empty line above and below, so that linear filtering never
// picks up a neighbour. The tool fails rather than write an atlas in which a
// glyph would be clipped or the glyphs would need more rows than the layout has.
// SIZE, the design size in pixels, defaults to the one the frontend draws with;
// other values only serve to check those limits.
#include "tools/common/tool_files.h"
#include "tools/mkfont/atlas_layout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t code_point_of(int index) { return index < 95 ? uint32_t(32 + index) : uint32_t(0xA0 + index - 95); }

struct packed_glyph {
    fe_glyph cell;
    uint32_t code_point;
};

bool fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

bool fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "mkfont: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    return false;
}

// Renders every glyph into the atlas image; fills the table.
bool rasterise(const char *font_path, int size, std::vector<uint8_t> &image, std::vector<packed_glyph> &glyphs)
{
    FT_Library library;
    if (FT_Init_FreeType(&library))
        return fail("cannot initialise FreeType");
    FT_Face face;
    if (FT_New_Face(library, font_path, 0, &face)) {
        FT_Done_FreeType(library);
        return fail("cannot open the font %s", font_path);
    }
    bool ok = true;
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, FT_UInt(size))) {
        ok = fail("%s is not a scalable font", font_path);
    }

    // The baseline centres the face's ascent and descent in the row.
    double scale = double(size) / face->units_per_EM;
    double ascent = face->ascender * scale, descent = -face->descender * scale;
    int baseline = int(std::lround((FE_FONT_ROW - (ascent + descent)) / 2 + ascent));

    image.assign(size_t(FE_FONT_ATLAS_W) * FE_FONT_ATLAS_H, 0);
    mkfont_packer packer;
    for (int i = 0; ok && i < FE_GLYPH_COUNT; i++) {
        uint32_t cp = code_point_of(i);
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0) {
            ok = fail("the font has no glyph for U+%04X", cp);
            break;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER)) {
            ok = fail("cannot render U+%04X", cp);
            break;
        }
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        if (bitmap.width > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            ok = fail("U+%04X did not render as grey levels", cp);
            break;
        }
        int ink_w = int(bitmap.width), ink_h = int(bitmap.rows);
        int x_offset = std::min(0, slot->bitmap_left) - MKFONT_PAD_X;
        int right = std::max(0, slot->bitmap_left + ink_w) + MKFONT_PAD_X;
        int w = right - x_offset;
        int top = baseline - slot->bitmap_top;
        if (!mkfont_fits_row(top, ink_h)) {
            ok = fail("U+%04X would be clipped by its row", cp);
            break;
        }
        int cell_x, cell_y;
        if (!mkfont_place(packer, w, &cell_x, &cell_y)) {
            ok = fail("the glyphs need more than %d rows of %d pixels (U+%04X does not fit)", FE_FONT_ROWS,
                      FE_FONT_ATLAS_W, cp);
            break;
        }
        int ink_x = cell_x + (slot->bitmap_left - x_offset);
        for (int y = 0; y < ink_h; y++)
            for (int x = 0; x < ink_w; x++)
                image[size_t(cell_y + top + y) * FE_FONT_ATLAS_W + size_t(ink_x + x)] =
                    bitmap.buffer[y * bitmap.pitch + x];

        packed_glyph g;
        g.code_point = cp;
        g.cell.x = int16_t(cell_x);
        g.cell.y = int16_t(cell_y);
        g.cell.w = int16_t(w);
        g.cell.h = int16_t(FE_FONT_ROW);
        g.cell.advance = float(slot->linearHoriAdvance / 65536.0);
        g.cell.x_offset = int16_t(x_offset);
        glyphs.push_back(g);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

std::string glyph_comment(uint32_t cp)
{
    char text[32];
    if (cp >= 0x21 && cp < 0x7F && cp != '\\')
        std::snprintf(text, sizeof text, "U+%04X %c", cp, char(cp));
    else
        std::snprintf(text, sizeof text, "U+%04X", cp);
    return text;
}

bool write_source(const char *out_path, const char *font_name, const std::vector<uint8_t> &image,
                  const std::vector<packed_glyph> &glyphs)
{
    uLongf packed_size = compressBound(uLong(image.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, image.data(), uLong(image.size()), 9) != Z_OK)
        return fail("compression failed");
    packed.resize(packed_size);

    std::string text;
    char line[160];
    text += "// The frontend's font atlas: ";
    text += font_name;
    text += " rasterised by tools/mkfont.\n"
            "// Generated file; rebuild it with the fe_font_atlas target instead of editing it.\n"
            "// clang-format off\n"
            "#include \"frontend/ui/fe_draw.h\"\n\n";
    std::snprintf(line, sizeof line, "// %d x %d coverage bytes, zlib-compressed.\n", FE_FONT_ATLAS_W, FE_FONT_ATLAS_H);
    text += line;
    std::snprintf(line, sizeof line, "const unsigned char fe_font_atlas[%zu] = {\n", packed.size());
    text += line;
    for (size_t i = 0; i < packed.size(); i += 16) {
        text += "   ";
        for (size_t j = i; j < packed.size() && j < i + 16; j++) {
            std::snprintf(line, sizeof line, " %u,", packed[j]);
            text += line;
        }
        text += "\n";
    }
    text += "};\n"
            "const size_t fe_font_atlas_size = sizeof fe_font_atlas;\n\n"
            "// x, y, w, h, advance, x_offset\n"
            "const fe_glyph fe_glyphs[FE_GLYPH_COUNT] = {\n";
    for (const packed_glyph &g : glyphs) {
        // Nine significant digits give back the same float; a whole number
        // still needs its point to take the suffix.
        char advance[32];
        std::snprintf(advance, sizeof advance, "%.9g", double(g.cell.advance));
        if (!std::strpbrk(advance, ".e"))
            std::strcat(advance, ".0");
        std::snprintf(line, sizeof line, "    {%d, %d, %d, %d, %sf, %d}, // %s\n", g.cell.x, g.cell.y, g.cell.w,
                      g.cell.h, advance, g.cell.x_offset, glyph_comment(g.code_point).c_str());
        text += line;
    }
    text += "};\n";

    char msg[512];
    if (!tool_write_file(out_path, text.data(), text.size(), msg, sizeof msg))
        return fail("%s", msg);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int size = argc == 4 ? std::atoi(argv[3]) : FE_FONT_SIZE;
    if ((argc != 3 && argc != 4) || size < 4 || size > 200) {
        std::fprintf(stderr, "usage: mkfont FONT.ttf OUT.cpp [SIZE]\n");
        return 2;
    }
    std::vector<uint8_t> image;
    std::vector<packed_glyph> glyphs;
    if (!rasterise(argv[1], size, image, glyphs))
        return 1;
    const char *name = std::strrchr(argv[1], '/');
    name = name ? name + 1 : argv[1];
    return write_source(argv[2], name, image, glyphs) ? 0 : 1;
}
