/*
 * Computes a sprite draw the slow way, as a yardstick for the kernels. ref_draw_sprite walks each
 * clipped destination pixel and finds its source, with row wrap and flips, then hands both to
 * ref_pixel. ref_pixel combines them one 5-bit channel at a time through the saturating mul, rev
 * and add.
 */
#include "tests/blitter/blit_reference.h"

#include <algorithm>

namespace {

// Factors reach 63 for tints, hence the cap at 31: mul(63, 10) is 630 / 31 = 20. mul(32, v) is v
// for every channel 0..31; for v = 31, 32 * 31 / 31 = 32 is capped to 31.
int mul(int f, int v) { return std::min(31, f * v / 31); }
int rev(int f, int v) { return std::min(31, (31 - f) * v / 31); }
int add(int a, int b) { return std::min(31, a + b); }

int field(uint32_t p, int shift) { return int((p >> shift) & 31); }

int source_term(const ref_draw &d, int S, int D)
{
    switch (d.s_mode) {
    case 0:
        return mul(d.s_alpha, S);
    case 1:
        return mul(S, S);
    case 2:
        return mul(D, S);
    case 4:
        return rev(d.s_alpha, S);
    case 5:
        return rev(S, S);
    case 6:
        return rev(D, S);
    // Modes 3 and 7 use S as it stands.
    default:
        return S;
    }
}

int dest_term(const ref_draw &d, int S, int D)
{
    switch (d.d_mode) {
    case 0:
        return mul(d.d_alpha, D);
    case 1:
        return mul(S, D);
    case 2:
        return mul(D, D);
    case 4:
        return rev(d.d_alpha, D);
    case 5:
        return rev(S, D);
    case 6:
        return rev(D, D);
    default:
        return D;
    }
}

} // namespace

uint32_t ref_pixel(const ref_draw &d, uint32_t sp, uint32_t dp)
{
    if (d.kind == REF_COPY)
        return sp;
    const int shifts[3] = {3, 11, 19}; // blue, green, red, as the tint
    uint32_t out = 0;
    for (int c = 0; c < 3; c++) {
        int S = field(sp, shifts[c]);
        if (d.kind == REF_PLAIN || d.tinted)
            S = mul(S, d.tint[c]);
        int value = S;
        if (d.kind == REF_BLEND) {
            const int D = field(dp, shifts[c]);
            value = add(source_term(d, S, D), dest_term(d, S, D));
        }
        out |= uint32_t(value) << shifts[c];
    }
    const uint32_t opaque = 0x20000000;
    // A trans draw always sets the flag, and ref_draw_sprite lets only flagged sources reach here;
    // otherwise the flag is copied from the source. Any bits outside the three fields and the flag
    // are dropped.
    return out | (d.trans ? opaque : (sp & opaque));
}

void ref_draw_sprite(uint32_t *vram, const ref_draw &d)
{
    // The source span must end in its own row.
    if (d.src_x + uint32_t(d.width) - 1 > 8191)
        return;
    const int cx0 = std::max(d.clip.min_x, 0), cx1 = std::min(d.clip.max_x, 8191);
    const int cy0 = std::max(d.clip.min_y, 0), cy1 = std::min(d.clip.max_y, 4095);
    for (int i = 0; i < d.height; i++) {
        const int y = d.dst_y + i;
        if (y < cy0 || y > cy1)
            continue;
        const uint32_t sy = (d.src_y + uint32_t(d.flip_y ? d.height - 1 - i : i)) % 4096;
        for (int k = 0; k < d.width; k++) {
            const int x = d.dst_x + k;
            if (x < cx0 || x > cx1)
                continue;
            const uint32_t sx = d.src_x + uint32_t(d.flip_x ? d.width - 1 - k : k);
            // Reads memory as this draw has already changed it, so when the spans overlap, the
            // row-by-row, left-to-right order decides what is read.
            const uint32_t sp = vram[sy * 8192 + sx];
            if (d.trans && !(sp & 0x20000000))
                continue;
            uint32_t &dp = vram[uint32_t(y) * 8192 + uint32_t(x)];
            dp = ref_pixel(d, sp, dp);
        }
    }
}
