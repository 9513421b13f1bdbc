// The one definition every kernel is instantiated from: the geometry shared by
// all kernels (for_each_row) and the pixel rules (copy, tinted plain,
// blend). Only the kernel sources include this header.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blitter/kernels/blit_kernels.h"

#define BLIT_INLINE inline __attribute__((always_inline))

namespace blitk {

// Tokens of the kernel names as template flags.
constexpr bool flag_fx0 = false, flag_fx1 = true;
constexpr bool flag_notint = false, flag_tint = true;
constexpr bool flag_opaque = false, flag_trans = true;

// Geometry: calls row(d, s, count) for every visible row, top to bottom of the
// destination. d is the leftmost destination pixel of the row; s the source
// pixel that goes there: the next ones follow to the right (FX false) or to the
// left (FX true). Columns are then visited left to right in the destination.
template <bool FX, typename Row> BLIT_INLINE void for_each_row(BLIT_KERNEL_PARAMS, Row &&row)
{
    const int64_t w = width, h = height;
    if (w < 1 || w > BLIT_VRAM_WIDTH || h < 1 || h > BLIT_VRAM_HEIGHT)
        return;
    // A source span never runs past the end of its row.
    if (((src_x + uint32_t(w) - 1) & uint32_t(BLIT_VRAM_WIDTH - 1)) < src_x)
        return;
    // The clip, limited to video memory.
    const int64_t min_x = std::max<int64_t>(clip->min_x, 0),
                  max_x = std::min<int64_t>(clip->max_x, BLIT_VRAM_WIDTH - 1);
    const int64_t min_y = std::max<int64_t>(clip->min_y, 0);
    const int64_t max_y = std::min<int64_t>(clip->max_y, BLIT_VRAM_HEIGHT - 1);
    const int64_t first = std::max<int64_t>(0, min_y - dst_y);
    const int64_t end = h - std::max<int64_t>(0, dst_y + h - 1 - max_y);
    const int64_t left = std::max<int64_t>(0, min_x - dst_x);
    const int64_t count = (max_x < dst_x + w ? max_x - dst_x + 1 : w) - left;
    if (first >= end || count <= 0)
        return;

    const ptrdiff_t pitch = dst->pitch;
    const uint32_t src_col = FX ? uint32_t(src_x + w - 1 - left) : uint32_t(src_x + left);
    uint32_t *d = dst->pixels + (dst_y + first) * pitch + (dst_x + left);
    for (int64_t i = first; i < end; i++, d += pitch) {
        const uint32_t sy = flip_y ? uint32_t(src_y + uint32_t(h - 1 - i)) : uint32_t(src_y + uint32_t(i));
        const uint32_t *s = src_pixels + ptrdiff_t(sy & uint32_t(BLIT_VRAM_HEIGHT - 1)) * pitch + src_col;
        row(d, s, int32_t(count));
    }
}

// ---- copies ----

// One source pixel for destination column k of the row.
template <bool FX> BLIT_INLINE uint32_t src_at(const uint32_t *s, ptrdiff_t k) { return FX ? s[-k] : s[k]; }

template <bool TRANS> BLIT_INLINE void copy_pixel(uint32_t *d, uint32_t sp)
{
    if (!TRANS || (sp & BLIT_PIXEL_OPAQUE))
        *d = sp;
}

// The row in visiting order, one pixel at a time: always right.
template <bool FX, bool TRANS> BLIT_INLINE void copy_row_serial(uint32_t *d, const uint32_t *s, int32_t n)
{
    for (int32_t k = 0; k < n; k++)
        copy_pixel<TRANS>(d + k, src_at<FX>(s, k));
}

#if defined(__SSE2__)
// Four source pixels for destination columns k..k+3.
template <bool FX> BLIT_INLINE __m128i load4(const uint32_t *s, ptrdiff_t k)
{
    if (FX)
        return _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s - k - 3)), 0x1B);
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k));
}

template <bool TRANS> BLIT_INLINE void store4(uint32_t *d, __m128i v)
{
    __m128i *p = reinterpret_cast<__m128i *>(d);
    if (TRANS) {
        // All ones in the lanes whose opaque flag (bit 29) is set.
        const __m128i keep = _mm_srai_epi32(_mm_slli_epi32(v, 2), 31);
        v = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_loadu_si128(p)));
    }
    _mm_storeu_si128(p, v);
}
#endif

