// The decoder's state block (29,488 bytes, little-endian):
//
//   accepted, align_mask, rate_index, block_count,
//   alloc_table, channel_count, total_bands, joint_bands   8 x i32
//   allocation[2][32], scf_select[2][32]                   2 x 64 x i32
//   scale_index[2][3][32]                                  192 x i32
//   gain[2][3][32], samples[2][3][32]                      2 x 192 x f64
//   subband[2][32]                                         64 x f64
//   history[2][1024]                                       2048 x f64
//   history_pos[2]                                         2 x i32
//   dct_table[32][32]                                      1024 x f64
//   bit_pos, bit_limit                                     2 x i32
#include <cmath>
#include <cstring>

#include "board/devices/mpeg_audio.h"

#include <type_traits>

namespace {

// Every element of an array of any rank, in memory order.
template <class IO, class A> constexpr void s32s(IO &io, A &a)
{
    if constexpr (std::is_array_v<A>) {
        for (auto &e : a)
            s32s(io, e);
    } else {
        io.s32(a);
    }
}

template <class IO, class A> constexpr void f64s(IO &io, A &a)
{
    if constexpr (std::is_array_v<A>) {
        for (auto &e : a)
            f64s(io, e);
    } else {
        io.f64(a);
    }
}

template <class IO, class M> constexpr void mpeg_audio_fields(IO &io, M *m)
{
    io.s32(m->accepted);
    io.s32(m->align_mask);
    io.s32(m->rate_index);
    io.s32(m->block_count);
    io.s32(m->alloc_table);
    io.s32(m->channel_count);
    io.s32(m->total_bands);
    io.s32(m->joint_bands);
    s32s(io, m->allocation);
    s32s(io, m->scf_select);
    s32s(io, m->scale_index);
    f64s(io, m->gain);
    f64s(io, m->samples);
    f64s(io, m->subband);
    f64s(io, m->history);
    s32s(io, m->history_pos);
    f64s(io, m->dct_table);
    io.s32(m->bit_pos);
    io.s32(m->bit_limit);
}

static_assert(mstate_fields_size<mpeg_audio>([](auto &io, auto *m) { mpeg_audio_fields(io, m); }) ==
              MPEG_AUDIO_STATE_SIZE);

// Keeps v when it lies in lo..hi; otherwise flags the state and stores fallback.
void check_range(mstate_reader *r, int32_t *v, int32_t lo, int32_t hi, int32_t fallback)
{
    if (*v < lo || *v > hi) {
        r->error = 1;
        *v = fallback;
    }
}

void check_all(mstate_reader *r, int32_t *v, size_t n, int32_t lo, int32_t hi)
{
    for (size_t i = 0; i < n; i++)
        check_range(r, &v[i], lo, hi, 0);
}

} // namespace

void mpeg_audio_save_state(const mpeg_audio *m, std::vector<uint8_t> &out)
{
    mstate_saver io{out};
    mpeg_audio_fields(io, m);
}

void mpeg_audio_load_state(mpeg_audio *m, mstate_reader *r)
{
    mstate_loader io{r};
    mpeg_audio_fields(io, m);

    // Only the formats this decoder knows; an alignment is a power of two.
    if (m->accepted & ~(MPEG_AUDIO_L2_ANY | MPEG_AUDIO_L2_MPEG1 | MPEG_AUDIO_COMPACT)) {
        r->error = 1;
        m->accepted = MPEG_AUDIO_COMPACT;
    }
    check_range(r, &m->align_mask, 0, 1 << 20, 0);
    if (m->align_mask & (m->align_mask + 1)) {
        r->error = 1;
        m->align_mask = 0;
    }
    // The values a frame header can give.
    check_range(r, &m->rate_index, 0, 7, 0);
    check_range(r, &m->block_count, 0, 48, 0);
    check_range(r, &m->alloc_table, -1, 7, 0);
    check_range(r, &m->channel_count, 0, 2, 0);
    check_range(r, &m->total_bands, 0, 32, 0);
    check_range(r, &m->joint_bands, 0, m->total_bands, 0);
    check_all(r, &m->allocation[0][0], 64, 0, 17);
    check_all(r, &m->scf_select[0][0], 64, 0, 3);
    check_all(r, &m->scale_index[0][0][0], 192, 0, 63);
    // The synthesis writes 32 values at the history position and reads 512 after it.
    check_range(r, &m->history_pos[0], 0, 512, 512);
    check_range(r, &m->history_pos[1], 0, 512, 512);
    check_range(r, &m->bit_pos, 0, INT32_MAX, 0);
    check_range(r, &m->bit_limit, 0, INT32_MAX, 0);
}
