// The executor: uploads, clip commands, and the draw command's geometry and
// choice of kernel, through whole lists.
#include <gtest/gtest.h>

#include <vector>

#include "tests/blitter/blit_fixture.h"

namespace {

using namespace blit_test;

TEST(Upload, PixelsBecomeVideoMemoryPixels)
{
    Machine m;
    m.run(List().upload(7, 9, 3, 1, {px16(31, 0, 0), px16(0, 31, 0, false), px16(1, 2, 3)}).end());
    // 0x20F80000 is the opaque flag plus red 31 at bit 19; the second pixel, uploaded without bit
    // 15, keeps only its green field.
    EXPECT_EQ(m.px(7, 9), 0x20F80000u);
    EXPECT_EQ(m.px(8, 9), 0x0000F800u);
    EXPECT_EQ(m.px(9, 9), px32(1, 2, 3));
    EXPECT_EQ(m.px(10, 9), 0u);
}

TEST(Upload, RowsPastColumn8191RunOnIntoTheNextRow)
{
    Machine m;
    std::vector<uint16_t> pixels;
    for (uint16_t i = 0; i < 20; i++)
        pixels.push_back(px16(i, 0, 0));
    // The upload is one run of 20 pixels from (8188, 5). Its first row ends at (5, 6), and its
    // second starts at (8188, 6) and ends at (5, 7), so row 6 holds pixels of both.
    m.run(List().upload(8188, 5, 10, 2, pixels).end());
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(m.px(8188 + i, 5), px32(i, 0, 0));
        EXPECT_EQ(m.px(8188 + i, 6), px32(10 + i, 0, 0));
    }
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(m.px(i, 6), px32(4 + i, 0, 0));
        EXPECT_EQ(m.px(i, 7), px32(14 + i, 0, 0));
    }
}

TEST(Upload, NothingPastTheLastPixelIsWrittenButItsWordsAreConsumed)
{
    Machine m;
    // 4 x 2 = 8 words from (8190, 4095), but only 2 pixels remain before the end of memory. The
    // other 6 are skipped, not wrapped to (0, 0).
    m.run(List().fill(8190, 4095, 4, 2, px16(5, 5, 5)).fill(0, 0, 1, 1, px16(6, 6, 6)).end());
    EXPECT_EQ(m.px(8190, 4095), px32(5, 5, 5));
    EXPECT_EQ(m.px(8191, 4095), px32(5, 5, 5));
    EXPECT_EQ(m.px(0, 0), px32(6, 6, 6)); // the next command was found
    EXPECT_EQ(m.px(1, 0), 0u);
}

// A row of distinct pixels at (0, 0) .. (width - 1, 0) to draw from.
List source_row(uint16_t y, uint16_t width)
{
    std::vector<uint16_t> pixels;
    // Red and green together number each column up to 1023, and blue 1 keeps every pixel nonzero.
    for (uint16_t i = 0; i < width; i++)
        pixels.push_back(px16(i & 31, i >> 5, 1));
    return List().clip(0).upload(0, y, width, 1, pixels);
}
uint32_t source_px(int i) { return px32(i & 31, i >> 5, 1); }

TEST(Draw, Geometry)
{
    // dst_x -10, width 20, whole memory: columns 0..9 from source columns 10..19.
    {
        Machine m;
        Draw d;
        d.dst_x = -10;
        d.dst_y = 3;
        d.width = 20;
        m.run(source_row(0, 20).draw(d).end());
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(m.px(x, 3), source_px(10 + x)) << x;
        EXPECT_EQ(m.px(10, 3), 0u);
    }
    // flip_x with a left clip of 3 columns: the first drawn column takes src_x + width - 4.
    {
        Machine m;
        blit_reg_write(&m.b, BLIT_REG_SCROLL1_X, 132, ALL); // window columns 100..483
        blit_reg_write(&m.b, BLIT_REG_SCROLL1_Y, 32, ALL);  // rows 0..303
        Draw d;
        d.attr = BLIT_ATTR_FLIPX;
        d.src_x = 2;
        d.dst_x = 97;
        d.dst_y = 3;
        d.width = 10;
        List l = source_row(0, 20);
        l.clip(1).draw(d).end();
        m.run(l);
        EXPECT_EQ(m.px(99, 3), 0u);
        // Column 100 is k = 3 of the draw; flipped, it reads src_x + width - 1 - 3 = 8. Column 106
        // (k = 9) reads src_x itself.
        EXPECT_EQ(m.px(100, 3), source_px(2 + 10 - 4));
        EXPECT_EQ(m.px(106, 3), source_px(2));
        EXPECT_EQ(m.px(107, 3), 0u);
    }
    // src_x 8190 with width 4 draws nothing; src_x 0 with width 8192 the whole row.
    {
        Machine m;
        m.run(List().clip(0).fill(0, 0, 8192, 1, px16(3, 3, 3)).end());
        Draw d;
        d.src_x = 8190;
        d.dst_y = 5;
        // 8190 + 4 - 1 = 8193 passes 8191, so the whole draw is refused rather than cut.
        d.width = 4;
        Draw whole;
        whole.dst_y = 6;
        whole.width = 8192;
        m.run(List().clip(0).draw(d).draw(whole).end());
        EXPECT_EQ(m.px(0, 5), 0u);
        EXPECT_EQ(m.px(0, 6), px32(3, 3, 3));
        EXPECT_EQ(m.px(8191, 6), px32(3, 3, 3));
    }
}

