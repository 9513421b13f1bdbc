// The three dialogs that sit on top of the menu stack: the yes/no confirm with
// its twelve actions, the message box, and key capture with its timeout. The
// screen beneath a dialog is drawn by the presentation step with an empty
// navigation record, so it shows but never reacts.
#include "frontend/ui/fe_dialogs.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_rom.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"

#include <SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The key capture screen closes itself after this many seconds with nothing stored.
// fe_dialog_key_capture counts down from capture.started against it.
constexpr double CAPTURE_SECONDS = 5.0;
// A stick must pass this magnitude (SDL axes run from -32768 to 32767) before its motion counts as
// a capture. Smaller motions, resting drift included, are taken and ignored.
constexpr int AXIS_CAPTURE_THRESHOLD = 24000;

// Sizes are given in hundredths of the UI unit. With ui_unit 120, ui(250) is 120 * 250 / 100 = 300
// pixels; the integer division truncates.
int ui(int n) { return fe_app.ui_unit * n / 100; }

// The test is half-open, so the right and bottom edges are outside and two touching buttons never
// both claim a point.
bool inside(int x, int y, int left, int top, int w, int h)
{
    return x >= left && x < left + w && y >= top && y < top + h;
}

// Copies at most size - 1 bytes and always terminates the result, so a long text is cut rather
// than overrunning out. size must be at least 1.
void copy_text(char *out, size_t size, const char *text)
{
    size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Starts a new record for a dialog when the recorder is on. The title and subtitle replace the
// previous screen's, and the help line and row count are cleared so the buttons that follow belong
// to this dialog.
void record_dialog(const char *title, const char *subtitle)
{
    if (!fe_recorder.on)
        return;
    copy_text(fe_recorder.title, sizeof fe_recorder.title, title);
    copy_text(fe_recorder.subtitle, sizeof fe_recorder.subtitle, subtitle);
    fe_recorder.help_line[0] = 0;
    fe_recorder.count = 0;
}

void record_button(const char *label, bool highlighted)
{
    // Rows past the recorder's capacity are dropped without notice.
    if (!fe_recorder.on || fe_recorder.count >= int(std::size(fe_recorder.rows)))
        return;
    fe_recorded_row &row = fe_recorder.rows[fe_recorder.count++];
    // Zeroing clears the value, help and displayed fields, which buttons never set.
    std::memset(&row, 0, sizeof row);
    copy_text(row.label, sizeof row.label, label);
    row.enabled = 1;
    row.highlighted = highlighted;
    row.shown = 1;
}

// Restores every default, then pushes it into the live state. lut_dirty makes the next upload
// rebuild the brightness and gamma table, an existing texture and renderer take the filter and
// vsync settings, the window is resized and the audio is reopened.
void reset_settings()
{
    fe_settings_defaults();
    fe_bindings_defaults();
    fe_hotkeys_defaults();
    fe_app.lut_dirty = 1;
    if (fe_app.frame_texture)
        SDL_SetTextureScaleMode(fe_app.frame_texture,
                                fe_app.settings.filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (fe_app.renderer)
        SDL_RenderSetVSync(fe_app.renderer, fe_app.settings.vsync ? 1 : 0);
    if (fe_app.window)
        fe_window_apply();
    fe_audio_open();
    // Reopening the audio may leave it playing while the menu is open, so it is paused again.
    if (fe_app.menu_open && fe_app.audio.device)
        fe_audio_pause(1);
    fe_settings_save();
    fe_toast("All settings restored");
}

void switch_rom()
{
    // The path waits in a buffer of its own, as long as any path, so the
    // question's text can never have cut it.
    char path[FE_MAX_PATH];
    std::snprintf(path, sizeof path, "%s", fe_app.confirm_path);
    // The running game is ended, with the autosave setting for leaving to the menu, before the new
    // ROM is loaded.
    fe_game_end(fe_app.settings.autosave_menu);
    if (fe_rom_load(path)) {
        fe_settings_save();
        fe_toast("ROM ready: %s", fe_path_basename(path));
        fe_menu_reset_to(FE_MENU_MAIN);
    } else {
        // On failure the message box shows fe_app.status_text as the reason.
        fe_message_box("ROM not usable", "%s", fe_app.status_text);
    }
}

// Carries out a confirmed action. It runs only after the confirm screen has been popped, so any
// push, pop or reset here acts on the stack beneath it.
void confirm_yes(int kind, int value)
{
    const fe_settings &settings = fe_app.settings;
    switch (kind) {
    case FE_CONFIRM_PLAY_MOVIE:
        // Any value other than 99 does nothing.
        if (value == 99) {
            fe_movie_play_latest();
            // The game resumes only when playback actually started.
            if (fe_app.movie.play)
                fe_game_resume();
        }
        break;
    case FE_CONFIRM_EXIT:
        fe_game_end(settings.autosave_exit);
        fe_app.quit = 1;
        break;
    case FE_CONFIRM_MAIN_MENU:
        fe_game_end(settings.autosave_menu);
        fe_menu_reset_to(FE_MENU_MAIN);
        break;
    case FE_CONFIRM_RESTART:
    case FE_CONFIRM_NEW_GAME:
        fe_game_start();
        fe_game_resume();
        break;
    case FE_CONFIRM_LOAD_SLOT:
        // The slot is remembered and the game resumed only when the load succeeds. Slot 0 can be
        // loaded but never becomes the current slot.
        if (fe_state_load_slot(value)) {
            if (value != 0)
                fe_app.slot = value;
            fe_game_resume();
        }
        break;
    case FE_CONFIRM_OVERWRITE_SLOT:
        fe_state_save_slot(value);
        fe_app.slot = value;
        fe_slots_scan();
        // After the slot screen is popped, the game resumes only if the pause menu is then on top;
        // reached from elsewhere, the menus stay open.
        fe_menu_pop(); // the slot screen
        if (fe_app.menu.depth > 0 && fe_menu_top() == FE_MENU_PAUSE)
            fe_game_resume();
        break;
    case FE_CONFIRM_RESET_SETTINGS:
        reset_settings();
        break;
    case FE_CONFIRM_DEFAULT_CONTROLS:
        fe_bindings_defaults();
        fe_hotkeys_defaults();
        // Besides bindings and hotkeys, only the stick deadzone and the menu combo go back to
        // fixed values; the other settings are kept.
        fe_app.settings.deadzone = 30;
        fe_app.settings.menu_combo = 0;
        fe_settings_save();
        fe_toast("Default controls restored");
        break;
    case FE_CONFIRM_DELETE_SLOT: {
        char path[FE_MAX_PATH];
        // The file is removed only when a path can be made for the slot. The slot list is marked
        // for a rescan either way.
        if (fe_state_path(value, path, sizeof path))
            std::remove(path);
        fe_app.slots_dirty = 1;
        break;
    }
    case FE_CONFIRM_SWITCH_ROM:
        switch_rom();
        break;
    case FE_CONFIRM_SWITCH_VERSION:
        fe_game_end(settings.autosave_menu);
        fe_version_switch(value);
        // The main menu's cursor and scroll are zeroed so the new version's main menu starts at
        // the top.
        fe_app.menu.cursor[FE_MENU_MAIN] = 0;
        fe_app.menu.scroll[FE_MENU_MAIN] = 0;
        fe_menu_reset_to(FE_MENU_MAIN);
        break;
    default:
        break;
    }
}

// Finds the binding a capture writes into: a hotkey by index, or a game input bounded by both the
// adapter's input count and FE_MAX_INPUTS. It is null for an out-of-range index or when there is
// no adapter.
fe_binding *captured_binding()
{
    const fe_key_capture &capture = fe_app.capture;
    if (capture.is_hotkey)
        return capture.index >= 0 && capture.index < FE_HOTKEY_COUNT ? &fe_app.hotkeys[capture.index] : nullptr;
    int inputs = fe_app.adapter ? std::min(fe_app.adapter->input_count, FE_MAX_INPUTS) : 0;
    return capture.index >= 0 && capture.index < inputs ? &fe_app.bindings[capture.index] : nullptr;
}

const char *captured_name()
{
    const fe_key_capture &capture = fe_app.capture;
    // A null binding gives an empty name, which also guards the array lookups below.
    if (!captured_binding())
        return "";
    if (capture.is_hotkey)
        return fe_hotkey_names[capture.index].label;
    const char *label = fe_app.adapter->inputs[capture.index].label;
    return label ? label : "";
}

} // namespace

void fe_confirm(int kind, int value, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The question is cut to the size of confirm_text.
    std::vsnprintf(fe_app.confirm_text, sizeof fe_app.confirm_text, format, args);
    va_end(args);
    fe_app.confirm_kind = kind;
    fe_app.confirm_value = value;
    // Cursor 1 highlights "No", so an accept pressed by chance does not carry out the action.
    fe_app.menu.cursor[FE_MENU_CONFIRM] = 1;
    fe_menu_push(FE_MENU_CONFIRM);
}

void fe_message_box(const char *title, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe_app.message_text, sizeof fe_app.message_text, format, args);
    va_end(args);
    std::snprintf(fe_app.message_title, sizeof fe_app.message_title, "%s", title ? title : "");
    fe_log("%s: %s", fe_app.message_title, fe_app.message_text);
    // When no menu is open, the overlay opens with the message box as its only screen; otherwise
    // the box goes on top of the stack.
    if (fe_app.menu_open)
        fe_menu_push(FE_MENU_MESSAGE);
    else
        fe_menu_open(FE_MENU_MESSAGE);
}

