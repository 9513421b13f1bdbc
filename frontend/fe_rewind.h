// The rewind ring: snapshots every few frames within a memory budget,
// restored newest first while the rewind hotkey is held.
#pragma once

void fe_rewind_reset();
void fe_rewind_capture();
// Restores and removes the newest entry; false leaves the game as it was.
bool fe_rewind_restore_newest();
void fe_rewind_free();
