// Save-state, rewind and self-check services of the host. What the execution core reads and
// polls (the pending flag, the timing-restored flag, the safe-point polls) are the machine's
// state hooks (runtime/bus/machine_hooks.h), which the state loader installs.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/bus/machine_hooks.h"

#include "runtime/host/host_osd.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"

// ---- Save-state menu: savestate_title_blocked (slots.h), whether netplay allows save states
// (netplay_profile.h) ----
#include "runtime/netplay/netplay_profile.h"
#include "runtime/savestate/slots.h"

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