void fe_dialog_confirm()
{
    SDL_Renderer *r = fe_app.renderer;
    const fe_menu_input &nav = fe_app.nav;
    int U = fe_app.ui_unit, out_w = fe_app.output_w, out_h = fe_app.output_h;
    uint32_t accent = fe_accent_colour();

    // A translucent full-screen darkening goes over the screen drawn beneath.
    fe_fill_rect(r, 0, 0, out_w, out_h, 0xa0000000);
    int w = ui(760), h = ui(250);
    int x = (out_w - w) / 2, y = (out_h - h) / 2;
    fe_fill_rounded_rect(r, x, y, w, h, ui(16), 0xfc261b18);
    fe_fill_rect(r, x, y, w, U / 25, accent);
    fe_draw_text_wrapped(fe_app.confirm_text, out_w / 2, y + ui(40), w - ui(64), ui(22), ui(32), 0xfff0eae8, 1);

    int &cursor = fe_app.menu.cursor[FE_MENU_CONFIRM];
    // The keys set the cursor rather than move it: up or left picks Yes, down or right picks No.
    // With both pressed, No wins because it is checked second.
    if (nav.up || nav.left)
        cursor = 0;
    if (nav.down || nav.right)
        cursor = 1;
    static const char *const labels[2] = {"Yes", "No"};
    int button_w = ui(200), button_h = ui(56), button_y = y + h - ui(36) - ui(56);
    int button_x[2] = {out_w / 2 - U / 5 - ui(200), out_w / 2 + U / 5};
    bool hover[2];
    for (int i = 0; i < 2; i++) {
        // Hovering moves the highlight only in a pass where the mouse moved, so a resting pointer
        // does not undo the keys. A click still goes by hover alone.
        hover[i] = inside(nav.mouse_x, nav.mouse_y, button_x[i], button_y, button_w, button_h);
        if (hover[i] && nav.mouse_moved)
            cursor = i;
    }
    record_dialog(fe_app.confirm_text, "");
    for (int i = 0; i < 2; i++) {
        bool on = cursor == i;
        fe_fill_rounded_rect(r, button_x[i], button_y, button_w, button_h, U / 10, on ? accent : 0xff3e302c);
        fe_draw_text(r, labels[i], button_x[i] + button_w / 2, button_y + (button_h - fe_line_height(ui(24))) / 2,
                     ui(24), on ? 0xff100c0a : 0xffe8e0dc, 1);
        record_button(labels[i], on);
    }

    // Answer 0 is Yes and 1 is No. Back always means No, even with Yes highlighted; accept follows
    // the cursor; a click counts only on a button.
    int answer = -1;
    if (nav.back)
        answer = 1;
    else if (nav.accept)
        answer = cursor == 0 ? 0 : 1;
    else if (nav.click && hover[0])
        answer = 0;
    else if (nav.click && hover[1])
        answer = 1;
    if (answer < 0)
        return;
    // The dialog is popped before the action runs, so an action that pushes, pops or resets the
    // stack acts on the screen beneath.
    fe_menu_pop();
    if (answer == 0)
        confirm_yes(fe_app.confirm_kind, fe_app.confirm_value);
}

