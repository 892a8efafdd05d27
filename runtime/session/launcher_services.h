// Services of other subsystems that the launcher hand-off and its callbacks call (the code
// pipeline's set-up; the mod runtime's lobby view through mod_services.h, the lobby client
// through netplay.h and the host volume through host_osd.h). The code pipeline's are
// runtime/native's forwarders.
#pragma once

#include "psx_types.h"
#include "runtime/savestate/host_osd.h"
#include "runtime/savestate/netplay.h"

struct RecompLauncherCGameInfo;

// ---- Code pipeline ----
// May install the generate/rebuild job slots in the description; 1 when it did.
int psx_game_codegen_setup_apply(RecompLauncherCGameInfo* game);
// Starts the rebuilt executable with the disc and ends this process; returns only on failure.
void psx_game_codegen_relaunch_or_exit(const char* disc);
