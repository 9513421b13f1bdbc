// The adapter records: identity, picture and sound constants, the input, DIP
// and gadget tables, and the callbacks of each game.
#include <cstdio>
#include <cstring>

#include "board/adapter.h"
#include "board/board.h"
#include "recomp/recomp.h"

// Indexed by game number 0..2; adapter_init fills each entry.
fe_adapter adapter_records[ADAPTER_GAME_COUNT];

// Set by adapter_load_rom and cleared through destroy_board; every callback checks it for null
// before use.
board *adapter_board = nullptr;
// Nonzero only between a successful adapter_load_rom and the next load attempt or unload; the
// gadgets, reset, DIP, input and fingerprint callbacks do nothing while it is 0.
uint8_t adapter_running = 0;
// The game of the board that was last booted successfully; the DIP and version callbacks look up
// the set through it.
int32_t adapter_game = 0;
uint8_t adapter_dip_bits = 0;
// Read at boot: when nonzero, the next board is built with its recompiler off.
uint8_t adapter_use_interpreter = 0;
// Ensures the message about the recompiler stopping is logged at most once per boot.
uint8_t adapter_stop_logged = 0;
// Mono samples carried between frames; adapter_audio_hand_out appends the board's output and
// removes what it hands out.
std::vector<float> adapter_audio_fifo;
// Zero until the FIFO first holds ADAPTER_AUDIO_PRIME samples; until then no sound is handed out.
uint8_t adapter_audio_primed = 0;
// The fractional part of the per-frame sample count, carried so that the whole counts average
// 16000 / 60.024 per frame.
double adapter_audio_frac = 0.0;
// Emptied at each boot so that nothing from the previous board remains.
std::vector<uint8_t> adapter_nvram_last;

