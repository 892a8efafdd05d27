// Services of other subsystems that the event drain calls: the session's input sink, teardown,
// disc tray and save-state slots, the crash trace's exit origin and the netplay soft exit.
// Placeholders in event_drain_defaults.cpp stand in until their owners exist.
#pragma once

#include "psx_types.h"

union SDL_Event;

// The in-game menu's input sink: non-zero when it consumed the event.
int psx_host_input_sink_dispatch(const SDL_Event* event);
// Orderly teardown of the runtime (cards flushed, renderer stopped, SDL released).
void shutdown_runtime();
void psx_crash_trace_set_exit_origin(const char* origin);
void netplay_soft_exit(const char* reason);
// 0 when a disc change was started.
int psx_disc_tray_cycle(int target, int origin);
// Submits a save (save 1) or load (save 0) of a slot; 12 is the quick slot. Non-zero: accepted.
int savestate_submit_slot(int slot, int save);
