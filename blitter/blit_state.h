// The blitter's block of a machine state: registers, latched values and the
// captured FPGA configuration stream, then (in full states) video memory as a
// bitmap of non-empty 32 x 32 tiles and the zlib-packed pixels of those tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "blitter/blit_device.h"
#include "sched/mstate_io.h"

// The registers and the FPGA configuration stream at the start of the block:
// 8 u32 list and scroll registers, 4 s32 clip edges, u32 busy, u64 busy_ns,
// u16 idle_bytes, s32 fpga_bit_count, u8 fpga_last, u32 fpga_id, the stream.
constexpr size_t BLIT_STATE_REGS_SIZE = 8 * 4 + 4 * 4 + 4 + 8 + 2 + 4 + 1 + 4 + BLIT_FPGA_CONFIG_BYTES;
static_assert(BLIT_STATE_REGS_SIZE == 71 + 290405);

// Largest raw tile data a state may announce: every tile of video memory.
constexpr uint64_t BLIT_STATE_MAX_RAW = uint64_t(BLIT_TILE_COUNT) * 4096;

// False when the tile data could not be compressed and was stored empty.
bool blit_save_state(blit_device *b, std::vector<uint8_t> &out, bool with_vram);
// Never fails by itself: a short or inconsistent block sets the reader's error flag.
void blit_load_state(blit_device *b, mstate_reader *r, bool with_vram);
