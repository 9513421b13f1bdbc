// The executor: walks a list in the snapshot and carries out its uploads, clip
// commands and draws; a draw picks one of the 520 kernels once per command.
#include <algorithm>
#include <cstring>

#include "blitter/blit_device.h"
#include "blitter/kernels/blit_kernels.h"

namespace {

constexpr blit_rect WHOLE_VRAM = {0, BLIT_VRAM_WIDTH - 1, 0, BLIT_VRAM_HEIGHT - 1};

// Upload pixel word (bit 15 opaque, 5-bit red, green, blue) to video-memory pixel.
inline uint32_t upload_pixel(uint16_t p)
{
    return uint32_t((p >> 10) & 31) << BLIT_RED_SHIFT | uint32_t((p >> 5) & 31) << BLIT_GREEN_SHIFT |
           uint32_t(p & 31) << BLIT_BLUE_SHIFT | (p & 0x8000 ? BLIT_PIXEL_OPAQUE : 0);
}

// Rows are w pixels of data written from (x, y) on; a row that runs past
// column 8191 continues at the start of the next row, and nothing past the
// last pixel of video memory is written (its words are consumed all the
// same). Returns the pixels written.
uint64_t execute_upload(blit_device *b, uint32_t *cursor)
{
    const uint8_t *mem = b->exec_ram;
    const uint64_t mask = b->ram_mask;
    const uint32_t a = *cursor;
    const uint32_t x = blit_list_word(mem, mask, a + 8) & 0x1FFF;
    const uint32_t y = blit_list_word(mem, mask, a + 10) & 0xFFF;
    const uint32_t w = (blit_list_word(mem, mask, a + 12) & 0x1FFFu) + 1;
    const uint32_t h = (blit_list_word(mem, mask, a + 14) & 0xFFFu) + 1;
    *cursor = a + 16 + 2 * w * h;
    uint32_t *vram = b->vram->pixels;
    const uint32_t limit = b->vram_pixels;
    uint64_t written = 0;
    for (uint32_t r = 0; r < h; r++) {
        const uint32_t base = (y + r) * uint32_t(BLIT_VRAM_WIDTH) + x;
        if (base >= limit)
            break; // this row and every later one lie past video memory
        const uint32_t n = std::min(w, limit - base);
        uint32_t src = a + 16 + 2 * r * w;
        for (uint32_t c = 0; c < n; c++, src += 2)
            vram[base + c] = upload_pixel(blit_list_word(mem, mask, src));
        written += n;
    }
    return written;
}

// The pixels a draw can write: its rectangle within the clip and video memory.
uint64_t draw_area(const blit_device *b, uint32_t cursor)
{
    const int64_t x = int16_t(blit_list_word(b->exec_ram, b->ram_mask, cursor + 8));
    const int64_t y = int16_t(blit_list_word(b->exec_ram, b->ram_mask, cursor + 10));
    const int64_t w = (blit_list_word(b->exec_ram, b->ram_mask, cursor + 12) & 0x1FFF) + 1;
    const int64_t h = (blit_list_word(b->exec_ram, b->ram_mask, cursor + 14) & 0xFFF) + 1;
    const int64_t x0 = std::max<int64_t>({x, b->clip.min_x, 0});
    const int64_t x1 = std::min<int64_t>({x + w - 1, b->clip.max_x, BLIT_VRAM_WIDTH - 1});
    const int64_t y0 = std::max<int64_t>({y, b->clip.min_y, 0});
    const int64_t y1 = std::min<int64_t>({y + h - 1, b->clip.max_y, BLIT_VRAM_HEIGHT - 1});
    return x0 <= x1 && y0 <= y1 ? uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1) : 0;
}

// The cursor past an upload, without executing it.
uint32_t skip_upload(const blit_device *b, uint32_t a)
{
    const uint32_t w = (blit_list_word(b->exec_ram, b->ram_mask, a + 12) & 0x1FFFu) + 1;
    const uint32_t h = (blit_list_word(b->exec_ram, b->ram_mask, a + 14) & 0xFFFu) + 1;
    return a + 16 + 2 * w * h;
}

} // namespace

