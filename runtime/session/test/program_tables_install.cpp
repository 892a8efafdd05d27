// Linked into a test executable that runs the host with its upper floors: every floor's table is
// installed before main, as the program's entry installs them.
#include "runtime/session/program_tables.h"

namespace {
[[maybe_unused]] const bool s_tables_installed = [] {
    psx_program_install_tables();
    return true;
}();
}  // namespace
