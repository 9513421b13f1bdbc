// Confirm dialog, message box and key capture.
#pragma once

union SDL_Event;

// Asks a yes/no question (answer "No" highlighted) whose "Yes" carries out the
// action of `kind` (fe_confirm_kind) with `value`. The ROM path of
// FE_CONFIRM_SWITCH_ROM waits in fe_app.confirm_path, set by the caller.
void fe_confirm(int kind, int value, const char *format, ...) __attribute__((format(printf, 3, 4)));
void fe_message_box(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fe_dialog_confirm();
void fe_dialog_message();
void fe_dialog_key_capture();
// An event while key capture is on top: true when it belongs to the capture
// (a key, a controller button or axis), which takes it and pops the screen when
// it stores a binding or cancels; false for anything else (the mouse, and
// Alt+Return, the fullscreen toggle) and whenever key capture is not on top.
bool fe_key_capture_event(const SDL_Event *event);
