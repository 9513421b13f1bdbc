// A settings.ini of many keys the program does not know, for the store's
// figures: either all in one section or one section per key.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

enum class large_settings_layout { one_section, section_per_key };

// The benchmark's argument: 0 one section, 1 one section per key.
inline void large_settings_layouts(benchmark::internal::Benchmark *b)
{
    b->ArgName("section_per_key")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
}

inline large_settings_layout large_settings_layout_of(const benchmark::State &state)
{
    return state.range(0) ? large_settings_layout::section_per_key : large_settings_layout::one_section;
}

inline std::string large_settings_text(int keys, large_settings_layout layout)
{
    std::string text = "[display]\nvsync = 0\n";
    if (layout == large_settings_layout::one_section)
        text += "[extra]\n";
    char line[64];
    for (int i = 0; i < keys; i++) {
        if (layout == large_settings_layout::one_section)
            std::snprintf(line, sizeof line, "key%05d = %d\n", i, i * 7);
        else
            std::snprintf(line, sizeof line, "[s%05d]\nk = %d\n", i, i * 7);
        text += line;
    }
    return text;
}
