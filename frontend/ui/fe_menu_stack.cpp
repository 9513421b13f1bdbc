// The menu overlay: the stack of open screens with one cursor and scroll per
// screen, opening it (the game, its inputs and its sound stop) and resuming the
// game, toasts, and the navigation the main loop gathers for the screens from
// keys, controller buttons, the mouse, the wheel and the left sticks.
#include "frontend/fe_audio.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_loop.h"
#include "frontend/ui/fe_menu.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A left-stick deflection counts only beyond this magnitude, out of SDL's signed 16-bit axis
// range.
constexpr int STICK_THRESHOLD = 20000;
constexpr int STICK_FIRST_REPEAT_MS = 350;
constexpr int STICK_REPEAT_MS = 110;

// Every stack change records when the top screen changed and resets highlight_y to -1.
void top_changed()
{
    fe_app.menu.changed_at = fe_ui_now();
    fe_app.menu.highlight_y = -1;
}

// Nothing the game saw before the menu may count as a new press afterwards.
void release_game_inputs()
{
    // The adapter's inputs are zeroed only when it has a set_inputs callback and a ROM is loaded.
    fe_input_clear();
    if (fe_app.adapter && fe_app.adapter->set_inputs && fe_app.rom_loaded)
        fe_app.adapter->set_inputs(0);
}

} // namespace

// A counter in fe_seams, when set, replaces the SDL performance counter.
uint64_t fe_ui_now() { return fe_seams.counter ? fe_seams.counter() : SDL_GetPerformanceCounter(); }

uint64_t fe_ui_frequency() { return fe_app.perf_freq ? fe_app.perf_freq : SDL_GetPerformanceFrequency(); }

// An empty stack reports FE_MENU_MAIN as the top.
int fe_menu_top() { return fe_app.menu.depth > 0 ? fe_app.menu.stack[fe_app.menu.depth - 1] : FE_MENU_MAIN; }

void fe_menu_push(int menu)
{
    // A push beyond FE_MENU_DEPTH is dropped, but top_changed still runs.
    if (fe_app.menu.depth < FE_MENU_DEPTH)
        fe_app.menu.stack[fe_app.menu.depth++] = menu;
    top_changed();
}

void fe_menu_pop()
{
    // Popping an empty stack leaves depth at 0.
    if (fe_app.menu.depth > 0)
        fe_app.menu.depth--;
    top_changed();
}

void fe_menu_reset_to(int menu)
{
    fe_app.menu.stack[0] = menu;
    fe_app.menu.depth = 1;
    top_changed();
}

void fe_menu_open(int menu)
{
    fe_app.menu_open = 1;
    fe_menu_reset_to(menu);
    // The slot screens rescan their slots when opened this way.
    if (menu == FE_MENU_SAVE_SLOTS || menu == FE_MENU_LOAD_SLOTS)
        fe_app.slots_dirty = 1;
    release_game_inputs();
    // Queued audio is flushed before pausing, so nothing stale plays on resume.
    fe_audio_flush();
    fe_audio_pause(1);
}

void fe_game_resume()
{
    fe_app.menu_open = 0;
    // Depth 0 empties the stack. release_gate is raised along with clearing the inputs.
    fe_app.menu.depth = 0;
    fe_app.input.release_gate = 1;
    release_game_inputs();
    // The pacing accumulator and last_tick restart from now, so game pacing begins afresh after
    // the menu.
    fe_app.pace_acc_ms = 0;
    fe_app.last_tick = fe_ui_now();
    fe_audio_pause(0);
}

void fe_toast(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe_app.toast, sizeof fe_app.toast, format, args);
    va_end(args);
    // Toasts last two seconds: now plus twice the counter frequency. Each toast is also logged.
    fe_app.toast_until = fe_ui_now() + 2 * fe_ui_frequency();
    fe_log("%s", fe_app.toast);
}

// Scales window coordinates to renderer output pixels. For example, a 1280-wide window with
// 2560-wide output maps x 100 to 200. The 64-bit product avoids overflow. On any failure or zero
// size, x and y are left as given.
void fe_mouse_to_output(int *x, int *y)
{
    if (!fe_app.window || !fe_app.renderer)
        return;
    int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
    SDL_GetWindowSize(fe_app.window, &window_w, &window_h);
    if (SDL_GetRendererOutputSize(fe_app.renderer, &output_w, &output_h) != 0)
        return;
    if (window_w <= 0 || window_h <= 0 || output_w <= 0 || output_h <= 0)
        return;
    *x = int(int64_t(*x) * output_w / window_w);
    *y = int(int64_t(*y) * output_h / window_h);
}

void fe_menu_nav_clear()
{
    // Nav is zeroed, then the mouse position is read afresh, so hover works even without a motion
    // event.
    std::memset(&fe_app.nav, 0, sizeof fe_app.nav);
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    fe_mouse_to_output(&x, &y);
    fe_app.nav.mouse_x = x;
    fe_app.nav.mouse_y = y;
}

