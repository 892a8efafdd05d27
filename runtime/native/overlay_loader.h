// Compiled overlay shards: queries other modules make of the loader, and the hooks the memory
// bus calls on stores.
#pragma once

#include "psx_types.h"

// Non-zero while a shard and the interpreter run the same guest code side by side.
int psx_overlay_shadow_diff_active();

// Set by the loader while a native shard runs; flushes the shard's locally counted cycles.
extern void (*g_overlay_flush_pending_cycles)();

void overlay_loader_note_code_write();
void overlay_loader_active_write_check(u32 ram_offset, u32 length);

extern u32 g_call_unit_depth;  // above 0 while a native call unit is open
void overlay_loader_shadow_scheduler_escape_fixup();
void overlay_loader_shadow_escape_fixup(u64 epoch);
// Non-zero (and the call-bail flag set) while a shadow comparison run is in progress.
int overlay_loader_shadow_native_thread_switch_bail();

struct CPUState;
// RAM offset at which the overlay region begins (0x98000 unless the session moves it).
extern u32 g_overlay_region_floor;

// Native shard dispatch: non-zero when native code ran (pc holds the continuation).
int overlay_loader_dispatch(CPUState* cpu, u32 address);
int overlay_loader_call_native(CPUState* cpu, u32 address);
// A query only: it changes nothing (the interpreter asks it at every branch with its fast gate open).
bool overlay_loader_is_candidate(u32 physical_address);
void overlay_loader_resync_validation_after_restore();
u32 psx_overlay_resident_crc_at(u32 physical_address, u32* out);
// Native-call fingerprints.
struct OverlayRegsSnap {
    u32 gpr[32];
    u32 hi;
    u32 lo;
};
bool overlay_fp_enabled();
void overlay_regs_snap(OverlayRegsSnap* record, const CPUState* cpu);
void overlay_fp_log(u32 address, const OverlayRegsSnap* record, const CPUState* cpu, int native);
// Per-frame auto-capture state machine.
void overlay_autocapture_tick();
// The active code provider's operations; its poll (may be null) runs once per host frame.
struct CodeProviderOps {
    const char* name;
    void (*poll)();
};
const CodeProviderOps* code_provider_active();

// Capture around DMA: before DMA overwrites a RAM window, and after CD data landed in it.
void overlay_capture_before_dma(u32 address, u32 bytes);
void overlay_capture_on_dma(u32 address, u32 bytes, const u8* host_data);

// ---- Counters the runtime diagnostics read ----
struct OverlayLoaderCounters {
    u64 native_execs, interp_execs;
    u32 loads, invalidations, unregistered;
    u64 stale;
    u32 revalidations;
};
void overlay_loader_get_counters(OverlayLoaderCounters* out);
// The hottest native unit since the last call and its activation count; then reset.
void overlay_loader_take_hot_native(u32* owner, u64* activations);
void overlay_loader_get_shadow_summary(u64* runs, u64* divergences, u32* first_divergence);
void overlay_autocapture_get_status(u32* triggers, u64* last_dispatch_delta);
int overlay_capture_count();
// Overlay load wall times in µs: total, largest, last.
void overlay_loader_get_load_timing(u64* total_us, u64* max_us, u64* last_us);
// Call-unit interrupt skips: unit, suppressed, none, status register, delivered, entered.
void overlay_loader_get_ci_skip_diag(u64 out[6]);
// True while an overlay compile child process runs.
int autocompile_busy();
