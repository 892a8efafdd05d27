// Placeholder answers of the plugin host until it exists: nothing requested, no sources. (The
// machine's plugin and mod hooks stay empty: no hook ever takes over a call, counters are not
// kept, the disc has no mod overlay.)
#include <cstring>

#include "runtime/plugin/host_enh.h"
#include "runtime/plugin/mod_texture_banks.h"

// Host enhancements and plugin frame services: nothing requested, no sources.
void psx_host_enh_requests(PsxHostEnhRequests* out) {
    if (out) std::memset(out, 0, sizeof *out);
}
i32 psx_mod_internal_resolution_request() { return 0; }
int mod_runtime_disc_request(int* value) {
    if (value) *value = 0;
    return 0;
}
void mod_controller_source_begin_frame() {}
void mod_runtime_note_vsync_forced_off() {}

// VR mode: never started.
void psx_openxr_shutdown() {}

// Mod texture banks: no plugin defines any, so no bank has texels.
const u16* mod_texture_bank_pixels(u32, int*, int*) { return nullptr; }
