// The rewind ring: snapshots every few frames within a memory budget,
// restored newest first while the rewind hotkey is held.
//
// An entry is the adapter's rewind snapshot as rewind_save returned it, or,
// for an adapter without one, u32 raw size, u32 packed size (little-endian)
// and the zlib stream (level 1) of a full machine state.
#pragma once

// Frames between two snapshots.
constexpr int FE_REWIND_INTERVAL = 4;

// Empties the ring (and has the adapter start a new snapshot chain); with
// rewind on, makes it ready for a new history.
void fe_rewind_reset();
// Takes one snapshot when the ring exists and the frame count is due.
void fe_rewind_capture();
// Restores and removes the newest entry while at least two are held; false
// (the game left as it was) when none was restored.
bool fe_rewind_restore_newest();
// Frees every entry and the ring's arrays.
void fe_rewind_free();
