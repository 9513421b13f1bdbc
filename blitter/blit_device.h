// The EP1C12 blitter: registers at 0x18000000, the FPGA configuration port,
// command lists copied from RAM and executed into video memory on a worker
// thread, the busy time they cost, dirty tiles and the screen copy.
#pragma once

#include <cstdint>
#include <vector>

#include "blitter/blit_types.h"
#include "sched/sched.h"

// Registers: register n is the 32-bit word at 0x18000000 + 4 * n.
enum : uint32_t {
    BLIT_REG_EXEC = 1,
    BLIT_REG_LIST_ADDR = 2,
    BLIT_REG_STATUS = 4,
    BLIT_REG_SCROLL0_X = 5,
    BLIT_REG_SCROLL0_Y = 6,
    BLIT_REG_SCROLL1_X = 16,
    BLIT_REG_SCROLL1_Y = 17,
    BLIT_REG_EXT = 20,
};
constexpr uint32_t BLIT_STATUS_IDLE = 0x10;

// Command opcodes (top nibble of a command's first word); any other ends a list.
enum : uint16_t {
    BLIT_OP_DRAW = 1,
    BLIT_OP_UPLOAD = 2,
    BLIT_OP_CLIP = 0xC,
};

// Attribute word of a draw command.
enum : uint16_t {
    BLIT_ATTR_DMODE = 0x0007,
    BLIT_ATTR_SMODE = 0x0070,
    BLIT_ATTR_TRANS = 0x0100,
    BLIT_ATTR_BLEND = 0x0200,
    BLIT_ATTR_FLIPY = 0x0400,
    BLIT_ATTR_FLIPX = 0x0800,
};

// Commands as 16-bit words in list order.
struct blit_cmd_draw {
    uint16_t attr;      // opcode, flips, blend, trans, s_mode, d_mode
    uint16_t alpha;     // s_alpha bits 11-15, d_alpha bits 3-7
    uint16_t src_x;     // bits 0-12
    uint16_t src_y;     // bits 0-11
    uint16_t dst_x;     // signed
    uint16_t dst_y;     // signed
    uint16_t width_m1;  // bits 0-12
    uint16_t height_m1; // bits 0-11
    uint16_t tint_r;    // bits 2-7
    uint16_t tint_gb;   // green bits 10-15, blue bits 2-7
};
static_assert(sizeof(blit_cmd_draw) == 20);

struct blit_cmd_upload {
    uint16_t op;
    uint16_t unused[3];
    uint16_t dst_x;     // bits 0-12
    uint16_t dst_y;     // bits 0-11
    uint16_t width_m1;  // bits 0-12
    uint16_t height_m1; // bits 0-11
    // then width * height pixel words: bit 15 opaque, red 10-14, green 5-9, blue 0-4
};
static_assert(sizeof(blit_cmd_upload) == 16);

struct blit_cmd_clip {
    uint16_t op;
    uint16_t window; // 0: whole video memory; else the window around the scroll-1 origin
};
static_assert(sizeof(blit_cmd_clip) == 4);

constexpr uint32_t BLIT_FPGA_CONFIG_BITS = 2323240;
constexpr uint32_t BLIT_FPGA_CONFIG_BYTES = BLIT_FPGA_CONFIG_BITS / 8; // 290,405
constexpr uint32_t BLIT_FPGA_ID_NONE = 0xFFFFFFFF;
constexpr uint32_t BLIT_FPGA_ID_UNKNOWN = 255;

constexpr int32_t BLIT_TILE_SIZE = 32;
constexpr int32_t BLIT_TILE_COLUMNS = BLIT_VRAM_WIDTH / BLIT_TILE_SIZE; // 256
constexpr int32_t BLIT_TILE_ROWS = BLIT_VRAM_HEIGHT / BLIT_TILE_SIZE;   // 128
constexpr uint32_t BLIT_TILE_COUNT = uint32_t(BLIT_TILE_COLUMNS * BLIT_TILE_ROWS);

// Every walk of a list (shadow pass, executor, dirty pass) stops after this
// many commands, so a list without an end word cannot hang the machine.
constexpr uint32_t BLIT_MAX_COMMANDS = 4194304;
// The longest busy time a list can be given: every command at the most a
// command can cost (the cost model counts each in 32 bits), plus the 3.4 %
// the start adds.
// The most pixels one list writes: twice the whole of video memory, far
// beyond what a game draws between two starts (the hardware would be busy for
// most of a second). A list past it is walked on to its end (clip commands
// still count) without drawing more, so that no list can occupy the worker
// for longer than a fraction of a second.
constexpr uint64_t BLIT_LIST_PIXEL_BUDGET = 2 * uint64_t(BLIT_VRAM_WIDTH) * BLIT_VRAM_HEIGHT;
constexpr uint64_t BLIT_BUSY_NS_MAX =
    uint64_t(BLIT_MAX_COMMANDS) * 0xFFFFFFFFu + uint64_t(BLIT_MAX_COMMANDS) * 0xFFFFFFFFu / 63600 * 2160;

struct blit_device;
struct blit_worker;

// Answers reads of BLIT_REG_EXT.
typedef uint32_t (*blit_ext_read_fn)(void *user, uint32_t reg, uint32_t mask, blit_device *blitter);

