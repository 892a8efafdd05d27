// Save-state, rewind and self-check services of the host. What the execution core reads and
// polls (the pending flag, the timing-restored flag, the safe-point polls) are the machine's
// state hooks (runtime/core/machine_hooks.h), which the state loader installs.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/core/machine_hooks.h"

struct SDL_Renderer;

// ---- On-screen display ----
void host_osd_push(const char* text, int ms);  // at most 63 characters
const char* host_osd_last_text();  // the newest toast, "" when none
void host_osd_draw_sdl(SDL_Renderer* renderer);
void host_osd_set_status(const char* text);  // the lasting status line; null clears it
const char* host_osd_status_text();          // "" when none
// Master volume in percent, 0..100; adjust clamps and shows the volume bar.
int host_volume_get();
void host_volume_adjust(int delta);

// ---- Rewind ----
int psx_rewind_is_open();
int psx_rewind_title_blocked();
void psx_rewind_toggle();
void psx_rewind_note_frame();
void psx_rewind_present_tick(u64 ms);

// ---- Save-state menu ----
int savestate_title_blocked();
void psx_savestate_menu_set_unavailable(const char* reason);
void psx_savestate_menu_set_state(int open, int slot);
int psx_mod_netplay_savestates_supported();

// ---- Determinism self-check and the Start-button traces (the consumer trace also turns live
// pad mode off) ----
#include "runtime/savestate/selfcheck.h"
#include "runtime/savestate/start_trace.h"

// ---- Save-state status ----
struct SavestateStatus {
    u32 generation;  // grows with every finished operation
    int pending;
    int last_ok;
    int last_was_load;
    int last_slot;
};
void savestate_get_status(SavestateStatus* out);
// The status members (no braces); returns the formatted length.
int savestate_status_json(char* buffer, size_t size);