namespace {

constexpr const char *SUBTITLE = "Brackwell NB7000-B - SH-3 program recompiled to native code";

// SDL2 scancodes and game-controller buttons.
enum : int32_t {
    // Only the values matter to the tables below; unlisted keys are never bound.
    SC_A = 4,
    SC_C = 6,
    SC_F = 9,
    SC_G = 10,
    SC_H = 11,
    SC_I = 12,
    SC_J = 13,
    SC_K = 14,
    SC_L = 15,
    SC_T = 23,
    SC_V = 25,
    SC_X = 27,
    SC_Z = 29,
    SC_1 = 30,
    SC_2 = 31,
    SC_5 = 34,
    SC_6 = 35,
    SC_9 = 38,
    SC_RETURN = 40,
    SC_F1 = 58,
    SC_F2 = 59,
    SC_RIGHT = 79,
    SC_LEFT = 80,
    SC_DOWN = 81,
    SC_UP = 82,
    PAD_A = 0,
    PAD_B = 1,
    PAD_X = 2,
    PAD_Y = 3,
    PAD_BACK = 4,
    PAD_START = 6,
    PAD_UP = 11,
    PAD_DOWN = 12,
    PAD_LEFT = 13,
    PAD_RIGHT = 14,
    NONE = -1,
};

// One table per game: the same layout under the game's key prefix; only
// game 0 has the test switch (the last row).
#define VTQ_INPUTS(p)                                                                                                  \
    {                                                                                                                  \
        {p "_p1_up", "P1 Up", 1, INPUT_P1_UP, SC_UP, NONE, PAD_UP, 0},                                                 \
            {p "_p1_down", "P1 Down", 1, INPUT_P1_DOWN, SC_DOWN, NONE, PAD_DOWN, 0},                                   \
            {p "_p1_left", "P1 Left", 1, INPUT_P1_LEFT, SC_LEFT, NONE, PAD_LEFT, 0},                                   \
            {p "_p1_right", "P1 Right", 1, INPUT_P1_RIGHT, SC_RIGHT, NONE, PAD_RIGHT, 0},                              \
            {p "_p1_b1", "P1 Button A", 1, INPUT_P1_B1, SC_Z, NONE, PAD_A, 0},                                         \
            {p "_p1_b2", "P1 Button B", 1, INPUT_P1_B2, SC_X, NONE, PAD_B, 0},                                         \
            {p "_p1_b3", "P1 Button C", 1, INPUT_P1_B3, SC_C, NONE, PAD_X, 0},                                         \
            {p "_p1_b4", "P1 Button D", 1, INPUT_P1_B4, SC_V, NONE, PAD_Y, 0},                                         \
            {p "_p1_start", "P1 Start", 1, INPUT_P1_START, SC_RETURN, SC_1, PAD_START, 0},                             \
            {p "_p2_up", "P2 Up", 2, INPUT_P2_UP, SC_I, NONE, PAD_UP, 0},                                              \
            {p "_p2_down", "P2 Down", 2, INPUT_P2_DOWN, SC_K, NONE, PAD_DOWN, 0},                                      \
            {p "_p2_left", "P2 Left", 2, INPUT_P2_LEFT, SC_J, NONE, PAD_LEFT, 0},                                      \
            {p "_p2_right", "P2 Right", 2, INPUT_P2_RIGHT, SC_L, NONE, PAD_RIGHT, 0},                                  \
            {p "_p2_b1", "P2 Button A", 2, INPUT_P2_B1, SC_F, NONE, PAD_A, 0},                                         \
            {p "_p2_b2", "P2 Button B", 2, INPUT_P2_B2, SC_G, NONE, PAD_B, 0},                                         \
            {p "_p2_b3", "P2 Button C", 2, INPUT_P2_B3, SC_H, NONE, PAD_X, 0},                                         \
            {p "_p2_b4", "P2 Button D", 2, INPUT_P2_B4, SC_T, NONE, PAD_Y, 0},                                         \
            {p "_p2_start", "P2 Start", 2, INPUT_P2_START, SC_2, NONE, PAD_START, 0},                                  \
            {p "_coin1", "Coin 1", 1, INPUT_COIN1, SC_5, NONE, PAD_BACK, 5},                                           \
            {p "_coin2", "Coin 2", 2, INPUT_COIN2, SC_6, NONE, PAD_BACK, 5},                                           \
            {p "_service1", "Service Coin", 0, INPUT_SERVICE1, SC_9, NONE, NONE, 5},                                   \
            {p "_service2", "Test Button (JAMMA)", 0, INPUT_SERVICE2, SC_F1, NONE, NONE, 0},                           \
            {p "_test", "Test Switch (S3)", 0, INPUT_TEST, SC_F2, NONE, NONE, 0},                                      \
    }

constexpr int INPUT_ROWS = 23;
// The rows keep the same order in every game and differ only in the key prefix, so saved bindings
// of one game never collide with another's.
const fe_input_def INPUTS[ADAPTER_GAME_COUNT][INPUT_ROWS] = {VTQ_INPUTS("vn"), VTQ_INPUTS("tl"), VTQ_INPUTS("cl")};
#undef VTQ_INPUTS
// Games 1 and 2 report one row fewer, which drops only the last row, the test switch, while the
// tables stay the same size.
const int32_t INPUT_COUNTS[ADAPTER_GAME_COUNT] = {INPUT_ROWS, INPUT_ROWS - 1, INPUT_ROWS - 1};

// Both masks fall within the low two bits, which is exactly what adapter_set_dips keeps from the
// DIP word.
const fe_dip_def DIPS[] = {
    {"service_mode", "Service Mode (S2:1)", 0, 0x1, 0, 2, {{"Off", 0}, {"On", 0x1}}},
    {"special_mode", "Special Mode (S2:2)", 0, 0x2, 0, 2, {{"Off", 0}, {"On", 0x2}}},
};

// adapter_init reports two gadgets, so the count there must change with this table.
const fe_gadget_def GADGETS[] = {
    {"version", "Current Game", adapter_gadget_version},
    {"native", "Recompiled Code", adapter_gadget_native},
};

// The frontend's ROM callbacks take no game argument, so each wrapper binds one fixed game index.
bool adapter_check_rom_game0(const char *p, char *e, size_t n) { return adapter_check_rom(0, p, e, n); }
bool adapter_check_rom_game1(const char *p, char *e, size_t n) { return adapter_check_rom(1, p, e, n); }
bool adapter_check_rom_game2(const char *p, char *e, size_t n) { return adapter_check_rom(2, p, e, n); }
bool adapter_load_rom_game0(const char *p, char *e, size_t n) { return adapter_load_rom(0, p, e, n); }
bool adapter_load_rom_game1(const char *p, char *e, size_t n) { return adapter_load_rom(1, p, e, n); }
bool adapter_load_rom_game2(const char *p, char *e, size_t n) { return adapter_load_rom(2, p, e, n); }

// Indexed by game in adapter_init; the order must match the wrappers' game numbers.
bool (*const CHECK_ROM[ADAPTER_GAME_COUNT])(const char *, char *, size_t) = {
    adapter_check_rom_game0, adapter_check_rom_game1, adapter_check_rom_game2};
bool (*const LOAD_ROM[ADAPTER_GAME_COUNT])(const char *, char *, size_t) = {
    adapter_load_rom_game0, adapter_load_rom_game1, adapter_load_rom_game2};

} // namespace

