// The program's entry: the emulator's own options, the banner, and the game
// descriptor that lists the three games as versions of one program.
#pragma once

#include "frontend/fe_app.h"

// Removes every "--interpreter" from argv (the others keep their order) and
// chooses the interpreter for it or for VTQ_INTERPRETER; prints the banner
// once per "--help" or "-h", which stay for the frontend. Returns the new
// argument count.
int app_take_options(int argc, char **argv);
// The descriptor of the three games; the adapter records are built on the
// first call.
const fe_descriptor *app_descriptor();
// The whole program: options, descriptor, frontend, and the board left alive.
int app_main(int argc, char **argv);
