// Linked into the save-state benchmark: netplay's input and the boot-state capture are installed
// before main, as the program's entry installs them.
#include "runtime/netplay/netplay_tables.h"
#include "runtime/savestate/boot_state.h"

namespace {
[[maybe_unused]] const bool s_tables_installed = [] {
    netplay_input_install(netplay_floor_input());
    boot_state_install_hooks();
    return true;
}();
}  // namespace
