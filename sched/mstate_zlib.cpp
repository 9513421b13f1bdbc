#include "sched/mstate_zlib.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace {

constexpr unsigned MAX_THREADS = 8;

// What one thread keeps from stream to stream: its deflate state and buffers.
struct deflate_worker {
    z_stream z, iz;
    bool ready = false, inflate_ready = false;
    std::vector<uint8_t> staging, scratch;
    deflate_worker()
    {
        std::memset(&z, 0, sizeof z);
        std::memset(&iz, 0, sizeof iz);
    }
    ~deflate_worker()
    {
        if (ready)
            deflateEnd(&z);
        if (inflate_ready)
            inflateEnd(&iz);
    }
    bool init()
    {
        if (!ready)
            ready = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return ready;
    }
    // Raw inflate (no zlib header) for every piece but the first.
    bool init_inflate()
    {
        if (!inflate_ready)
            inflate_ready = inflateInit2(&iz, -15) == Z_OK;
        return inflate_ready;
    }
};

// A job the pool's threads share: work is run on each of them.
struct pool_job {
    void (*work)(pool_job *job, deflate_worker *w);
};

thread_local mstate_pool *current_pool = nullptr;

struct deflate_job : pool_job {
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
    const mstate_deflate_memo *memo = nullptr; // the last stream's pieces, or null
};

// True when piece `piece` of the job was packed in the memo's stream as well:
// the same bytes at the same place, ending that stream exactly when it ends this one.
bool piece_in_memo(const deflate_job *job, size_t piece)
{
    const mstate_deflate_memo *m = job->memo;
    if (!m || !job->data || piece >= m->packed.size())
        return false;
    const size_t at = piece * MSTATE_DEFLATE_PIECE;
    const size_t len = std::min(MSTATE_DEFLATE_PIECE, job->size - at);
    const bool last = piece + 1 == job->pieces, memo_last = piece + 1 == m->packed.size();
    return last == memo_last && at + len <= m->input.size() && (!last || at + len == m->input.size()) &&
           std::memcmp(m->input.data() + at, job->data + at, len) == 0;
}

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

void work_on(pool_job *base, deflate_worker *w)
{
    deflate_job *job = static_cast<deflate_job *>(base);
    if (!w->init()) {
        job->failed = true;
        return;
    }
    try {
        for (size_t p; (p = job->next.fetch_add(1)) < job->pieces && !job->failed;) {
            if (piece_in_memo(job, p)) {
                job->packed[p] = job->memo->packed[p];
                job->adler[p] = job->memo->adler[p];
            } else if (!deflate_piece(job, p, &w->z, w->staging, w->scratch)) {
                job->failed = true;
            }
        }
    } catch (const std::bad_alloc &) {
        job->failed = true;
    }
}

} // namespace

struct mstate_pool {
    unsigned helpers_wanted = 0;
    std::vector<std::thread> helpers;
    std::mutex mutex;
    std::condition_variable wake, idle;
    pool_job *job = nullptr; // offered to the helpers while set
    uint64_t generation = 0; // +1 per job offered
    unsigned active = 0;     // helpers working on the job
    bool quit = false;
    deflate_worker caller; // the calling thread's deflate state
};

namespace {

void helper_main(mstate_pool *pool)
{
    deflate_worker w;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        pool->wake.wait(lock, [&] { return pool->quit || (pool->job && pool->generation != seen); });
        if (pool->quit)
            return;
        seen = pool->generation;
        pool_job *job = pool->job;
        pool->active++;
        lock.unlock();
        job->work(job, &w);
        lock.lock();
        if (--pool->active == 0)
            pool->idle.notify_all();
    }
}

// Shares a job of more than one piece with the pool's helpers, started on first need.
void run_pooled(mstate_pool *pool, pool_job *job)
{
    while (pool->helpers.size() < pool->helpers_wanted) {
        try {
            pool->helpers.emplace_back(helper_main, pool);
        } catch (const std::system_error &) {
            pool->helpers_wanted = unsigned(pool->helpers.size()); // the calling thread does the rest
        }
    }
    if (!pool->helpers.empty()) {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->job = job;
        pool->generation++;
        pool->wake.notify_all();
    }
    job->work(job, &pool->caller);
    if (!pool->helpers.empty()) {
        std::unique_lock<std::mutex> lock(pool->mutex);
        pool->job = nullptr; // no helper takes it up any more
        pool->idle.wait(lock, [&] { return pool->active == 0; });
    }
}

