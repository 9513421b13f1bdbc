#include "blitter/blit_state.h"
#include "sched/host_memory.h"
#include "sched/mstate_undo.h"
#include "sched/mstate_zlib.h"

#include <algorithm>
#include <atomic>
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

// Per band of BLIT_TILE_COLUMNS tiles (32 pixel rows): 1 when a page under
// it may hold something. Memory never touched reads as zero and needs no look.
std::vector<uint8_t> bands_in_use(const blit_device *b)
{
    const blit_bitmap *v = b->vram;
    std::vector<uint8_t> bands(BLIT_TILE_ROWS, 1);
    if (v->pitch != BLIT_VRAM_WIDTH || v->height != BLIT_VRAM_HEIGHT)
        return bands;
    constexpr size_t BAND_BYTES = size_t(BLIT_VRAM_WIDTH) * BLIT_TILE_SIZE * 4;
    static_assert(BAND_BYTES % HOST_PAGE == 0);
    std::vector<uint8_t> pages;
    host_pages_in_use(v->pixels, BAND_BYTES * BLIT_TILE_ROWS, &pages);
    constexpr size_t PER_BAND = BAND_BYTES / HOST_PAGE;
    for (size_t band = 0; band < size_t(BLIT_TILE_ROWS); band++)
        bands[band] = std::any_of(pages.begin() + long(band * PER_BAND), pages.begin() + long((band + 1) * PER_BAND),
                                  [](uint8_t u) { return u != 0; });
    return bands;
}