void fe_dialog_message()
{
    SDL_Renderer *r = fe_app.renderer;
    const fe_menu_input &nav = fe_app.nav;
    int U = fe_app.ui_unit, out_w = fe_app.output_w, out_h = fe_app.output_h;

    fe_fill_rect(r, 0, 0, out_w, out_h, 0xaa000000);
    int w = 9 * U, h = ui(380);
    int x = (out_w - w) / 2, y = (out_h - h) / 2;
    fe_fill_rounded_rect(r, x, y, w, h, ui(16), 0xfc261b18);
    fe_fill_rect(r, x, y, w, U / 25, 0xff5878ec);
    fe_draw_text(r, fe_app.message_title, x + ui(36), y + ui(28), ui(30), 0xfffaf6f4, 0);
    record_dialog(fe_app.message_title, fe_app.message_text);

    // The body: explicit lines, each shortened to the box as wrapped text
    // is; what does not fit in the box is not shown.
    const char *p = fe_app.message_text;
    // Lines are drawn from ui(84) below the box's top while they start above ui(80) from its
    // bottom, which leaves the prompt line clear.
    int line_y = y + ui(84), room = w - ui(72), size = U / 5;
    char line[200];
    while (*p && line_y < y + h - ui(80)) {
        // A line feed at the start of a line adds only half a line step, so a blank line in the
        // text makes a small gap.
        if (*p == '\n') {
            line_y += ui(14);
            p++;
            continue;
        }
        int n = 0;
        // At most 199 bytes are taken into the 200-byte buffer; the rest of a longer line
        // continues on the next pass.
        while (p[n] && p[n] != '\n' && n < 199)
            n++;
        std::memcpy(line, p, size_t(n));
        line[n] = 0;
        // While the line is too wide, it is cut at its last space or slash after the first byte.
        // "C:/games/rom.bin" too wide becomes "C:/games", and the next line starts at "/rom.bin".
        while (n >= 2 && fe_text_width(line, size) > room) {
            int k = 0;
            for (int j = n - 1; j >= 1 && k == 0; j--)
                if (line[j] == ' ' || line[j] == '/' || line[j] == '\\')
                    k = j;
            if (k == 0) {
                k = n - 1;
                // With no break point the last character goes. Backing k over continuation bytes
                // (10xxxxxx) lands it on a lead byte, so a UTF-8 character is never split.
                while (k > 1 && (uint8_t(line[k]) & 0xC0) == 0x80)
                    k--;
            }
            n = k;
            line[n] = 0;
        }
        fe_draw_text(r, line, x + ui(36), line_y, size, 0xffded6d2, 0);
        p += n;
        // A space or line feed at the cut is skipped so the next line does not start with it; a
        // slash stays and starts the next line.
        if (*p == ' ' || *p == '\n')
            p++;
        line_y += ui(28);
    }
    fe_draw_text(r, "Press Enter / A to continue", x + w - ui(36), y + h - ui(52), ui(18), 0xffa0928c, 2);

    // Any accept, back or click closes the box, wherever the mouse is.
    if (nav.accept || nav.back || nav.click)
        fe_menu_pop();
}

