// The menu kit (header, rows, footer, wrapped text), the menu stack with its
// navigation, toasts, and the row recorder the tests read screens through.
#pragma once

#include "frontend/fe_app.h"

union SDL_Event;

// Kit
uint32_t fe_accent_colour();
void fe_menu_header(const char *title, const char *subtitle);
bool fe_menu_item(const char *label, const char *value, bool enabled, int *delta, const char *help);
void fe_menu_footer();
int fe_draw_text_wrapped(const char *text, int x, int y, int max_width, int size, int line_step, uint32_t colour,
                         int align);

// Stack and navigation
void fe_menu_open(int menu);
void fe_menu_push(int menu);
void fe_menu_pop();
int fe_menu_top();
void fe_game_resume();
// Navigation of the open overlay: one event of the pass into fe_app.nav, and
// the left sticks acting as a D-pad (with their repeat) at time `now`.
void fe_menu_gather(const SDL_Event *event);
void fe_menu_stick(uint64_t now);
void fe_toast(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Row recorder: while on, every row a screen draws is recorded.
struct fe_recorded_row {
    char label[128];
    char value[128];
    int enabled;
    int highlighted;
    char help[256];
};

struct fe_row_recorder {
    int on;
    int count;
    char title[128];
    fe_recorded_row rows[64];
};

extern fe_row_recorder fe_recorder;