// The row in blocks of 8 pixels, each block read before it is written. Gives
// the visiting order's result only when no pixel read in a block is written
// earlier in the same block (the caller checks the distance).
template <bool FX, bool TRANS> BLIT_INLINE void copy_row_blocks(uint32_t *d, const uint32_t *s, int32_t n)
{
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 8 <= n; k += 8) {
        const __m128i a = load4<FX>(s, k), b = load4<FX>(s, k + 4);
        store4<TRANS>(d + k, a);
        store4<TRANS>(d + k + 4, b);
    }
#endif
    for (; k < n; k++)
        copy_pixel<TRANS>(d + k, src_at<FX>(s, k));
}

template <bool FX, bool TRANS> BLIT_INLINE void copy_row(uint32_t *d, const uint32_t *s, int32_t n)
{
    if (!FX) {
        // Reading left to right: a pixel read before the write that lands on it
        // sees the old value whenever the destination starts at or before the
        // source, or at least a row's length after it (no overlap). Between
        // those, a read sees a write made 'dist' pixels earlier; blocks of 8
        // keep that only when dist >= 8.
        const ptrdiff_t dist = d - s;
        if (dist <= 0 || dist >= n) {
            if (!TRANS) {
                std::memmove(d, s, size_t(n) * sizeof(uint32_t));
                return;
            }
            copy_row_blocks<false, TRANS>(d, s, n);
        } else if (dist >= 8) {
            copy_row_blocks<false, TRANS>(d, s, n);
        } else {
            copy_row_serial<false, TRANS>(d, s, n);
        }
        return;
    }
    // Reading right to left while writing left to right: once the two cross,
    // reads see earlier writes of the same row, so blocks only when the source
    // span and the destination span do not overlap at all.
    if (d > s || d + n <= s - n + 1)
        copy_row_blocks<true, TRANS>(d, s, n);
    else
        copy_row_serial<true, TRANS>(d, s, n);
}

// ---- pixel rules with the colour tables ----

BLIT_INLINE uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 31; }

// Tint factors (0..63) of blue, green and red as columns of the mul table:
// MUL(S, tint_c) is column[S * 64].
struct tint_columns {
    const uint8_t *col[3];
    explicit tint_columns(const uint8_t *tint)
    {
        for (int c = 0; c < 3; c++)
            col[c] = &blit_mul_table[0][tint[c] & 63];
    }
};

BLIT_INLINE uint32_t tinted(uint32_t S, const uint8_t *col) { return col[S * 64]; }

template <bool TRANS> BLIT_INLINE uint32_t out_flag(uint32_t sp)
{
    return TRANS ? BLIT_PIXEL_OPAQUE : (sp & BLIT_PIXEL_OPAQUE);
}

// Non-blending tinted pixel: each channel becomes MUL(S, tint_c).
template <bool TRANS> BLIT_INLINE uint32_t plain_pixel(uint32_t sp, const tint_columns &t)
{
    return tinted(channel(sp, BLIT_RED_SHIFT), t.col[2]) << BLIT_RED_SHIFT |
           tinted(channel(sp, BLIT_GREEN_SHIFT), t.col[1]) << BLIT_GREEN_SHIFT |
           tinted(channel(sp, BLIT_BLUE_SHIFT), t.col[0]) << BLIT_BLUE_SHIFT | out_flag<TRANS>(sp);
}

// The blend works on the bytes of the pixels: channel c (0 blue, 1 green,
// 2 red) is bits 3-7 of byte c, so a table indexed by the byte holds each
// channel value 8 times and needs no shift or mask.
static_assert(BLIT_BLUE_SHIFT == 3 && BLIT_GREEN_SHIFT == 11 && BLIT_RED_SHIFT == 19);
static_assert(std::endian::native == std::endian::little);

// Modes whose term depends on one channel value only (the source term on S,
// the destination term on D); the others (MUL(D, S), REV(D, S), MUL(S, D),
// REV(S, D)) need both.
constexpr bool source_term_of_s(int m) { return m != 2 && m != 6; }
constexpr bool dest_term_of_d(int m) { return m != 1 && m != 5; }

