// The drawing layer: the font atlas, UTF-8 decoding, measuring and drawing
// text, and the rectangle primitives, probed on the software renderer.
#include <gtest/gtest.h>

#include "tests/frontend/ui_canvas.h"
#include "tools/mkfont/atlas_layout.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace {

struct Draw : ::testing::Test {
    ui_canvas canvas;
    void SetUp() override { canvas.open(400, 200); }
    void TearDown() override { canvas.close(); }
};

// The code points text decodes to.
std::vector<uint32_t> decode(const char *text)
{
    std::vector<uint32_t> out;
    for (const char *p = text; *p;) {
        uint32_t c;
        p = fe_utf8_next(p, &c);
        out.push_back(c);
    }
    return out;
}

// Columns of the canvas that hold ink (any pixel unlike the background).
std::vector<int> ink_columns(ui_canvas &canvas, int y, int h)
{
    std::vector<int> columns;
    for (int x = 0; x < canvas.surface->w; x++)
        if (canvas.any_not(x, y, 1, h, 0))
            columns.push_back(x);
    return columns;
}

} // namespace

TEST(FontAtlas, InflatesToOneImageAndTheTableFollowsTheLayout)
{
    std::vector<uint8_t> image(size_t(FE_FONT_ATLAS_W) * FE_FONT_ATLAS_H);
    uLongf size = uLongf(image.size());
    ASSERT_EQ(Z_OK, uncompress(image.data(), &size, fe_font_atlas, uLong(fe_font_atlas_size)));
    EXPECT_EQ(356352u, size);

    // Cells packed left to right in code-point order, rows of 58 pixels,
    // every cell inside the image; ink only inside cells.
    int x = 0, y = 0;
    for (int i = 0; i < FE_GLYPH_COUNT; i++) {
        const fe_glyph &g = fe_glyphs[i];
        if (g.y != y) {
            EXPECT_EQ(y + FE_FONT_ROW, g.y) << i;
            x = 0;
            y = g.y;
        }
        EXPECT_EQ(x, g.x) << i;
        EXPECT_EQ(FE_FONT_ROW, g.h) << i;
        EXPECT_LE(g.x + g.w, FE_FONT_ATLAS_W) << i;
        EXPECT_LT(g.y, FE_FONT_ATLAS_H) << i;
        EXPECT_LT(g.x_offset, 0) << i;
        x += g.w;
    }
    // The empty glyphs (space, no-break space) have no ink; "A" has some.
    auto ink = [&](int index) {
        const fe_glyph &g = fe_glyphs[index];
        int sum = 0;
        for (int j = g.y; j < g.y + g.h; j++)
            for (int i = g.x; i < g.x + g.w; i++)
                sum += image[size_t(j) * FE_FONT_ATLAS_W + size_t(i)];
        return sum;
    };
    EXPECT_EQ(0, ink(fe_glyph_index(' ')));
    EXPECT_EQ(0, ink(fe_glyph_index(0xA0)));
    EXPECT_GT(ink(fe_glyph_index('A')), 0);
    EXPECT_FLOAT_EQ(fe_glyphs[fe_glyph_index(' ')].advance, fe_glyphs[fe_glyph_index(0xA0)].advance);
}

TEST(FontAtlas, PackingFailsWhenRowsRunOut)
{
    mkfont_packer packer;
    int x, y;
    // Cells of 100 pixels: ten to a row, six rows.
    for (int i = 0; i < 60; i++)
        ASSERT_TRUE(mkfont_place(packer, 100, &x, &y)) << i;
    EXPECT_EQ(900, x);
    EXPECT_EQ(5 * FE_FONT_ROW, y);
    EXPECT_FALSE(mkfont_place(packer, 100, &x, &y));
    mkfont_packer fresh;
    EXPECT_FALSE(mkfont_place(fresh, FE_FONT_ATLAS_W + 1, &x, &y));
    EXPECT_TRUE(mkfont_fits_row(1, 56));
    EXPECT_FALSE(mkfont_fits_row(0, 10));
    EXPECT_FALSE(mkfont_fits_row(2, 56));
    EXPECT_TRUE(mkfont_fits_row(0, 0));
}

