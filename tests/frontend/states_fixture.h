// The fixture of the state, movie, rewind and screenshot tests: fe_app
// zeroed and pointed at a scratch data folder, and either a small fake
// adapter (for the container, the ring's bookkeeping and the pictures) or
// the board's adapter running a homebrew demo set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/fe_app.h"
#include "tests/board/homebrew.h"

// What the fake adapter hands out and takes.
struct fake_game {
    std::vector<uint8_t> payload = {'P', 'A', 'Y', 'L', 'O', 'A', 'D'};
    uint32_t fingerprint = 0x1234ABCD;
    bool check_ok = true;        // check_state's answer
    bool load_ok = true;         // load_state's answer
    std::vector<uint8_t> loaded; // the last payload load_state took
    int loads = 0;
    // Rewind: snapshots of snapshot_size bytes, the first 4 a serial number.
    size_t snapshot_size = 16;
    uint32_t next_serial = 1;
    bool rewind_ok = true;
    std::vector<uint32_t> restored; // serials rewind_load took
    int rewind_resets = 0;
};

extern fake_game fake;

// The fake adapter's record: "fake", 8 x 6 pixels (a 4 x 3 thumbnail).
fe_adapter fake_adapter();

uint32_t le32(const uint8_t *p);
void set_le32(uint8_t *p, uint32_t v);
std::vector<uint8_t> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool file_exists(const std::string &path);
// Recomputes the container's trailing CRC-32.
void fix_crc(std::vector<uint8_t> &file);

class FeTest : public ::testing::Test {
  protected:
    homebrew_scratch scratch;
    std::string states, movies, shots;
    std::vector<uint32_t> frame;

    void SetUp() override;
    void TearDown() override;

    void use_fake_adapter();
    // Game 0's homebrew demo through the board's adapter, just reset; the game runs.
    void boot_demo();
    // Runs frames as the frame step does, the word from script(position);
    // the position counts emulated frames since the boot.
    void run(int frames, uint32_t (*script)(int), int *position, std::vector<int16_t> *audio = nullptr);
    std::vector<uint8_t> machine_state();
    uint32_t frame_crc();
    std::string log_text();
    std::string slot_path(int slot);
};

// The board tests' scripted input.
uint32_t demo_script(int frame);

// Frame counts that keep the sanitizer builds quick.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool FE_TEST_SLOW_BUILD = true;
#else
constexpr bool FE_TEST_SLOW_BUILD = false;
#endif
