// Helpers of the corruption tests: random damage to a byte stream, and
// packing a rewind payload the way a snapshot holds it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

struct board;

// Counts: the full numbers in optimised builds, fewer under the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool DAMAGE_QUICK = true;
#else
constexpr bool DAMAGE_QUICK = false;
#endif

uint32_t digest(const std::vector<uint8_t> &bytes);
// One random damage: a flipped byte, a huge or random 32-bit value, bytes
// cut out or put in. Half of them land before structural_end, where the
// counts and indexes are.
void damage(std::vector<uint8_t> &s, size_t structural_end, std::mt19937 &rng);
// A snapshot around a payload (stored, not compressed: any zlib stream loads).
std::vector<uint8_t> pack(const std::vector<uint8_t> &raw);
std::vector<uint8_t> unpack(const std::vector<uint8_t> &snap);

// The scheduler's work over some frames: steps of its timeslice loop and
// timers fired, the most of any one frame.
struct frame_work {
    uint64_t steps = 0, timers = 0;
};
// Runs `frames` frames of a loaded machine under a watchdog: a run that does
// not come back within a minute (a machine that never reaches its vblank)
// fails the test program at once. Returns the work of the busiest frame.
frame_work run_watched(board *b, int frames);
// True when `work` is at most a small multiple of a normal frame's.
bool like_a_frame(const frame_work &work, const frame_work &normal);
