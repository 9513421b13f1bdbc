/*
 * Builds an SDL virtual-joystick description with every game-controller button and axis under the
 * given name, and attaches it.
 */
#include "tests/frontend/virtual_pad.h"

#include <SDL.h>

#include <cstring>

int virtual_pad_attach(const char *name)
{
    SDL_VirtualJoystickDesc d;
    std::memset(&d, 0, sizeof d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // One set bit per button index: bits 0 to BUTTON_MAX - 1 all on.
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = name;
    return SDL_JoystickAttachVirtualEx(&d);
}
