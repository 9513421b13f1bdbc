// The blitter's block of a machine state: registers, latched values and the
// captured FPGA configuration stream, then (in full states) video memory as a
// bitmap of non-empty 32 x 32 tiles and the zlib-packed pixels of those tiles.
#pragma once

#include <cstdint>
#include <vector>

#include "blitter/blit_device.h"
#include "sched/mstate_io.h"

// Largest raw tile data a state may announce: every tile of video memory.
constexpr uint64_t BLIT_STATE_MAX_RAW = uint64_t(BLIT_TILE_COUNT) * 4096;

// False when the tile data could not be compressed and was stored empty.
bool blit_save_state(blit_device *b, std::vector<uint8_t> &out, bool with_vram);
// Never fails by itself: a short or inconsistent block sets the reader's error flag.
void blit_load_state(blit_device *b, mstate_reader *r, bool with_vram);
