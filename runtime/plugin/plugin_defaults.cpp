// Placeholder answers of the plugin host until it exists: no sources. (The
// machine's plugin and mod hooks stay empty: no hook ever takes over a call, counters are not
// kept, the disc has no mod overlay.)
#include "runtime/plugin/host_enh.h"
#include "runtime/plugin/mod_snapshot.h"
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

// PLACEHOLDER plugin snapshot providers until plugins can take part in save states: no provider,
// so always ready, no blob, cookie 0, and only the empty layout matches; a test script may stand
// in for the providers' blob.
int psx_mod_snapshot_ready() { return 1; }
u32 psx_mod_snapshot_layout_cookie() { return 0; }
int psx_mod_snapshot_layout_cookie_matches(u32 value) { return value == 0 ? 1 : 0; }
const PsxModSnapshotScript* g_psx_mod_snapshot_script = nullptr;
int psx_mod_snapshot_capture(u8** data, size_t* length) {
    *data = nullptr;
    *length = 0;
    if (g_psx_mod_snapshot_script && g_psx_mod_snapshot_script->capture)
        return g_psx_mod_snapshot_script->capture(data, length);
    return 1;
}
int psx_mod_snapshot_validate(const u8* data, size_t length) {
    auto s = g_psx_mod_snapshot_script;
    return s && s->validate ? s->validate(data, length) : 0;
}
int psx_mod_snapshot_read(const u8* data, size_t length) {
    auto s = g_psx_mod_snapshot_script;
    return s && s->read ? s->read(data, length) : 0;
}
void psx_mod_snapshot_notify_loaded(const u8* container, size_t length) {
    auto s = g_psx_mod_snapshot_script;
    if (s && s->notify_loaded) s->notify_loaded(container, length);
}
