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

// Start-up configuration from game.toml and the environment.
extern int g_idle_skip_enabled;  // 0/1
extern int g_idle_skip_ext;      // store-counter loops too
void psx_idle_skip_set_host_writer(void (*writer)(u32 address, u32 value));
void psx_idle_skip_set_store_tracker(i32* track_flag, u32* last_address, u32* last_value);
void psx_idle_skip_set_store_counter_sites(const u32* sites, int count);
// Arms the idle-wait family this build selects: negative when none, else the sites it armed.
int psx_build_idle_wait_configure();
void psx_precise_slice_init_from_env();
// The scale applies only while the mod gate is open when `gated` is set.
void psx_guest_cycle_scale_set_gated(int gated);
void psx_guest_cycle_scale_ram_gate_clear();
// Reads `count` (1..4) bytes of guest RAM at `position`, little-endian.
void psx_guest_cycle_scale_set_ram_reader(u32 (*reader)(u32 position, u32 count));
void psx_guest_cycle_scale_ram_gate_add(u32 address, u32 size, u32 mask, u32 value);
void psx_guest_cycle_scale_set(u32 scale);  // 1..64
u32 psx_guest_cycle_scale_config();         // the effective scale, 1 unscaled
