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
    z_stream z;
    bool ready = false;
    std::vector<uint8_t> staging, scratch;
    deflate_worker() { std::memset(&z, 0, sizeof z); }
    ~deflate_worker()
    {
        if (ready)
            deflateEnd(&z);
    }
    bool init()
    {
        if (!ready)
            ready = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return ready;
    }
};

thread_local mstate_pool *current_pool = nullptr;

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

void work_on(deflate_job *job, deflate_worker *w)
{
    if (!w->init()) {
        job->failed = true;
        return;
    }
    try {
        for (size_t p; (p = job->next.fetch_add(1)) < job->pieces && !job->failed;)
            if (!deflate_piece(job, p, &w->z, w->staging, w->scratch))
                job->failed = true;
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
    deflate_job *job = nullptr; // offered to the helpers while set
    uint64_t generation = 0;    // +1 per job offered
    unsigned active = 0;        // helpers working on the job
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
        deflate_job *job = pool->job;
        pool->active++;
        lock.unlock();
        work_on(job, &w);
        lock.lock();
        if (--pool->active == 0)
            pool->idle.notify_all();
    }
}

// Shares a job of more than one piece with the pool's helpers, started on first need.
void run_pooled(mstate_pool *pool, deflate_job *job)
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
    work_on(job, &pool->caller);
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
