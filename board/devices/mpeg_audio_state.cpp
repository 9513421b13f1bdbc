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
#include <bit>
#include <cmath>
#include <cstring>

#include "board/devices/mpeg_audio.h"

namespace {

void write_i32s(std::vector<uint8_t> &out, const int32_t *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        mstate_write_s32(out, v[i]);
}

void write_f64s(std::vector<uint8_t> &out, const double *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        mstate_write_u64(out, std::bit_cast<uint64_t>(v[i]));
}

void read_i32s(mstate_reader *r, int32_t *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        v[i] = mstate_read_s32(r);
}

void read_f64s(mstate_reader *r, double *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        v[i] = std::bit_cast<double>(mstate_read_u64(r));
}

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
    const int32_t head[8] = {m->accepted,    m->align_mask,    m->rate_index,  m->block_count,
                             m->alloc_table, m->channel_count, m->total_bands, m->joint_bands};
    write_i32s(out, head, 8);
    write_i32s(out, &m->allocation[0][0], 64);
    write_i32s(out, &m->scf_select[0][0], 64);
    write_i32s(out, &m->scale_index[0][0][0], 192);
    write_f64s(out, &m->gain[0][0][0], 192);
    write_f64s(out, &m->samples[0][0][0], 192);
    write_f64s(out, &m->subband[0][0], 64);
    write_f64s(out, &m->history[0][0], 2048);
    write_i32s(out, m->history_pos, 2);
    write_f64s(out, &m->dct_table[0][0], 1024);
    mstate_write_s32(out, m->bit_pos);
    mstate_write_s32(out, m->bit_limit);
}

void mpeg_audio_load_state(mpeg_audio *m, mstate_reader *r)
{
    int32_t head[8];
    read_i32s(r, head, 8);
    m->accepted = head[0];
    m->align_mask = head[1];
    m->rate_index = head[2];
    m->block_count = head[3];
    m->alloc_table = head[4];
    m->channel_count = head[5];
    m->total_bands = head[6];
    m->joint_bands = head[7];
    read_i32s(r, &m->allocation[0][0], 64);
    read_i32s(r, &m->scf_select[0][0], 64);
    read_i32s(r, &m->scale_index[0][0][0], 192);
    read_f64s(r, &m->gain[0][0][0], 192);
    read_f64s(r, &m->samples[0][0][0], 192);
    read_f64s(r, &m->subband[0][0], 64);
    read_f64s(r, &m->history[0][0], 2048);
    read_i32s(r, m->history_pos, 2);
    read_f64s(r, &m->dct_table[0][0], 1024);
    m->bit_pos = mstate_read_s32(r);
    m->bit_limit = mstate_read_s32(r);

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
