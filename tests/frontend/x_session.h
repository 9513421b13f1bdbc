// An X server of the test's own (Xvfb) with the program running in it, driven
// as a user drives it: key presses through the XTest extension (xdotool), and
// the window's picture read back from the server (xwd). Every step waits for
// what it caused to show (a changed and then still window, a line of the
// log, the process ending), however long a busy machine takes, up to a
// generous limit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

// A window's picture as the server holds it, 0x00RRGGBB.
struct x_picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const x_picture &o) const { return width == o.width && height == o.height && pixels == o.pixels; }
    bool operator!=(const x_picture &o) const { return !(*this == o); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// An XWD dump (ZPixmap, 24 or 32 bits per pixel) as a picture; false when it is not one.
bool xwd_decode(const std::string &dump, x_picture *picture, std::string *error);

struct x_session {
    pid_t server = -1;
    int display = -1;
    pid_t program = -1;
    std::string window; // the program's window id, as xdotool gives it
    std::string error;  // why the last step failed
    x_picture seen;     // the last picture a wait captured (what a failed wait saw)

    // Starts Xvfb on a free display with one screen of this size; false with error set.
    bool start(int w, int h);
    ~x_session();
    std::string display_name() const { return ":" + std::to_string(display); }

    // Starts the program with these arguments and extra environment
    // ("NAME=value"), in folder `cwd`, its output into `output`; then waits
    // for its window and gives it the keyboard.
    bool launch(const std::string &program_path, const std::vector<std::string> &args,
                const std::vector<std::string> &env, const std::string &cwd, const std::string &output);
    // The window's picture now.
    bool capture(x_picture *picture);
    // Presses and releases a key (an X keysym name: "Down", "Return", "F12").
    bool key(const std::string &name);
    // Waits until the window has shown something other than `before` and
    // then a picture that passes `ok`; with `still`, that picture must also
    // have been seen twice in a row (a menu that has stopped moving; a
    // running game never does). The picture into *after.
    bool wait_for(const x_picture &before, const std::function<bool(const x_picture &)> &ok, bool still,
                  x_picture *after);
    // Waits until the window shows something other than `before` and has
    // then stopped changing; its final picture into *after.
    bool wait_changed(const x_picture &before, x_picture *after);
    // Waits until the file holds the text.
    bool wait_for_text(const std::string &path, const std::string &text);
    // Waits for the program to end; its exit status, or -1.
    int wait_exit();
};

// The picture as an 8-bit RGB PNG (for looking at what the test saw).
bool x_picture_png(const x_picture &picture, const std::string &path);