TEST(Utf8, DecodesAsTheTableSays)
{
    struct Case {
        const char *text;
        std::vector<uint32_t> code_points;
    } cases[] = {
        {"A\xC3\xA9", {'A', 0xE9}},      // é
        {"\xCE\xA9", {0x3A9}},           // Ω, outside the table
        {"\xA9", {0xFFFD}},              // a lone continuation byte
        {"\xC3\x41", {0xFFFD, 'A'}},     // a broken sequence resumes at the byte
        {"x\xE2\x82", {'x', 0xFFFD}},    // a 3-byte lead cut by the end
        {"\xE2\x82\xAC", {0x20AC}},      // €
        {"\xF0\x9F\x98\x80", {0x1F600}}, // a 4-byte character
        {"\xC0\xAF", {0x2F}},            // overlong forms are not rejected
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.code_points, decode(c.text)) << c.text;

    const int question = fe_glyph_index('?');
    EXPECT_EQ(31, question);
    EXPECT_EQ(0xE9 - 65, fe_glyph_index(0xE9));
    EXPECT_EQ(0, fe_glyph_index(' '));
    for (uint32_t c : {0x00u, 0x1Fu, 0x7Fu, 0x9Fu, 0x100u, 0x3A9u, 0xFFFDu})
        EXPECT_EQ(question, fe_glyph_index(c)) << c;
}

TEST_F(Draw, WidthsAndLineHeights)
{
    EXPECT_EQ(58, fe_line_height(44));
    EXPECT_EQ(29, fe_line_height(22));
    EXPECT_EQ(13, fe_line_height(10));
    EXPECT_EQ(37, fe_line_height(28)); // 36.9, rounded

    EXPECT_EQ(0, fe_text_width("", 44));
    EXPECT_EQ(0, fe_text_width(nullptr, 44));

    // Advances are summed as fractions and rounded once.
    float sum = fe_glyphs[fe_glyph_index('A')].advance + fe_glyphs[fe_glyph_index('V')].advance;
    EXPECT_EQ(int(sum * 0.5f + 0.5f), fe_text_width("AV", 22));
    EXPECT_EQ(int(sum + 0.5f), fe_text_width("AV", 44));
    // Characters outside the table measure as "?".
    EXPECT_EQ(fe_text_width("a?b", 30), fe_text_width("a\xCE\xA9"
                                                      "b",
                                                      30));
    EXPECT_EQ(fe_text_width("?A", 30), fe_text_width("\xC3\x41", 30));
}

TEST_F(Draw, TextLandsWhereItIsMeasured)
{
    const char *text = "Hello";
    int size = 22;
    int w = fe_draw_text(canvas.renderer, text, 100, 20, size, 0xffffffff, 0);
    EXPECT_EQ(fe_text_width(text, size), w);
    std::vector<int> columns = ink_columns(canvas, 0, 200);
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(columns.front(), 100 - 1);
    EXPECT_LE(columns.back(), 100 + w + 1);
    EXPECT_GE(columns.back(), 100 + w - 4);
    // Ink stays within the line: y to y + line height.
    EXPECT_FALSE(canvas.any_not(0, 0, 400, 20, 0));
    EXPECT_FALSE(canvas.any_not(0, 20 + fe_line_height(size), 400, 200 - 20 - fe_line_height(size), 0));

    // Centred and right-aligned text lands around and before x.
    for (int align : {1, 2}) {
        canvas.clear(0xff000000);
        fe_draw_text(canvas.renderer, text, 200, 20, size, 0xffffffff, align);
        columns = ink_columns(canvas, 0, 200);
        ASSERT_FALSE(columns.empty());
        int left = align == 1 ? 200 - w / 2 : 200 - w;
        EXPECT_NEAR(left, columns.front(), 2) << align;
        EXPECT_NEAR(left + w, columns.back(), 3) << align;
    }
}