TEST(Draw, SourceRowsWrapWithAndWithoutFlipY)
{
    for (bool flip : {false, true}) {
        Machine m;
        List l = List().clip(0);
        for (uint16_t y : {4094, 4095, 0, 1})
            l.fill(100, y, 1, 1, px16(y & 31, 0, 0));
        Draw d;
        d.attr = flip ? BLIT_ATTR_FLIPY : 0;
        d.src_x = 100;
        d.src_y = 4094;
        d.dst_x = 50;
        d.dst_y = 10;
        d.height = 4;
        m.run(l.draw(d).end());
        // 4094 & 31 is 30 and 4095 & 31 is 31, so each of the four source rows has its own red;
        // flipped, destination row i reads source row 3 - i.
        const int rows[4] = {4094 & 31, 4095 & 31, 0, 1};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(m.px(50, 10 + i), px32(rows[flip ? 3 - i : i], 0, 0)) << "flip " << flip << " row " << i;
    }
}

TEST(Draw, ClipCommandsAndTheLatchedScrollOrigin)
{
    Machine m;
    blit_reg_write(&m.b, BLIT_REG_SCROLL1_X, 1000, ALL);
    blit_reg_write(&m.b, BLIT_REG_SCROLL1_Y, 2000, ALL);
    Draw in, out;
    in.dst_x = 1000 - 32; // the window's corner
    in.dst_y = 2000 - 32;
    out.dst_x = 1000 + 352; // just right of it
    out.dst_y = 2000;
    // In turn: a whole-memory clip for the upload, then the window for in (drawn at its corner)
    // and out (clipped), then whole memory again, which lets out through.
    m.run(List().clip(0).fill(0, 0, 1, 1, px16(7, 7, 7)).clip(1).draw(in).draw(out).clip(0).draw(out).end());
    // Written while the list may still be running; px waits for idle before it reads.
    blit_reg_write(&m.b, BLIT_REG_SCROLL1_X, 0, ALL); // the running list keeps its origin
    EXPECT_EQ(m.px(968, 1968), px32(7, 7, 7));
    EXPECT_EQ(m.px(1352, 2000), px32(7, 7, 7));
    EXPECT_EQ(m.b.clip.min_x, 0); // the last clip command holds
    out.dst_y = 2001;
    m.run(List().draw(out).end()); // a new list starts with the window: outside
    EXPECT_EQ(m.px(1352, 2001), 0u);
}

TEST(Draw, KernelChoice)
{
    const uint32_t stray = 0x7; // bits no pixel field covers
    // The stray bits tell kernels apart: copies keep them, while plain and blending kernels drop
    // them.
    const uint32_t src = px32(20, 10, 30) | stray;
    // Traced for 31/30: the destination term is (31 - 30) * D / 31, 0 for each channel of (12, 4,
    // 6), so a blending kernel gives the source minus stray bits. For s3 d3, 20 + 12 is capped to
    // 31, 10 + 4 = 14, and 30 + 6 is capped to 31.
    const struct {
        const char *what;
        uint16_t attr;
        uint8_t s_alpha, d_alpha, tint_r, tint_g, tint_b;
        uint32_t want;
    } cases[] = {
        {"no blend, neutral tint: a copy of all 32 bits", 0, 0, 0, 32, 32, 32, src},
        {"no blend, tint 31 in blue: the tinted plain kernel", 0, 0, 0, 32, 32, 31, px32(20, 10, 30)},
        {"no blend, tint: the tinted plain kernel", 0, 0, 0, 16, 32, 63, px32(10, 10, 31)},
        {"blend 31/31 s0 d4, neutral tint: a copy", BLIT_ATTR_BLEND | 0x04, 31, 31, 32, 32, 32, src},
        {"blend 31/31 s0 d4, trans, neutral tint: a trans copy", BLIT_ATTR_BLEND | BLIT_ATTR_TRANS | 0x04, 31, 31, 32,
         32, 32, src},
        {"blend 31/31 s0 d4 with a tint: the tinted plain kernel", BLIT_ATTR_BLEND | 0x04, 31, 31, 16, 32, 32,
         px32(10, 10, 30)},
        {"blend 31/30 s0 d4: a blending kernel", BLIT_ATTR_BLEND | 0x04, 31, 30, 32, 32, 32, px32(20, 10, 30)},
        {"blend s3 d3: saturating sum with the destination", BLIT_ATTR_BLEND | 0x33, 0, 0, 32, 32, 32,
         px32(31, 14, 31)},
        {"blend bits ignored without the blend flag", 0x33, 0, 0, 32, 32, 32, src},
    };
    for (const auto &c : cases) {
        Machine m;
        // Source at (0, 0) and destination at (5, 0) are set directly, so no upload runs before
        // the draw.
        m.set_px(0, 0, src);
        m.set_px(5, 0, px32(12, 4, 6));
        Draw d;
        d.attr = c.attr;
        d.s_alpha = c.s_alpha;
        d.d_alpha = c.d_alpha;
        d.tint_r = c.tint_r;
        d.tint_g = c.tint_g;
        d.tint_b = c.tint_b;
        d.dst_x = 5;
        m.run(List().clip(0).draw(d).end());
        EXPECT_EQ(m.px(5, 0), c.want) << c.what << std::hex << ": got " << m.px(5, 0);
    }
}

TEST(Draw, TheCursorAlwaysAdvancesBy20)
{
    Machine m;
    Draw nothing; // a source span past its row: draws nothing
    // Each draw is 10 words; even one that draws nothing must be stepped over whole, or the fill
    // after it would not be read as a command.
    nothing.src_x = 8191;
    nothing.width = 2;
    Draw outside; // wholly outside the clip
    outside.dst_x = -100;
    m.run(List().draw(nothing).draw(outside).fill(1, 1, 1, 1, px16(4, 4, 4)).end());
    EXPECT_EQ(m.px(1, 1), px32(4, 4, 4));
}

} // namespace
