// Services of other subsystems that the event drain calls, through their owners' headers: the
// session's input sink, teardown, disc tray and save-state slots, the crash trace's exit origin
// and the netplay soft exit.
#pragma once

#include "runtime/debug/crash_trace.h"
#include "runtime/session/disc_tray.h"
#include "runtime/session/host_overlay.h"
#include "runtime/session/launch.h"
#include "runtime/session/netplay_glue.h"
#include "runtime/session/pause_loops.h"
