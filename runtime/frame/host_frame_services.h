// Entry points of the host's modules that the host frame and the presenter call, through their
// headers: player devices, hotkeys, the local mouse, pad sampling, the event drain, fast forward
// and turbo loads, audio, diagnostics and statistics, rumble, dynamic resolution, plugin
// presentation settings and the OpenXR receipt.
#pragma once

#include "psx_types.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/event_drain.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/frame_stats.h"
#include "runtime/host/host_audio.h"
#include "runtime/host/host_diag_json.h"
#include "runtime/host/host_look.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/local_mouse.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/runtime_diag.h"

#include "runtime/frame/pad_sampling.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/rumble.h"

// ---- Player devices, gamepads, pad sampling, rumble: player_devices.h, pad_sampling.h,
// rumble.h ----

// ---- Hotkeys: hotkeys.h; local mouse: local_mouse.h; event drain: event_drain.h ----
// ---- Fast forward, turbo loads, movie skip: fast_forward.h ----
// ---- Audio: host_audio.h ----
// ---- Runtime diagnostics and rings: runtime_diag.h ----
// ---- Frame statistics: frame_stats.h ----

// ---- Dynamic resolution: dynres_driver.h ----

// ---- Presentation settings for plugins, host look: plugin_presentation.h, host_look.h ----

// ---- Host diagnostics JSON and the OpenXR readiness receipt: host_diag_json.h ----
