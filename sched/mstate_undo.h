// What a state load overwrites in the machine's large buffers (RAM, video
// memory), kept so that a refused load can put every byte back without a
// copy of the whole machine taken beforehand. Loaders overwrite only what
// differs and keep it first, so loading the state the machine already holds
// keeps next to nothing. Several threads may keep stretches at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct mstate_undo {
    struct stretch {
        uint8_t *at;
        size_t row_bytes, rows, pitch;
        const uint8_t *kept;
    };
    std::mutex mutex;
    std::vector<stretch> stretches;
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    size_t chunk_used = 0;
};

// Keeps `rows` rows of row_bytes, pitch bytes apart from `at` on (at most
// 1 MiB in all); throws std::bad_alloc, and then nothing was kept.
void mstate_undo_keep(mstate_undo *u, void *at, size_t row_bytes, size_t rows, size_t pitch);
// Puts every kept stretch back, the newest first, and empties the log.
void mstate_undo_restore(mstate_undo *u);

// dst := src for n bytes; when they differ, the old bytes are kept in u
// first (u may be null). Throws std::bad_alloc before anything changed.
void mstate_store(mstate_undo *u, void *dst, const void *src, size_t n);
// Rows of row_bytes, pitch bytes apart, := zero, kept in u as above.
void mstate_zero_rows(mstate_undo *u, void *dst, size_t row_bytes, size_t rows, size_t pitch);