bool run(std::vector<uint8_t> &out, deflate_job *job)
{
    job->pieces = std::max<size_t>(1, (job->size + MSTATE_DEFLATE_PIECE - 1) / MSTATE_DEFLATE_PIECE);
    job->packed.resize(job->pieces);
    job->adler.resize(job->pieces);

    mstate_pool *pool = current_pool;
    if (pool && job->pieces > 1) {
        run_pooled(pool, job);
    } else if (pool) {
        work_on(job, &pool->caller);
    } else {
        deflate_worker w;
        work_on(job, &w);
    }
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

unsigned mstate_pool_default_helpers()
{
    return std::min(std::max(1u, std::thread::hardware_concurrency()), MAX_THREADS) - 1;
}

mstate_pool *mstate_pool_create(unsigned helpers)
{
    mstate_pool *pool = new mstate_pool();
    pool->helpers_wanted = helpers;
    return pool;
}

void mstate_pool_destroy(mstate_pool *pool)
{
    if (!pool)
        return;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->quit = true;
        pool->wake.notify_all();
    }
    for (std::thread &t : pool->helpers)
        t.join();
    delete pool;
}

mstate_pool_scope::mstate_pool_scope(mstate_pool *pool) : previous(current_pool) { current_pool = pool; }
mstate_pool_scope::~mstate_pool_scope() { current_pool = previous; }

bool mstate_deflate_items(std::vector<uint8_t> &out, size_t count, size_t item_bytes, mstate_item_fn fill,
                          const void *ctx)
{
    if (item_bytes == 0 || MSTATE_DEFLATE_PIECE % item_bytes != 0)
        return false;
    deflate_job job;
    job.work = work_on;
    job.data = nullptr;
    job.size = count * item_bytes;
    job.item_bytes = item_bytes;
    job.fill = fill;
    job.ctx = ctx;
    return run(out, &job);
}

namespace {

// A job over n contiguous bytes.
void bytes_job(deflate_job *job, const void *data, size_t n, const mstate_deflate_memo *memo)
{
    static const uint8_t none = 0;
    job->work = work_on;
    job->data = n ? static_cast<const uint8_t *>(data) : &none;
    job->size = n;
    job->item_bytes = 1;
    job->fill = nullptr;
    job->ctx = nullptr;
    job->memo = memo;
}

} // namespace

bool mstate_deflate_append_memo(std::vector<uint8_t> &out, const void *data, size_t n, mstate_deflate_memo *memo)
{
    deflate_job job;
    bytes_job(&job, data, n, memo);
    const bool ok = run(out, &job);
    // Only a stream that came out whole is remembered.
    memo->packed.clear();
    memo->adler.clear();
    memo->input.clear();
    if (ok) {
        memo->input.assign(job.data, job.data + n);
        memo->packed.swap(job.packed);
        memo->adler.assign(job.adler.begin(), job.adler.end());
    }
    return ok;
}

bool mstate_deflate_append(std::vector<uint8_t> &out, const void *data, size_t n)
{
    deflate_job job;
    bytes_job(&job, data, n, nullptr);
    return run(out, &job);
}