TEST_F(Draw, TextTakesItsColourAndAlpha)
{
    // "I" is a solid bar: its middle is fully covered.
    int size = 88;
    fe_draw_text(canvas.renderer, "I", 50, 10, size, 0xff2eb0ff, 0);
    std::vector<int> columns = ink_columns(canvas, 0, 200);
    ASSERT_FALSE(columns.empty());
    int mid = (columns.front() + columns.back()) / 2;
    EXPECT_EQ(0xffb02eu, canvas.rgb(mid, 10 + fe_line_height(size) / 2));

    canvas.clear(0xff000000);
    fe_draw_text(canvas.renderer, "I", 50, 10, size, 0x80ffffff, 0);
    uint32_t half = canvas.rgb(mid, 10 + fe_line_height(size) / 2);
    EXPECT_NEAR(0x80, int(half & 0xFF), 2);
}

TEST_F(Draw, SpacesAdvanceWithoutInkAndEmptyTextDrawsNothing)
{
    EXPECT_EQ(0, fe_draw_text(canvas.renderer, "", 10, 10, 30, 0xffffffff, 0));
    EXPECT_EQ(0, fe_draw_text(canvas.renderer, nullptr, 10, 10, 30, 0xffffffff, 0));
    EXPECT_GT(fe_draw_text(canvas.renderer, "   \xC2\xA0 ", 10, 10, 30, 0xffffffff, 0), 0);
    EXPECT_FALSE(canvas.any_not(0, 0, 400, 200, 0));
    // "a b" is "a" and "b" a space apart.
    fe_draw_text(canvas.renderer, "I I", 10, 10, 44, 0xffffffff, 0);
    std::vector<int> columns = ink_columns(canvas, 0, 200);
    ASSERT_FALSE(columns.empty());
    int gap = 0;
    for (size_t i = 1; i < columns.size(); i++)
        gap = std::max(gap, columns[i] - columns[i - 1]);
    EXPECT_GE(gap, int(fe_glyphs[0].advance));
}

TEST_F(Draw, WithoutAnAtlasTextMeasuresButDrawsNothing)
{
    std::vector<uint8_t> cut(fe_font_atlas, fe_font_atlas + fe_font_atlas_size / 2);
    EXPECT_FALSE(fe_font_load_from(canvas.renderer, cut.data(), cut.size()));
    EXPECT_EQ(nullptr, fe_font_texture);
    // A stream of another image size is refused too.
    std::vector<uint8_t> small(100, 7);
    uLongf packed_size = compressBound(100);
    std::vector<uint8_t> packed(packed_size);
    ASSERT_EQ(Z_OK, compress2(packed.data(), &packed_size, small.data(), 100, 9));
    EXPECT_FALSE(fe_font_load_from(canvas.renderer, packed.data(), packed_size));
    EXPECT_EQ(nullptr, fe_font_texture);

    EXPECT_EQ(0, fe_draw_text(canvas.renderer, "Hello", 10, 10, 30, 0xffffffff, 0));
    EXPECT_GT(fe_text_width("Hello", 30), 0);
    EXPECT_EQ(29, fe_line_height(22));
    EXPECT_FALSE(canvas.any_not(0, 0, 400, 200, 0));
    EXPECT_TRUE(fe_font_load(canvas.renderer));
    EXPECT_NE(nullptr, fe_font_texture);
}

TEST_F(Draw, FillsBlendOnlyBelowFullAlpha)
{
    canvas.clear(0xff204060);
    fe_fill_rect(canvas.renderer, 10, 10, 20, 20, 0xff0000ff); // opaque red
    EXPECT_EQ(0xff0000u, canvas.rgb(10, 10));
    EXPECT_EQ(0xff0000u, canvas.rgb(29, 29));
    EXPECT_EQ(0x204060u, canvas.rgb(30, 30));
    fe_fill_rect(canvas.renderer, 40, 10, 20, 20, 0x80000000); // half black
    uint32_t c = canvas.rgb(45, 15);
    EXPECT_NEAR(0x20 / 2, int(c >> 16), 1);
    EXPECT_NEAR(0x60 / 2, int(c & 0xFF), 1);

    canvas.clear(0xff000000);
    fe_rect_outline(canvas.renderer, 100, 100, 20, 10, 2, 0xffffffff);
    EXPECT_EQ(0xffffffu, canvas.rgb(100, 100));
    EXPECT_EQ(0xffffffu, canvas.rgb(119, 109));
    EXPECT_EQ(0xffffffu, canvas.rgb(101, 105));
    EXPECT_EQ(0u, canvas.rgb(102, 102));
    EXPECT_EQ(0u, canvas.rgb(117, 107));
}

