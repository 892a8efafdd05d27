// PLACEHOLDER mod-session answers until the plugin host and the launcher's mod options exist.
// The real modules replace these lines and delete them here.
#include "runtime/plugin/mod_session.h"
#include "runtime/session/launch_services.h"

namespace HalcyneV4 {

void mod_runtime_set_netplay_content_negotiation(bool) {}
void mod_runtime_set_hide_hidden_features(bool) {}

}  // namespace HalcyneV4

// The launch road's calls: nothing activates, no hook is kept.

namespace HalcyneV4 {
void mod_runtime_end_netplay() {}
void mod_runtime_on_savestate_loaded() {}
}  // namespace HalcyneV4
void mod_runtime_set_mounted_disc_resolver(int (*)(), const char* (*)()) {}
void mod_runtime_enable_disc_patches() {}
void mod_runtime_activate_plugins() {}
const char* mod_runtime_activation_error() { return nullptr; }
int mod_texture_banks_begin_session(int) { return 1; }
// No immediate sites: every selector reads 0.
int psx_mod_immediate_select(int) { return 0; }
void psx_mod_immediate_reset() {}
void psx_mod_immediate_begin_session(int) {}
int psx_mod_immediate_session_valid() { return 1; }
void func_override_install() {}
void psx_mod_internal_resolution_reset() {}
void psx_host_enh_reset() {}
void render_pass_reset_session() {}
