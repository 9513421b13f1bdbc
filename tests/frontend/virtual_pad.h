// SDL's virtual game controller as the tests plug it in.
#pragma once

// Attaches a virtual game controller with every button and axis under this
// name; SDL's joystick index, or -1 (SDL_GetError says why). SDL's
// game-controller subsystem must be initialised.
int virtual_pad_attach(const char *name);
