// Session services the host frame calls: pause service and pause loops, the disc tray, the
// runtime menu, netplay glue, through their owners' headers.
#pragma once

#include "psx_types.h"
#include "runtime/frame/host_frame.h"
#include "runtime/netplay/netplay.h"
#include "runtime/session/disc_tray.h"
#include "runtime/session/host_overlay.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/netplay_glue.h"
#include "runtime/session/pause_loops.h"
#include "runtime/session/runtime_menu.h"