// game must be 0..2, because it also indexes INPUTS, INPUT_COUNTS, CHECK_ROM and LOAD_ROM without
// a bounds check.
fe_adapter *adapter_init(fe_adapter *record, int game)
{
    const romset_game *g = romset_game_by_index(game);
    // With a null record or an unknown game, the record is returned untouched.
    if (!record || !g)
        return record;
    // Everything from the rotation on starts cleared, so what is not filled is null.
    std::memset(reinterpret_cast<char *>(record) + offsetof(fe_adapter, rotation), 0,
                sizeof(fe_adapter) - offsetof(fe_adapter, rotation));
    record->id = g->id;
    record->title = g->title;
    record->subtitle = SUBTITLE;
    record->full_title = g->full_title;
    record->rom_hint = g->archive;
    record->width = BOARD_FRAME_WIDTH;
    record->height = BOARD_FRAME_HEIGHT;
    record->aspect = 4.0 / 3.0;
    record->rotation = 3;
    // This matches ADAPTER_SAMPLES_PER_FRAME, so the sound hand-over paces itself to the same
    // frame rate the frontend runs.
    record->fps = 60.024;
    record->audio_rate = 16000.0;
    record->audio_frames_max = ADAPTER_AUDIO_FRAMES_MAX;
    // A game without DIPs exposes no DIP word and no DIP table, and adapter_set_dips then leaves
    // the board alone.
    record->dip_words = g->has_dips ? 1 : 0;
    record->players = 2;
    record->inputs = INPUTS[game];
    record->input_count = INPUT_COUNTS[game];
    record->dips = g->has_dips ? DIPS : nullptr;
    record->dip_count = g->has_dips ? 2 : 0;
    record->gadgets = GADGETS;
    record->gadget_count = 2;
    record->check_rom = CHECK_ROM[game];
    record->load_rom = LOAD_ROM[game];
    record->unload = adapter_unload;
    record->reset = adapter_reset;
    record->set_dips = adapter_set_dips;
    record->set_inputs = adapter_set_inputs;
    record->run_frame = adapter_run_frame;
    // Only the 32-bit picture callback is offered.
    record->get_frame16 = nullptr;
    record->get_frame32 = adapter_get_frame32;
    record->save_state = adapter_save_state;
    record->check_state = adapter_check_state;
    record->load_state = adapter_load_state;
    record->rom_fingerprint = adapter_rom_fingerprint;
    record->runtime_version = ADAPTER_RUNTIME_VERSION;
    record->get_nvram = adapter_get_nvram;
    record->set_nvram = adapter_set_nvram;
    record->nvram_changed = adapter_nvram_changed;
    record->rewind_save = adapter_rewind_save;
    record->rewind_load = adapter_rewind_load;
    record->rewind_reset = adapter_rewind_reset;
    // Profiles are keyed by the game id, so each game keeps its own profile.
    record->profile_name = record->id;
    record->unplayable_reason = nullptr;
    record->rom_extensions = nullptr;
    return record;
}

void adapter_copy_text(char *buffer, size_t size, const char *text)
{
    // Passing text as an argument instead of as the format keeps any percent sign in it literal;
    // snprintf cuts the text to size - 1 characters and terminates it.
    if (buffer && size)
        std::snprintf(buffer, size, "%s", text);
}

bool adapter_gadget_version(char *buffer, size_t size)
{
    const romset_game *g = romset_game_by_index(adapter_game);
    // Returns false with no board running, and leaves the buffer unwritten.
    if (!adapter_running || !adapter_board || !g)
        return false;
    adapter_copy_text(buffer, size, g->title);
    return true;
}

bool adapter_gadget_native(char *buffer, size_t size)
{
    if (!adapter_running || !adapter_board)
        return false;
    const board *b = adapter_board;
    // With no buffer, it only reports that a board is running.
    if (!buffer || !size)
        return true;
    // With a block lookup installed, it reports the recompiled share of cycles. For example, 300
    // native and 100 interpreted give 75.00%.
    if (b->cpu.block_lookup) {
        const uint64_t native = b->cpu.cycles_native, interp = b->cpu.cycles_interp;
        // With no cycles counted yet, the share is 0 rather than a division by zero.
        const double share = native + interp ? 100.0 * double(native) / double(native + interp) : 0.0;
        std::snprintf(buffer, size, "SH-3 native %.2f%% (%u insns)", share,
                      b->recomp ? unsigned(b->recomp->insns_installed) : 0u);
    } else {
        std::snprintf(buffer, size, "SH-3: interpreter");
    }
    return true;
}
