// The session's side of save states and of the mods' session values: what the save-state layer
// calls after a save, load or refusal (messages and the host state a jump in guest time makes
// stale), and the entry points through which mods and built-in enhancements set values the next
// session start reads. Emulation thread.
#pragma once

#include "psx_types.h"

// Slots 0..11 and 12 (the quick slot).
void psx_frontend_on_savestate_notify(int is_load, int slot, int ok);
void psx_frontend_on_savestate_refused(int slot, int reason, const char* message);
void psx_frontend_on_savestate_loaded();
void psx_frontend_on_rb_snap_loaded();

void psx_mod_set_rewind_blocked(int blocked);
void psx_mod_set_savestate_blocked(int blocked);
// 1 when accepted. Multiplier 0..1024 (0 uncapped), release frames 0..60.
int psx_mod_set_load_acceleration(u32 multiplier, u32 release_frames);
// 1 when accepted: a divisor 1..1024, or 0 with an instant budget of 1..256 sectors per frame.
int psx_mod_set_disc_speed(u32 divisor, u32 instant_budget);
