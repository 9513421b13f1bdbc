// Game controllers and the held test of a binding.
#pragma once

#include "frontend/fe_app.h"

// Closes the open controllers and opens every game controller SDL lists, up
// to FE_MAX_CONTROLLERS, in SDL's device order.
void fe_controllers_open();
void fe_controllers_close();
// player 0: any controller; 1..4: the player's controller. keys is SDL's
// keyboard state (512 entries), or null for none.
bool fe_binding_held(const fe_binding &binding, int player, const uint8_t *keys);
