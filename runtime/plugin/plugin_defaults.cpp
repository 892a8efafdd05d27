// Placeholder answers of the plugin host until it exists: no sources. (The
// machine's plugin and mod hooks stay empty: no hook ever takes over a call, counters are not
// kept, the disc has no mod overlay.)
#include "runtime/plugin/host_enh.h"
#include "runtime/plugin/mod_texture_banks.h"

// Plugin frame services: no sources.
void mod_controller_source_begin_frame() {}

// VR mode: never started.
void psx_openxr_shutdown() {}
namespace {
int s_xr_test_active = 0;
}
int psx_openxr_session_active() { return s_xr_test_active; }
void psx_openxr_test_set_session_active(int active) { s_xr_test_active = active ? 1 : 0; }

// Mod texture banks: no plugin defines any, so no bank has texels.
const u16* mod_texture_bank_pixels(u32, int*, int*) { return nullptr; }
