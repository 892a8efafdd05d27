// Linked into a benchmark that runs the machine with text translation's code but no other
// feature: the text hooks are installed before main, as the program's entry installs them.
#include "runtime/config/text_xlate.h"

namespace {
[[maybe_unused]] const bool s_tables_installed = [] {
    text_xlate_install_hooks();
    return true;
}();
}  // namespace