// The source and destination terms of mode m, from S (already tinted), D and
// the alpha of that side.
constexpr uint32_t source_term(int m, uint32_t S, uint32_t D, uint32_t alpha)
{
    switch (m) {
    case 0:
        return blit_mul_table[alpha][S];
    case 1:
        return blit_mul_table[S][S];
    case 2:
        return blit_mul_table[D][S];
    case 4:
        return blit_rev_table[alpha][S];
    case 5:
        return blit_rev_table[S][S];
    case 6:
        return blit_rev_table[D][S];
    default:
        return S; // 3 and 7
    }
}

constexpr uint32_t dest_term(int m, uint32_t S, uint32_t D, uint32_t alpha)
{
    switch (m) {
    case 0:
        return blit_mul_table[alpha][D];
    case 1:
        return blit_mul_table[S][D];
    case 2:
        return blit_mul_table[D][D];
    case 4:
        return blit_rev_table[alpha][D];
    case 5:
        return blit_rev_table[S][D];
    case 6:
        return blit_rev_table[D][D];
    default:
        return D; // 3 and 7
    }
}

// Index of a (source term, destination term) pair in the sum tables.
constexpr uint32_t pair_index(uint32_t s_term, uint32_t d_term) { return s_term * 32 + d_term; }

struct blend_tables {
    uint32_t sum[3][1024]; // ADD(a, b) at pair_index(a, b), moved to the place of channel c
    // By S * 32 + D: the part of pair_index that the two-value terms give.
    // [0] for the MUL modes (source 2, destination 1), [1] for the REV ones (6, 5).
    uint16_t two_source[2][1024];
    uint16_t two_dest[2][1024];
    uint16_t two_both[2][2][1024];
};
constexpr blend_tables build_blend_tables()
{
    blend_tables t{};
    constexpr int shifts[3] = {BLIT_BLUE_SHIFT, BLIT_GREEN_SHIFT, BLIT_RED_SHIFT};
    for (uint32_t S = 0; S < 32; S++) {
        for (uint32_t D = 0; D < 32; D++) {
            for (int c = 0; c < 3; c++)
                t.sum[c][pair_index(S, D)] = uint32_t(blit_add_table[S][D]) << shifts[c];
            for (int i = 0; i < 2; i++) {
                const int sm = i ? 6 : 2, dm = i ? 5 : 1;
                t.two_source[i][S * 32 + D] = uint16_t(pair_index(source_term(sm, S, D, 0), 0));
                t.two_dest[i][S * 32 + D] = uint16_t(pair_index(0, dest_term(dm, S, D, 0)));
                for (int j = 0; j < 2; j++)
                    t.two_both[i][j][S * 32 + D] =
                        uint16_t(pair_index(source_term(sm, S, D, 0), dest_term(j ? 5 : 1, S, D, 0)));
            }
        }
    }
    return t;
}
alignas(64) inline constexpr blend_tables blend_tab = build_blend_tables();

// Copies 32 values into a 256-entry byte-indexed table, each 8 times.
template <typename T> BLIT_INLINE void spread(T *out, const T *values)
{
    for (int v = 0; v < 32; v++)
        for (int j = 0; j < 8; j++)
            out[v * 8 + j] = values[v];
}

