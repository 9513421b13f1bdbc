/*
 * Supports the state corruption tests with four tools: a CRC-32 digest for comparing saved states,
 * and one random byte-level damage per call from a caller-seeded generator. pack wraps a raw
 * payload in an 8-byte header holding its size and the zlib length, and unpack reads that header
 * back. run_watched runs frames on a separate thread and stops the whole program if they do not
 * return. It records the largest per-frame step and timer counts, which like_a_frame compares
 * against a normal run.
 */
#include "tests/state/damage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <zlib.h>

#include "board/board.h"

#include "tests/state/state_layout.h"

uint32_t digest(const std::vector<uint8_t> &bytes) { return uint32_t(crc32_z(0, bytes.data(), bytes.size())); }

void damage(std::vector<uint8_t> &s, size_t structural_end, std::mt19937 &rng)
{
    if (s.empty())
        return;
    // Half the time the position is kept inside the first structural_end bytes, clamped to at
    // least 1 and at most the size. For example, structural_end 16 with 100 bytes gives at in [0,
    // 16).
    const size_t limit = rng() % 2 ? std::max<size_t>(1, std::min(structural_end, s.size())) : s.size();
    const size_t at = rng() % limit;
    switch (rng() % 6) {
    case 0:
    case 1:
        s[at] ^= uint8_t(1u << (rng() % 8));
        break;
    case 2: {
        const uint32_t values[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 4097, 65, 0, uint32_t(rng())};
        // The 32-bit value is written only when four bytes fit from at; otherwise this damage
        // leaves s unchanged.
        if (at + 4 <= s.size())
            set32(s, at, values[rng() % 7]);
        break;
    }
    case 3:
        s[at] = uint8_t(rng());
        break;
    case 4:
        // Removes 1 to 64 bytes, clipped at the end of the vector.
        s.erase(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + 1 + rng() % 64)));
        break;
    default:
        // Inserts 1 to 64 copies of one random byte before at.
        s.insert(s.begin() + long(at), 1 + rng() % 64, uint8_t(rng()));
        break;
    }
}

std::vector<uint8_t> pack(const std::vector<uint8_t> &raw)
{
    // Layout: bytes 0–3 hold the raw size and bytes 4–7 the zlib stream length, both written with
    // set32; the stream follows.
    std::vector<uint8_t> out(8 + compressBound(raw.size()));
    uLongf len = out.size() - 8;
    EXPECT_EQ(compress2(out.data() + 8, &len, raw.data(), raw.size(), 0), Z_OK); // stored: quick, and any stream loads
    out.resize(8 + len);
    set32(out, 0, uint32_t(raw.size()));
    set32(out, 4, uint32_t(len));
    return out;
}

std::vector<uint8_t> unpack(const std::vector<uint8_t> &snap)
{
    // The output buffer is sized from the header, so the snapshot must already be a well-formed
    // pack result.
    std::vector<uint8_t> raw(get32(snap, 0));
    uLongf got = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &got, snap.data() + 8, get32(snap, 4)), Z_OK);
    return raw;
}

frame_work run_watched(board *b, int frames)
{
    // The frames run on their own thread so that this thread can time out on a machine that never
    // returns.
    std::packaged_task<frame_work()> task([b, frames] {
        frame_work most;
        for (int f = 0; f < frames; f++) {
            const uint64_t steps = b->sched.steps, timers = b->sched.timers_fired;
            board_run_frame(b);
            most.steps = std::max(most.steps, b->sched.steps - steps);
            most.timers = std::max(most.timers, b->sched.timers_fired - timers);
        }
        return most;
    });
    std::future<frame_work> done = task.get_future();
    std::thread runner(std::move(task));
    // Only a hang takes this long; how much work a frame took is judged by
    // the counts, never by the clock.
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "a loaded machine did not finish %d frames: it hangs\n", frames);
        std::fflush(stderr);
        // _Exit ends the process at once, because destroying the still-joinable runner thread
        // would call std::terminate.
        std::_Exit(1);
    }
    runner.join();
    return done.get();
}

bool like_a_frame(const frame_work &work, const frame_work &normal)
{
    // The floor keeps tiny normal counts from making the limit too tight. With normal.steps = 100,
    // the step limit is 8 × 4096 = 32768.
    constexpr uint64_t FACTOR = 8, FLOOR = 4096;
    return work.steps <= FACTOR * std::max(normal.steps, FLOOR) &&
           work.timers <= FACTOR * std::max(normal.timers, FLOOR);
}
