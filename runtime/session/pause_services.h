// Services of other subsystems that the pause loops, the in-game menu host, the disc tray and
// the netplay glue call, through their owners' headers (the mod side's through
// runtime/host/mod_services.h).
#pragma once

#include "psx_types.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/render/gl_present.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/netplay/netplay_texts.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/slots.h"
