// Save-state, rewind and self-check services of the host. What the execution core reads and
// polls (the pending flag, the timing-restored flag, the safe-point polls) are the machine's
// state hooks (runtime/core/machine_hooks.h), which the state loader installs.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/core/machine_hooks.h"

#include "runtime/savestate/host_osd.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"

// ---- Save-state menu ----
int savestate_title_blocked();
int psx_mod_netplay_savestates_supported();

// ---- Determinism self-check ----
void psx_selfcheck_flush_load();
int psx_selfcheck_replay_input();
void psx_selfcheck_finish_frame(int flag);
int psx_selfcheck_mash_override(u16* word);
int psx_selfcheck_input_locked();
int psx_selfcheck_resim_active();
// The applied pad of a port for the self-check's input log.
void psx_selfcheck_note_pad(u32 port, u16 buttons, u8 lx, u8 ly, u8 rx, u8 ry, u8 type);

// ---- Start-button traces (the consumer trace also turns live pad mode off) ----
int psx_start_consumer_enabled();
void psx_start_consumer_note(u32 port, u32 tick, u16 buttons);
int psx_start_bisect_enabled();
void psx_start_bisect_log(const char* tag, u32 port, u16 buttons);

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
