// The NB7000-B board: one emulated machine that owns the loaded ROM set, main
// and cache RAM, the scheduler, the SH-3 with its execute device, the
// RTC9701, the NAND flash, the YMZ770, the EP1C12 blitter and the link to the
// recompiler. Construction and reset (board_build.cpp), the memory map and
// I/O ports (board_memory.cpp), the frame loop with video timing and the
// sound stream (board_frame.cpp), the NAND overlay of the NVRAM
// (board_nvram.cpp) and the recompiler link (board_recomp.cpp). Machine
// states and rewind snapshots are declared in mstate.h, the game adapter in
// adapter.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "blitter/blit_device.h"
#include "board/devices/nand.h"
#include "board/devices/rtc9701.h"
#include "board/devices/ymz770.h"
#include "board/romset.h"
#include "cpu/sh_cpu.h"
#include "sched/mstate_zlib.h"
#include "sched/sched.h"

struct rc_recompiler;
struct mstate_pool;

// Address map.
enum : uint32_t {
    BOARD_ROM_WINDOW = 0x00400000, // program ROM, the 2 MiB file twice
    BOARD_RAM_BASE = 0x0C000000,
    BOARD_RAM_SIZE = 0x00800000,
    BOARD_CACHE_RAM_BASE = 0xF0000000,
    BOARD_CACHE_RAM_SIZE = 0x01000000,
    BOARD_ONCHIP_LOWER_BASE = 0x04000000, // up to 0x07FFFFFF
    BOARD_ONCHIP_LOWER_END = 0x08000000,
    BOARD_ONCHIP_UPPER_BASE = 0xFFFFD000, // up to 0xFFFFFFFF
    BOARD_NAND_PORT = 0x10000000,
    BOARD_YMZ_PORT = 0x10400000,
    BOARD_SERIAL_PORT = 0x10C00000,
    BOARD_BLIT_BASE = 0x18000000, // registers up to 0x18000057
    BOARD_BLIT_END = 0x18000058,
};

// The input word: set bits are held inputs; player 2 is player 1 shifted by 8.
enum : uint32_t {
    INPUT_P1_UP = 0x1,
    INPUT_P1_DOWN = 0x2,
    INPUT_P1_LEFT = 0x4,
    INPUT_P1_RIGHT = 0x8,
    INPUT_P1_B1 = 0x10,
    INPUT_P1_B2 = 0x20,
    INPUT_P1_B3 = 0x40,
    INPUT_P1_B4 = 0x80,
    INPUT_P2_UP = 0x100,
    INPUT_P2_DOWN = 0x200,
    INPUT_P2_LEFT = 0x400,
    INPUT_P2_RIGHT = 0x800,
    INPUT_P2_B1 = 0x1000,
    INPUT_P2_B2 = 0x2000,
    INPUT_P2_B3 = 0x4000,
    INPUT_P2_B4 = 0x8000,
    INPUT_COIN1 = 0x10000,
    INPUT_COIN2 = 0x20000,
    INPUT_P1_START = 0x40000,
    INPUT_P2_START = 0x80000,
    INPUT_SERVICE1 = 0x100000,
    INPUT_SERVICE2 = 0x200000,
    INPUT_TEST = 0x400000,
};

// An access of `size` bytes at a works on the 8-byte group holding a, shifted
// by this much from the group value's low end (lane i is the byte at group
// address + i, in bits 63 - 8i .. 56 - 8i).
inline unsigned board_lane_shift(uint32_t a, unsigned size)
{
    switch (size) {
    case 1:
        return (7 - (a & 7)) * 8;
    case 2:
        return (6 - (a & 6)) * 8;
    case 4:
        return (a & 4) ? 0 : 32;
    default:
        return 0;
    }
}

inline uint64_t board_width_mask(unsigned size) { return size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * size)) - 1; }

