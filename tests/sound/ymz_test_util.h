// A YMZ770 on a synthetic sound ROM for the chip's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/devices/ymz770.h"
#include "tools/soundrom/soundrom.h"

// Phrase 0 of the test ROMs: 16 kHz mono audio encoded by twolame and
// converted to compact frames, its last frame short; built once.
struct test_phrase {
    std::vector<uint8_t> stream;
    std::vector<int16_t> pcm; // what the decoder makes of the whole stream
    int frames = 0;
};
const test_phrase &phrase0();

// The sound region as the board loads it: the builder's u23 and u24 put back
// together by the ROM-set rule (region byte offset + i = file byte i ^ 1).
std::vector<uint8_t> load_sound_region(const std::vector<uint8_t> &u23, const std::vector<uint8_t> &u24);

// A sound ROM with phrase 0 (attribute 5) and the given sequences.
std::vector<uint8_t> make_sound_rom(const std::vector<soundrom_sequence> &sequences = {});

struct test_chip {
    std::vector<uint8_t> rom;
    std::unique_ptr<ymz770> y;
    explicit test_chip(std::vector<uint8_t> rom_image);
    ~test_chip();
    void reg(uint8_t r, uint8_t v) { ymz770_reg_write(y.get(), r, v); }
    // Channel ch plays phrase p at unit gain, all to the second output.
    void play_unit(int ch, uint8_t p, uint8_t control = 2);
    // Runs count samples; returns the second output as integers (x 32768), the first in *first.
    std::vector<int32_t> run(int count, std::vector<int32_t> *first = nullptr);
};
