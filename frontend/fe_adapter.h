// The game adapter record: what the frontend knows of one playable version.
// The board side fills one record per game; the frontend keeps a copy and
// drives the game only through its callbacks. Types only: the frontend
// includes this without the board.
//
// Required callbacks: check_rom, load_rom, reset, set_dips, set_inputs,
// run_frame, and get_frame32 or else get_frame16. Every other callback may be
// null and is tested before use.
#pragma once

#include <cstddef>
#include <cstdint>

// One game input.
struct fe_input_def {
    const char *key;   // settings key
    const char *label; // menu label
    int32_t player;    // 0 system, 1 or 2: whose controller binds it
    uint32_t bit;      // the input-word bit, set while held
    int32_t default_key;
    int32_t default_alt_key; // -1 none
    int32_t default_button;  // SDL game-controller button, -1 none
    int32_t pulse_frames;    // 0 level input; n > 0: each press lasts n frames
};

constexpr int FE_DIP_CHOICES_MAX = 20;

struct fe_dip_choice {
    const char *label;
    uint16_t value;
};

// One DIP setting: the bits `mask` of DIP word `word`.
struct fe_dip_def {
    const char *key;
    const char *label;
    int32_t word;
    uint16_t mask;
    uint16_t default_value;
    int32_t choice_count;
    fe_dip_choice choices[FE_DIP_CHOICES_MAX];
};

// One overlay gadget; text() fills the buffer and returns false when there is
// nothing to draw.
struct fe_gadget_def {
    const char *key; // key in the gadgets section of settings.ini
    const char *label;
    bool (*text)(char *buffer, size_t size);
};

struct fe_adapter {
    const char *id;
    const char *title;
    const char *subtitle;
    const char *full_title;
    const char *rom_hint;
    int32_t width;
    int32_t height;
    double aspect;
    int32_t rotation; // quarter turns of the native picture
    double fps;
    double audio_rate;
    int32_t audio_frames_max; // stereo frames the run_frame buffer holds
    int32_t dip_words;
    int32_t players;
    const fe_input_def *inputs;
    int32_t input_count;
    const fe_dip_def *dips;
    int32_t dip_count;
    const fe_gadget_def *gadgets;
    int32_t gadget_count;

    bool (*check_rom)(const char *path, char *error, size_t error_size);
    bool (*load_rom)(const char *path, char *error, size_t error_size);
    void (*unload)();
    void (*reset)();
    void (*set_dips)(const uint16_t *words);
    void (*set_inputs)(uint32_t word);
    // Runs one frame; writes 16-bit interleaved stereo into audio and the
    // number of stereo frames into *frames (when not null). Non-zero means a
    // fatal stop with its message in error.
    int (*run_frame)(int16_t *audio, int *frames, char *error, size_t error_size);
    void (*get_frame16)(uint16_t *pixels);
    void (*get_frame32)(uint32_t *pixels);
    // A malloc'd machine state the caller frees, or null.
    void *(*save_state)(size_t *length);
    bool (*check_state)(const void *data, size_t length, char *error, size_t error_size);
    bool (*load_state)(const void *data, size_t length, char *error, size_t error_size);
    uint32_t (*rom_fingerprint)();
    const char *runtime_version;
    // Copies the NVRAM blob into buffer and returns its length; 0 when there
    // is nothing to store (no game, or the blob does not fit the capacity).
    size_t (*get_nvram)(uint8_t *buffer, size_t capacity);
    bool (*set_nvram)(const uint8_t *data, size_t length);
    bool (*nvram_changed)();
    // A malloc'd rewind snapshot the caller frees, or null.
    void *(*rewind_save)(size_t *length);
    bool (*rewind_load)(const void *data, size_t length, int step_back);
    void (*rewind_reset)();
    const char *profile_name;
    const char *unplayable_reason; // null: playable
    const char *rom_extensions;    // null: ".zip" only
};

static_assert(sizeof(fe_adapter) == 328, "the adapter record is shared with the frontend as laid out here");

// The largest NVRAM blob an adapter of this board hands out: magic, the
// 512-byte EEPROM image, a block count and every one of the NAND flash's
// 1,024 erase blocks with its index. A get_nvram buffer of this capacity
// always receives the whole blob.
constexpr size_t FE_NVRAM_BLOB_MAX = 4 + 512 + 4 + size_t(1024) * (4 + 135168);
