// One host frame: background, picture, gadgets, menus and status overlays.
#pragma once

void fe_present();
// Draws the screen on top of the stack (and the one beneath a dialog).
void fe_menus_draw();
