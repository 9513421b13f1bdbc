#include "blitter/blit_state.h"
#include "sched/mstate_zlib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <zlib.h>

// Register part, little-endian:
//   list_addr 4 | scroll0_x 4 | scroll0_y 4 | scroll1_x 4 | scroll1_y 4 |
//   exec_list_addr 4 | exec_scroll1_x 4 | exec_scroll1_y 4 |
//   clip min_x 4, max_x 4, min_y 4, max_y 4 (signed) | busy 4 | busy_ns 8 |
//   idle_bytes 2 | fpga_bit_count 4 | fpga_last 1 | fpga_id 4 | fpga_bits 290,405
// Video-memory part (full states):
//   tile bitmap 4,096 | raw size 8 | packed size 8 (0: compression failed) | packed bytes

namespace {

constexpr uint32_t TILE_BITMAP_BYTES = BLIT_TILE_COUNT / 8;
constexpr uint32_t TILE_ROW_BYTES = BLIT_TILE_SIZE * 4;
constexpr uint32_t TILE_BYTES = TILE_ROW_BYTES * BLIT_TILE_SIZE;

uint32_t *tile_row(blit_device *b, uint32_t tile, int row)
{
    const blit_bitmap *v = b->vram;
    int32_t y = int32_t(tile / BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE + row;
    int32_t x = int32_t(tile % BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE;
    return v->pixels + size_t(y) * size_t(v->pitch) + size_t(x);
}

bool tile_empty(blit_device *b, uint32_t tile)
{
    static const uint32_t zero_row[BLIT_TILE_SIZE] = {};
    for (int row = 0; row < BLIT_TILE_SIZE; row++)
        if (std::memcmp(tile_row(b, tile, row), zero_row, TILE_ROW_BYTES) != 0)
            return false;
    return true;
}

void put_row_le(uint8_t *out, const uint32_t *p)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, p, TILE_ROW_BYTES);
    } else {
        for (int i = 0; i < BLIT_TILE_SIZE; i++, out += 4)
            for (int k = 0; k < 4; k++)
                out[k] = uint8_t(p[i] >> (8 * k));
    }
}

void get_row_le(uint32_t *p, const uint8_t *src)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, src, TILE_ROW_BYTES);
    } else {
        for (int i = 0; i < BLIT_TILE_SIZE; i++, src += 4)
            p[i] = uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24;
    }
}

struct tile_source {
    blit_device *b;
    const std::vector<uint32_t> *stored;
};

void fill_tile(const void *ctx, size_t index, uint8_t *dst)
{
    const tile_source *s = static_cast<const tile_source *>(ctx);
    const uint32_t tile = (*s->stored)[index];
    for (int row = 0; row < BLIT_TILE_SIZE; row++)
        put_row_le(dst + size_t(row) * TILE_ROW_BYTES, tile_row(s->b, tile, row));
}

// The tiles go to the compressor straight from video memory.
bool save_vram(blit_device *b, std::vector<uint8_t> &out)
{
    std::vector<uint8_t> bitmap(TILE_BITMAP_BYTES, 0);
    std::vector<uint32_t> stored;
    for (uint32_t tile = 0; tile < BLIT_TILE_COUNT; tile++) {
        if (tile_empty(b, tile))
            continue;
        bitmap[tile / 8] |= uint8_t(1u << (tile % 8));
        stored.push_back(tile);
    }
    mstate_write_bytes(out, bitmap.data(), bitmap.size());
    mstate_write_u64(out, uint64_t(stored.size()) * TILE_BYTES);
    const size_t packed_at = out.size();
    mstate_write_u64(out, 0);

    const tile_source source = {b, &stored};
    const bool ok = mstate_deflate_items(out, stored.size(), TILE_BYTES, fill_tile, &source);
    uint64_t packed = out.size() - packed_at - 8;
    if (!ok) {
        out.resize(packed_at + 8);
        packed = 0;
    }
    for (int i = 0; i < 8; i++)
        out[packed_at + size_t(i)] = uint8_t(packed >> (8 * i));
    return ok;
}

