// Machine save states and rewind snapshots of the board.
//
// A machine state is a little-endian byte stream without padding: a 20-byte
// header (magic "NB7K", version, format tag, game index, program ROM CRC-32)
// and then every part of the machine in a fixed order (mstate_write.cpp has
// the layout). Loading checks the header, keeps the running machine without
// RAM and video memory as a rewind-mode state, and an undo log of what the
// load overwrites in those two, and rolls back from both when the state
// turns out to be damaged.
//
// A rewind snapshot is a machine state without main RAM and video memory,
// followed by the previous contents of the 4 KiB RAM pages and 32 x 32
// video-memory tiles that changed since the snapshot before, packed with zlib.
// The board keeps baselines of RAM and video memory as of the last snapshot;
// snapshots are restored newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sched/mstate_io.h"

struct board;

constexpr uint8_t MSTATE_MAGIC[4] = {'N', 'B', '7', 'K'};
constexpr uint32_t MSTATE_VERSION = 1;
constexpr uint32_t MSTATE_TAG = 0x45D71719;
constexpr size_t MSTATE_HEADER_SIZE = 20;

// Sizes of the fixed blocks and records of a state (mstate_write.cpp has the
// layout, mstate_blocks.h the field lists these sizes are checked against).
constexpr size_t MSTATE_TIME_SIZE = 4 + 8;
// The scheduler's fields before its quantum count, and each quantum after it.
constexpr size_t MSTATE_SCHEDULER_SIZE = MSTATE_TIME_SIZE + 1 + 8;
constexpr size_t MSTATE_QUANTUM_SIZE = 8 + 8 + MSTATE_TIME_SIZE;
// The execute device, with its 35 input lines of 32 queued events.
constexpr size_t MSTATE_INPUT_LINE_SIZE = 4 + 4 + 1 + 4 + 32 * 4;
constexpr size_t MSTATE_DEVICE_SIZE = 4 + 4 + 1 + 1 + 8 + MSTATE_TIME_SIZE + 4 + 4 + 4 + 35 * MSTATE_INPUT_LINE_SIZE;
// A persistent timer, and a one-shot of the active list after its index -1.
constexpr size_t MSTATE_TIMER_SIZE = 1 + 4 + 3 * MSTATE_TIME_SIZE;
constexpr size_t MSTATE_ONE_SHOT_SIZE = 4 + 4 + 2 * MSTATE_TIME_SIZE + 1;
constexpr size_t MSTATE_BOARD_REGS_SIZE = 4 + 1 + 4 + 1 + 1 + 1 + 4 + 4 + 8 + 4 + 4 + 8 + 2 * MSTATE_TIME_SIZE + 8;
static_assert(MSTATE_SCHEDULER_SIZE == 21 && MSTATE_QUANTUM_SIZE == 28 && MSTATE_DEVICE_SIZE == 4977 &&
              MSTATE_TIMER_SIZE == 41 && MSTATE_ONE_SHOT_SIZE == 33 && MSTATE_BOARD_REGS_SIZE == 76);

// Limits of what a state may announce.
constexpr uint32_t MSTATE_MAX_QUANTA = 64;
constexpr uint32_t MSTATE_MAX_ACTIVE_TIMERS = 4096;
constexpr uint32_t MSTATE_CACHE_PAGE_BYTES = 0x10000;

// Rewind deltas: RAM pages and video-memory tiles.
constexpr uint32_t REWIND_PAGE_BYTES = 4096;
constexpr uint32_t REWIND_PAGE_COUNT = 2048;
constexpr uint32_t REWIND_TILE_COUNT = 32768;
constexpr uint32_t REWIND_TILE_BYTES = 4096; // 32 rows of 128 bytes

// Appends one zlib stream (level 1) of src to out; false on failure. Main RAM
// and rewind snapshots are compressed through this pointer, so that tests can
// make compression fail.
extern bool (*mstate_compress)(std::vector<uint8_t> &out, const uint8_t *src, size_t src_len);
bool mstate_compress_zlib(std::vector<uint8_t> &out, const uint8_t *src, size_t src_len);

// Appends the state of the running board; rewind selects the mode without
// main RAM and video memory. False when a part could not be compressed and
// was stored empty: such a state cannot be loaded.
bool mstate_write(board *b, std::vector<uint8_t> &out, bool rewind);
// A full state into out (replacing its contents); false as mstate_write.
bool mstate_save(board *b, std::vector<uint8_t> &out);
// True when the header belongs to this format and the running game and ROM.
bool mstate_check(const board *b, const uint8_t *data, size_t size);
// Loads a full state; on any failure the machine is restored as it was and
// the result is false. A successful load invalidates the rewind baselines.
bool mstate_load(board *b, const uint8_t *data, size_t size);
// Reads a state body (after its header) into the board; the caller checks the
// header first and repairs the board when this returns false.
bool mstate_read(board *b, mstate_reader *r, bool rewind);
// What the board's wiring fixes and a state cannot change: taken before a load.
struct mstate_wiring {
    uint32_t cpu_clock, bus_clock, pm_clock;
};
// After a state is read: true when the machine in it can run as this board
// runs (timers, quanta, clocks and positions as the board ever sets them), so
// that every frame reaches its vblank in about a frame's work.
bool mstate_machine_runnable(const board *b, const mstate_wiring &before);
// Callback of re-created input-sync one-shots: applies the line's queued events.
void mstate_cb_input_sync(void *user, int32_t line);

// One snapshot into out; out is left empty when none could be made, and the
// baselines then stay where they were, so the next snapshot carries both
// steps' changes.
void mstate_rewind_save(board *b, std::vector<uint8_t> &out);
// Restores a snapshot; with step_back the baselines move back by its deltas.
// On failure the machine is left as it was.
bool mstate_rewind_load(board *b, const uint8_t *data, size_t size, bool step_back);
