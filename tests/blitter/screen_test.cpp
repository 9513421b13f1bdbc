// Dirty tiles marked by a started list, and the screen copy with scroll.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/blitter/blit_fixture.h"

namespace {

using namespace blit_test;

using Tiles = std::set<std::pair<int, int>>; // (tile column, tile row)

// Walks all 32768 tile flags and turns index i into column i % 256 and row i / 256; for example,
// index 513 becomes (1, 2).
Tiles dirty(const blit_device &b)
{
    Tiles out;
    for (int i = 0; i < 32768; i++)
        if (b.dirty_tiles[size_t(i)])
            out.insert({i % 256, i / 256});
    return out;
}

// Every tile of rows first through last inclusive, all 256 columns of each, for cases that mark
// whole tile rows.
Tiles rows_of_tiles(int first, int last)
{
    Tiles out;
    for (int r = first; r <= last; r++)
        for (int c = 0; c < 256; c++)
            out.insert({c, r});
    return out;
}

// Only the destination and size are set here; every other field keeps the Draw default.
Draw sized(int16_t x, int16_t y, uint16_t w, uint16_t h)
{
    Draw d;
    d.dst_x = x;
    d.dst_y = y;
    d.width = w;
    d.height = h;
    return d;
}

// Each case runs on a fresh machine, so no marks carry over from an earlier case. Tiles are 32
// pixels square: an upload at (31, 0) of width 2 covers columns 31 and 32 and so marks tiles 0 and
// 1, and rows 60 to 64 fall in tile rows 1 and 2.
TEST(DirtyTiles, MarkedByTheListAsItStarts)
{
    Draw past_row = sized(0, 0, 4, 1); // draws nothing: its source runs past column 8191
    // With width 4 the source columns are 8190 to 8193.
    past_row.src_x = 8190;
    const struct {
        const char *what;
        List list;
        Tiles want;
    } cases[] = {
        {"16 x 16 upload at (40, 40)", List().fill(40, 40, 16, 16, 0).end(), {{1, 1}}},
        {"1 x 1 upload at (31, 31)", List().fill(31, 31, 1, 1, 0).end(), {{0, 0}}},
        {"2 x 1 upload at (31, 0)", List().fill(31, 0, 2, 1, 0).end(), {{0, 0}, {1, 0}}},
        {"upload running past column 8191: whole tile rows, one pixel row more", List().fill(8180, 60, 20, 5, 0).end(),
         rows_of_tiles(1, 2)},
        {"the same with 4 rows: the spill into row 64 reaches tile row 2", List().fill(8180, 60, 20, 4, 0).end(),
         rows_of_tiles(1, 2)},
        {"upload at y 4090 of height 20", List().fill(0, 4090, 1, 20, 0).end(), {{0, 127}}},
        {"draw at (-50, -50) of 100 x 100 under the whole-memory clip",
         List().clip(0).draw(sized(-50, -50, 100, 100)).end(),
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"draw limited to the window of origin (0, 0)", List().draw(sized(340, 0, 100, 1)).end(), {{10, 0}}},
        {"draw wholly outside the clip", List().draw(sized(1000, 1000, 8, 8)).end(), {}},
        {"a draw that draws nothing is still marked", List().clip(0).draw(past_row).end(), {{0, 0}}},
    };
    // A failing case is reported by its what text.
    for (const auto &c : cases) {
        Machine m(false);
        m.run(c.list);
        EXPECT_EQ(dirty(m.b), c.want) << c.what;
    }
}

// A second list adds its tiles to the first list's: (64, 64) lies in tile (2, 2).
TEST(DirtyTiles, AccumulateUntilCleared)
{
    Machine m;
    m.run(List().fill(0, 0, 1, 1, 0).end());
    m.run(List().fill(64, 64, 1, 1, 0).end());
    EXPECT_EQ(dirty(m.b), (Tiles{{0, 0}, {2, 2}}));
}

// A scroll y of 0xFFFFFFF0 acts as -16, so frame row 0 shows row 4096 - 16 = 4080 and frame row 16
// shows row 0. A scroll x of 8000 puts column 8191 at frame x 191, and frame x 192 wraps to column
// 0, so frame x 197 is column 5.
TEST(ScreenCopy, WindowWrapsAtTheEdgesOfVideoMemory)
{
    Machine m;
    for (int x : {0, 127, 128, 8000, 8191})
        m.set_px(x, 4080, 0x100000u + uint32_t(x));
    m.set_px(5, 0, 0x55);
    blit_reg_write(&m.b, BLIT_REG_SCROLL0_X, 8000, ALL);
    blit_reg_write(&m.b, BLIT_REG_SCROLL0_Y, 0xFFFFFFF0, ALL);
    // Frames start all zero, which the at(1, 1) check relies on.
    blit_bitmap *frame = blit_bitmap_alloc(320, 240);
    const blit_rect area = {0, 319, 0, 239};
    blit_copy_screen(&m.b, frame, &area);
    auto at = [&](int x, int y) { return frame->pixels[y * 320 + x]; };
    EXPECT_EQ(at(0, 0), 0x100000u + 8000); // column 8000, row 4080
    EXPECT_EQ(at(191, 0), 0x100000u + 8191);
    EXPECT_EQ(at(192, 0), 0x100000u + 0);
    EXPECT_EQ(at(319, 0), 0x100000u + 127);
    EXPECT_EQ(at(197, 16), 0x55u); // column 5, row 0
    EXPECT_EQ(at(1, 1), 0u);
    blit_bitmap_free(frame);
}

// A rect whose first row 5 lies past its last row 4 is empty, and part covers columns 10-11 of row
// 20 at those same frame coordinates, so only (10, 20) ends up non-zero.
TEST(ScreenCopy, AnEmptyAreaCopiesNothingAndAnAreaUsesItsOwnCoordinates)
{
    Machine m;
    m.set_px(10, 20, 0x77);
    blit_bitmap *frame = blit_bitmap_alloc(32, 32);
    const blit_rect empty = {0, 31, 5, 4};
    blit_copy_screen(&m.b, frame, &empty);
    const blit_rect part = {10, 11, 20, 20};
    blit_copy_screen(&m.b, frame, &part);
    for (int i = 0; i < 32 * 32; i++)
        EXPECT_EQ(frame->pixels[i], i == 20 * 32 + 10 ? 0x77u : 0u) << i;
    blit_bitmap_free(frame);
}

// The machine is threaded, so each copy must wait for the list just run; the bottom-right pixel
// (319, 239) is the last one the fill writes.
TEST(ScreenCopy, ShowsTheResultOfAListJustStarted)
{
    Machine m(true);
    blit_bitmap *frame = blit_bitmap_alloc(320, 240);
    const blit_rect area = {0, 319, 0, 239};
    for (uint16_t i = 1; i <= 8; i++) {
        m.run(List().fill(0, 0, 320, 240, px16(i, i, i)).end());
        blit_copy_screen(&m.b, frame, &area);
        EXPECT_EQ(frame->pixels[319 + 239 * 320], px32(i, i, i)) << "list " << i;
    }
    blit_bitmap_free(frame);
}

} // namespace
