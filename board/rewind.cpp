// Rewind snapshots: small machine states plus reverse deltas of RAM pages and
// video-memory tiles against the board's baselines.
//
// Snapshot (little-endian):
//   u32 raw size | u32 packed size | packed size bytes: zlib (level 1) of the payload
// Payload:
//   a machine state in rewind mode (header included)
//   u32 n | n x { u32 page 0..2047, 4,096 bytes: the page as it was in the RAM baseline }
//   u32 m | m x { u32 tile 0..32,767, 32 rows x 128 bytes: the tile as it was in the
//                 video-memory baseline }
// Pages and tiles in ascending order. Page p is host bytes p * 4096 onward of
// RAM; tile t covers pixel rows (t / 256) * 32 onward and columns (t % 256) * 32 onward.
#include <algorithm>
#include <cstring>
#include <new>
#include <zlib.h>

#include "board/board.h"
#include "board/mstate.h"
#include "recomp/recomp.h"
#include "sched/mstate_zlib.h"

static_assert(REWIND_PAGE_COUNT * REWIND_PAGE_BYTES == BOARD_RAM_SIZE);
static_assert(REWIND_TILE_COUNT == BLIT_TILE_COUNT && REWIND_TILE_BYTES == BLIT_TILE_SIZE * BLIT_TILE_SIZE * 4);

