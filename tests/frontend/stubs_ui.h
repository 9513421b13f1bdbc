// Stand-ins for the concerns the menus call but do not own (game start and
// end, save states, ROMs, settings, audio, the picture and the screens), for
// the ui tests, the gallery and the menu benchmark. Each records its calls.
#pragma once

#include "frontend/fe_app.h"

struct ui_stub_calls {
    uint64_t clock; // what fe_seams.counter returns
    int audio_open, audio_flush, audio_pause_on, audio_pause_off;
    int input_clear;
    int game_start, game_end, game_end_autosave;
    int draw_picture, draw_picture_dim;
    int window_apply;
    int video_upload;
    int state_save, state_save_slot;
    int state_load, state_load_slot;
    bool state_load_result;
    int slots_scan;
    int rom_load;
    bool rom_load_result;
    char rom_load_path[FE_MAX_PATH];
    int version_switch, version_switch_index;
    int rom_choose;
    bool rom_choose_accepts;
    char rom_choose_path[FE_MAX_PATH];
    int versions_refresh;
    int movie_play;
    int movie_record, movie_stop, rewind_reset, screenshot;
    bool movie_starts;
    int settings_defaults, bindings_defaults, settings_save;
    char states_dir[256];    // fe_state_path's folder
    uint32_t picture_colour; // what the stand-in picture fills its rectangle with
    // The stand-in screens: how often each was drawn, and rows activated.
    int drawn[FE_MENU_COUNT];
    int activated[FE_MENU_COUNT];
    int rows[FE_MENU_COUNT]; // rows of the generic screens (default 6)
    // When set, the stand-in screens let it draw them instead; true when it did.
    bool (*screen)(int id);
};

extern ui_stub_calls ui_stub;

// Zeroes fe_app and the stand-ins, installs the ui defaults (perf_freq 1 MHz).
void ui_stub_reset();
