#include "sched/mstate_zlib.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace {

constexpr unsigned MAX_THREADS = 8;

struct deflate_job {
    const uint8_t *data; // contiguous input, or null when items are gathered
    size_t size;         // input bytes
    size_t item_bytes;
    mstate_item_fn fill;
    const void *ctx;
    size_t pieces;
    std::vector<std::vector<uint8_t>> packed;
    std::vector<uLong> adler;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
};

// One piece as raw deflate on the worker's own stream; the last one finishes
// the whole stream.
bool deflate_piece(deflate_job *job, size_t piece, z_stream *z, std::vector<uint8_t> &staging,
                   std::vector<uint8_t> &scratch)
{
    const size_t at = piece * MSTATE_DEFLATE_PIECE;
    const size_t len = std::min(MSTATE_DEFLATE_PIECE, job->size - at);
    const uint8_t *src = job->data ? job->data + at : nullptr;
    if (!src) {
        staging.resize(MSTATE_DEFLATE_PIECE);
        const size_t first = at / job->item_bytes;
        for (size_t i = 0; i < len / job->item_bytes; i++)
            job->fill(job->ctx, first + i, staging.data() + i * job->item_bytes);
        src = staging.data();
    }
    job->adler[piece] = adler32(1, src, uInt(len));

    if (deflateReset(z) != Z_OK)
        return false;
    // Packed into the worker's scratch (not cleared first), then kept at its size.
    const size_t bound = deflateBound(z, uLong(len)) + 16;
    if (scratch.size() < bound)
        scratch.resize(bound);
    z->next_in = const_cast<Bytef *>(src);
    z->avail_in = uInt(len);
    z->next_out = scratch.data();
    z->avail_out = uInt(bound);
    const bool last = piece + 1 == job->pieces;
    const int rc = deflate(z, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = last ? rc == Z_STREAM_END : rc == Z_OK && z->avail_in == 0 && z->avail_out != 0;
    job->packed[piece].assign(scratch.begin(), scratch.begin() + long(bound - z->avail_out));
    return ok;
}

void worker(deflate_job *job)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        job->failed = true;
        return;
    }
    std::vector<uint8_t> staging, scratch;
    try {
        for (size_t p; (p = job->next.fetch_add(1)) < job->pieces && !job->failed;)
            if (!deflate_piece(job, p, &z, staging, scratch))
                job->failed = true;
    } catch (const std::bad_alloc &) {
        job->failed = true;
    }
    deflateEnd(&z);
}

bool run(std::vector<uint8_t> &out, deflate_job *job)
{
    job->pieces = std::max<size_t>(1, (job->size + MSTATE_DEFLATE_PIECE - 1) / MSTATE_DEFLATE_PIECE);
    job->packed.resize(job->pieces);
    job->adler.resize(job->pieces);

    const unsigned wanted =
        std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), MAX_THREADS, job->pieces});
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < wanted; i++) {
        try {
            helpers.emplace_back(worker, job);
        } catch (const std::system_error &) {
            break; // the calling thread does the rest
        }
    }
    worker(job);
    for (std::thread &t : helpers)
        t.join();
    if (job->failed)
        return false;

    size_t total = 6;
    for (const std::vector<uint8_t> &p : job->packed)
        total += p.size();
    out.reserve(out.size() + total);
    out.push_back(0x78); // deflate, 32 KiB window
    out.push_back(0x01); // fastest level, no dictionary (header check bits)
    uLong adler = 1;
    for (size_t p = 0; p < job->pieces; p++) {
        out.insert(out.end(), job->packed[p].begin(), job->packed[p].end());
        const size_t len = std::min(MSTATE_DEFLATE_PIECE, job->size - p * MSTATE_DEFLATE_PIECE);
        adler = adler32_combine(adler, job->adler[p], z_off_t(len));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(adler >> shift));
    return true;
}

} // namespace

bool mstate_deflate_items(std::vector<uint8_t> &out, size_t count, size_t item_bytes, mstate_item_fn fill,
                          const void *ctx)
{
    if (item_bytes == 0 || MSTATE_DEFLATE_PIECE % item_bytes != 0)
        return false;
    deflate_job job;
    job.data = nullptr;
    job.size = count * item_bytes;
    job.item_bytes = item_bytes;
    job.fill = fill;
    job.ctx = ctx;
    return run(out, &job);
}

bool mstate_deflate_append(std::vector<uint8_t> &out, const void *data, size_t n)
{
    static const uint8_t none = 0;
    deflate_job job;
    job.data = n ? static_cast<const uint8_t *>(data) : &none;
    job.size = n;
    job.item_bytes = 1;
    job.fill = nullptr;
    job.ctx = nullptr;
    return run(out, &job);
}
