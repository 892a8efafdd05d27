// Program entry: it installs every table through which a lower floor reaches a higher one, the
// mod library's services and the host's floors' own, before anything runs.
#include "mod_system/mod_library.h"
#include "runtime/common/log.h"
#include "runtime/platform/x11_errors.h"
#include "runtime/session/program_tables.h"
#include "runtime/session/session_main.h"

int main(int argc, char** argv) {
    // Before any window: SDL keeps the handler it finds and puts it back each time it quits.
    x11_errors_install();
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    psx_program_install_tables();
    return psx_session_main(argc, argv);
}