// Video and sound.
constexpr int32_t BOARD_FRAME_WIDTH = 320;
constexpr int32_t BOARD_FRAME_HEIGHT = 240;
constexpr size_t BOARD_FRAME_PIXELS = size_t(BOARD_FRAME_WIDTH) * BOARD_FRAME_HEIGHT;
constexpr uint32_t BOARD_CPU_CLOCK = 102400000;
constexpr uint32_t BOARD_SOUND_RATE = 16000;
constexpr uint64_t BOARD_FRAME_PERIOD = 16660002665600426ull;   // 10^18 / 60.024
constexpr uint64_t BOARD_LINE_PERIOD = 32539067706250ull;       // frame / 512
constexpr uint64_t BOARD_PIXEL_PERIOD = 63552866613ull;         // line / 512
constexpr int64_t BOARD_QUANTUM = 16666666666666666;            // the longest timeslice, 1/60 s
constexpr sched_time BOARD_SOUND_TICK = {0, 20000000000000000}; // the sound timer's period, 20 ms
constexpr uint32_t BOARD_RTC_DIVIDER = 0x8000;                  // the RTC9701 ticks once a second
constexpr sched_time BOARD_IDLE_SPIN = {0, 10000000000000};     // one idle-loop sleep, 10 microseconds
constexpr int BOARD_VBLANK_LINE = 240;
constexpr int BOARD_LINE_TIMER_LINE = 0; // 272 lines after the vblank
constexpr uint32_t BOARD_VBLANK_IRQ_LINE = 2;

// Position of the sound stream: the next sample is `index` of second `seconds`.
struct board_sound_clock {
    uint32_t rate;
    int64_t period; // attoseconds per sample
    int32_t seconds;
    uint32_t index;
    int64_t total; // samples produced since reset
};

struct board {
    uint8_t rollback_active;
    page_buffer<uint8_t> rewind_ram_base; // zero pages until a snapshot needs them
    page_buffer<uint8_t> rewind_vram_base;
    uint8_t rewind_base_valid;
    // Work buffers of snapshots and their loads, kept from call to call so
    // that each snapshot reuses memory already mapped instead of faulting in
    // a fresh megabyte or two.
    std::vector<uint8_t> rewind_payload, rewind_undo;
    // The last snapshot's packed pieces: the parts of the machine that stood
    // still since (sound decoders at rest, most of the blitter) are not packed again.
    mstate_deflate_memo rewind_memo;
    std::vector<float> audio;    // mono 16 kHz samples of the current frame
    std::vector<uint32_t> frame; // 320 x 240 pixels, 0x00RRGGBB
    uint8_t use_recompiler;
    rc_recompiler *recomp; // owned, or null
    uint8_t recomp_ready;
    std::string recomp_error;
    const uint8_t *code_map; // the recompiler's per-RAM-halfword module counts, or null
    romset_loaded rom;
    scheduler sched;
    sh_cpu cpu;
    sched_device maincpu;
    rtc9701 rtc;
    nand_flash nand;
    ymz770 ymz;
    blit_device blitter;
    page_buffer<uint64_t> ram;       // 8 MiB, big-endian 64-bit groups
    page_buffer<uint64_t> cache_ram; // 16 MiB, same layout
    // Per 64 KiB page of cache RAM: written since the page was last cleared.
    // Pages never written are zero, so the state writer skips them.
    uint8_t cache_page_written[BOARD_CACHE_RAM_SIZE >> 16];
    uint32_t input_word;
    uint8_t dip_byte; // S2: bit 0 service mode, bit 1 special mode
    uint32_t serial_latch;
    uint8_t serial_di, serial_clk, serial_deselect;
    int32_t nvram_changes;
    int32_t idle_offset, idle_pc;
    board_sound_clock sound_clock;
    sched_timer *sound_timer;
    uint64_t frame_period, line_period, pixel_period, vblank_offset;
    sched_time frame_start, vblank_start;
    sched_timer *vblank_timer, *spare_timer, *line_timer;
    uint64_t frame_count;
    uint8_t frame_done;
    std::vector<sched_timer *> timers; // every persistent timer, in creation order
    // Helper threads that compress states and snapshots (owned; they start
    // with the first state or snapshot large enough to share out).
    mstate_pool *zpool;
};

// The board every registered callback acts on.
extern board *board_current;

// ---- construction, loading, reset, destruction (board_build.cpp) ----