void fe_dialog_key_capture()
{
    SDL_Renderer *r = fe_app.renderer;
    int out_w = fe_app.output_w, out_h = fe_app.output_h;
    const fe_key_capture &capture = fe_app.capture;

    fe_fill_rect(r, 0, 0, out_w, out_h, 0xaa000000);
    fe_fill_rounded_rect(r, out_w / 2 - ui(360), out_h / 2 - ui(110), ui(720), ui(220), ui(14), 0xfa261b18);
    // Kind 2 waits for a controller. Other kinds take a key: kind 1 into the alternative key, any
    // other kind into the main key.
    const char *prompt = capture.kind == 2 ? "Press a controller button or move a stick for" : "Press a key for";
    fe_draw_text(r, prompt, out_w / 2, out_h / 2 - ui(70), ui(24), 0xffd6ccc8, 1);
    const char *name = captured_name();
    fe_draw_text(r, name, out_w / 2, out_h / 2 - ui(30), ui(36), fe_accent_colour(), 1);
    record_dialog(prompt, name);

    uint64_t now = fe_ui_now();
    // A clock reading before capture.started counts as no time elapsed. With 1.4 s elapsed, 3.6 s
    // remain and "%.0f" shows "Waiting 4 s".
    double elapsed = now > capture.started ? double(now - capture.started) / double(fe_ui_frequency()) : 0.0;
    double remaining = CAPTURE_SECONDS - elapsed;
    char waiting[64];
    std::snprintf(waiting, sizeof waiting, "Waiting %.0f s  -  Esc cancels", std::max(0.0, remaining));
    fe_draw_text(r, waiting, out_w / 2, out_h / 2 + ui(40), fe_app.ui_unit / 5, 0xffa0928c, 1);
    record_button(waiting, false);
    // On timeout the screen closes with nothing stored.
    if (remaining <= 0)
        fe_menu_pop();
}

