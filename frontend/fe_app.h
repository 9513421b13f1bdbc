// The frontend's whole state: one static record, `fe_app`, zeroed by
// fe_main (or fe_main_single) before fe_run starts, plus the small records and
// constants its groups are made of. Nothing here includes SDL: the SDL objects
// are held through forward declarations, so the parts of the frontend that do
// not draw or play (settings, profiles, containers, movies, the rewind ring,
// PNG, files) compile and test without it.
#pragma once

#include "frontend/fe_adapter.h"
#include "frontend/fe_files.h"

#include <cstddef>
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _SDL_GameController;
struct _SDL_AudioStream;

// ---------------------------------------------------------------------------
// Limits

constexpr int FE_MAX_VERSIONS = 8;
constexpr int FE_MAX_INPUTS = 40;
constexpr int FE_MAX_ADAPTER_GADGETS = 8;
constexpr int FE_BUILTIN_GADGETS = 3;
constexpr int FE_GADGET_COUNT = FE_BUILTIN_GADGETS + FE_MAX_ADAPTER_GADGETS; // 11
constexpr int FE_MAX_CONTROLLERS = 8;
constexpr int FE_MAX_PLAYERS = 4;
constexpr int FE_DIP_WORDS = 4;
constexpr int FE_SLOT_COUNT = 11; // 0 the autosave, 1..10 the numbered slots
constexpr int FE_MENU_DEPTH = 16;
constexpr int FE_MENU_COUNT = 20;
constexpr int FE_FEATURE_COUNT = 8;

// ---------------------------------------------------------------------------
// The program's versions

// Several versions (games) of one program, hosted together.
struct fe_descriptor {
    const char *id;    // program id: names the share folder of profiles
    const char *title; // program title: window, log, per-user folder
    const char *about; // About text, several lines
    const fe_adapter *adapters;
    int32_t adapter_count;          // 1..FE_MAX_VERSIONS
    const char *version_noun;       // "Game"
    const char *version_menu_title; // "Select Game"
};

// ---------------------------------------------------------------------------
// Bindings, hotkeys, features, gadgets

// One input or hotkey binding. key and alt_key are SDL scancodes (-1 none);
// pad is -1 none, 0..99 a controller button, FE_PAD_AXIS + axis * 2 + 1 the
// positive and FE_PAD_AXIS + axis * 2 the negative direction of a stick axis.
struct fe_binding {
    int32_t key;
    int32_t alt_key;
    int32_t pad;
};

constexpr int FE_PAD_AXIS = 100;

enum fe_hotkey {
    FE_HOTKEY_MENU,
    FE_HOTKEY_QUICK_SAVE,
    FE_HOTKEY_QUICK_LOAD,
    FE_HOTKEY_SLOT_PREV,
    FE_HOTKEY_SLOT_NEXT,
    FE_HOTKEY_SCREENSHOT,
    FE_HOTKEY_FULLSCREEN,
    FE_HOTKEY_REWIND,
    FE_HOTKEY_PAUSE,
    FE_HOTKEY_TOGGLE_FPS,
    FE_HOTKEY_RESET,
    FE_HOTKEY_COUNT
};

enum fe_feature {
    FE_FEATURE_SAVE_STATES,
    FE_FEATURE_REWIND,
    FE_FEATURE_NVRAM,
    FE_FEATURE_INPUT_MOVIES,
    FE_FEATURE_GADGETS,
    FE_FEATURE_INPUT_DISPLAY,
    FE_FEATURE_SCREENSHOTS,
    FE_FEATURE_WIDESCREEN,
};

enum fe_gadget {
    FE_GADGET_FPS,
    FE_GADGET_FRAME_TIME,
    FE_GADGET_INPUT_DISPLAY,
    // FE_BUILTIN_GADGETS + i: the adapter's gadget i
};

struct fe_gadget_config {
    int32_t enabled;
    int32_t position; // 0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 top centre, 5 bottom centre
    int32_t size;     // 0 small, 1 medium, 2 large
    int32_t offset_x; // UI pixels, -FE_GADGET_OFFSET_X_MAX..FE_GADGET_OFFSET_X_MAX
    int32_t offset_y; // -FE_GADGET_OFFSET_Y_MAX..FE_GADGET_OFFSET_Y_MAX
};

