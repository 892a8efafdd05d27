// Services of other subsystems that the launcher hand-off and its callbacks call: the code
// pipeline's set-up (runtime/native's forwarders, codegen_setup.h), the mod runtime's lobby view
// (declared here), the lobby client (netplay.h) and the host volume (host_osd.h).
#pragma once

#include "psx_types.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/savestate/host_osd.h"
#include "runtime/savestate/netplay.h"

// ---- Mod runtime ----
namespace HalcyneV4 {
void mod_runtime_set_netplay_lobby_view(bool on);
}