// Constructs an empty board in a value-initialised record (`new board()`).
void board_init(board *b);
// Destroys any recompiler, then verifies and loads the set; false with the
// loader's message.
bool board_load_rom_set(board *b, int game, const char *path, std::string *message);
// Boot or reset, once a set is loaded: rebuilds the machine from it with the
// EEPROM image and NAND overlay given (either may be empty), sets the clock
// from local time, resets the devices and starts the recompiler when it is in
// use.
void board_reset(board *b, const uint8_t *eeprom, size_t eeprom_len, const uint8_t *overlay, size_t overlay_len);
void board_build(board *b, const uint8_t *eeprom, size_t eeprom_len);
// Releases everything the board owns; the record itself stays with the caller.
void board_destroy(board *b);
// The callback of a saved one-shot timer id: the board has none of its own.
sched_timer_cb board_timer_callback_for_id(int32_t id, void **user);

// ---- memory map (board_memory.cpp) ----

uint8_t board_read8(board *b, uint32_t addr);
uint16_t board_read16(board *b, uint32_t addr);
uint32_t board_read32(board *b, uint32_t addr);
uint64_t board_read64(board *b, uint32_t addr);
void board_write8(board *b, uint32_t addr, uint8_t value);
void board_write16(board *b, uint32_t addr, uint16_t value);
void board_write32(board *b, uint32_t addr, uint32_t value);
void board_write64(board *b, uint32_t addr, uint64_t value);
// The register side: an 8-byte group seen as a 64-bit value with a lane mask
// (lane i in bits 63 - 8i .. 56 - 8i).
uint64_t board_io_read64(board *b, uint32_t addr, uint64_t mask);
void board_io_write64(board *b, uint32_t addr, uint64_t value, uint64_t mask);
void board_nand_write(board *b, int lane, uint8_t byte);
void board_serial_write(board *b, int lane, uint8_t byte);

uint8_t board_cb_read8(void *user, uint32_t addr);
uint16_t board_cb_read16(void *user, uint32_t addr);
uint32_t board_cb_read32(void *user, uint32_t addr);
uint64_t board_cb_read64(void *user, uint32_t addr);
void board_cb_write8(void *user, uint32_t addr, uint8_t value);
void board_cb_write16(void *user, uint32_t addr, uint16_t value);
void board_cb_write32(void *user, uint32_t addr, uint32_t value);
void board_cb_write64(void *user, uint32_t addr, uint64_t value);

// ---- I/O ports (board_memory.cpp) ----

// One port; its value in the low byte. Inputs are active low.
uint64_t board_port_read(board *b, uint32_t port);
uint8_t board_cb_port_read8(void *user, uint32_t port);
uint16_t board_cb_port_read16(void *user, uint32_t port);
uint32_t board_cb_port_read32(void *user, uint32_t port);
uint64_t board_cb_port_read64(void *user, uint32_t port);
void board_cb_port_write8(void *user, uint32_t port, uint8_t value);
void board_cb_port_write16(void *user, uint32_t port, uint16_t value);
void board_cb_port_write32(void *user, uint32_t port, uint32_t value);
void board_cb_port_write64(void *user, uint32_t port, uint64_t value);

// ---- frame loop, video timing, render, sound (board_frame.cpp) ----

void board_run_frame(board *b);
void board_vblank(board *b);
void board_line(board *b);
void board_render(board *b);
void board_sound_update(board *b);
// Delay from now until the beam reaches line v, pixel h.
sched_time board_time_until_pos(const board *b, int v, int h);

// ---- NVRAM: the NAND overlay (board_nvram.cpp) ----

// Every changed erase block: u32 count, then per block its u32 index and bytes.
void board_save_nand_overlay(const board *b, std::vector<uint8_t> &out);
// Copies the blocks of an overlay into the NAND image and marks them changed;
// a damaged overlay restores the complete blocks before the damage and stops
// there, never writing outside the image and never touching a cut-off block.
void board_restore_nand_overlay(board *b, const uint8_t *overlay, size_t len);

// ---- recompiler link (board_recomp.cpp) ----

// Last step of a reset: attach the recompiler and compile the reset entry.
void board_start_recompiler(board *b);
// Once after every frame: collect and start background compiles.
void board_poll_recompiler(board *b);
rc_entry_fn board_block_lookup(void *ctx, uint32_t pc, uint32_t *entry);
// Instructions the recompiler has installed since the reset (0 without one).
uint64_t board_insns_compiled(const board *b);
// Destroys the recompiler (joining its compile thread) and unhooks it.
void board_recomp_release(board *b);
