// Controllers and bindings: which controllers are open, and whether one
// binding (key, alternate key, controller button or stick direction) is held.
#include "frontend/fe_input.h"

#include <SDL.h>

namespace {

// SDL's keyboard state has 512 entries, matching this bound. A key code outside 0..511, such as a
// negative code for no key, counts as not held and never indexes the array.
constexpr int KEY_STATES = 512;
// These are the D-pad button codes as plain int constants, so the switch in stick_as_dpad can
// compare a binding's pad code with them.
constexpr int DPAD_UP = SDL_CONTROLLER_BUTTON_DPAD_UP;
constexpr int DPAD_DOWN = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
constexpr int DPAD_LEFT = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
constexpr int DPAD_RIGHT = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;

bool key_down(int key, const uint8_t *keys) { return keys && key >= 0 && key < KEY_STATES && keys[key]; }

// A button code, or a stick direction beyond the threshold. Codes past SDL's
// buttons and axes are never held.
bool pad_held(SDL_GameController *c, int pad, int threshold)
{
    // Codes below FE_PAD_AXIS are buttons. From FE_PAD_AXIS on, each axis takes two codes: code >>
    // 1 picks the axis and the low bit picks the direction, odd for positive and even for
    // negative. For example, FE_PAD_AXIS + 3 gives code 3, which is axis 1 pushed positive.
    if (pad < FE_PAD_AXIS)
        return pad < SDL_CONTROLLER_BUTTON_MAX && SDL_GameControllerGetButton(c, SDL_GameControllerButton(pad)) != 0;
    const int code = pad - FE_PAD_AXIS;
    if ((code >> 1) >= SDL_CONTROLLER_AXIS_MAX)
        return false;
    const int value = SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(code >> 1));
    return (code & 1) ? value > threshold : value < -threshold;
}

// A D-pad direction also answers to the left stick.
bool stick_as_dpad(SDL_GameController *c, int pad, int threshold)
{
    // Only the four D-pad codes reach a true result here; every other pad code falls to the
    // default and returns false.
    const int x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    switch (pad) {
    case DPAD_UP:
        return y < -threshold;
    case DPAD_DOWN:
        return y > threshold;
    case DPAD_LEFT:
        return x < -threshold;
    case DPAD_RIGHT:
        return x > threshold;
    default:
        return false;
    }
}

} // namespace

void fe_controllers_close()
{
    // Only the first controller_count slots hold open controllers. Every slot is then nulled, so
    // no stale pointer is left behind.
    for (int i = 0; i < fe_app.controller_count; i++)
        if (fe_app.controllers[i])
            SDL_GameControllerClose(fe_app.controllers[i]);
    for (auto &c : fe_app.controllers)
        c = nullptr;
    fe_app.controller_count = 0;
}

void fe_controllers_open()
{
    // Opening starts from nothing each time, so the open controllers fill the slots from index 0
    // without gaps, in SDL's device order.
    fe_controllers_close();
    // Joysticks that are not game controllers, or that fail to open, are skipped without taking a
    // slot.
    for (int index = 0; index < SDL_NumJoysticks() && fe_app.controller_count < FE_MAX_CONTROLLERS; index++) {
        if (!SDL_IsGameController(index))
            continue;
        SDL_GameController *c = SDL_GameControllerOpen(index);
        if (!c)
            continue;
        fe_app.controllers[fe_app.controller_count++] = c;
        const char *name = SDL_GameControllerName(c);
        // The count was already incremented, so the logged number is 1-based.
        fe_log("controller %d: %s", fe_app.controller_count, name ? name : "");
    }
}

bool fe_binding_held(const fe_binding &binding, int player, const uint8_t *keys)
{
    if (key_down(binding.key, keys) || key_down(binding.alt_key, keys))
        return true;
    if (binding.pad < 0)
        return false;
    // The deadzone is a percentage of the axis's full scale. For example, 25 gives 25 * 32767 /
    // 100 = 8191.
    const int threshold = fe_app.settings.deadzone * 32767 / 100;
    // Player 0 accepts a press on any open controller. On this path the left stick does not stand
    // in for the D-pad.
    if (player == 0) {
        for (int i = 0; i < fe_app.controller_count; i++)
            if (pad_held(fe_app.controllers[i], binding.pad, threshold))
                return true;
        return false;
    }
    if (player < 1 || player > FE_MAX_PLAYERS)
        return false;
    // A negative entry means no controller was chosen, and player n falls back to the nth
    // controller. For example, player 2 with -1 uses index 1, which is held only when at least two
    // controllers are open.
    int index = fe_app.settings.controller_of_player[player - 1];
    if (index < 0)
        index = player - 1;
    if (index >= fe_app.controller_count)
        return false;
    SDL_GameController *c = fe_app.controllers[index];
    return pad_held(c, binding.pad, threshold) || stick_as_dpad(c, binding.pad, threshold);
}
