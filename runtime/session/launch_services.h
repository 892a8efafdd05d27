// Services of other subsystems that the launch road calls (save states and netplay, the debug
// server, the renderers, the native pipeline, the in-game menu and the disc tray), through their
// owners' headers; the mod side's through runtime/host/mod_services.h. Where an owner is not
// built yet, a placeholder in its folder stands in: every request is accepted, nothing is active,
// no device is opened.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/gte/pgxp_session.h"
#include "runtime/native/autocompile.h"
#include "runtime/native/overlay_capture.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/selfcheck.h"
#include "runtime/savestate/slots.h"
#include "runtime/session/disc_tray.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/runtime_menu.h"
