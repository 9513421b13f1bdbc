// zlib (level 1) for machine states: one standard zlib stream, compressed in
// pieces of 128 KiB on as many threads as the host offers. Each piece but the
// last ends on a byte boundary (a sync flush), the pieces are joined in order
// and the stream's Adler-32 is combined from theirs, so any zlib reader takes
// the result as one stream. The bytes depend only on the input, never on the
// number of threads.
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