// The range of a gadget's offsets, in the editor and in settings.ini.
constexpr int32_t FE_GADGET_OFFSET_X_MAX = 400;
constexpr int32_t FE_GADGET_OFFSET_Y_MAX = 300;

// ---------------------------------------------------------------------------
// settings.ini

// The longest value of settings.ini, in bytes; longer ones are cut.
constexpr size_t FE_INI_VALUE_MAX = 2047;

// One key of the file. The value is held apart (malloc'd), so that a file of
// many short keys takes memory by what it holds.
struct fe_ini_entry {
    char section[48];
    char key[64];
    char *value;
};

// A place of the store's index: the hash of a section and key, and the
// position + 1 of their entry (0: a free place).
struct fe_ini_slot {
    uint32_t hash;
    int32_t entry;
};

// The ordered section/key/value store; keys this program does not know are
// kept so that they survive a save. The index finds an entry by its section
// and key: open addressing over index_size places (a power of two), at most
// half of them taken.
struct fe_ini {
    fe_ini_entry *entries;
    int32_t count;
    int32_t capacity;
    fe_ini_slot *index;
    int32_t index_size;
};

// The persisted options, one field per settings.ini key.
struct fe_settings {
    int32_t fullscreen;
    int32_t window_scale;
    int32_t scale_mode;
    int32_t aspect_mode;
    int32_t filter;
    int32_t vsync;
    int32_t pacing;
    int32_t scanlines;
    int32_t mask;
    int32_t mask_strength;
    int32_t brightness;
    int32_t gamma;
    int32_t border;
    int32_t rotation;
    int32_t volume;
    int32_t mute;
    int32_t latency_ms;
    char device[256];
    int32_t accent;
    int32_t autosave_exit;
    int32_t autosave_menu;
    int32_t pause_on_focus_loss;
    int32_t rewind;
    int32_t rewind_mb;
    int32_t deadzone;
    int32_t menu_combo;
    int32_t controller_of_player[FE_MAX_PLAYERS];
    uint16_t dip_words[FE_DIP_WORDS];
    fe_gadget_config gadgets[FE_GADGET_COUNT];
};

// ---------------------------------------------------------------------------
// Game profiles

struct fe_profile {
    int32_t valid;
    char path[512];
    char id[32];
    char title[96];
    char subtitle[128];
    char manufacturer[96];
    char year[16];
    char rom_hint[64];
    double aspect;         // 0: not given
    int32_t rotation;      // degrees, -1: not given
    int32_t players;       // 0: not given
    int32_t integer_scale; // -1: not given
    char accent[16];
    int32_t features[FE_FEATURE_COUNT]; // 1 true, 0 false, -1 null or not given
    char error[256];
};

// ---------------------------------------------------------------------------
// Frame step, audio, controllers

struct fe_input_state {
    uint32_t last_input;
    int32_t pulse_left[FE_MAX_INPUTS];
    int32_t held[FE_MAX_INPUTS];
    int32_t combo_prev;
    int32_t release_gate;
};

// What the audio device granted (the fields of SDL's audio spec the
// frontend uses).
struct fe_audio_spec {
    int32_t freq;
    uint16_t format;
    uint8_t channels;
    uint16_t samples;
};

struct fe_audio_out {
    uint32_t device; // SDL audio device id, 0: no audio
    _SDL_AudioStream *stream;
    fe_audio_spec spec;
    int32_t drops;
    int32_t underruns;
};

// ---------------------------------------------------------------------------
// Save states, movies, rewind

struct fe_slot_info {
    int32_t exists;
    int32_t valid;
    char error[160];
    int64_t saved_time;
    uint32_t frames;
    int32_t thumb_w;
    int32_t thumb_h;
    SDL_Texture *thumb; // RGB565, owned by the entry
};

struct fe_movie {
    void *record;  // the open recording (FILE *), or null
    uint8_t *play; // the whole file during playback, or null
    uint64_t play_size;
    uint64_t play_pos;
    char status[128];
};

constexpr int FE_REWIND_SLOTS = 4096;

