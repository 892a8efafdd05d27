// PLACEHOLDER mod-plan answers to the session until the mod runtime exists: no derived disc.
// The real module replaces these lines and deletes them here.
#include "runtime/plugin/mod_session.h"
#include "runtime/session/launch_services.h"

namespace HalcyneV4 {

std::filesystem::path mod_runtime_effective_disc_path() { return {}; }

}  // namespace HalcyneV4

namespace HalcyneV4 {

// Accepted, with no packages to offer.
bool mod_runtime_initialize(const std::filesystem::path&, const std::string&, u32, const std::filesystem::path&,
                            std::string&) {
    return true;
}
void mod_runtime_set_netplay_content_negotiation(bool) {}
void mod_runtime_set_hide_hidden_features(bool) {}

}  // namespace HalcyneV4

// The launch road's calls: every plan commits, nothing activates, no hook is kept.

namespace HalcyneV4 {
bool mod_runtime_commit(const std::filesystem::path&, std::string&, int) { return true; }
// No mod plan: the stock game's scope, which carries no content token.
bool mod_runtime_savestate_scope(std::string& scope, std::string&) {
    scope.clear();
    return true;
}
void mod_runtime_end_netplay() {}
void mod_runtime_on_savestate_loaded() {}
}  // namespace HalcyneV4
void mod_runtime_set_progress_hook(void (*)()) {}
void mod_runtime_set_mounted_disc_resolver(int (*)(), const char* (*)()) {}
void mod_runtime_enable_disc_patches() {}
void mod_runtime_activate_plugins() {}
const char* mod_runtime_activation_error() { return nullptr; }
int mod_texture_banks_begin_session(int) { return 1; }
void psx_mod_immediate_reset() {}
void psx_mod_immediate_begin_session(int) {}
int psx_mod_immediate_session_valid() { return 1; }
void func_override_install() {}
void psx_mod_internal_resolution_reset() {}
void psx_host_enh_reset() {}
void render_pass_reset_session() {}