// The pixel rule of one draw: modes SM and DM, with or without tint, for the
// alphas and tint of the call. Built once per call: per-byte tables of the
// terms that depend on one channel value, with the tint folded in.
template <bool TINT, int SM, int DM> struct blend_rule {
    static_assert(SM >= 0 && SM < 8 && DM >= 0 && DM < 8);
    static constexpr int SIDES = TINT ? 3 : 1; // source-side tables: per channel when tinted
    static constexpr bool S_ONLY = source_term_of_s(SM), D_ONLY = dest_term_of_d(DM);

    uint16_t s_term[SIDES][256]; // pair_index(source term, 0) (S_ONLY)
    uint16_t s_row[SIDES][256];  // tinted S * 32 (tinted, not both S_ONLY and D_ONLY)
    uint8_t d_term[256];         // destination term (D_ONLY)

    blend_rule(uint8_t s_alpha, uint8_t d_alpha, const uint8_t *tint)
    {
        s_alpha &= 31;
        d_alpha &= 31;
        for (int c = 0; c < SIDES; c++) {
            uint16_t term[32], row[32];
            for (uint32_t v = 0; v < 32; v++) {
                const uint32_t S = TINT ? blit_mul_table[v][tint[c] & 63] : v;
                term[v] = uint16_t(pair_index(source_term(S_ONLY ? SM : 3, S, 0, s_alpha), 0));
                row[v] = uint16_t(S * 32);
            }
            if (S_ONLY)
                spread(s_term[c], term);
            if (TINT && !(S_ONLY && D_ONLY))
                spread(s_row[c], row);
        }
        if (D_ONLY) {
            uint8_t term[32];
            for (uint32_t v = 0; v < 32; v++)
                term[v] = uint8_t(dest_term(DM, 0, v, d_alpha));
            spread(d_term, term);
        }
    }

    // Channel C of the result, already in place: sb and db are the bytes of
    // the source and destination pixels.
    template <int C> BLIT_INLINE uint32_t channel_of(const uint8_t *sb, const uint8_t *db) const
    {
        constexpr int side = TINT ? C : 0;
        const uint32_t s = sb[C], d = db[C];
        uint32_t pair;
        if constexpr (S_ONLY && D_ONLY) {
            pair = s_term[side][s] + d_term[d];
        } else {
            // S * 32 + D; the shifts keep the load ports for the lookups.
            const uint32_t sd = (TINT ? s_row[side][s] : (s & 0xF8) << 2) + (d >> 3);
            if constexpr (S_ONLY)
                pair = s_term[side][s] + blend_tab.two_dest[DM == 5][sd];
            else if constexpr (D_ONLY)
                pair = blend_tab.two_source[SM == 6][sd] + d_term[d];
            else
                pair = blend_tab.two_both[SM == 6][DM == 5][sd];
        }
        return blend_tab.sum[C][pair];
    }

    BLIT_INLINE uint32_t pixel(const uint32_t *sp, const uint32_t *dp) const
    {
        const uint8_t *sb = reinterpret_cast<const uint8_t *>(sp), *db = reinterpret_cast<const uint8_t *>(dp);
        return channel_of<2>(sb, db) | channel_of<1>(sb, db) | channel_of<0>(sb, db);
    }
};

// ---- the kernels ----

template <bool FX, bool TRANS> void copy_draw(BLIT_KERNEL_PARAMS)
{
    for_each_row<FX>(BLIT_KERNEL_ARGS, [](uint32_t *d, const uint32_t *s, int32_t n) { copy_row<FX, TRANS>(d, s, n); });
}

template <bool FX, bool TRANS> void plain_draw(BLIT_KERNEL_PARAMS)
{
    const tint_columns t(tint);
    for_each_row<FX>(BLIT_KERNEL_ARGS, [&t](uint32_t *d, const uint32_t *s, int32_t n) {
        for (int32_t k = 0; k < n; k++) {
            const uint32_t sp = src_at<FX>(s, k);
            if (TRANS && !(sp & BLIT_PIXEL_OPAQUE))
                continue;
            d[k] = plain_pixel<TRANS>(sp, t);
        }
    });
}

template <bool FX, bool TINT, bool TRANS, int SM, int DM> BLIT_INLINE void blend_draw(BLIT_KERNEL_PARAMS)
{
    const blend_rule<TINT, SM, DM> rule(s_alpha, d_alpha, tint);
    for_each_row<FX>(BLIT_KERNEL_ARGS, [&rule](uint32_t *d, const uint32_t *s, int32_t n) {
        for (int32_t k = 0; k < n; k++) {
            const uint32_t *sp = FX ? s - k : s + k;
            const uint32_t flag = *sp & BLIT_PIXEL_OPAQUE;
            if (TRANS && !flag)
                continue;
            d[k] = rule.pixel(sp, d + k) | (TRANS ? BLIT_PIXEL_OPAQUE : flag);
        }
    });
}

} // namespace blitk

// Defines one named blending kernel.
#define BLIT_DEFINE_DRAW(FX, TI, TR, S, D)                                                                             \
    void BLIT_DRAW_NAME(FX, TI, TR, S, D)(BLIT_KERNEL_PARAMS)                                                          \
    {                                                                                                                  \
        blitk::blend_draw<blitk::flag_##FX, blitk::flag_##TI, blitk::flag_##TR, S, D>(BLIT_KERNEL_ARGS);               \
    }
