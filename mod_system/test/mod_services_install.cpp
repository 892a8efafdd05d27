// Linked into a test executable that runs the host with the real mod side: the mod library's
// services and its machine hooks are installed before main, as the program's main installs them.
#include "mod_system/mod_library.h"

namespace {
[[maybe_unused]] const bool s_mods_installed = [] {
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    return true;
}();
}  // namespace
