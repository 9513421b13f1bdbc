// A settings.ini of many keys the program does not know, for the store's
// figures: either all in one section or one section per key.
#pragma once

#include <cstdio>
#include <string>

enum class large_settings_layout { one_section, section_per_key };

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
