// Starting a command list: the shadow pass that copies the list and every word
// it refers to from live RAM into the snapshot, and the cost model that turns
// the list into the busy time the game polls.
#include <cstring>

#include "blitter/blit_device.h"

namespace {

// Host offset of the 16-bit word at guest address addr: RAM is kept as 64-bit
// host words, each holding 8 bytes in big-endian order.
inline uint64_t word_offset(uint64_t mask, uint32_t addr) { return ((addr & mask) & ~uint64_t(1)) ^ 6; }

// Copies the word at addr from live RAM into the snapshot and returns it.
inline uint16_t shadow_word(blit_device *b, uint32_t addr)
{
    const uint64_t off = word_offset(b->ram_mask, addr);
    uint16_t w;
    std::memcpy(&w, b->ram + off, 2);
    std::memcpy(b->snapshot + off, &w, 2);
    return w;
}

// Every 64 bytes of commands that draw nothing cost 700 ns.
void add_idle(blit_device *b, uint16_t bytes)
{
    b->idle_bytes = uint16_t(b->idle_bytes + bytes);
    if (b->idle_bytes >= 64) {
        b->idle_bytes = uint16_t(b->idle_bytes - 64);
        b->busy_ns += 700;
    }
}

// Chunks of 32 of a run of n pixels starting at p: each counts 1, and 1 more
// when it is longer than what is left of p's 32-pixel group.
uint32_t seg(uint32_t n, uint32_t p)
{
    const uint32_t room = 32 - (p % 32);
    const uint32_t full = n / 32, rest = n % 32;
    uint32_t count = full * (32 > room ? 2 : 1);
    if (rest)
        count += rest > room ? 2 : 1;
    return count;
}

sched_time ns_to_time(uint64_t ns) { return {int32_t(ns / 1000000000u), int64_t(ns % 1000000000u) * 1000000000}; }

} // namespace

uint16_t blit_list_word(const uint8_t *mem, uint64_t mask, uint32_t addr)
{
    uint16_t w;
    std::memcpy(&w, mem + word_offset(mask, addr), 2);
    return w;
}

blit_rect blit_clip_window(uint32_t sx, uint32_t sy)
{
    return {int32_t(sx - 32), int32_t(sx + 351), int32_t(sy - 32), int32_t(sy + 271)};
}

void blit_busy_timer_cb(void *user, int32_t) { static_cast<blit_device *>(user)->busy = 0; }

void blit_exec(blit_device *b, uint32_t value, uint32_t mask)
{
    if (!(value & 1) || !(mask & 0xFF))
        return;
    blit_wait_idle(b);
    b->exec_scroll1_x = b->scroll1_x;
    b->exec_scroll1_y = b->scroll1_y;
    b->busy_ns = 0;
    blit_shadow_list(b);
    b->busy_ns += b->busy_ns / 63600 * 2160;
    b->busy = 1;
    // Re-armed from now by every start.
    timer_adjust(b->busy_timer, ns_to_time(b->busy_ns), 0, SCHED_TIME_NEVER);
    b->exec_list_addr = b->list_addr;
    blit_mark_dirty(b);
    b->pending = 1;
    b->blit_count++;
    blit_hand_over(b);
}

void blit_shadow_list(blit_device *b)
{
    b->shadow_words = 0;
    b->shadow_whole_ram = 0;
    b->clip = blit_clip_window(b->exec_scroll1_x, b->exec_scroll1_y);
    uint32_t a = b->list_addr & 0x1FFFFFFF;
    for (uint32_t n = 0; n < BLIT_MAX_COMMANDS; n++) {
        switch (shadow_word(b, a) >> 12) {
        case BLIT_OP_UPLOAD:
            blit_shadow_upload(b, &a);
            break;
        case BLIT_OP_DRAW:
            blit_shadow_draw(b, &a);
            break;
        case BLIT_OP_CLIP:
            b->clip = shadow_word(b, a + 2) ? blit_clip_window(b->exec_scroll1_x, b->exec_scroll1_y)
                                            : blit_rect{0, BLIT_VRAM_WIDTH - 1, 0, BLIT_VRAM_HEIGHT - 1};
            a += 4;
            add_idle(b, 2);
            break;
        default:
            return;
        }
    }
}

void blit_shadow_upload(blit_device *b, uint32_t *cursor)
{
    const uint32_t a = *cursor;
    uint16_t w[8];
    for (uint32_t i = 1; i < 8; i++)
        w[i] = shadow_word(b, a + 2 * i);
    const uint32_t pixels = ((w[6] & 0x1FFFu) + 1) * ((w[7] & 0xFFFu) + 1);
    // Addresses wrap through RAM, so copying more words than RAM holds copies
    // the same words again: past that, the snapshot takes all of RAM once and
    // the rest of the pass copies nothing more.
    const uint64_t ram_words = (b->ram_mask + 1) / 2;
    if (!b->shadow_whole_ram) {
        b->shadow_words += pixels;
        if (b->shadow_words >= ram_words) {
            std::memcpy(b->snapshot, b->ram, size_t(b->ram_size & ~uint64_t(1)));
            b->shadow_whole_ram = 1;
        } else {
            for (uint32_t i = 0; i < pixels; i++)
                shadow_word(b, a + 16 + 2 * i);
        }
    }
    *cursor = a + 16 + 2 * pixels;
    b->busy_ns += uint32_t(((2 * pixels + 16) & ~3u) * 5);
    b->idle_bytes = 0;
}

void blit_shadow_draw(blit_device *b, uint32_t *cursor)
{
    const uint32_t a = *cursor;
    uint16_t w[10];
    for (uint32_t i = 1; i < 10; i++)
        w[i] = shadow_word(b, a + 2 * i);
    *cursor = a + 20;

    // The cost model works on the low 16 bits of every coordinate: a draw at a
    // negative position counts as far to the right and below.
    const uint16_t X = w[4], Y = w[5];
    const uint16_t R = uint16_t(X + (w[6] & 0x1FFF)), B = uint16_t(Y + (w[7] & 0xFFF));
    const blit_rect &c = b->clip;
    if (c.max_x < int32_t(X) || c.min_x > int32_t(R) || c.max_y < int32_t(Y) || c.min_y > int32_t(B)) {
        add_idle(b, 20);
        return;
    }
    b->idle_bytes = 0;

    // Clipped span, every comparison and result modulo 65536.
    const uint16_t min_x = uint16_t(c.min_x), max_x = uint16_t(c.max_x);
    const uint16_t min_y = uint16_t(c.min_y), max_y = uint16_t(c.max_y);
    const uint16_t x0 = X > min_x ? X : min_x, x1 = R < max_x ? R : max_x;
    const uint16_t y0 = Y > min_y ? Y : min_y, y1 = B < max_y ? B : max_y;
    const uint16_t t = uint16_t(x1 - x0 + 1), u = uint16_t(y1 - y0 + 1);
    const uint16_t cs = uint16_t(seg(t, w[2])), cd = uint16_t(seg(t, x0));
    const uint16_t ns = uint16_t(cs * seg(u, w[3])), nd = uint16_t(cd * seg(u, y0));
    const uint16_t w4 = uint16_t((x1 & ~3u) + 4 - (x0 & ~3u));
    const uint32_t cost = 13u * (6u * ns + 31u * nd + uint32_t(t) * u / 4 + uint32_t(w4) * u / 2) + 156u;
    b->busy_ns += cost;
}
