// Emulated frames per second of the homebrew sets: the CPU-bound program
// recompiled and interpreted, the demo that idles at its idle PC, and the time
// from the start of a boot to the end of its first frame. x_realtime is the
// frame rate over the board's 60.024 Hz; compiled_pct the share of CPU cycles
// run in compiled code over the timed frames (after the first second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "board/board.h"
#include "tests/board/homebrew.h"

namespace {

constexpr double BOARD_HZ = 60.024;
constexpr int WARM_UP_FRAMES = 60; // the first second: boot, discovery, compiles

const std::string &set_path(homebrew_kind kind)
{
    static homebrew_scratch scratch;
    static std::map<int, std::string> sets;
    auto it = sets.find(int(kind));
    if (it != sets.end())
        return it->second;
    const std::string path = scratch.path + (kind == HOMEBREW_DEMO ? "/demo" : "/busy");
    std::string message;
    if (!homebrew_build_set(kind, 0, path, &message)) {
        std::fprintf(stderr, "cannot build the homebrew set: %s\n", message.c_str());
        std::abort();
    }
    return sets.emplace(int(kind), path).first->second;
}

board *boot(homebrew_kind kind, bool recompiler)
{
    board *b = new board();
    board_init(b);
    b->use_recompiler = recompiler ? 1 : 0;
    std::string message;
    if (!board_load_rom_set(b, 0, set_path(kind).c_str(), &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    }
    board_reset(b, nullptr, 0, nullptr, 0);
    return b;
}

void release(board *b)
{
    board_destroy(b);
    delete b;
}

void run_set(benchmark::State &state, homebrew_kind kind, bool recompiler)
{
    board *b = boot(kind, recompiler);
    for (int f = 0; f < WARM_UP_FRAMES; f++)
        board_run_frame(b);
    const uint64_t native0 = b->cpu.cycles_native, interp0 = b->cpu.cycles_interp;
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        board_run_frame(b);
        frames++;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double native = double(b->cpu.cycles_native - native0), interp = double(b->cpu.cycles_interp - interp0);
    const double fps = seconds > 0 ? double(frames) / seconds : 0.0;
    state.counters["fps"] = fps;
    state.counters["x_realtime"] = fps / BOARD_HZ;
    state.counters["compiled_pct"] = native + interp > 0 ? 100.0 * native / (native + interp) : 0.0;
    if (recompiler && !b->recomp_error.empty())
        state.SkipWithError(("the recompiler stopped: " + b->recomp_error).c_str());
    release(b);
}

void BM_BusyRecompiled(benchmark::State &state) { run_set(state, HOMEBREW_BUSY, true); }
void BM_BusyInterpreted(benchmark::State &state) { run_set(state, HOMEBREW_BUSY, false); }
void BM_IdleRecompiled(benchmark::State &state) { run_set(state, HOMEBREW_DEMO, true); }
void BM_IdleInterpreted(benchmark::State &state) { run_set(state, HOMEBREW_DEMO, false); }

// Loading the set, the reset with its compile of the reset entry, and one frame.
void start_to_first_frame(benchmark::State &state, homebrew_kind kind, bool recompiler)
{
    set_path(kind);
    for (auto _ : state) {
        board *b = boot(kind, recompiler);
        board_run_frame(b);
        state.PauseTiming();
        release(b);
        state.ResumeTiming();
    }
}

void BM_StartToFirstFrameRecompiled(benchmark::State &state) { start_to_first_frame(state, HOMEBREW_DEMO, true); }
void BM_StartToFirstFrameInterpreted(benchmark::State &state) { start_to_first_frame(state, HOMEBREW_DEMO, false); }

BENCHMARK(BM_BusyRecompiled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BusyInterpreted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_IdleRecompiled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_IdleInterpreted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StartToFirstFrameRecompiled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StartToFirstFrameInterpreted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
