// Services of other subsystems that the pause loops, the in-game menu host, the disc tray and
// the netplay glue call. Most come from their owners' headers (the mod side's through
// runtime/session/mod_services.h); the one declared here is the freeze watchdog's (a placeholder
// in pause_defaults.cpp until it exists).
#pragma once

#include "psx_types.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/render/gl_present.h"
#include "runtime/savestate/netplay.h"
#include "runtime/savestate/netplay_profile.h"
#include "runtime/savestate/netplay_texts.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/slots.h"

// The freeze watchdog does not count a host pause as a hang while paused.
void freeze_heartbeat_set_paused(int paused);
