// The mod library's services table: the mod runtime and the plugin host as the host calls them.
// The program's main installs it (mod_services_install) before anything runs.
#pragma once

#include "runtime/host/mod_services.h"

const ModServices& mod_library_services();
