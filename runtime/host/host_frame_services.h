// Entry points of the host's later modules that the host frame and the presenter call: player
// devices, hotkeys, the local mouse, pad sampling, the event drain, fast forward and turbo
// loads, audio, diagnostics and statistics, rumble, dynamic resolution, plugin presentation
// settings and the OpenXR receipt. Placeholders in host_frame_defaults.cpp answer "off" until
// each module exists.
#pragma once

#include "psx_types.h"
#include "runtime/host/dynres_driver.h"
#include "runtime/host/frame_stats.h"
#include "runtime/host/host_audio.h"
#include "runtime/host/host_diag_json.h"
#include "runtime/host/host_look.h"
#include "runtime/host/plugin_presentation.h"
#include "runtime/host/runtime_diag.h"

#include "runtime/host/pad_sampling.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/rumble.h"

struct SDL_Window;

// ---- Player devices, gamepads, pad sampling, rumble: player_devices.h, pad_sampling.h,
// rumble.h ----

// ---- Hotkeys ----
int hotkey_shortcut_down(int player, i32 code);

// ---- Local mouse ----
void psx_local_mouse_begin(SDL_Window* window, int live);
int local_mouse_live(int override_word);
void psx_local_mouse_reset();
int psx_local_mouse_installed();
// Port 1's resolved pad: the local mouse may drive the right stick.
void psx_local_mouse_pad(bool valid, bool analog, u16* buttons, u8* rx, u8* ry);

// ---- Event drain ----
int drain_host_events();

// ---- Fast forward, turbo loads, movie skip ----
extern int s_presentation_fast_forward;
extern int g_fast_forward_toggle_mode;
double manual_fast_forward_multiplier();  // -1.0: as fast as possible
void fast_forward_toggle_poll_buttons();
int turbo_load_frame_decide();  // the frame's turbo-load state
void fmv_auto_skip_tick();
void fast_forward_frame_state();
int fast_forward_present_gate();  // 1: this frame is skipped (neither paced nor shown)
int fast_forward_manual_active();
int turbo_load_paced_this_frame();
void fast_forward_present_reset();
int fmv_skip_engaged();  // the movie skip is engaged this frame
int turbo_load_run();    // consecutive frames with a load in progress

// ---- Audio: host_audio.h ----
// ---- Runtime diagnostics and rings: runtime_diag.h ----
// ---- Frame statistics: frame_stats.h ----

// ---- Dynamic resolution: dynres_driver.h ----

// ---- Presentation settings for plugins, host look: plugin_presentation.h, host_look.h ----

// ---- Host diagnostics JSON and the OpenXR readiness receipt: host_diag_json.h ----
