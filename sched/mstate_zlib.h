// zlib (level 1) for machine states: one standard zlib stream, compressed in
// pieces of 128 KiB. Each piece but the last ends on a byte boundary (a sync
// flush), the pieces are joined in order and the stream's Adler-32 is
// combined from theirs, so any zlib reader takes the result as one stream.
// The bytes depend only on the input, never on the number of threads.
//
// The pieces of one stream are shared out among the calling thread and the
// helper threads of a pool, when one is in use on the calling thread: the
// owner of the machine keeps a pool for its lifetime, so a compression starts
// no thread (the helpers start with the first stream of more than one piece
// and wait between streams). Without a pool every piece is packed on the
// calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t MSTATE_DEFLATE_PIECE = 128 * 1024;

// Copies item `index` (item_bytes bytes) to dst.
typedef void (*mstate_item_fn)(const void *ctx, size_t index, uint8_t *dst);

// Appends the stream of `count` items of item_bytes each (item_bytes divides
// MSTATE_DEFLATE_PIECE) gathered through fill; false on failure, and out may
// then hold part of it.
bool mstate_deflate_items(std::vector<uint8_t> &out, size_t count, size_t item_bytes, mstate_item_fn fill,
                          const void *ctx);
// Appends the stream of n contiguous bytes; false on failure.
bool mstate_deflate_append(std::vector<uint8_t> &out, const void *data, size_t n);

// The pieces of the last stream packed through it. Each piece is packed on its
// own, so a piece whose bytes equal the same piece of that stream (same place,
// same length, last or not alike) packs to the same bytes: they are taken over
// instead of packed again, and the stream comes out as without the memo.
struct mstate_deflate_memo {
    std::vector<uint8_t> input;
    std::vector<std::vector<uint8_t>> packed;
    std::vector<unsigned long> adler;
};
// As mstate_deflate_append, reusing and then replacing what memo holds.
bool mstate_deflate_append_memo(std::vector<uint8_t> &out, const void *data, size_t n, mstate_deflate_memo *memo);

// Receives bytes index * MSTATE_DEFLATE_PIECE onward of an inflated stream
// (n bytes, MSTATE_DEFLATE_PIECE but for the last piece); false stops the
// inflate.
typedef bool (*mstate_piece_fn)(void *ctx, size_t index, const uint8_t *data, size_t n);
// Inflates one zlib stream of src_len bytes (bytes after its end are
// ignored) whose output may be at most max_out bytes, as uncompress() would,
// handing the output to fn in pieces; *got is the output's length. False
// when the stream is damaged or longer than max_out, or fn refused a piece.
// The pieces of a stream written by mstate_deflate_* are inflated on the
// pool's threads at once, in any order; for any other stream, or when that
// fails, the whole output is handed out once more in order from the start,
// so fn takes the last bytes it was handed for a piece, and a piece handed
// out wholly at or past *got does not belong to the output.
bool mstate_inflate_pieces(const uint8_t *src, size_t src_len, uint64_t max_out, mstate_piece_fn fn, void *ctx,
                           uint64_t *got);

struct mstate_pool;
// A pool of up to `helpers` threads (none start yet); destroy joins them.
mstate_pool *mstate_pool_create(unsigned helpers);
void mstate_pool_destroy(mstate_pool *pool);
// Helper threads the host has room for beside the calling thread (at most 7).
unsigned mstate_pool_default_helpers();

// Makes `pool` the one that compressions on this thread use while it lives.
struct mstate_pool_scope {
    explicit mstate_pool_scope(mstate_pool *pool);
    ~mstate_pool_scope();
    mstate_pool_scope(const mstate_pool_scope &) = delete;
    mstate_pool_scope &operator=(const mstate_pool_scope &) = delete;
    mstate_pool *previous;
};
