// The menu kit (header, rows, footer, wrapped text), the menu stack with its
// navigation, toasts, and the row recorder the tests read screens through.
#pragma once

#include "frontend/fe_app.h"

union SDL_Event;

// Accent colours, by the accent setting; index 6 ("Per profile") takes the
// colour the game profile names.
constexpr int FE_ACCENT_COUNT = 6;
extern const char *const fe_accent_names[FE_ACCENT_COUNT + 1];
extern const uint32_t fe_accent_colours[FE_ACCENT_COUNT];

// Kit
uint32_t fe_accent_colour();
// The accent a profile names ("Azure" .. "Silver", exact case); Azure for
// null or any other name.
uint32_t fe_accent_by_name(const char *name);
void fe_menu_header(const char *title, const char *subtitle);
bool fe_menu_item(const char *label, const char *value, bool enabled, int *delta, const char *help);
void fe_menu_footer();
int fe_draw_text_wrapped(const char *text, int x, int y, int max_width, int size, int line_step, uint32_t colour,
                         int align);
// Shortens text in place from the end, the last characters replaced by "...",
// until it is no wider than room at size (texts under 5 bytes stay as they are).
void fe_text_shorten(char *text, int room, int size);

// Stack and navigation
void fe_menu_open(int menu);
void fe_menu_push(int menu);
void fe_menu_pop();
int fe_menu_top();
// The stack becomes [menu] (the overlay's open flag, inputs and sound are
// left alone); the header fades in again and the highlight jumps.
void fe_menu_reset_to(int menu);
void fe_game_resume();
// Navigation of the open overlay: one event of the pass into fe_app.nav, and
// the left sticks acting as a D-pad (with their repeat) at time `now`.
void fe_menu_gather(const SDL_Event *event);
void fe_menu_stick(uint64_t now);
void fe_toast(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Navigation gathering, called by the main loop. nav_clear starts a pass (every
// field 0, the mouse where it is now); gather takes one event while a menu is
// open; stick reads the left sticks once per pass.
void fe_menu_nav_clear();
void fe_menu_gather(const SDL_Event *event);
void fe_menu_stick(uint64_t now);
// One pass of the stick rule with the direction found (0 none, 1 up, 2 down,
// 3 left, 4 right).
void fe_menu_stick_direction(int direction, uint64_t now);
// Window pixels to output pixels (they differ on high-density displays).
void fe_mouse_to_output(int *x, int *y);

// The clock the menus use: the main loop's counter and its frequency.
uint64_t fe_ui_now();
uint64_t fe_ui_frequency();

// Row recorder: while on, every row a screen requests is recorded (also rows
// scrolled out of view, with shown = 0); each header starts a new record.
struct fe_recorded_row {
    char label[128];
    char value[128]; // as the screen gave it
    int enabled;
    int highlighted;
    char help[256];
    int shown;           // inside the visible window
    char displayed[128]; // the value as drawn: framed "<  %s  >" or shortened
};

struct fe_row_recorder {
    int on;
    int count;
    char title[128];
    char subtitle[128];
    char help_line[260]; // the footer's help line as drawn
    fe_recorded_row rows[64];
};

extern fe_row_recorder fe_recorder;