void load_vram(blit_device *b, mstate_reader *r)
{
    std::vector<uint8_t> bitmap(TILE_BITMAP_BYTES);
    mstate_read_bytes(r, bitmap.data(), bitmap.size());
    uint64_t raw_size = mstate_read_u64(r);
    uint64_t packed_size = mstate_read_u64(r);
    b->blit_count++;
    if (r->error || raw_size > BLIT_STATE_MAX_RAW || packed_size > r->size - r->pos) {
        r->error = 1;
        return;
    }
    std::unique_ptr<uint8_t[]> raw(new uint8_t[raw_size ? raw_size : 1]);
    if (raw_size) {
        uLongf got = uLongf(raw_size);
        if (uncompress(raw.get(), &got, r->data + r->pos, uLong(packed_size)) != Z_OK) {
            r->error = 1;
            return;
        }
        // A stream shorter than announced is fine: the rest stays zero.
        std::memset(raw.get() + got, 0, raw_size - got);
    }
    r->pos += packed_size;

    uint64_t at = 0;
    static const uint8_t no_tiles[BLIT_TILE_COLUMNS / 8] = {};
    for (uint32_t tile = 0; tile < BLIT_TILE_COUNT; tile++) {
        // A whole band of empty tiles is cleared at once.
        if (tile % BLIT_TILE_COLUMNS == 0 && std::memcmp(&bitmap[tile / 8], no_tiles, sizeof no_tiles) == 0) {
            const blit_bitmap *v = b->vram;
            const int32_t y = int32_t(tile / BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE;
            if (v->pitch == v->width) {
                std::memset(v->pixels + size_t(y) * size_t(v->pitch), 0,
                            size_t(v->pitch) * BLIT_TILE_SIZE * sizeof(uint32_t));
                tile += BLIT_TILE_COLUMNS - 1;
                continue;
            }
        }
        bool stored = bitmap[tile / 8] & (1u << (tile % 8));
        for (int row = 0; row < BLIT_TILE_SIZE; row++) {
            uint32_t *p = tile_row(b, tile, row);
            if (!stored) {
                std::memset(p, 0, TILE_ROW_BYTES);
                continue;
            }
            if (at + TILE_ROW_BYTES > raw_size) {
                r->error = 1;
                return;
            }
            get_row_le(p, raw.get() + at);
            at += TILE_ROW_BYTES;
        }
    }
}

} // namespace

bool blit_save_state(blit_device *b, std::vector<uint8_t> &out, bool with_vram)
{
    blit_wait_idle(b);
    mstate_write_u32(out, b->list_addr);
    mstate_write_u32(out, b->scroll0_x);
    mstate_write_u32(out, b->scroll0_y);
    mstate_write_u32(out, b->scroll1_x);
    mstate_write_u32(out, b->scroll1_y);
    mstate_write_u32(out, b->exec_list_addr);
    mstate_write_u32(out, b->exec_scroll1_x);
    mstate_write_u32(out, b->exec_scroll1_y);
    mstate_write_s32(out, b->clip.min_x);
    mstate_write_s32(out, b->clip.max_x);
    mstate_write_s32(out, b->clip.min_y);
    mstate_write_s32(out, b->clip.max_y);
    mstate_write_u32(out, b->busy);
    mstate_write_u64(out, b->busy_ns);
    mstate_write_u16(out, b->idle_bytes);
    mstate_write_s32(out, b->fpga_bit_count);
    mstate_write_u8(out, b->fpga_last);
    mstate_write_u32(out, b->fpga_id);
    const size_t have = std::min<size_t>(BLIT_FPGA_CONFIG_BYTES, b->fpga_bits.size());
    mstate_write_bytes(out, b->fpga_bits.data(), have);
    out.resize(out.size() + (BLIT_FPGA_CONFIG_BYTES - have), 0);
    return !with_vram || save_vram(b, out);
}

void blit_load_state(blit_device *b, mstate_reader *r, bool with_vram)
{
    blit_wait_idle(b);
    b->list_addr = mstate_read_u32(r);
    b->scroll0_x = mstate_read_u32(r);
    b->scroll0_y = mstate_read_u32(r);
    b->scroll1_x = mstate_read_u32(r);
    b->scroll1_y = mstate_read_u32(r);
    b->exec_list_addr = mstate_read_u32(r);
    b->exec_scroll1_x = mstate_read_u32(r);
    b->exec_scroll1_y = mstate_read_u32(r);
    b->clip.min_x = mstate_read_s32(r);
    b->clip.max_x = mstate_read_s32(r);
    b->clip.min_y = mstate_read_s32(r);
    b->clip.max_y = mstate_read_s32(r);
    b->busy = mstate_read_u32(r);
    b->busy_ns = mstate_read_u64(r);
    b->idle_bytes = mstate_read_u16(r);
    b->fpga_bit_count = mstate_read_s32(r);
    b->fpga_last = mstate_read_u8(r);
    b->fpga_id = mstate_read_u32(r);
    b->fpga_bits.resize(BLIT_FPGA_CONFIG_BYTES);
    mstate_read_bytes(r, b->fpga_bits.data(), BLIT_FPGA_CONFIG_BYTES);
    // Values the machine can never produce would steer later writes: refuse them.
    if (b->fpga_bit_count < 0 || b->idle_bytes >= 64 || b->busy > 1) {
        r->error = 1;
        b->fpga_bit_count = 0;
        b->idle_bytes = 0;
        b->busy = 0;
    }
    if (with_vram)
        load_vram(b, r);
}
