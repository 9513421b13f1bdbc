// Writing machine states.
//
// Layout (little-endian, no padding; "time" = u32 seconds, u64 attoseconds):
//   header      "NB7K" | u32 version 1 | u32 tag 0x45D71719 | u32 game | u32 program CRC-32
//   scheduler   scheduler fields | u32 n | n x quantum        (field lists: mstate_blocks.h)
//   maincpu     execute device fields
//   spin        u32 spin counter
//   timers      u32 count | count x persistent timer, in the order of board.timers
//   active list u32 m | m x { s32 index into board.timers; -1 for a one-shot, then its fields }
//   CPU, RTC9701, NAND flash, YMZ770, blitter blocks (their own save functions)
//   main RAM    u32 L | L bytes: zlib of the 8 MiB image (full states only; L 0: failed)
//   cache RAM   u32 k | k x { u32 page, 65,536 bytes } non-zero pages, ascending
//   board       board register fields
#include <cstring>
#include <zlib.h>

#include "sched/mstate_zlib.h"

#include "blitter/blit_state.h"
#include "board/board.h"
#include "board/mstate.h"
#include "board/mstate_blocks.h"

static_assert(BOARD_RAM_SIZE == 8 * 1024 * 1024 && BOARD_CACHE_RAM_SIZE == 256 * MSTATE_CACHE_PAGE_BYTES);

bool mstate_compress_zlib(std::vector<uint8_t> &out, const uint8_t *src, size_t src_len)
{
    return mstate_deflate_append(out, src, src_len);
}

bool (*mstate_compress)(std::vector<uint8_t> &, const uint8_t *, size_t) = mstate_compress_zlib;

namespace {

void write_scheduler(const scheduler *s, std::vector<uint8_t> &out)
{
    mstate_saver io{out};
    mstate_scheduler_fields(io, s);
    mstate_write_u32(out, uint32_t(s->quanta.size()));
    for (const sched_quantum &q : s->quanta)
        mstate_quantum_fields(io, &q);
}

void write_timers(const board *b, std::vector<uint8_t> &out)
{
    mstate_saver io{out};
    mstate_write_u32(out, uint32_t(b->timers.size()));
    for (const sched_timer *t : b->timers)
        mstate_timer_fields(io, t);
    uint32_t m = 0;
    for (const sched_timer *t = b->sched.timers; t; t = t->next)
        m++;
    mstate_write_u32(out, m);
    for (const sched_timer *t = b->sched.timers; t; t = t->next) {
        int32_t index = -1;
        for (size_t i = 0; i < b->timers.size(); i++)
            if (b->timers[i] == t)
                index = int32_t(i);
        mstate_write_s32(out, index);
        if (index < 0)
            mstate_one_shot_fields(io, t);
    }
}

// Length 0 and no bytes when compression fails.
bool write_ram(const board *b, std::vector<uint8_t> &out)
{
    const size_t at = out.size();
    mstate_write_u32(out, 0);
    const bool ok = mstate_compress(out, reinterpret_cast<const uint8_t *>(b->ram.data()), BOARD_RAM_SIZE);
    if (!ok || out.size() - at - 4 > UINT32_MAX)
        out.resize(at + 4);
    const uint32_t packed = uint32_t(out.size() - at - 4);
    for (int i = 0; i < 4; i++)
        out[at + size_t(i)] = uint8_t(packed >> (8 * i));
    return ok && packed != 0;
}

void write_cache_ram(const board *b, std::vector<uint8_t> &out)
{
    constexpr size_t WORDS = MSTATE_CACHE_PAGE_BYTES / 8;
    const uint64_t *cache = b->cache_ram.data();
    std::vector<uint32_t> pages;
    static const uint64_t zero_page[WORDS] = {};
    static_assert(sizeof b->cache_page_written * MSTATE_CACHE_PAGE_BYTES == BOARD_CACHE_RAM_SIZE);
    for (uint32_t p = 0; p < BOARD_CACHE_RAM_SIZE / MSTATE_CACHE_PAGE_BYTES; p++)
        if (b->cache_page_written[p] && std::memcmp(cache + size_t(p) * WORDS, zero_page, MSTATE_CACHE_PAGE_BYTES) != 0)
            pages.push_back(p);
    mstate_write_u32(out, uint32_t(pages.size()));
    for (uint32_t p : pages) {
        mstate_write_u32(out, p);
        mstate_write_bytes(out, cache + size_t(p) * WORDS, MSTATE_CACHE_PAGE_BYTES);
    }
}

} // namespace

bool mstate_write(board *b, std::vector<uint8_t> &out, bool rewind)
{
    mstate_pool_scope helpers(b->zpool);
    mstate_write_bytes(out, MSTATE_MAGIC, sizeof MSTATE_MAGIC);
    mstate_write_u32(out, MSTATE_VERSION);
    mstate_write_u32(out, MSTATE_TAG);
    mstate_write_u32(out, uint32_t(b->rom.game));
    mstate_write_u32(out, b->rom.program_crc);

    write_scheduler(&b->sched, out);
    mstate_saver io{out};
    mstate_device_fields(io, &b->maincpu);
    mstate_write_u32(out, uint32_t(sched_spin_counter_get()));
    write_timers(b, out);
    sh_save_state(&b->cpu, out);
    rtc9701_save_state(&b->rtc, out);
    nand_save_state(&b->nand, out);
    ymz770_save_state(&b->ymz, out);
    bool complete = blit_save_state(&b->blitter, out, !rewind);
    if (!rewind)
        complete = write_ram(b, out) && complete;
    write_cache_ram(b, out);
    mstate_board_register_fields(io, b);
    return complete;
}

bool mstate_save(board *b, std::vector<uint8_t> &out)
{
    out.clear();
    return mstate_write(b, out, false);
}

bool mstate_check(const board *b, const uint8_t *data, size_t size)
{
    if (!data || size < MSTATE_HEADER_SIZE)
        return false;
    mstate_reader r = mstate_reader_open(data, size);
    uint8_t magic[4];
    mstate_read_bytes(&r, magic, sizeof magic);
    const uint32_t version = mstate_read_u32(&r);
    const uint32_t tag = mstate_read_u32(&r);
    const uint32_t game = mstate_read_u32(&r);
    const uint32_t crc = mstate_read_u32(&r);
    return std::memcmp(magic, MSTATE_MAGIC, sizeof magic) == 0 && version == MSTATE_VERSION && tag == MSTATE_TAG &&
           game == uint32_t(b->rom.game) && crc == b->rom.program_crc;
}
