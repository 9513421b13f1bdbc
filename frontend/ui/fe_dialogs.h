// Confirm dialog, message box and key capture.
#pragma once

union SDL_Event;

void fe_confirm(int kind, int value, const char *format, ...) __attribute__((format(printf, 3, 4)));
void fe_message_box(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fe_dialog_confirm();
void fe_dialog_message();
void fe_dialog_key_capture();
// An event while key capture is on top; true when it was taken.
bool fe_key_capture_event(const SDL_Event *event);