struct fe_rewind_ring {
    void **entries;
    uint64_t *sizes;
    int32_t capacity;
    int32_t head;
    int32_t count;
    uint64_t total_bytes;
    uint64_t budget_bytes;
    int32_t rewinding;
};

// ---------------------------------------------------------------------------
// Menus

enum fe_menu_id {
    FE_MENU_MAIN,
    FE_MENU_PAUSE,
    FE_MENU_DISPLAY,
    FE_MENU_AUDIO,
    FE_MENU_CONTROLS,
    FE_MENU_PLAYER_CONTROLLERS,
    FE_MENU_HOTKEYS,
    FE_MENU_GAMEPLAY,
    FE_MENU_GADGETS,
    FE_MENU_EXTRAS,
    FE_MENU_ABOUT,
    FE_MENU_SAVE_SLOTS,
    FE_MENU_LOAD_SLOTS,
    FE_MENU_ROM_BROWSER,
    FE_MENU_CONFIRM,
    FE_MENU_MESSAGE,
    FE_MENU_KEY_CAPTURE,
    FE_MENU_GADGET_EDITOR,
    FE_MENU_VERSIONS,
    FE_MENU_ROM_CONFIG,
};

struct fe_menu_state {
    int32_t stack[FE_MENU_DEPTH];
    int32_t depth;
    int32_t cursor[FE_MENU_COUNT];
    int32_t scroll[FE_MENU_COUNT];
    float highlight_y;
    uint64_t changed_at;
};

// The navigation gathered in one main-loop pass.
struct fe_menu_input {
    int32_t up;
    int32_t down;
    int32_t left;
    int32_t right;
    int32_t accept;
    int32_t back;
    int32_t page_up;
    int32_t page_down;
    int32_t action; // 1 Tab / controller Y, 2 Delete / controller X
    int32_t mouse_x;
    int32_t mouse_y;
    int32_t mouse_moved;
    int32_t click;
    int32_t wheel;
};

struct fe_menu_layout {
    int32_t item_index;
    int32_t row_h;
    int32_t left;
    int32_t width;
    int32_t top;
    int32_t bottom;
    int32_t visible;
    int32_t menu_id;
};

enum fe_confirm_kind {
    FE_CONFIRM_PLAY_MOVIE,
    FE_CONFIRM_EXIT,
    FE_CONFIRM_MAIN_MENU,
    FE_CONFIRM_RESTART,
    FE_CONFIRM_LOAD_SLOT,
    FE_CONFIRM_OVERWRITE_SLOT,
    FE_CONFIRM_NEW_GAME,
    FE_CONFIRM_RESET_SETTINGS,
    FE_CONFIRM_DEFAULT_CONTROLS,
    FE_CONFIRM_DELETE_SLOT,
    FE_CONFIRM_SWITCH_ROM,
    FE_CONFIRM_SWITCH_VERSION,
};

struct fe_key_capture {
    int32_t index;
    int32_t kind; // 0 key, 1 alternate key, 2 controller
    int32_t is_hotkey;
    uint64_t started;
};

struct fe_browser {
    fe_dir_entry *entries;
    int32_t count;
    int32_t places;
    int32_t show_all;
};

enum fe_rom_status {
    FE_ROM_UNKNOWN,
    FE_ROM_READY,
    FE_ROM_NOT_SET,
    FE_ROM_NOT_USABLE,
    FE_ROM_NOT_PLAYABLE,
};

// ---------------------------------------------------------------------------
// The record

struct fe_app_state {
    // Versions and ROM paths
    const fe_descriptor *descriptor; // null when one adapter is hosted alone
    int32_t version;                 // index of the selected version
    fe_adapter adapter_copy;         // the selected version's record, with profile overrides
    const fe_adapter *adapter;       // points at adapter_copy
    char rom_path[FE_MAX_PATH];
    char rom_paths[FE_MAX_VERSIONS][FE_MAX_PATH];
    int64_t last_played[FE_MAX_VERSIONS];
    char browse_dir[FE_MAX_PATH];
    int32_t browse_version;
    int32_t rom_loaded;
    char status_text[512];

