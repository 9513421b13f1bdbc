// The game adapter: one fe_adapter record per game, and the callbacks through
// which the frontend boots, runs, saves and restores the one board object.
// Everything here runs on the main thread. The record and its tables are in
// adapter.cpp; the callbacks in adapter_game.cpp (boot, reset, inputs, frame
// and sound) and adapter_state.cpp (states, rewind, NVRAM).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/fe_adapter.h"

struct board;

constexpr int ADAPTER_GAME_COUNT = 3;
constexpr const char *ADAPTER_RUNTIME_VERSION = "0.1.0";
constexpr int32_t ADAPTER_AUDIO_FRAMES_MAX = 4096;

// Fill-level control of the sound hand-over, in 16 kHz samples.
constexpr size_t ADAPTER_AUDIO_PRIME = 1200;
constexpr int64_t ADAPTER_AUDIO_TARGET = 500;
constexpr double ADAPTER_SAMPLES_PER_FRAME = 16000.0 / 60.024;

// NVRAM blob: "VTQN", the 512-byte EEPROM image, then the NAND overlay.
constexpr uint8_t NVRAM_MAGIC[4] = {'V', 'T', 'Q', 'N'};
constexpr size_t NVRAM_EEPROM_END = 516; // magic and EEPROM image
constexpr size_t NVRAM_EMPTY_SIZE = 520; // ... and a block count of 0

extern fe_adapter adapter_records[ADAPTER_GAME_COUNT];

extern board *adapter_board; // owned, or null
extern uint8_t adapter_running;
extern int32_t adapter_game;
extern uint8_t adapter_dip_bits; // kept across boots
extern uint8_t adapter_use_interpreter;
extern uint8_t adapter_stop_logged;
extern std::vector<float> adapter_audio_fifo;
extern uint8_t adapter_audio_primed;
extern double adapter_audio_frac;
extern std::vector<uint8_t> adapter_nvram_last;

// Fills the record of game 0..2 and returns it.
fe_adapter *adapter_init(fe_adapter *record, int game);

bool adapter_check_rom(int game, const char *path, char *error, size_t error_size);
bool adapter_load_rom(int game, const char *path, char *error, size_t error_size);
void adapter_unload();
void adapter_reset();
void adapter_set_dips(const uint16_t *words);
void adapter_set_inputs(uint32_t word);
// The input word with both bits of each pair of opposite directions cleared.
uint32_t adapter_clear_opposites(uint32_t word);
int adapter_run_frame(int16_t *audio, int *frames, char *error, size_t error_size);
void adapter_get_frame32(uint32_t *pixels);
void *adapter_save_state(size_t *length);
bool adapter_check_state(const void *data, size_t length, char *error, size_t error_size);
bool adapter_load_state(const void *data, size_t length, char *error, size_t error_size);
uint32_t adapter_rom_fingerprint();
size_t adapter_get_nvram(uint8_t *buffer, size_t capacity);
bool adapter_set_nvram(const uint8_t *data, size_t length);
bool adapter_nvram_changed();
void *adapter_rewind_save(size_t *length);
bool adapter_rewind_load(const void *data, size_t length, int step_back);
void adapter_rewind_reset();
bool adapter_gadget_version(char *buffer, size_t size);
bool adapter_gadget_native(char *buffer, size_t size);

// The NVRAM blob of the running board (replaces out's contents).
void adapter_build_nvram(const board *b, std::vector<uint8_t> &out);
// Empties the sound FIFO and restarts its fill-level control.
void adapter_clear_audio();
// Moves samples into the FIFO and hands out the frame's share as 16-bit
// stereo into audio (room for ADAPTER_AUDIO_FRAMES_MAX frames); returns the
// number of stereo frames.
int adapter_audio_hand_out(const float *samples, size_t count, int16_t *audio);
// sample x 32768, limited to 16 bits and truncated toward zero.
int16_t adapter_sample_to_s16(float sample);
// Writes text into a caller's buffer, cut to its size.
void adapter_copy_text(char *buffer, size_t size, const char *text);