struct blit_device {
    blit_ext_read_fn ext_read;
    void *ext_user;
    uint64_t blit_count;              // +1 per list started and per video-memory load or restore
    std::vector<uint8_t> dirty_tiles; // one flag per 32 x 32 tile, index tile_row * 256 + tile_column
    const uint8_t *ram;               // the board's live main RAM (64-bit big-endian groups)
    uint32_t list_addr;
    uint32_t scroll0_x, scroll0_y; // origin of the displayed window
    uint32_t scroll1_x, scroll1_y; // origin of the clip window of lists
    uint32_t vram_pixels;
    blit_bitmap *vram;       // owned, 8192 x 4096
    blit_rect clip;          // clip rectangle of draw commands
    const uint8_t *exec_ram; // where the executor reads: the snapshot
    uint64_t ram_size;
    uint64_t ram_mask;
    uint32_t exec_list_addr;
    uint32_t exec_scroll1_x, exec_scroll1_y;
    uint8_t *snapshot;   // owned, ram_size & ~1 bytes: the running list and its data
    blit_worker *worker; // owned
    uint8_t pending;     // a list was handed over and not yet waited for
    sched_timer *busy_timer;
    uint32_t busy;
    uint64_t busy_ns; // estimated duration of the last list
    uint16_t idle_bytes;
    std::vector<uint8_t> fpga_bits; // the captured configuration stream
    int32_t fpga_bit_count;
    uint8_t fpga_last;
    uint32_t fpga_id; // 0..3, 255 unknown, 0xFFFFFFFF until a whole stream has arrived
    // The shadow pass of the running start: words of upload data copied so
    // far, and whether the snapshot already holds all of RAM.
    uint64_t shadow_words;
    uint8_t shadow_whole_ram;
};

// ---- device (blit_device.cpp) ----

// Clears the whole record; only for a blitter that has no worker.
void blit_init(blit_device *b);
// After ext_read, ext_user, ram_size and ram_mask are set: allocates video
// memory, the snapshot, the dirty-tile map and the configuration bits, creates
// the busy timer and a new worker (its thread unless NB7K_BLIT_THREAD begins
// with "0"). Like the standard containers, throws std::bad_alloc when the
// memory cannot be had.
void blit_setup(blit_device *b, scheduler *s);
void blit_reset(blit_device *b);
// Stops and frees the worker, then frees video memory, the snapshot, the
// dirty-tile map and the configuration bits; the record can then go through
// blit_init again. The busy timer belongs to the scheduler.
void blit_release(blit_device *b);

uint32_t blit_reg_read(blit_device *b, uint32_t reg, uint32_t mask);
void blit_reg_write(blit_device *b, uint32_t reg, uint32_t value, uint32_t mask);
uint32_t blit_port_read();
void blit_fpga_config_write(blit_device *b, uint32_t value, uint32_t mask);

// ---- command lists (blit_list.cpp) ----

// The 16-bit word at guest address addr of memory in RAM layout.
uint16_t blit_list_word(const uint8_t *mem, uint64_t mask, uint32_t addr);
// A write to BLIT_REG_EXEC: copy the list, cost it, mark its tiles, hand it over.
void blit_exec(blit_device *b, uint32_t value, uint32_t mask);
void blit_shadow_list(blit_device *b);
void blit_shadow_upload(blit_device *b, uint32_t *cursor);
void blit_shadow_draw(blit_device *b, uint32_t *cursor);
void blit_busy_timer_cb(void *user, int32_t param);
// The clip window of draws around a scroll-1 origin: 384 x 304 pixels.
blit_rect blit_clip_window(uint32_t sx, uint32_t sy);

// ---- executor (blit_exec.cpp) ----

void blit_execute_list(blit_device *b);
// One draw command at cursor (advanced by 20).
void blit_draw(blit_device *b, uint32_t *cursor);

// ---- worker (blit_worker.cpp) ----

// Makes a worker; with threaded, its thread runs the lists, else lists run at hand-over.
blit_worker *blit_worker_create(blit_device *b, bool threaded);
// Body of the worker thread.
void blit_worker_main(blit_worker *w);
// Ends the thread after the list it may be running; a list handed over but not
// begun is dropped and nothing is left waiting for it. Later lists run at hand-over.
void blit_worker_stop(blit_worker *w);
// Stops and frees.
void blit_worker_free(blit_worker *w);
bool blit_worker_threaded(const blit_worker *w);
// Returns once the worker thread has begun `count` lists since it was made
// (at once without a thread): lets a test stop it while a list surely runs.
void blit_worker_wait_begun(blit_worker *w, uint32_t count);
// Gives the list in the snapshot to the worker, or runs it now.
void blit_hand_over(blit_device *b);
// Returns when no list is running.
void blit_wait_idle(blit_device *b);
// Whether NB7K_BLIT_THREAD asks for the worker thread.
bool blit_thread_wanted();

// ---- dirty tiles and screen copy (blit_screen.cpp) ----

void blit_mark_dirty(blit_device *b);
// Copies area of the displayed window (origin scroll0) into dst at the area's own coordinates.
void blit_copy_screen(blit_device *b, blit_bitmap *dst, const blit_rect *area);
