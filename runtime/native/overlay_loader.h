// Compiled overlay shards: queries other modules make of the loader. The hooks the memory bus,
// the dispatchers and DMA call (stores into watched code, native dispatch, shadow runs,
// fingerprints, captures) are the machine's native hooks (runtime/bus/machine_hooks.h), which
// the loader installs.
#pragma once

#include "psx_types.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/native/overlay_capture.h"

// The active code provider's operations; an absent slot is an operation not offered.
struct CodeProviderOps {
    const char* name;
    int (*configured)();
    int (*request)();  // non-zero when a compile run was started
    int (*busy)();
    void (*poll_main)();  // once per host frame
};
const CodeProviderOps* code_provider_active();

// ---- Counters the runtime diagnostics read ----
struct OverlayLoaderCounters {
    u64 native_execs, interp_execs;
    u32 loads, invalidations, unregistered;  // modules, invalidations, candidates without a manifest
    u64 stale;
    u32 last_write_pc, last_write_address, last_write_size;  // the last self-modifying write
    u32 modules;
    u32 revalidations;
};
void overlay_loader_get_counters(OverlayLoaderCounters* out);
// The hottest native unit since the last call and its activation count; then reset.
void overlay_loader_take_hot_native(u32* owner, u64* activations);
void overlay_loader_get_shadow_summary(u64* runs, u64* divergences, u32* first_divergence);
// Overlay load wall times in µs: total, largest, last.
void overlay_loader_get_load_timing(u64* total_us, u64* max_us, u64* last_us);
// Call-unit interrupt skips: unit, suppressed, none, status register, delivered, entered.
void overlay_loader_get_ci_skip_diag(u64 out[6]);
// True while an overlay compile child process runs.
int autocompile_busy();

// ---- Loading freeze (the determinism self-check holds shard loading still across a window) ----
void overlay_loader_set_load_freeze(int frozen);
int overlay_loader_load_frozen();
int overlay_loader_registered_count();  // shards registered
void overlay_loader_clear_lazy_miss();   // forgets the lazy-load misses after a state reload