namespace {

// One stream inflated piece by piece at once: piece i's deflate data is
// src[starts[i] .. starts[i + 1]) (the last runs to src_len).
struct inflate_job : pool_job {
    const uint8_t *src;
    size_t src_len;
    std::vector<size_t> starts;
    mstate_piece_fn fn;
    void *ctx;
    std::vector<uLong> adler;
    size_t last_used = 0; // where the last piece's deflate data ends
    size_t last_len = 0;  // the last piece's output
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
};

// A piece counts only when it is exactly what one inflate of the whole
// stream makes of those bytes: it starts on a block boundary (true of the
// first piece, and of every next one while the one before ended on a byte
// boundary between blocks right there), refers to nothing before its start
// (a fresh inflate refuses such a distance), and every piece but the last
// makes exactly one piece of output.
bool inflate_piece(inflate_job *job, size_t i, deflate_worker *w)
{
    const bool last = i + 1 == job->starts.size();
    const size_t from = job->starts[i], to = last ? job->src_len : job->starts[i + 1];
    z_stream *z = &w->iz;
    if (inflateReset(z) != Z_OK)
        return false;
    w->staging.resize(MSTATE_DEFLATE_PIECE);
    z->next_in = const_cast<Bytef *>(job->src + from);
    z->avail_in = uInt(to - from);
    z->next_out = w->staging.data();
    z->avail_out = uInt(MSTATE_DEFLATE_PIECE);
    const int rc = inflate(z, Z_SYNC_FLUSH);
    const size_t n = MSTATE_DEFLATE_PIECE - z->avail_out;
    if (last) {
        if (rc != Z_STREAM_END)
            return false;
        job->last_used = to - z->avail_in;
        job->last_len = n;
    } else if (rc != Z_OK || z->avail_in != 0 || n != MSTATE_DEFLATE_PIECE || !(z->data_type & 128) ||
               (z->data_type & 7) != 0) {
        return false;
    }
    job->adler[i] = adler32(1, w->staging.data(), uInt(n));
    return job->fn(job->ctx, i, w->staging.data(), n);
}

void inflate_work(pool_job *base, deflate_worker *w)
{
    inflate_job *job = static_cast<inflate_job *>(base);
    if (!w->init_inflate()) {
        job->failed = true;
        return;
    }
    try {
        for (size_t p; (p = job->next.fetch_add(1)) < job->starts.size() && !job->failed;)
            if (!inflate_piece(job, p, w))
                job->failed = true;
    } catch (const std::bad_alloc &) {
        job->failed = true;
    }
}

// The stream's pieces at once; false when the stream is not one that
// mstate_deflate_* wrote as far as can be seen, or fn refused a piece.
bool inflate_at_once(const uint8_t *src, size_t src_len, uint64_t max_out, mstate_piece_fn fn, void *ctx, uint64_t *got)
{
    // The header those streams have: deflate, 32 KiB window, no dictionary.
    if (src_len < 6 || src[0] != 0x78 || (src[0] * 256u + src[1]) % 31 != 0 || (src[1] & 0x20) || src_len > UINT32_MAX)
        return false;
    inflate_job job;
    job.work = inflate_work;
    job.src = src;
    job.src_len = src_len;
    job.fn = fn;
    job.ctx = ctx;
    job.starts.push_back(2);
    // Every piece but the last ends with the marker of an empty stored block.
    static const uint8_t marker[4] = {0x00, 0x00, 0xFF, 0xFF};
    const size_t most = size_t(max_out / MSTATE_DEFLATE_PIECE) + 1;
    for (const uint8_t *p = src + 2, *end = src + src_len - 4;;) {
        const void *hit = memmem(p, size_t(end - p), marker, sizeof marker);
        if (!hit)
            break;
        const size_t at = size_t(static_cast<const uint8_t *>(hit) - src) + 4;
        job.starts.push_back(at);
        if (job.starts.size() > most)
            return false;
        p = src + at;
    }
    if (job.starts.size() < 2)
        return false;
    job.adler.assign(job.starts.size(), 1);

    mstate_pool *pool = current_pool;
    if (pool) {
        run_pooled(pool, &job);
    } else {
        deflate_worker w;
        inflate_work(&job, &w);
    }
    if (job.failed)
        return false;
    const uint64_t total = uint64_t(job.starts.size() - 1) * MSTATE_DEFLATE_PIECE + job.last_len;
    if (total > max_out || src_len - job.last_used < 4)
        return false;
    uLong adler = 1;
    for (size_t i = 0; i < job.starts.size(); i++)
        adler = adler32_combine(adler, job.adler[i],
                                z_off_t(i + 1 == job.starts.size() ? job.last_len : MSTATE_DEFLATE_PIECE));
    const uint8_t *t = src + job.last_used;
    const uLong stored = uLong(t[0]) << 24 | uLong(t[1]) << 16 | uLong(t[2]) << 8 | uLong(t[3]);
    if (adler != stored)
        return false;
    *got = total;
    return true;
}

// The whole stream in order on the calling thread, as uncompress() reads it.
bool inflate_in_order(const uint8_t *src, size_t src_len, uint64_t max_out, mstate_piece_fn fn, void *ctx,
                      uint64_t *got)
{
    if (src_len > UINT32_MAX)
        return false;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer.reset(new uint8_t[MSTATE_DEFLATE_PIECE]);
    } catch (const std::bad_alloc &) {
        inflateEnd(&z);
        return false;
    }
    z.next_in = const_cast<Bytef *>(src);
    z.avail_in = uInt(src_len);
    uint64_t produced = 0;
    bool ok = false;
    for (size_t index = 0;; index++) {
        const size_t room = size_t(std::min<uint64_t>(MSTATE_DEFLATE_PIECE, max_out - produced));
        size_t filled = 0;
        int rc;
        do {
            z.next_out = buffer.get() + filled;
            z.avail_out = uInt(room - filled);
            rc = inflate(&z, Z_NO_FLUSH);
            filled = room - z.avail_out;
        } while (rc == Z_OK && filled < room);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        if (filled && !fn(ctx, index, buffer.get(), filled))
            break;
        produced += filled;
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
    }
    inflateEnd(&z);
    if (ok)
        *got = produced;
    return ok;
}

} // namespace

bool mstate_inflate_pieces(const uint8_t *src, size_t src_len, uint64_t max_out, mstate_piece_fn fn, void *ctx,
                           uint64_t *got)
{
    *got = 0;
    if (!src || !src_len)
        return false;
    if (inflate_at_once(src, src_len, max_out, fn, ctx, got))
        return true;
    return inflate_in_order(src, src_len, max_out, fn, ctx, got);
}