TEST_F(Draw, RoundedCornersFollowTheCircle)
{
    // Radius 4: rows 0 and 1 are inset by 2 and 1 pixels, rows 2 and 3 not.
    fe_fill_rounded_rect(canvas.renderer, 10, 20, 30, 12, 4, 0xffffffff);
    struct Probe {
        int x, y;
        bool filled;
    } probes[] = {
        {11, 20, false}, {12, 20, true},  {10, 21, false}, {11, 21, true},  {10, 22, true},  {38, 20, false},
        {37, 20, true},  {39, 21, false}, {38, 21, true},  {39, 22, true},  {11, 31, false}, {12, 31, true},
        {10, 30, false}, {10, 29, true},  {38, 31, false}, {37, 31, true},  {39, 30, false}, {39, 29, true},
        {25, 20, true},  {25, 31, true},  {9, 25, false},  {40, 25, false}, {25, 32, false},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(p.filled ? 0xffffffu : 0u, canvas.rgb(p.x, p.y)) << p.x << "," << p.y;

    // A radius too large for the height is halved to it: 10 high, radius 20
    // draws as radius 5 (corner row 0 inset by 3, the middle row full).
    canvas.clear(0xff000000);
    fe_fill_rounded_rect(canvas.renderer, 100, 100, 60, 10, 20, 0xffffffff);
    EXPECT_EQ(0u, canvas.rgb(102, 100));
    EXPECT_EQ(0xffffffu, canvas.rgb(103, 100));
    EXPECT_EQ(0xffffffu, canvas.rgb(100, 105));
    EXPECT_EQ(0xffffffu, canvas.rgb(130, 100));
    EXPECT_EQ(0u, canvas.rgb(102, 109));
    EXPECT_EQ(0xffffffu, canvas.rgb(103, 109));
}

TEST_F(Draw, GradientBandsTruncateTowardZero)
{
    // 10 rows: 10 bands of one pixel, red from 200 down toward 100.
    fe_fill_gradient(canvas.renderer, 0, 0, 50, 10, 0xff0000c8, 0xff000064);
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(uint32_t(200 + k * -100 / 10) << 16, canvas.rgb(5, k)) << k;

    // 200 rows: 64 bands of 3 or 4 pixels; band k starts at k * 200 / 64.
    canvas.clear(0xff000000);
    fe_fill_gradient(canvas.renderer, 0, 0, 50, 200, 0xff0000c8, 0xff000064);
    int changes = 0, last = -1, shortest = 99, longest = 0, run = 0;
    for (int y = 0; y < 200; y++) {
        int red = int(canvas.rgb(5, y) >> 16);
        if (red != last) {
            if (last >= 0) {
                shortest = std::min(shortest, run);
                longest = std::max(longest, run);
            }
            changes++;
            run = 0;
            last = red;
        }
        run++;
    }
    EXPECT_EQ(64, changes);
    EXPECT_EQ(3, shortest);
    EXPECT_EQ(4, longest);
    // -100 / 3 truncates to -33 in band 1 of 3 (flooring would give 166).
    canvas.clear(0xff000000);
    fe_fill_gradient(canvas.renderer, 0, 0, 50, 3, 0xff0000c8, 0xff000064);
    EXPECT_EQ(167u << 16, canvas.rgb(5, 1));
    // The last band stops short of the bottom colour.
    EXPECT_EQ(134u << 16, canvas.rgb(5, 2));

    // Nothing for a height of 0 or less.
    canvas.clear(0xff000000);
    fe_fill_gradient(canvas.renderer, 0, 0, 50, 0, 0xffffffff, 0xffffffff);
    fe_fill_gradient(canvas.renderer, 0, 0, 50, -5, 0xffffffff, 0xffffffff);
    EXPECT_FALSE(canvas.any_not(0, 0, 50, 10, 0));
}
