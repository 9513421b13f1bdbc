// Save-state slots and the rewind ring on the homebrew demo (game 0),
// driven through the board's adapter as the frontend drives it.
//
// quick_save and quick_load save to and load slot 3 with the top quarter of
// video memory (8192 x 1024 pixels) holding sprite-like content: the
// thumbnail, the container, the backup copy and the atomic write are all
// in the figure. Each repetition is one save or load; the median row is the
// figure. rewind_capture is the ring's capture averaged over the frames of
// the running demo (a snapshot every 4th frame), rewind_restore one step
// back; the _full variants are the fallback of packed full states.
// adapter_save and adapter_load time the machine state alone, the part of
// quick_save and quick_load that is the board's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/adapter.h"
#include "board/board.h"
#include "frontend/fe_app.h"
#include "frontend/fe_files.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_state.h"
#include "tests/board/homebrew.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct bench_game {
    homebrew_scratch scratch;
    std::vector<uint32_t> frame;
    std::vector<int16_t> audio;
};

uint32_t next_random(uint32_t *s)
{
    *s ^= *s << 13;
    *s ^= *s >> 17;
    *s ^= *s << 5;
    return *s;
}

// Sprite-like content in the top quarter of video memory: 4 x 4 blocks of a
// 16-colour palette per 32 x 32 tile.
void fill_quarter(board *b)
{
    blit_wait_idle(&b->blitter);
    blit_bitmap *v = b->blitter.vram;
    uint32_t seed = 12345;
    for (int32_t ty = 0; ty < v->height / 4 / 32; ty++) {
        for (int32_t tx = 0; tx < v->width / 32; tx++) {
            uint32_t palette[16];
            for (uint32_t &c : palette)
                c = 0x20000000u | (next_random(&seed) & 0x00F8F8F8u);
            for (int32_t y = 0; y < 32; y++) {
                uint32_t *row = v->pixels + size_t(ty * 32 + y) * size_t(v->pitch) + size_t(tx) * 32;
                uint32_t block = 0;
                for (int32_t x = 0; x < 32; x++) {
                    if (x % 4 == 0)
                        block = next_random(&seed) % 16;
                    row[x] = palette[block];
                }
            }
        }
    }
}

void run_frame(bench_game &g)
{
    int frames = 0;
    char message[300] = "";
    fe_app.adapter->set_inputs(fe_app.frame_count % 120 < 60 ? 0x8u : 0x4u);
    fe_app.adapter->run_frame(g.audio.data(), &frames, message, sizeof message);
    fe_app.frame_count++;
}

// The demo booted once, 120 frames in, the frontend's record pointed at a
// scratch data folder.
bench_game &game()
{
    static bench_game *g = nullptr;
    if (g)
        return *g;
    g = new bench_game();
    std::memset(&fe_app, 0, sizeof fe_app);
    const std::string set = g->scratch.path + "/demo";
    std::string message;
    if (!homebrew_build_set(HOMEBREW_DEMO, 0, set, &message)) {
        std::fprintf(stderr, "cannot build the homebrew set: %s\n", message.c_str());
        std::abort();
    }
    adapter_init(&fe_app.adapter_copy, 0);
    fe_app.adapter = &fe_app.adapter_copy;
    char error[512] = "";
    if (!fe_app.adapter->load_rom(set.c_str(), error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        std::abort();
    }
    fe_app.rom_loaded = 1;
    fe_app.running = 1;
    g->frame.assign(320 * 240, 0);
    g->audio.assign(ADAPTER_AUDIO_FRAMES_MAX * 2 + 16, 0);
    fe_app.frame32 = g->frame.data();
    std::snprintf(fe_app.states_dir, FE_MAX_PATH, "%s/states", g->scratch.path.c_str());
    fe_make_dirs(fe_app.states_dir);
    fe_app.settings.rewind = 1;
    fe_app.settings.rewind_mb = 128;
    for (int f = 0; f < 120; f++)
        run_frame(*g);
    fe_app.adapter->get_frame32(fe_app.frame32);
    return *g;
}

void quick_save(benchmark::State &state)
{
    game();
    fill_quarter(adapter_board);
    fe_state_save_slot(3);
    for (auto _ : state)
        fe_state_save_slot(3);
    char path[FE_MAX_PATH];
    fe_state_path(3, path, sizeof path);
    size_t n = 0;
    std::free(fe_read_file(path, &n));
    state.counters["file_kb"] = double(n) / 1024.0;
}

void quick_load(benchmark::State &state)
{
    game();
    fill_quarter(adapter_board);
    fe_state_save_slot(3);
    for (auto _ : state) {
        if (!fe_state_load_slot(3))
            state.SkipWithError("the slot did not load");
    }
}

// The adapter's compact snapshots, or (without them) packed full states;
// an empty ring.
void use_snapshots(bool compact)
{
    adapter_init(&fe_app.adapter_copy, 0);
    if (!compact) {
        fe_app.adapter_copy.rewind_save = nullptr;
        fe_app.adapter_copy.rewind_load = nullptr;
        fe_app.adapter_copy.rewind_reset = nullptr;
    }
    adapter_rewind_reset();
    fe_rewind_reset();
}

// The adapter's own part of the two, for comparison: the machine state
// alone, saved and loaded without the container and the files.
void adapter_save(benchmark::State &state)
{
    game();
    fill_quarter(adapter_board);
    for (auto _ : state) {
        size_t n = 0;
        std::free(fe_app.adapter->save_state(&n));
    }
}

void adapter_load(benchmark::State &state)
{
    game();
    fill_quarter(adapter_board);
    size_t n = 0;
    void *saved = fe_app.adapter->save_state(&n);
    for (auto _ : state) {
        char message[200] = "";
        if (!fe_app.adapter->load_state(saved, n, message, sizeof message))
            state.SkipWithError(message);
    }
    std::free(saved);
}

// Each iteration is one emulated frame; only the capture is timed.
void rewind_capture(benchmark::State &state, bool compact)
{
    bench_game &g = game();
    use_snapshots(compact);
    for (auto _ : state) {
        run_frame(g);
        const auto t0 = clock_type::now();
        fe_rewind_capture();
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    state.counters["entries"] = fe_app.rewind.count;
    state.counters["entry_kb"] =
        fe_app.rewind.count ? double(fe_app.rewind.total_bytes) / 1024.0 / fe_app.rewind.count : 0.0;
    fe_rewind_free();
}

// Each iteration is one step back; the ring is refilled (untimed) when it runs low.
void rewind_restore(benchmark::State &state, bool compact)
{
    bench_game &g = game();
    use_snapshots(compact);
    for (auto _ : state) {
        while (fe_app.rewind.count < 2) {
            for (int f = 0; f < 64; f++) {
                run_frame(g);
                fe_rewind_capture();
            }
        }
        const auto t0 = clock_type::now();
        const bool ok = fe_rewind_restore_newest();
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - t0).count());
        if (!ok)
            state.SkipWithError("a restore failed");
    }
    fe_rewind_free();
}

} // namespace

BENCHMARK(quick_save)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(21)->ReportAggregatesOnly(true);
BENCHMARK(quick_load)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(21)->ReportAggregatesOnly(true);
BENCHMARK(adapter_save)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(21)->ReportAggregatesOnly(true);
BENCHMARK(adapter_load)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(21)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(rewind_capture, compact, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(600);
BENCHMARK_CAPTURE(rewind_restore, compact, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK_CAPTURE(rewind_capture, full, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK_CAPTURE(rewind_restore, full, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
