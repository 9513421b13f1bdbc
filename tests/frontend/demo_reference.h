// The homebrew demo's picture after a number of frames with no input, run
// through the adapter in the test's own process the way the program runs a
// game (DIP defaults, a reset, then the frames), to compare the program's
// screenshots with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/adapter.h"

inline std::vector<uint32_t> demo_reference_frame(const std::string &set, int frames)
{
    fe_adapter a;
    adapter_init(&a, 0);
    char error[512] = {};
    std::vector<uint32_t> pixels(size_t(a.width) * size_t(a.height));
    if (!a.load_rom(set.c_str(), error, sizeof error)) {
        ADD_FAILURE() << error;
        return pixels;
    }
    uint16_t dips[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (int d = 0; d < a.dip_count; d++)
        dips[a.dips[d].word] = uint16_t((dips[a.dips[d].word] & ~a.dips[d].mask) | a.dips[d].default_value);
    a.set_dips(dips);
    a.reset();
    a.set_inputs(0);
    std::vector<int16_t> audio(size_t(a.audio_frames_max) * 2 + 16);
    for (int f = 0; f < frames; f++) {
        int n = 0;
        a.set_inputs(0);
        if (a.run_frame(audio.data(), &n, error, sizeof error) != 0)
            ADD_FAILURE() << error;
    }
    a.get_frame32(pixels.data());
    a.unload();
    return pixels;
}