// The tiles go to the compressor straight from video memory.
bool save_vram(blit_device *b, std::vector<uint8_t> &out)
{
    std::vector<uint8_t> bitmap(TILE_BITMAP_BYTES, 0);
    std::vector<uint32_t> stored;
    const std::vector<uint8_t> bands = bands_in_use(b);
    for (uint32_t tile = 0; tile < BLIT_TILE_COUNT; tile++) {
        if (!bands[tile / BLIT_TILE_COLUMNS]) {
            tile += BLIT_TILE_COLUMNS - 1;
            continue;
        }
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

// Where the inflated tiles go: the k-th stored tile is bytes k * TILE_BYTES
// onward of the stream's output.
struct tile_sink {
    blit_device *b;
    const std::vector<uint32_t> *stored;
    mstate_undo *undo;
};

// One tile from TILE_BYTES little-endian bytes; only rows that differ are written.
void put_tile(blit_device *b, uint32_t tile, const uint8_t *src, mstate_undo *undo)
{
    const size_t pitch = size_t(b->vram->pitch) * sizeof(uint32_t);
    bool same = true;
    uint32_t row_pixels[BLIT_TILE_SIZE];
    for (int row = 0; row < BLIT_TILE_SIZE && same; row++) {
        get_row_le(row_pixels, src + size_t(row) * TILE_ROW_BYTES);
        same = std::memcmp(tile_row(b, tile, row), row_pixels, TILE_ROW_BYTES) == 0;
    }
    if (same)
        return;
    if (undo)
        mstate_undo_keep(undo, tile_row(b, tile, 0), TILE_ROW_BYTES, BLIT_TILE_SIZE, pitch);
    for (int row = 0; row < BLIT_TILE_SIZE; row++)
        get_row_le(tile_row(b, tile, row), src + size_t(row) * TILE_ROW_BYTES);
}

void zero_tile(blit_device *b, uint32_t tile, mstate_undo *undo)
{
    mstate_zero_rows(undo, tile_row(b, tile, 0), TILE_ROW_BYTES, BLIT_TILE_SIZE,
                     size_t(b->vram->pitch) * sizeof(uint32_t));
}

bool place_piece(void *ctx, size_t index, const uint8_t *data, size_t n)
{
    static_assert(MSTATE_DEFLATE_PIECE % TILE_BYTES == 0);
    const tile_sink *s = static_cast<const tile_sink *>(ctx);
    const size_t first = index * (MSTATE_DEFLATE_PIECE / TILE_BYTES);
    try {
        for (size_t at = 0; at < n; at += TILE_BYTES) {
            const size_t k = first + at / TILE_BYTES;
            if (k >= s->stored->size())
                break;
            const uint8_t *src = data + at;
            uint8_t padded[TILE_BYTES];
            if (n - at < TILE_BYTES) {
                // The stream ended inside this tile: the rest of it is zero.
                std::memcpy(padded, src, n - at);
                std::memset(padded + (n - at), 0, TILE_BYTES - (n - at));
                src = padded;
            }
            put_tile(s->b, (*s->stored)[k], src, s->undo);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Every tile of video memory comes from the state: the stored ones from the
// stream (a stream shorter than announced leaves the rest of them zero), the
// others zero. Only what differs is written, and kept in the reader's undo
// log first.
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
    std::vector<uint32_t> stored;
    for (uint32_t tile = 0; tile < BLIT_TILE_COUNT; tile++)
        if (bitmap[tile / 8] & (1u << (tile % 8)))
            stored.push_back(tile);
    if (uint64_t(stored.size()) * TILE_BYTES > raw_size) {
        r->error = 1;
        return;
    }
    uint64_t got = 0;
    if (raw_size) {
        const tile_sink sink = {b, &stored, r->undo};
        if (!mstate_inflate_pieces(r->data + r->pos, size_t(packed_size), raw_size, place_piece,
                                   const_cast<tile_sink *>(&sink), &got)) {
            r->error = 1;
            return;
        }
    }
    r->pos += packed_size;

    for (size_t k = size_t((got + TILE_BYTES - 1) / TILE_BYTES); k < stored.size(); k++)
        zero_tile(b, stored[k], r->undo);
    const std::vector<uint8_t> bands = bands_in_use(b);
    for (uint32_t tile = 0; tile < BLIT_TILE_COUNT; tile++) {
        // Bands never touched are zero already.
        if (!bands[tile / BLIT_TILE_COLUMNS]) {
            tile += BLIT_TILE_COLUMNS - 1;
            continue;
        }
        if (!(bitmap[tile / 8] & (1u << (tile % 8))))
            zero_tile(b, tile, r->undo);
    }
}

} // namespace

namespace {

// The configuration stream, always BLIT_FPGA_CONFIG_BYTES long in the block:
// a shorter capture is saved with zeros after it.
void fpga_bits_field(mstate_saver &io, const blit_device *b)
{
    const size_t have = std::min<size_t>(BLIT_FPGA_CONFIG_BYTES, b->fpga_bits.size());
    mstate_write_bytes(io.out, b->fpga_bits.data(), have);
    io.out.resize(io.out.size() + (BLIT_FPGA_CONFIG_BYTES - have), 0);
}

void fpga_bits_field(mstate_loader &io, blit_device *b)
{
    b->fpga_bits.resize(BLIT_FPGA_CONFIG_BYTES);
    mstate_read_bytes(io.r, b->fpga_bits.data(), BLIT_FPGA_CONFIG_BYTES);
}

constexpr void fpga_bits_field(mstate_sizer &io, const blit_device *) { io.pad(BLIT_FPGA_CONFIG_BYTES); }

template <class IO, class B> constexpr void blit_register_fields(IO &io, B *b)
{
    io.u32(b->list_addr);
    io.u32(b->scroll0_x);
    io.u32(b->scroll0_y);
    io.u32(b->scroll1_x);
    io.u32(b->scroll1_y);
    io.u32(b->exec_list_addr);
    io.u32(b->exec_scroll1_x);
    io.u32(b->exec_scroll1_y);
    io.s32(b->clip.min_x);
    io.s32(b->clip.max_x);
    io.s32(b->clip.min_y);
    io.s32(b->clip.max_y);
    io.u32(b->busy);
    io.u64(b->busy_ns);
    io.u16(b->idle_bytes);
    io.s32(b->fpga_bit_count);
    io.u8(b->fpga_last);
    io.u32(b->fpga_id);
    fpga_bits_field(io, b);
}

static_assert(mstate_fields_size<blit_device>([](auto &io, auto *b) { blit_register_fields(io, b); }) ==
              BLIT_STATE_REGS_SIZE);

} // namespace

bool blit_save_state(blit_device *b, std::vector<uint8_t> &out, bool with_vram)
{
    blit_wait_idle(b);
    mstate_saver io{out};
    blit_register_fields(io, static_cast<const blit_device *>(b));
    return !with_vram || save_vram(b, out);
}

void blit_load_state(blit_device *b, mstate_reader *r, bool with_vram)
{
    blit_wait_idle(b);
    mstate_loader io{r};
    blit_register_fields(io, b);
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
