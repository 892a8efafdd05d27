// Placeholder answers of the parts of the native overlay pipeline not built yet: no auto-capture,
// no capture and no code provider.
#include "runtime/native/overlay_loader.h"
#include "runtime/session/launch_services.h"

void overlay_autocapture_tick() {}
const CodeProviderOps* code_provider_active() { return nullptr; }
void overlay_autocapture_get_status(u32* triggers, u64* last_dispatch_delta) {
    *triggers = 0;
    *last_dispatch_delta = 0;
}
int overlay_capture_count() { return 0; }
int autocompile_busy() { return 0; }

// The launch road's teardown calls: nothing compiles or captures, so nothing waits or writes.

void autocompile_shutdown() {}
void overlay_autocapture_shutdown() {}
void overlay_capture_wait_pending() {}
void overlay_capture_write_json() {}
