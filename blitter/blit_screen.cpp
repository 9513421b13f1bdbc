// Dirty tiles (the 32 x 32 tiles a started list may write, for rewind
// snapshots) and the screen copy of the displayed window.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "blitter/blit_device.h"

namespace {

// Sets the flags of every tile touched by pixels x0..x1, y0..y1 (inclusive,
// inside video memory), a run of bytes per tile row.
// Returns the number of flags set.
uint64_t mark_rect(blit_device *b, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    const int32_t c0 = x0 / BLIT_TILE_SIZE, c1 = x1 / BLIT_TILE_SIZE;
    for (int32_t r = y0 / BLIT_TILE_SIZE; r <= y1 / BLIT_TILE_SIZE; r++)
        std::memset(b->dirty_tiles.data() + size_t(r) * BLIT_TILE_COLUMNS + c0, 1, size_t(c1 - c0 + 1));
    return uint64_t(c1 - c0 + 1) * uint64_t(y1 / BLIT_TILE_SIZE - y0 / BLIT_TILE_SIZE + 1);
}

} // namespace

void blit_mark_dirty(blit_device *b)
{
    if (b->dirty_tiles.size() < BLIT_TILE_COUNT)
        return;
    // Marking costs a byte per tile row of each rectangle; a list that would
    // mark the whole map many times over marks it once instead (a dirty flag
    // only means "may differ", so more is never wrong).
    uint64_t marked = 0;
    constexpr uint64_t MARK_BUDGET = 4 * uint64_t(BLIT_TILE_COUNT);
    const uint8_t *mem = b->snapshot;
    const uint64_t mask = b->ram_mask;
    const blit_rect window = blit_clip_window(b->exec_scroll1_x, b->exec_scroll1_y);
    blit_rect clip = window;
    uint32_t a = b->exec_list_addr & 0x1FFFFFFF;
    for (uint32_t n = 0; n < BLIT_MAX_COMMANDS; n++) {
        switch (blit_list_word(mem, mask, a) >> 12) {
        case BLIT_OP_UPLOAD: {
            const int32_t x = blit_list_word(mem, mask, a + 8) & 0x1FFF;
            const int32_t y = blit_list_word(mem, mask, a + 10) & 0xFFF;
            const int32_t w = (blit_list_word(mem, mask, a + 12) & 0x1FFF) + 1;
            const int32_t h = (blit_list_word(mem, mask, a + 14) & 0xFFF) + 1;
            if (x + w <= BLIT_VRAM_WIDTH)
                marked += mark_rect(b, x, x + w - 1, y, std::min(y + h - 1, BLIT_VRAM_HEIGHT - 1));
            else // rows run on into the following rows: one pixel row more, all columns
                marked += mark_rect(b, 0, BLIT_VRAM_WIDTH - 1, y, std::min(y + h, BLIT_VRAM_HEIGHT - 1));
            a += 16 + 2 * uint32_t(w) * uint32_t(h);
            break;
        }
        case BLIT_OP_DRAW: {
            const int32_t x = int16_t(blit_list_word(mem, mask, a + 8));
            const int32_t y = int16_t(blit_list_word(mem, mask, a + 10));
            const int32_t x0 = std::max({x, clip.min_x, 0});
            const int32_t x1 =
                std::min({x + (blit_list_word(mem, mask, a + 12) & 0x1FFF), clip.max_x, BLIT_VRAM_WIDTH - 1});
            const int32_t y0 = std::max({y, clip.min_y, 0});
            const int32_t y1 =
                std::min({y + (blit_list_word(mem, mask, a + 14) & 0xFFF), clip.max_y, BLIT_VRAM_HEIGHT - 1});
            if (x0 <= x1 && y0 <= y1)
                marked += mark_rect(b, x0, x1, y0, y1);
            a += 20;
            break;
        }
        case BLIT_OP_CLIP:
            clip =
                blit_list_word(mem, mask, a + 2) ? window : blit_rect{0, BLIT_VRAM_WIDTH - 1, 0, BLIT_VRAM_HEIGHT - 1};
            a += 4;
            break;
        default:
            return;
        }
        if (marked > MARK_BUDGET) {
            std::fill(b->dirty_tiles.begin(), b->dirty_tiles.end(), 1);
            return;
        }
    }
}

void blit_copy_screen(blit_device *b, blit_bitmap *dst, const blit_rect *area)
{
    blit_wait_idle(b);
    if (area->min_y > area->max_y || area->min_x > area->max_x)
        return;
    const uint32_t *vram = b->vram->pixels;
    const uint32_t width = uint32_t(area->max_x - area->min_x) + 1;
    for (int32_t y = area->min_y; y <= area->max_y; y++) {
        const uint32_t vy = (uint32_t(y) + b->scroll0_y) & uint32_t(BLIT_VRAM_HEIGHT - 1);
        const uint32_t *src_row = vram + size_t(vy) * BLIT_VRAM_WIDTH;
        uint32_t *out = dst->pixels + ptrdiff_t(y) * dst->pitch + area->min_x;
        // The window wraps at the right edge of video memory: at most two runs a row.
        uint32_t vx = (uint32_t(area->min_x) + b->scroll0_x) & uint32_t(BLIT_VRAM_WIDTH - 1);
        for (uint32_t done = 0; done < width;) {
            const uint32_t run = std::min(width - done, uint32_t(BLIT_VRAM_WIDTH) - vx);
            std::memcpy(out + done, src_row + vx, size_t(run) * sizeof(uint32_t));
            done += run;
            vx = 0;
        }
    }
}
