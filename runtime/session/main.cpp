// Program entry: the host reaches the mod side through the mod library's services table.
#include "mod_system/mod_library.h"
#include "runtime/common/log.h"
#include "runtime/platform/x11_errors.h"
#include "runtime/session/session_main.h"

int main(int argc, char** argv) {
    // Before any window: SDL keeps the handler it finds and puts it back each time it quits.
    x11_errors_install();
    mod_services_install(mod_library_services());
    return psx_session_main(argc, argv);
}
