// Placeholders of the services the pause loops, the menu host and the disc tray call whose owners
// (save states, renderers, diagnostics, mod runtime) do not provide them yet.
#include "runtime/session/pause_services.h"
#include "runtime/session/launch_services.h"

#include <cstdio>

int psx_mod_feature_set_option(const char*, const char*, const char*, const char*) { return 0; }
int psx_mod_feature_enable(const char*, const char*, int) { return 0; }
int psx_mod_save_selection() { return 0; }
namespace HalcyneV4 {
const void* mod_runtime_launcher_provider() { return nullptr; }
}  // namespace HalcyneV4
// Without netplay-specific commits the ordinary commit stands in for all four.
namespace HalcyneV4 {
bool mod_runtime_commit_netplay(const std::filesystem::path& d, std::string& e) { return mod_runtime_commit(d, e, 1); }
bool mod_runtime_commit_netplay_view(const std::filesystem::path& d, std::string& e) {
    return mod_runtime_commit(d, e, 1);
}
bool mod_runtime_commit_for_netplay(const std::filesystem::path& d, std::string& e) { return mod_runtime_commit(d, e, 1); }
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path& d, std::string& e) {
    return mod_runtime_commit(d, e, 1);
}
}  // namespace HalcyneV4
