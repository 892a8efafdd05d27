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

struct SDL_Window;
struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;

// ---- Player devices ----
struct PlayerInput {
    i32 device_kind;  // 0 none, 1 keyboard, 2 gamepad
    char guid[40];
    i32 pad_mode;  // 1 analog, 2 digital
    i32 deadzone;
    SDL_GameController* gamepad;
    i32 instance_id;            // -1 when none
    i32 preferred_instance_id;  // -1 when none
    u8 rumble_small, rumble_large, rumble_active, rumble_error_logged;
    u8 wheel;
};
extern PlayerInput g_players[2];
void refresh_player_devices();

// ---- Hotkeys ----
int hotkey_shortcut_down(int player, i32 code);

// ---- Local mouse ----
void psx_local_mouse_begin(SDL_Window* window, int live);
int local_mouse_live(int override_word);
void psx_local_mouse_reset();
int psx_local_mouse_installed();

// ---- Pad sampling ----
void sample_pad_into_sio(int override_word);
void apply_input_override_to_sio(int word);
void apply_input_override_port2(int word);
void apply_env_pad_holds();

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

// ---- Rumble ----
void update_controller_rumble();

// ---- Dynamic resolution: dynres_driver.h ----

// ---- Presentation settings for plugins, host look: plugin_presentation.h, host_look.h ----

// ---- Host diagnostics JSON and the OpenXR readiness receipt: host_diag_json.h ----