void blit_execute_list(blit_device *b)
{
    const blit_rect window = blit_clip_window(b->exec_scroll1_x, b->exec_scroll1_y);
    b->clip = window;
    uint32_t a = b->exec_list_addr & 0x1FFFFFFF;
    uint64_t pixels = 0; // written so far, against BLIT_LIST_PIXEL_BUDGET
    for (uint32_t n = 0; n < BLIT_MAX_COMMANDS; n++) {
        switch (blit_list_word(b->exec_ram, b->ram_mask, a) >> 12) {
        case BLIT_OP_UPLOAD:
            if (pixels < BLIT_LIST_PIXEL_BUDGET)
                pixels += execute_upload(b, &a);
            else
                a = skip_upload(b, a);
            break;
        case BLIT_OP_DRAW:
            if (pixels < BLIT_LIST_PIXEL_BUDGET) {
                pixels += draw_area(b, a);
                blit_draw(b, &a);
            } else {
                a += 20;
            }
            break;
        case BLIT_OP_CLIP:
            b->clip = blit_list_word(b->exec_ram, b->ram_mask, a + 2) ? window : WHOLE_VRAM;
            a += 4;
            break;
        default:
            return;
        }
    }
}

void blit_draw(blit_device *b, uint32_t *cursor)
{
    uint16_t words[10];
    for (uint32_t i = 0; i < 10; i++)
        words[i] = blit_list_word(b->exec_ram, b->ram_mask, *cursor + 2 * i);
    *cursor += 20;
    blit_cmd_draw cmd;
    std::memcpy(&cmd, words, sizeof cmd);

    const uint32_t d_mode = cmd.attr & BLIT_ATTR_DMODE, s_mode = (cmd.attr & BLIT_ATTR_SMODE) >> 4;
    const bool trans = cmd.attr & BLIT_ATTR_TRANS, flip_x = cmd.attr & BLIT_ATTR_FLIPX;
    const uint8_t flip_y = (cmd.attr & BLIT_ATTR_FLIPY) ? 1 : 0;
    const uint8_t s_alpha = uint8_t(cmd.alpha >> 11), d_alpha = uint8_t((cmd.alpha >> 3) & 31);
    const uint8_t tint[3] = {uint8_t((cmd.tint_gb >> 2) & 63), uint8_t((cmd.tint_gb >> 10) & 63),
                             uint8_t((cmd.tint_r >> 2) & 63)};

    // Full source, full destination, no tint: the source pixel unchanged.
    const bool blending =
        (cmd.attr & BLIT_ATTR_BLEND) && !(d_alpha == 31 && s_alpha == 31 && s_mode == 0 && d_mode == 4);
    const bool tinted = !(tint[0] == 32 && tint[1] == 32 && tint[2] == 32);

    blit_kernel_fn kernel;
    if (!blending && !tinted) {
        static const blit_kernel_fn copies[2][2] = {{blit_copy_fx0_opaque, blit_copy_fx0_trans},
                                                    {blit_copy_fx1_opaque, blit_copy_fx1_trans}};
        kernel = copies[flip_x][trans];
    } else if (!blending) {
        static const blit_kernel_fn plains[2][2] = {{blit_plain_fx0_tint_opaque, blit_plain_fx0_tint_trans},
                                                    {blit_plain_fx1_tint_opaque, blit_plain_fx1_tint_trans}};
        kernel = plains[flip_x][trans];
    } else {
        // Families in table order: tint first, then fx, then trans before opaque.
        const int family = (tinted ? 0 : 4) + (flip_x ? 2 : 0) + (trans ? 0 : 1);
        kernel = blit_kernels[family * BLIT_MODE_COUNT + d_mode * 8 + s_mode];
    }
    kernel(b->vram, &b->clip, b->vram->pixels, cmd.src_x & 0x1FFFu, cmd.src_y & 0xFFFu, int16_t(cmd.dst_x),
           int16_t(cmd.dst_y), int32_t(cmd.width_m1 & 0x1FFF) + 1, int32_t(cmd.height_m1 & 0xFFF) + 1, flip_y, s_alpha,
           d_alpha, tint);
}
