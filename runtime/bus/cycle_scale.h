// Guest cycle scale and idle skip.
//
// The scale is an overclock of the emulated CPU: with a live scale of N every instruction cycle
// counts as 1/N of a guest cycle (the charging helpers apply the reciprocal), while the devices
// keep their real periods. The idle detector recognises loops that only wait and moves guest time
// past the iterations that would change nothing, up to the next event the guest can observe.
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

// ---- Guest cycle scale ----
void psx_guest_cycle_scale_set(u32 scale);  // 0 is read as 1, above 64 as 64
// The scale applies only while the mod gate is open when `gated` is set.
void psx_guest_cycle_scale_set_gated(int gated);
// Opens or closes the mod gate: the new reciprocal when the live scale changed, else the live
// scale.
u32 psx_guest_cycle_scale_gate_open(bool open);
// The plugin interface's form: inside the host-output scope it changes nothing and returns that
// scope's code.
u32 psx_mod_set_guest_cycle_scale_gate(bool open);
// Reads `count` (1, 2 or 4) bytes of guest RAM at physical `position`, little-endian.
void psx_guest_cycle_scale_set_ram_reader(u32 (*reader)(u32 position, u32 count));
// A predicate (RAM word & mask == value) that must hold at a vertical blank for the scale to
// apply; false when refused (eight exist, bad size, misaligned, outside main RAM).
bool psx_guest_cycle_scale_ram_gate_add(u32 address, u32 size, u32 mask, u32 value);
void psx_guest_cycle_scale_ram_gate_clear();
// Every vertical blank: the RAM predicates are evaluated again.
void psx_guest_cycle_scale_vblank();
u32 psx_guest_cycle_scale();         // the live scale
u32 psx_mod_guest_cycle_scale();     // the same, for plugins
u32 psx_guest_cycle_scale_config();  // the configured scale

// ---- Idle skip ----
extern int g_idle_skip_enabled;  // -1 unresolved, 0 off, 1 on
extern int g_idle_skip_ext;      // store-counter loops too: -1 unresolved, 0, 1
extern u32 g_idle_note_suppress; // above 0 the detector does nothing
extern u64 g_idle_skip_count;
extern u64 g_idle_skip_cycles;
extern u32 g_idle_skip_last_pc;
extern u32 g_idle_skip_last_quantum;

bool psx_idle_skip_is_enabled();
// The idle detector: fed every branch target that an interrupt check sees.
void psx_idle_note_check(CPUState* cpu, u32 pc);
void psx_idle_skip_set_host_writer(void (*writer)(u32 address, u32 value));
// Each null pointer selects its default (a private flag, a constant all-ones word).
void psx_idle_skip_set_store_tracker(i32* track_flag, u32* last_address, u32* last_value);
void psx_idle_skip_set_store_counter_sites(const u32* sites, int count);
void psx_idle_skip_set_audited_only(bool on);
// Arms the idle-wait family this build selects: negative when none, else the sites it armed.
int psx_build_idle_wait_configure();