bool fe_key_capture_event(const SDL_Event *event)
{
    // Returning false leaves the event to normal handling.
    if (!fe_app.menu_open || fe_menu_top() != FE_MENU_KEY_CAPTURE)
        return false;
    const fe_key_capture &capture = fe_app.capture;
    fe_binding *binding = captured_binding();
    switch (event->type) {
    case SDL_KEYDOWN: {
        if (event->key.repeat)
            return true;
        int scancode = event->key.keysym.scancode;
        // Alt+Return is the fullscreen toggle, not a key to bind.
        bool alt_return = (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) &&
                          (event->key.keysym.mod & KMOD_ALT);
        if (alt_return)
            return false;
        bool menu_hotkey = capture.is_hotkey && capture.index == FE_HOTKEY_MENU;
        // Escape cancels, except that it may become a key of the menu
        // hotkey; a controller capture has no key to store it in, so there
        // it always cancels.
        if (scancode == SDL_SCANCODE_ESCAPE && (!menu_hotkey || capture.kind == 2)) {
            fe_menu_pop();
            return true;
        }
        if (capture.kind == 2)
            return true;
        // With no binding the screen still closes, storing nothing.
        if (binding)
            (capture.kind == 1 ? binding->alt_key : binding->key) = scancode;
        fe_menu_pop();
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
        // A button press during a key capture is taken and ignored.
        if (capture.kind != 2)
            return true;
        if (binding)
            binding->pad = event->cbutton.button;
        fe_menu_pop();
        return true;
    case SDL_CONTROLLERAXISMOTION: {
        int value = event->caxis.value;
        if (capture.kind != 2 || (value <= AXIS_CAPTURE_THRESHOLD && value >= -AXIS_CAPTURE_THRESHOLD))
            return true;
        if (binding)
            binding->pad = FE_PAD_AXIS + event->caxis.axis * 2 + (value > 0 ? 1 : 0);
        fe_menu_pop();
        return true;
    }
    default:
        return false;
    }
}
