// The mod library's services table: the mod runtime and the plugin host as the host calls them.
// The program's main installs it (mod_services_install) before anything runs.
#pragma once

#include "runtime/host/mod_services.h"

const ModServices& mod_library_services();
// Fills the machine's mod hooks the mod library answers from the start of a run (the vblank
// count, the plugin counters, the texture banks); the program's main calls it beside
// mod_services_install.
void mod_library_install_machine_hooks();
