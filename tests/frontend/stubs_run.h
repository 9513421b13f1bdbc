// Stand-ins for the concerns the run, loop, frame, ROM and NVRAM code calls
// (settings, profiles, picture, sound, controllers, hotkeys, states, movies,
// rewind, screenshots, menus, dialogs, presentation), and the record through
// which a test sees what they were asked to do. Small honest versions: a
// toast logs its text, the picture is copied to the window, sound is queued
// on the device, settings.ini keeps the few keys these tests use.
#pragma once

#include <cstdint>

struct stub_record {
    int menu_open_calls;
    int last_menu_opened;
    int push_calls;
    int confirm_calls;
    int confirm_kind;
    char confirm_text[256];
    int message_calls;
    char message_title[64];
    char message_text[700];
    int toast_calls;
    char toast[160];
    int save_slot_calls;
    int last_save_slot;
    int load_slot_calls;
    int last_load_slot;
    int screenshot_calls;
    int settings_saves;
    int saved_window_scale;
    int movie_stop_calls;
    int rewind_reset_calls;
    int rewind_captures;
    int rewind_restores;
    bool rewind_restore_result;
    int rewind_frees;
    int audio_opens;
    int audio_flushes;
    int audio_queue_calls;
    int audio_queued_frames;
    int presents;
    int quit_after_presents; // push SDL_QUIT after this many presents (0: never)
    void (*on_present)();    // called at every present
    bool combo_held;
    int gather_calls;
    int stick_calls;
    int key_capture_calls;
    int window_applies;
    int uploads;
    int versions_refreshes;
    int controllers_opens;
    int slots_scans;
    int slots_frees;
    int profile_applies;
    int settings_read_versions;
    int dips_loads;
    int window_w_at_first_present;
    int window_h_at_first_present;
};

extern stub_record stubs;
void stubs_reset();
