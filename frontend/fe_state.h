// Save-state files: the "FESTATE1" container around the board's machine
// state, its thumbnail, the ten slots and the autosave.
#pragma once

#include "frontend/fe_app.h"

// A new container of the running game (malloc'd), or null.
uint8_t *fe_state_build(size_t *length);
// The payload's offset inside data, or -1 with a message.
long fe_state_parse(const uint8_t *data, size_t length, fe_slot_info *info, size_t *payload_length, char *message,
                    size_t message_size);
bool fe_state_path(int slot, char *path, size_t size);
void fe_state_save_slot(int slot);
bool fe_state_load_slot(int slot);
void fe_slots_scan();
void fe_slots_free();
