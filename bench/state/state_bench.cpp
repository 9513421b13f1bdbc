// Machine states and rewind snapshots of the homebrew demo (game 0, recompiled).
//
// Full save and full load run with the top quarter of video memory (8192 x
// 1024 pixels) filled, either with sprite-like content (4 x 4 blocks from a
// 16-colour palette per tile, the kind of picture a game leaves behind) or
// with noise (every pixel random: the compressor's worst case). state_kb is
// the state's size.
//
// Rewind, as the frontend uses it: rewind_first_snapshot is the first
// snapshot after boot, which builds the baselines (a new board each time;
// rss_mb is the process's resident memory after it); rewind_snapshot a
// steady snapshot, taken every 4th frame while the demo runs (snapshot_kb is
// the average size); rewind_restore one step back to the snapshot just taken.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "board/board.h"
#include "board/mstate.h"
#include "tests/board/homebrew.h"

namespace {

const std::string &demo_set()
{
    static homebrew_scratch scratch;
    static std::string path;
    if (path.empty()) {
        path = scratch.path + "/demo";
        std::string message;
        if (!homebrew_build_set(HOMEBREW_DEMO, 0, path, &message)) {
            std::fprintf(stderr, "cannot build the homebrew set: %s\n", message.c_str());
            std::abort();
        }
    }
    return path;
}

board *boot()
{
    board *b = new board();
    board_init(b);
    std::string message;
    if (!board_load_rom_set(b, 0, demo_set().c_str(), &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    }
    board_reset(b, nullptr, 0, nullptr, 0);
    for (int f = 0; f < 120; f++)
        board_run_frame(b);
    return b;
}

void release(board *b)
{
    board_destroy(b);
    delete b;
}

uint32_t next_random(uint32_t *s)
{
    *s ^= *s << 13;
    *s ^= *s >> 17;
    *s ^= *s << 5;
    return *s;
}

enum fill_kind { FILL_SPRITES, FILL_NOISE };

void fill_quarter(board *b, fill_kind kind)
{
    blit_wait_idle(&b->blitter);
    blit_bitmap *v = b->blitter.vram;
    uint32_t seed = 12345;
    const int32_t rows = v->height / 4;
    for (int32_t ty = 0; ty < rows / 32; ty++) {
        for (int32_t tx = 0; tx < v->width / 32; tx++) {
            uint32_t palette[16];
            for (uint32_t &c : palette)
                c = 0x20000000u | (next_random(&seed) & 0x00F8F8F8u);
            for (int32_t y = 0; y < 32; y++) {
                uint32_t *row = v->pixels + size_t(ty * 32 + y) * size_t(v->pitch) + size_t(tx) * 32;
                uint32_t block = 0;
                for (int32_t x = 0; x < 32; x++) {
                    if (kind == FILL_NOISE) {
                        row[x] = next_random(&seed);
                        continue;
                    }
                    if (x % 4 == 0)
                        block = (y % 4 == 0 && x == 0) || x % 4 == 0 ? next_random(&seed) % 16 : block;
                    row[x] = palette[block];
                }
            }
        }
    }
}

void full_save(benchmark::State &state, fill_kind kind)
{
    board *b = boot();
    fill_quarter(b, kind);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        mstate_save(b, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["state_kb"] = double(out.size()) / 1024.0;
    release(b);
}

void full_load(benchmark::State &state, fill_kind kind)
{
    board *b = boot();
    fill_quarter(b, kind);
    std::vector<uint8_t> saved;
    mstate_save(b, saved);
    for (auto _ : state) {
        if (!mstate_load(b, saved.data(), saved.size()))
            state.SkipWithError("the state did not load");
    }
    state.counters["state_kb"] = double(saved.size()) / 1024.0;
    release(b);
}

double resident_mb()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void rewind_first_snapshot(benchmark::State &state)
{
    std::vector<uint8_t> snap;
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        board *b = boot();
        state.ResumeTiming();
        mstate_rewind_save(b, snap);
        state.PauseTiming();
        rss = resident_mb();
        release(b);
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = rss;
    state.counters["snapshot_kb"] = double(snap.size()) / 1024.0;
}

void rewind_restore(benchmark::State &state)
{
    board *b = boot();
    std::vector<uint8_t> snap;
    mstate_rewind_save(b, snap);
    for (auto _ : state) {
        state.PauseTiming();
        for (int f = 0; f < 4; f++)
            board_run_frame(b);
        mstate_rewind_save(b, snap);
        state.ResumeTiming();
        if (!mstate_rewind_load(b, snap.data(), snap.size(), true))
            state.SkipWithError("the snapshot did not load");
    }
    release(b);
}

void rewind_snapshot(benchmark::State &state)
{
    board *b = boot();
    std::vector<uint8_t> snap;
    mstate_rewind_save(b, snap); // the baseline, measured above
    size_t bytes = 0, count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int f = 0; f < 4; f++)
            board_run_frame(b);
        state.ResumeTiming();
        mstate_rewind_save(b, snap);
        bytes += snap.size();
        count++;
    }
    state.counters["snapshot_kb"] = count ? double(bytes) / 1024.0 / double(count) : 0.0;
    release(b);
}

} // namespace

BENCHMARK_CAPTURE(full_save, sprites, FILL_SPRITES)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(full_load, sprites, FILL_SPRITES)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(full_save, noise, FILL_NOISE)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(full_load, noise, FILL_NOISE)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(rewind_first_snapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(rewind_snapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(rewind_restore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_MAIN();
