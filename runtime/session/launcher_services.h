// Services of other subsystems that the launcher hand-off and its callbacks call: the code
// pipeline's set-up (runtime/native's forwarders, codegen_setup.h), the mod runtime's lobby view
// (mod_services.h), the lobby client (netplay.h) and the host volume (host_osd.h).
#pragma once

#include "psx_types.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/savestate/host_osd.h"
#include "runtime/netplay/netplay.h"
