// Guest cycle scale and idle skip: the state that cycle freezes and restores carry.
#pragma once

#include "psx_types.h"

// Scale snapshot record (12 bytes): carried fraction, mod gate open, RAM predicates held.
struct psx_gcs_snapshot {
    u32 frac;
    u32 gate_open;
    u32 ram_open;
};
static_assert(sizeof(psx_gcs_snapshot) == 12);

void psx_guest_cycle_scale_snapshot(psx_gcs_snapshot* out);
void psx_guest_cycle_scale_restore(const psx_gcs_snapshot* in);
// Resets idle-skip tracking after a state restore; its last-iteration cycle becomes `cycle`.
void psx_idle_skip_resync_after_restore(u64 cycle);

struct CPUState;
void psx_guest_cycle_scale_vblank();
bool psx_idle_skip_is_enabled();
// The idle detector: fed every branch target that an interrupt check sees.
void psx_idle_note_check(CPUState* cpu, u32 pc);