    // SDL objects and picture buffers
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *frame_texture;
    SDL_Texture *scanline_texture;
    SDL_Texture *mask_texture;
    SDL_Texture *glow_texture;
    struct {
        int32_t w, h, mask, strength;
        int32_t scanlines, rotation;
    } mask_key; // what mask_texture was made for
    uint32_t *frame32;
    uint16_t *frame16;
    uint32_t *frame_out;
    int16_t *audio_buf;
    uint8_t lut[256];
    int32_t lut_dirty;
    int32_t output_w;
    int32_t output_h;
    int32_t ui_unit;
    // The frame turned by the rotation setting (streaming, created on first
    // use) and the quarter turns it holds (0: not current); drawn in place of
    // a turned copy of frame_texture, which software renderers do slowly.
    SDL_Texture *turned_texture;
    int32_t turned_rotation;
    // Adds 1 whenever fe_video_upload changes the frame texture's pixels;
    // code that writes them in another way must add 1 too.
    uint32_t frame_serial;
    // The backdrop of a menu over the game (black, border, dimmed picture and
    // the panel shade), kept at the output's size while what it shows stays
    // the same (a render target; null until first use or when unsupported).
    SDL_Texture *backdrop_texture;
    struct {
        SDL_Renderer *renderer;
        SDL_Texture *frame;
        const fe_adapter *adapter;
        double aspect;
        uint32_t frame_serial, accent;
        int32_t w, h, frame_w, frame_h, scale_filter;
        int32_t border, filter, rotation, scale_mode, aspect_mode, scanlines, mask, mask_strength;
    } backdrop_key; // what backdrop_texture shows; renderer null: nothing

    // Data folder
    char exe_dir[FE_MAX_PATH];
    char data_dir[FE_MAX_PATH];
    char settings_path[FE_MAX_PATH];
    char states_dir[FE_MAX_PATH];
    char screenshots_dir[FE_MAX_PATH];
    char nvram_dir[FE_MAX_PATH];
    char movies_dir[FE_MAX_PATH];
    char log_path[FE_MAX_PATH];
    char screenshot_path[FE_MAX_PATH];

    // Settings, bindings, hotkeys
    fe_ini ini;
    fe_settings settings;
    fe_binding bindings[FE_MAX_INPUTS];
    fe_binding hotkeys[FE_HOTKEY_COUNT];

    // Profile and features
    fe_profile profile;
    fe_profile version_profiles[FE_MAX_VERSIONS];
    int32_t version_profiles_loaded;
    int32_t features[FE_FEATURE_COUNT];
    char features_text[400];

    // Run flags and timing
    int32_t quit;
    int32_t running;
    int32_t paused;
    int32_t menu_open;
    int64_t frames_limit;
    uint64_t frame_count;
    double frame_ms_avg;
    uint64_t perf_freq;
    uint64_t last_tick;
    double pace_acc_ms;
    uint64_t stats_tick;
    int32_t stats_frames;
    int32_t stats_presents;
    double fps;
    double present_fps;

    // Input, controllers, audio
    _SDL_GameController *controllers[FE_MAX_CONTROLLERS];
    int32_t controller_count;
    fe_input_state input;
    fe_audio_out audio;

    // Save states, rewind, movies
    int32_t slot; // 1..10, the quick-save slot
    fe_slot_info slots[FE_SLOT_COUNT];
    int32_t slots_dirty;
    fe_rewind_ring rewind;
    fe_movie movie;

    // Menus and dialogs
    fe_menu_state menu;
    fe_menu_input nav;
    fe_menu_layout layout;
    char help_text[256];
    char toast[160];
    uint64_t toast_until;
    int32_t confirm_kind;
    int32_t confirm_value;
    char confirm_text[256];
    char confirm_path[FE_MAX_PATH]; // the ROM waiting for a switch confirm
    char message_title[64];
    char message_text[700];
    fe_key_capture capture;
    int32_t gadget_edit;
    fe_browser browser;
    int32_t version_status[FE_MAX_VERSIONS];
    char version_status_text[FE_MAX_VERSIONS][300];
    int32_t stick_dir;   // the left stick's last menu direction (0 none, 1 up, 2 down, 3 left, 4 right)
    uint64_t stick_next; // counter time of its next repeat
    int32_t mouse_seen;  // a motion event has given a position
    int32_t mouse_last_x;
    int32_t mouse_last_y;
};

extern fe_app_state fe_app;