namespace {

constexpr size_t VRAM_BYTES = size_t(BLIT_VRAM_WIDTH) * BLIT_VRAM_HEIGHT * 4;
constexpr size_t ROW_BYTES = BLIT_TILE_SIZE * 4;
constexpr size_t BASE_PITCH = size_t(BLIT_VRAM_WIDTH) * 4;

// The largest payload a snapshot of this board can hold: every NAND block and
// cache page changed, every RAM page and tile stored, and the fixed blocks
// (the CPU, YMZ770 and blitter blocks come to under 1 MiB). A raw size above
// this is refused before anything is allocated for it.
constexpr uint64_t PAYLOAD_MAX = 1024ull * (4 + 135168) + 256ull * (4 + MSTATE_CACHE_PAGE_BYTES) +
                                 uint64_t(REWIND_PAGE_COUNT) * (4 + REWIND_PAGE_BYTES) +
                                 uint64_t(REWIND_TILE_COUNT) * (4 + REWIND_TILE_BYTES) + (4ull << 20);

uint8_t *ram_bytes(board *b) { return reinterpret_cast<uint8_t *>(b->ram.data()); }

// Row r of tile t in video memory.
uint8_t *vram_row(board *b, uint32_t t, uint32_t r)
{
    const blit_bitmap *v = b->blitter.vram;
    const size_t y = size_t(t / BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE + r;
    const size_t x = size_t(t % BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE;
    return reinterpret_cast<uint8_t *>(v->pixels + y * size_t(v->pitch) + x);
}

// Row r of tile t in the video-memory baseline.
uint8_t *base_row(board *b, uint32_t t, uint32_t r)
{
    const size_t y = size_t(t / BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE + r;
    const size_t x = size_t(t % BLIT_TILE_COLUMNS) * BLIT_TILE_SIZE;
    return b->rewind_vram_base.data() + y * BASE_PITCH + x * 4;
}

bool all_zero(const uint8_t *p, size_t n)
{
    static const uint8_t zero[HOST_PAGE] = {};
    for (size_t at = 0; at < n; at += HOST_PAGE)
        if (std::memcmp(p + at, zero, std::min(HOST_PAGE, n - at)) != 0)
            return false;
    return true;
}

// dst := src for n bytes (page-aligned), where dst has just been zeroed: only
// the pages of src that were ever touched and hold something are copied, so
// memory never written costs neither a read nor a page of the baseline.
void copy_used_pages(uint8_t *dst, const uint8_t *src, size_t n)
{
    std::vector<uint8_t> used;
    host_pages_in_use(src, n, &used);
    for (size_t p = 0; p < used.size(); p++) {
        const size_t at = p * HOST_PAGE, len = std::min(HOST_PAGE, n - at);
        if (used[p] && !all_zero(src + at, len))
            std::memcpy(dst + at, src + at, len);
    }
}

void fresh_zero(page_buffer<uint8_t> &base, size_t bytes)
{
    if (base.size() == bytes)
        base.zero();
    else
        base.resize_zeroed(bytes);
}

void rebase(board *b)
{
    fresh_zero(b->rewind_ram_base, BOARD_RAM_SIZE);
    fresh_zero(b->rewind_vram_base, VRAM_BYTES);
    copy_used_pages(b->rewind_ram_base.data(), ram_bytes(b), BOARD_RAM_SIZE);
    const blit_bitmap *v = b->blitter.vram;
    if (v->pitch == BLIT_VRAM_WIDTH) {
        copy_used_pages(b->rewind_vram_base.data(), reinterpret_cast<const uint8_t *>(v->pixels), VRAM_BYTES);
    } else {
        for (int32_t y = 0; y < BLIT_VRAM_HEIGHT; y++)
            std::memcpy(b->rewind_vram_base.data() + size_t(y) * BASE_PITCH, v->pixels + size_t(y) * size_t(v->pitch),
                        BASE_PITCH);
    }
    std::fill(b->blitter.dirty_tiles.begin(), b->blitter.dirty_tiles.end(), 0);
    b->rewind_base_valid = 1;
}

// Per RAM page: 1 when it or its baseline page may hold something. Pages that
// neither side ever touched are zero on both and need no look.
std::vector<uint8_t> pages_to_compare(board *b)
{
    std::vector<uint8_t> ram, base;
    host_pages_in_use(ram_bytes(b), BOARD_RAM_SIZE, &ram);
    host_pages_in_use(b->rewind_ram_base.data(), BOARD_RAM_SIZE, &base);
    static_assert(REWIND_PAGE_BYTES == HOST_PAGE);
    for (size_t p = 0; p < ram.size(); p++)
        ram[p] |= base[p];
    return ram;
}

void put_u32_at(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void save_snapshot(board *b, std::vector<uint8_t> &out)
{
    // Right after a rebase nothing differs from the baselines.
    const bool rebased = !b->rewind_base_valid;
    if (rebased) {
        blit_wait_idle(&b->blitter);
        rebase(b);
    }
    blit_wait_idle(&b->blitter);

    std::vector<uint8_t> &payload = b->rewind_payload;
    payload.clear();
    payload.reserve(2 << 20);
    mstate_write(b, payload, true);

    const uint8_t *ram = ram_bytes(b);
    uint8_t *ram_base = b->rewind_ram_base.data();
    std::vector<uint32_t> pages;
    const std::vector<uint8_t> look = rebased ? std::vector<uint8_t>(REWIND_PAGE_COUNT, 0) : pages_to_compare(b);
    for (uint32_t p = 0; p < REWIND_PAGE_COUNT; p++)
        if (look[p] && std::memcmp(ram + size_t(p) * REWIND_PAGE_BYTES, ram_base + size_t(p) * REWIND_PAGE_BYTES,
                                   REWIND_PAGE_BYTES) != 0)
            pages.push_back(p);
    std::vector<uint32_t> tiles;
    const std::vector<uint8_t> &dirty = b->blitter.dirty_tiles;
    for (uint32_t t = 0; t < REWIND_TILE_COUNT && t < dirty.size(); t++)
        if (dirty[t])
            tiles.push_back(t);

    payload.reserve(payload.size() + 8 + (pages.size() + tiles.size()) * (4 + REWIND_PAGE_BYTES));
    mstate_write_u32(payload, uint32_t(pages.size()));
    for (uint32_t p : pages) {
        mstate_write_u32(payload, p);
        mstate_write_bytes(payload, ram_base + size_t(p) * REWIND_PAGE_BYTES, REWIND_PAGE_BYTES);
    }
    mstate_write_u32(payload, uint32_t(tiles.size()));
    for (uint32_t t : tiles) {
        mstate_write_u32(payload, t);
        for (uint32_t r = 0; r < BLIT_TILE_SIZE; r++)
            mstate_write_bytes(payload, base_row(b, t, r), ROW_BYTES);
    }

    out.reserve(payload.size() / 4 + 64);
    out.resize(8);
    mstate_pool_scope helpers(b->zpool);
    // The memo packs exactly as mstate_compress_zlib; a stand-in put there by a test is used as it is.
    const bool packed = mstate_compress == mstate_compress_zlib
                            ? mstate_deflate_append_memo(out, payload.data(), payload.size(), &b->rewind_memo)
                            : mstate_compress(out, payload.data(), payload.size());
    if (!packed || payload.size() > UINT32_MAX || out.size() - 8 > UINT32_MAX) {
        // The baselines stay put: the next snapshot covers this step too.
        out.clear();
        return;
    }
    put_u32_at(out.data(), uint32_t(payload.size()));
    put_u32_at(out.data() + 4, uint32_t(out.size() - 8));

    // Only now the baselines move on to the present.
    for (uint32_t p : pages)
        std::memcpy(ram_base + size_t(p) * REWIND_PAGE_BYTES, ram + size_t(p) * REWIND_PAGE_BYTES, REWIND_PAGE_BYTES);
    for (uint32_t t : tiles) {
        for (uint32_t r = 0; r < BLIT_TILE_SIZE; r++)
            std::memcpy(base_row(b, t, r), vram_row(b, t, r), ROW_BYTES);
        b->blitter.dirty_tiles[t] = 0;
    }
}

// The page and tile lists from pos on: true when every entry is in range and complete.
bool deltas_valid(const uint8_t *p, size_t size, size_t pos)
{
    for (uint32_t limit : {REWIND_PAGE_COUNT, REWIND_TILE_COUNT}) {
        if (size - pos < 4)
            return false;
        const uint32_t n = get_u32(p + pos);
        pos += 4;
        for (uint32_t i = 0; i < n; i++) {
            if (size - pos < 4 + REWIND_PAGE_BYTES || get_u32(p + pos) >= limit)
                return false;
            pos += 4 + REWIND_PAGE_BYTES;
        }
    }
    return true;
}

// Applies checked deltas: RAM and dirty tiles from the baselines, then with
// step_back the stored pre-images into the baselines.
void apply_deltas(board *b, const uint8_t *p, size_t pos, bool step_back)
{
    const std::vector<uint8_t> copy = pages_to_compare(b);
    for (uint32_t page = 0; page < REWIND_PAGE_COUNT; page++)
        if (copy[page])
            std::memcpy(ram_bytes(b) + size_t(page) * REWIND_PAGE_BYTES,
                        b->rewind_ram_base.data() + size_t(page) * REWIND_PAGE_BYTES, REWIND_PAGE_BYTES);
    std::vector<uint8_t> &dirty = b->blitter.dirty_tiles;
    for (uint32_t t = 0; t < REWIND_TILE_COUNT && t < dirty.size(); t++) {
        if (!dirty[t])
            continue;
        for (uint32_t r = 0; r < BLIT_TILE_SIZE; r++)
            std::memcpy(vram_row(b, t, r), base_row(b, t, r), ROW_BYTES);
        dirty[t] = 0;
    }
    b->blitter.blit_count++;
    if (!step_back)
        return;
    const uint32_t pages = get_u32(p + pos);
    pos += 4;
    for (uint32_t i = 0; i < pages; i++, pos += 4 + REWIND_PAGE_BYTES)
        std::memcpy(b->rewind_ram_base.data() + size_t(get_u32(p + pos)) * REWIND_PAGE_BYTES, p + pos + 4,
                    REWIND_PAGE_BYTES);
    const uint32_t tiles = get_u32(p + pos);
    pos += 4;
    for (uint32_t i = 0; i < tiles; i++, pos += 4 + REWIND_TILE_BYTES) {
        const uint32_t t = get_u32(p + pos);
        for (uint32_t r = 0; r < BLIT_TILE_SIZE; r++)
            std::memcpy(base_row(b, t, r), p + pos + 4 + r * ROW_BYTES, ROW_BYTES);
        dirty[t] = 1;
    }
}

} // namespace

void mstate_rewind_save(board *b, std::vector<uint8_t> &out)
{
    out.clear();
    try {
        save_snapshot(b, out);
    } catch (const std::bad_alloc &) {
        out.clear();
    }
}

bool mstate_rewind_load(board *b, const uint8_t *data, size_t size, bool step_back)
{
    if (!data || size < 8 || !b->rewind_base_valid)
        return false;
    const uint32_t raw_size = get_u32(data);
    const uint32_t packed_size = get_u32(data + 4);
    if (uint64_t(packed_size) + 8 > size || raw_size > PAYLOAD_MAX)
        return false;

    // Everything that can be checked without the machine is checked first;
    // the machine's own part is read over a copy of the running machine, which
    // is put back when that part or the deltas after it turn out bad.
    std::vector<uint8_t> &payload_buf = b->rewind_payload, &before = b->rewind_undo;
    const uint8_t *payload;
    try {
        // Grown only when too small: its old bytes are overwritten below.
        if (payload_buf.size() < size_t(raw_size) + 1)
            payload_buf.resize(size_t(raw_size) + 1);
        payload = payload_buf.data();
        uLongf got = raw_size;
        if (uncompress(payload_buf.data(), &got, data + 8, packed_size) != Z_OK || got != raw_size)
            return false;
        if (!mstate_check(b, payload, raw_size))
            return false;
        blit_wait_idle(&b->blitter);
        before.clear();
        if (!mstate_write(b, before, true))
            return false;
    } catch (const std::bad_alloc &) {
        return false;
    }

    mstate_reader r = mstate_reader_open(payload, raw_size);
    bool ok;
    try {
        ok = mstate_read(b, &r, true) && deltas_valid(payload, raw_size, size_t(r.pos));
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    if (!ok) {
        mstate_reader back = mstate_reader_open(before.data(), before.size());
        mstate_read(b, &back, true);
        return false;
    }
    apply_deltas(b, payload, size_t(r.pos), step_back);
    if (b->recomp)
        rc_verify_modules(b->recomp);
    return true;
}