void fe_menu_gather(const SDL_Event *event)
{
    fe_menu_input &nav = fe_app.nav;
    switch (event->type) {
    case SDL_KEYDOWN: {
        // Held arrows and page keys repeat. Accept, back and action ignore key repeats.
        bool repeat = event->key.repeat != 0;
        switch (event->key.keysym.scancode) {
        case SDL_SCANCODE_UP:
            nav.up = 1;
            break;
        case SDL_SCANCODE_DOWN:
            nav.down = 1;
            break;
        case SDL_SCANCODE_LEFT:
            nav.left = 1;
            break;
        case SDL_SCANCODE_RIGHT:
            nav.right = 1;
            break;
        case SDL_SCANCODE_PAGEUP:
            nav.page_up = 1;
            break;
        case SDL_SCANCODE_PAGEDOWN:
            nav.page_down = 1;
            break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            // Alt+Return belongs to the fullscreen toggle, not to the row under the cursor.
            if (!repeat && !(event->key.keysym.mod & KMOD_ALT))
                nav.accept = 1;
            break;
        case SDL_SCANCODE_SPACE:
            if (!repeat)
                nav.accept = 1;
            break;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_BACKSPACE:
            if (!repeat)
                nav.back = 1;
            break;
        case SDL_SCANCODE_TAB:
            if (!repeat)
                nav.action = 1;
            break;
        // Tab and Y give action 1; Delete and X give action 2. The slot screens treat action 2 as
        // delete.
        case SDL_SCANCODE_DELETE:
            if (!repeat)
                nav.action = 2;
            break;
        default:
            break;
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
        switch (event->cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            nav.up = 1;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            nav.down = 1;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            nav.left = 1;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            nav.right = 1;
            break;
        case SDL_CONTROLLER_BUTTON_A:
            nav.accept = 1;
            break;
        case SDL_CONTROLLER_BUTTON_B:
            nav.back = 1;
            break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            nav.page_up = 1;
            break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            nav.page_down = 1;
            break;
        case SDL_CONTROLLER_BUTTON_Y:
            nav.action = 1;
            break;
        case SDL_CONTROLLER_BUTTON_X:
            nav.action = 2;
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION: {
        int x = event->motion.x, y = event->motion.y;
        fe_mouse_to_output(&x, &y);
        // The first motion only sets the baseline. mouse_moved is raised only when a later
        // position differs from the last one.
        if (fe_app.mouse_seen && (x != fe_app.mouse_last_x || y != fe_app.mouse_last_y))
            nav.mouse_moved = 1;
        fe_app.mouse_seen = 1;
        fe_app.mouse_last_x = x;
        fe_app.mouse_last_y = y;
        nav.mouse_x = x;
        nav.mouse_y = y;
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        int x = event->button.x, y = event->button.y;
        fe_mouse_to_output(&x, &y);
        nav.mouse_x = x;
        nav.mouse_y = y;
        // A left click accepts at the pointer, and a right click counts as back.
        if (event->button.button == SDL_BUTTON_LEFT)
            nav.click = 1;
        else if (event->button.button == SDL_BUTTON_RIGHT)
            nav.back = 1;
        break;
    }
    case SDL_MOUSEWHEEL:
        // Wheel steps add up over all events gathered in one frame.
        nav.wheel += event->wheel.y;
        break;
    default:
        break;
    }
}

void fe_menu_stick_direction(int direction, uint64_t now)
{
    // Direction 0 clears stick_dir, so the next deflection fires at once.
    if (direction == 0) {
        fe_app.stick_dir = 0;
        return;
    }
    bool same = direction == fe_app.stick_dir;
    // A held direction fires again only once stick_next has passed. A new direction fires
    // immediately.
    if (same && now < fe_app.stick_next)
        return;
    fe_menu_input &nav = fe_app.nav;
    // The codes are 1 up, 2 down, 3 left, and any other value right.
    if (direction == 1)
        nav.up = 1;
    else if (direction == 2)
        nav.down = 1;
    else if (direction == 3)
        nav.left = 1;
    else
        nav.right = 1;
    // The first repeat waits 350 ms and later ones 110 ms.
    uint64_t ms = same ? STICK_REPEAT_MS : STICK_FIRST_REPEAT_MS;
    // ms * frequency / 8 / 125 equals ms * frequency / 1000 in integers. With a 10,000,000 Hz
    // counter, 350 ms becomes 3,500,000 ticks.
    fe_app.stick_next = now + ms * fe_ui_frequency() / 8 / 125;
    fe_app.stick_dir = direction;
}

void fe_menu_stick(uint64_t now)
{
    int direction = 0;
    // The first controller whose stick passes the threshold decides. Vertical is checked before
    // horizontal, so a diagonal counts as up or down.
    for (int i = 0; i < fe_app.controller_count && i < FE_MAX_CONTROLLERS && direction == 0; i++) {
        SDL_GameController *pad = fe_app.controllers[i];
        if (!pad)
            continue;
        int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        if (y < -STICK_THRESHOLD)
            direction = 1;
        else if (y > STICK_THRESHOLD)
            direction = 2;
        else if (x < -STICK_THRESHOLD)
            direction = 3;
        else if (x > STICK_THRESHOLD)
            direction = 4;
    }
    fe_menu_stick_direction(direction, now);
}
