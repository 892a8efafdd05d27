// Linked into a benchmark that runs the debug server and the frame loop without the session: the
// debug server's and the frame loop's tables are installed before main (the features' are
// feature_tables.cpp's), as the program's entry installs them.
#include "runtime/debug/debug_tables.h"
#include "runtime/frame/frame_tables.h"

namespace {
[[maybe_unused]] const bool s_tables_installed = [] {
    debug_observers_install(debug_floor_observers());
    frame_services_install(frame_floor_services());
    return true;
}();
}  // namespace
