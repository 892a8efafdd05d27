// Placeholder answers of the native overlay pipeline until it exists: no shard, no watched code,
// no auto-capture and no code provider. (The machine's native hooks stay empty.)
#include "runtime/native/overlay_loader.h"
#include "runtime/session/launch_services.h"

void overlay_autocapture_tick() {}
const CodeProviderOps* code_provider_active() { return nullptr; }
// Counters: nothing loaded, captured or compiled.
void overlay_loader_get_counters(OverlayLoaderCounters* out) { *out = OverlayLoaderCounters{}; }
void overlay_loader_take_hot_native(u32* owner, u64* activations) {
    *owner = 0;
    *activations = 0;
}
void overlay_loader_get_shadow_summary(u64* runs, u64* divergences, u32* first_divergence) {
    *runs = *divergences = 0;
    *first_divergence = 0;
}
void overlay_autocapture_get_status(u32* triggers, u64* last_dispatch_delta) {
    *triggers = 0;
    *last_dispatch_delta = 0;
}
int overlay_capture_count() { return 0; }
void overlay_loader_get_load_timing(u64* total_us, u64* max_us, u64* last_us) { *total_us = *max_us = *last_us = 0; }
void overlay_loader_get_ci_skip_diag(u64 out[6]) {
    for (int i = 0; i < 6; ++i) out[i] = 0;
}
int autocompile_busy() { return 0; }
void overlay_loader_clear_lazy_miss() {}

// The launch road's teardown calls: nothing compiles or captures, so nothing waits or writes.

void autocompile_shutdown() {}
void overlay_autocapture_shutdown() {}
void overlay_capture_wait_pending() {}
void overlay_capture_write_json() {}
