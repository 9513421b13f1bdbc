// The settings store with a large settings.ini: 40,000 keys the program does
// not know, all in one section or one section per key.
// - read_ms: fe_ini_load of the file into an empty store (the file is in the
//   page cache after the first repetition);
// - format_ms: the text the writer makes of that store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/frontend/large_settings.h"
#include "frontend/fe_ini.h"
#include "tests/board/homebrew.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int KEYS = 40000;

void BM_ReadLargeSettings(benchmark::State &state)
{
    homebrew_scratch dir;
    const std::string path = dir.path + "/settings.ini";
    const std::string text = large_settings_text(KEYS, large_settings_layout_of(state));
    std::ofstream(path, std::ios::binary) << text;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        fe_ini ini{};
        const auto start = clock_type::now();
        const bool ok = fe_ini_load(&ini, path.c_str());
        const double s = std::chrono::duration<double>(clock_type::now() - start).count();
        fe_ini_clear(&ini);
        if (!ok) {
            state.SkipWithError("the file could not be read");
            return;
        }
        state.SetIterationTime(s);
        total += s;
        runs++;
    }
    state.counters["keys"] = KEYS;
    state.counters["file_kb"] = double(text.size()) / 1000.0;
    state.counters["read_ms"] = runs ? 1000.0 * total / runs : 0;
}

void BM_FormatLargeSettings(benchmark::State &state)
{
    const std::string text = large_settings_text(KEYS, large_settings_layout_of(state));
    fe_ini ini{};
    fe_ini_parse(&ini, text.data(), text.size());
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        size_t length = 0;
        const auto start = clock_type::now();
        char *out = fe_ini_format(&ini, &length);
        const double s = std::chrono::duration<double>(clock_type::now() - start).count();
        std::free(out);
        state.SetIterationTime(s);
        total += s;
        runs++;
    }
    fe_ini_clear(&ini);
    state.counters["format_ms"] = runs ? 1000.0 * total / runs : 0;
}

BENCHMARK(BM_ReadLargeSettings)->Apply(large_settings_layouts)->Iterations(5);
BENCHMARK(BM_FormatLargeSettings)->Apply(large_settings_layouts)->Iterations(5);

} // namespace
