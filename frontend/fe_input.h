// Game controllers and the held test of a binding.
#pragma once

#include "frontend/fe_app.h"

void fe_controllers_open();
void fe_controllers_close();
// player 0: any controller; 1..4: the player's controller.
bool fe_binding_held(const fe_binding &binding, int player, const uint8_t *keys);
