// Save-state files: the "FESTATE1" container around the board's machine
// state, its thumbnail, the ten slots and the autosave.
//
// Container, little-endian (version 2 is written; 1 and 2 are read):
//   0   8   magic "FESTATE1"
//   8   4   version
//   12  32  game id, NUL-padded (16 bytes in version 1: every later field
//           sits 16 bytes earlier)
//   44  32  runtime version, NUL-padded (written, never compared)
//   76  4   ROM fingerprint (0 when the adapter has none)
//   80  8   saved time, seconds, signed
//   88  4   frame count, low 32 bits
//   92  2   thumbnail width (frame width / 2)
//   94  2   thumbnail height
//   96  T   thumbnail, RGB565 little-endian, T = width * height * 2
//   +T  4   payload length L
//   ... L   payload: the adapter's machine state
//   ... 4   CRC-32 of every byte before it
#pragma once

#include "frontend/fe_app.h"

constexpr uint32_t FE_STATE_VERSION = 2;
constexpr int FE_STATE_THUMB_MAX = 1024;    // largest thumbnail side a reader accepts
constexpr size_t FE_STATE_MIN_SIZE_V1 = 88; // header, payload length and CRC, no thumbnail
constexpr size_t FE_STATE_MIN_SIZE_V2 = 104;
constexpr size_t FE_STATE_MESSAGE_SIZE = 200; // message buffer of a load

// A new container of the running game (malloc'd), or null.
uint8_t *fe_state_build(size_t *length);

// Receives the thumbnail of a container whose sizes add up (RGB565,
// little-endian, row after row).
using fe_state_thumb_fn = void (*)(fe_slot_info *info, const uint8_t *pixels, int width, int height);

// Reads a container: the payload's offset inside data, or -1 with a message.
// With info, the header fields are copied into it and the thumbnail goes to
// thumb (when not null). The adapter's check_state has the last word.
long fe_state_parse_with(const uint8_t *data, size_t length, fe_slot_info *info, size_t *payload_length, char *message,
                         size_t message_size, fe_state_thumb_fn thumb);
// The same, with the thumbnail made into the slot's texture when a renderer exists.
long fe_state_parse(const uint8_t *data, size_t length, fe_slot_info *info, size_t *payload_length, char *message,
                    size_t message_size);

// The slot's file path ("autosave.fest" for 0, "slot%02d.fest" for 1..10 in
// the folder of the game and ROM revision, which is made here).
bool fe_state_path(int slot, char *path, size_t size);
void fe_state_save_slot(int slot);
bool fe_state_load_slot(int slot);
void fe_slots_scan();
// Destroys every slot thumbnail and clears the 11 slot entries.
void fe_slots_free();

// Reads a container file and loads its payload into the running game (the
// `--state` start): false with a message ("cannot read file" when it could
// not be read). The caller starts the game on success.
bool fe_state_load_file(const char *path, char *message, size_t message_size);
