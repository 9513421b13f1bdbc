// Hotkeys: which SDL events fire a hotkey, and the names bindings are shown with.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "frontend/fe_app.h"
#include "frontend/fe_hotkeys.h"

namespace {

// Zeroing the whole event first leaves every field the test does not set at zero, so only type,
// state, repeat and scancode can affect the match.
SDL_Event key_down(int scancode, bool repeat = false)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    return e;
}

// Built from key_down so that only the type and the released state differ from a press of the same
// key.
SDL_Event key_up(int scancode)
{
    SDL_Event e = key_down(scancode);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    return e;
}

// The event type is passed in so one helper builds both presses and releases; `which` is the
// controller instance, set to 7 in one case to show a press on any controller fires.
SDL_Event button(int type, int b, int which = 0)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = Uint32(type);
    e.cbutton.button = Uint8(b);
    e.cbutton.which = which;
    return e;
}

// Used only to show that axis motion never fires a hotkey, even when the hotkey is bound to a
// stick direction.
SDL_Event axis_motion(int axis, int value)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = Uint8(axis);
    e.caxis.value = Sint16(value);
    return e;
}

} // namespace

TEST(Hotkeys, WhichEventsFire)
{
    std::memset(&fe_app, 0, sizeof fe_app);
    // Each binding is {key, alternate key, pad}, and -1 leaves that part unbound.
    fe_app.hotkeys[FE_HOTKEY_QUICK_SAVE] = {SDL_SCANCODE_F5, -1, SDL_CONTROLLER_BUTTON_Y};
    fe_app.hotkeys[FE_HOTKEY_PAUSE] = {SDL_SCANCODE_PAUSE, SDL_SCANCODE_P, -1};
    // Pad codes from FE_PAD_AXIS up name stick directions (the names test gives 100 as "leftx-"),
    // so a button event numbered 103 must not match this binding.
    fe_app.hotkeys[FE_HOTKEY_SCREENSHOT] = {-1, -1, FE_PAD_AXIS + 3}; // a stick direction
    fe_app.hotkeys[FE_HOTKEY_RESET] = {-1, -1, -1};
    struct {
        const char *what;
        SDL_Event event;
        int hotkey;
        bool fires;
    } cases[] = {
        {"key", key_down(SDL_SCANCODE_F5), FE_HOTKEY_QUICK_SAVE, true},
        {"held key repeating", key_down(SDL_SCANCODE_F5, true), FE_HOTKEY_QUICK_SAVE, false},
        {"key released", key_up(SDL_SCANCODE_F5), FE_HOTKEY_QUICK_SAVE, false},
        {"other key", key_down(SDL_SCANCODE_F6), FE_HOTKEY_QUICK_SAVE, false},
        {"button, any controller", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_Y, 7), FE_HOTKEY_QUICK_SAVE,
         true},
        {"button released", button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_Y), FE_HOTKEY_QUICK_SAVE, false},
        {"other button", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X), FE_HOTKEY_QUICK_SAVE, false},
        {"pause key", key_down(SDL_SCANCODE_PAUSE), FE_HOTKEY_PAUSE, true},
        {"pause on P", key_down(SDL_SCANCODE_P), FE_HOTKEY_PAUSE, true},
        {"stick binding, stick pushed", axis_motion(SDL_CONTROLLER_AXIS_LEFTY, 32767), FE_HOTKEY_SCREENSHOT, false},
        {"stick binding, button 103", button(SDL_CONTROLLERBUTTONDOWN, 103), FE_HOTKEY_SCREENSHOT, false},
        {"nothing bound, button 0", button(SDL_CONTROLLERBUTTONDOWN, 0), FE_HOTKEY_RESET, false},
        {"hotkey out of range", key_down(SDL_SCANCODE_F5), FE_HOTKEY_COUNT, false},
        {"negative hotkey", key_down(SDL_SCANCODE_F5), -1, false},
    };
    // Each row is matched on its own; the row's text is printed when it fails.
    for (const auto &c : cases)
        EXPECT_EQ(fe_hotkey_match(&c.event, c.hotkey), c.fires) << c.what;
    EXPECT_FALSE(fe_hotkey_match(nullptr, FE_HOTKEY_PAUSE));
}

TEST(Hotkeys, BindingNames)
{
    // Negative codes read "-"; codes 0 to 20 have button names and 21 to 99 read "Button N". From
    // 100 each axis takes two codes, even for minus and odd for plus: 110 and 111 are
    // "righttrigger-" and "righttrigger+", and 112 and 1001, past SDL's axes, fall back to "axis-"
    // and "axis+" by parity.
    struct {
        int pad;
        const char *name;
    } pads[] = {
        {-1, "-"},
        {-7, "-"},
        {0, "A"},
        {4, "Back"},
        {5, "Guide"},
        {11, "D-Up"},
        {14, "D-Right"},
        {15, "Misc"},
        {19, "Paddle4"},
        {20, "Touchpad"},
        {21, "Button 21"},
        {25, "Button 25"},
        {99, "Button 99"},
        {100, "leftx-"},
        {101, "leftx+"},
        {102, "lefty-"},
        {105, "rightx+"},
        {110, "righttrigger-"},
        {111, "righttrigger+"},
        {112, "axis-"},
        {1001, "axis+"},
    };
    for (const auto &p : pads) {
        char out[48];
        // Filling the buffer with 'x' makes a missing terminator show up as a failed comparison.
        std::memset(out, 'x', sizeof out);
        fe_pad_binding_name(p.pad, out, sizeof out);
        EXPECT_STREQ(out, p.name) << p.pad;
    }
    // A five-byte buffer holds four characters and the terminator, so the name of code 17 is cut
    // to "Padd".
    char small[5];
    fe_pad_binding_name(17, small, sizeof small);
    EXPECT_STREQ(small, "Padd");

    // Scancode -1 reads "-"; scancode 0, which has no name, and codes at or past SDL_NUM_SCANCODES
    // all read "?".
    struct {
        int scancode;
        const char *name;
    } keys[] = {
        {-1, "-"}, {SDL_SCANCODE_ESCAPE, "Escape"},       {SDL_SCANCODE_P, "P"},    {SDL_SCANCODE_F5, "F5"},
        {0, "?"},  {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_NUM_SCANCODES, "?"}, {100000, "?"},
    };
    for (const auto &k : keys) {
        char out[48];
        fe_key_binding_name(k.scancode, out, sizeof out);
        EXPECT_STREQ(out, k.name) << k.scancode;
    }
}
