/*
 * Keeps the bytes a state load is about to overwrite, copied into 1 MiB chunks, and puts them back
 * newest first on restore. Each stretch records where its rows lie and where their copy sits. The
 * store and zero helpers keep and write only when the bytes would change, and the mutex lets
 * several threads keep stretches at once.
 */
#include "sched/mstate_undo.h"

#include <algorithm>
#include <cstring>

namespace {

// One keep must fit in a single chunk, so no keep may be larger than this.
constexpr size_t CHUNK_BYTES = size_t(1) << 20;

bool all_zero(const uint8_t *p, size_t n)
{
    static const uint8_t zero[512] = {};
    // Compared 512 bytes at a time, with the last step shorter: n = 1300 compares 512, 512, then
    // 276.
    for (size_t at = 0; at < n; at += sizeof zero)
        if (std::memcmp(p + at, zero, std::min(sizeof zero, n - at)) != 0)
            return false;
    return true;
}

} // namespace

void mstate_undo_keep(mstate_undo *u, void *at, size_t row_bytes, size_t rows, size_t pitch)
{
    const size_t bytes = row_bytes * rows;
    if (!bytes)
        return;
    if (bytes > CHUNK_BYTES)
        throw std::bad_alloc();
    std::lock_guard<std::mutex> lock(u->mutex);
    // Reserving first means any allocation failure happens before anything is kept.
    u->stretches.reserve(u->stretches.size() + 1);
    // A keep that does not fit in the room left starts a fresh chunk; the old chunk's tail stays
    // unused.
    if (u->chunks.empty() || CHUNK_BYTES - u->chunk_used < bytes) {
        u->chunks.reserve(u->chunks.size() + 1);
        u->chunks.emplace_back(new uint8_t[CHUNK_BYTES]);
        u->chunk_used = 0;
    }
    uint8_t *kept = u->chunks.back().get() + u->chunk_used;
    const uint8_t *src = static_cast<const uint8_t *>(at);
    for (size_t r = 0; r < rows; r++)
        std::memcpy(kept + r * row_bytes, src + r * pitch, row_bytes);
    u->chunk_used += bytes;
    u->stretches.push_back({static_cast<uint8_t *>(at), row_bytes, rows, pitch, kept});
}

void mstate_undo_restore(mstate_undo *u)
{
    std::lock_guard<std::mutex> lock(u->mutex);
    // Going newest first means that where stretches overlap, the oldest bytes are the ones left in
    // place.
    for (size_t i = u->stretches.size(); i-- > 0;) {
        const mstate_undo::stretch &s = u->stretches[i];
        for (size_t r = 0; r < s.rows; r++)
            std::memcpy(s.at + r * s.pitch, s.kept + r * s.row_bytes, s.row_bytes);
    }
    u->stretches.clear();
    u->chunks.clear();
    u->chunk_used = 0;
}

void mstate_store(mstate_undo *u, void *dst, const void *src, size_t n)
{
    if (std::memcmp(dst, src, n) == 0)
        return;
    if (u)
        mstate_undo_keep(u, dst, n, 1, n);
    std::memcpy(dst, src, n);
}

void mstate_zero_rows(mstate_undo *u, void *dst, size_t row_bytes, size_t rows, size_t pitch)
{
    uint8_t *p = static_cast<uint8_t *>(dst);
    bool zero = true;
    for (size_t r = 0; r < rows && zero; r++)
        zero = all_zero(p + r * pitch, row_bytes);
    if (zero)
        return;
    if (u)
        mstate_undo_keep(u, dst, row_bytes, rows, pitch);
    for (size_t r = 0; r < rows; r++)
        std::memset(p + r * pitch, 0, row_bytes);
}
