// Start-up and shutdown: the command line, the data folder, the first window
// size. fe_run itself is declared in fe_entry.h; these pieces are apart so the
// tests can check them without a window.
#pragma once

#include <cstddef>
#include <cstdint>

// What the command line asked for.
struct fe_cmdline {
    const char *rom;        // null: none
    int fullscreen;         // -1 none, 0, 1
    int scale;              // 0 none
    int window_w, window_h; // 0 none
    int portable;
    const char *profile;
    const char *state;
    int no_menu;
    int rotate; // -1 none
    int help;   // --help or -h was met (parsing stopped there)
};

// Parses argv[1..]; --frames and --screenshot go straight into fe_app.
void fe_cmdline_parse(int argc, char **argv, fe_cmdline *cmd);
void fe_print_help(const char *program);
// The per-user folder name made from a title: a colon reads " -", the
// characters no file system takes become "_"; at most 125 bytes (+ NUL).
void fe_pref_name(const char *title, char *out, size_t size);
// The data folder: exe_dir when portable mode is asked for (flag or marker
// file), exe_dir is known and no AppImage runs; else the per-user folder,
// else exe_dir.
void fe_data_dir_choose(const char *exe_dir, int portable_flag, char *out, size_t size);
// The window size of the settings (lowering window_scale until the window
// fits the desktop); desktop_w/h 0 when unknown.
void fe_window_size(int desktop_w, int desktop_h, int *w, int *h);
// The program title, or the adapter's without a descriptor.
const char *fe_program_title();
