// Start-button traces of the host's pad sampling, offline and online alike: start-bisect logs
// every stage a Start sample passes, start-consumer logs the Start bit the game sees per sim
// tick. Each switch is read once and is on only for the exact value "1".
#pragma once

#include "psx_types.h"

int psx_start_bisect_enabled();  // PSX_START_BISECT
int psx_start_bisect_no_gc_update_in_admit();
int psx_start_bisect_no_tiphold_capture();
int psx_start_bisect_no_catchup();
int psx_start_bisect_no_replay_produce();
int psx_start_bisect_spin_log();
// The four sample states are 0/1, or negative for "na".
void psx_start_bisect_log(const char* path, u32 sim_tick, int sdl, int cap, int deb, int sio, int latch,
                          int tip_hold, int resim);
int psx_start_consumer_enabled();  // PSX_START_CONSUMER
// While start-consumer is on, the offline sim tick (1 at the first call); else 0.
u32 psx_start_consumer_offline_frame();
// The Start bit of a slot's (0..2) applied pad, printed when it changes or a slot's first sample.
void psx_start_consumer_note(int slot, u32 sim_tick, u16 buttons);

// Forgets the cached switches and counters (tests).
void psx_start_trace_reset_for_tests();
