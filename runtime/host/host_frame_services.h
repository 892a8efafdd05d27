// Entry points of the host's later modules that the host frame and the presenter call: player
// devices, hotkeys, the local mouse, pad sampling, the event drain, fast forward and turbo
// loads, audio, diagnostics and statistics, rumble, dynamic resolution, plugin presentation
// settings and the OpenXR receipt. Placeholders in host_frame_defaults.cpp answer "off" until
// each module exists.
#pragma once

#include "psx_types.h"
#include "runtime/host/host_look.h"
#include "runtime/host/plugin_presentation.h"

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

// ---- Audio ----
int turbo_audio_sink_decide();
void sdl_audio_update(bool sink);
void audio_buffer_diagnostics_tick();
void audio_fade_in_reset();

// ---- Runtime diagnostics and rings ----
struct PresentRingEntry {
    u64 frame;
    i32 kind;  // 0 blank, 1 native 4:3, 2 wide, 3 canonical
    i32 display_w, display_h, out_w;
    u8 fallback;
};
int runtime_perf_enabled();
void runtime_perf_mark_frame_end(u64 counter);
void runtime_perf_frame_tick();
void runtime_perf_diag_tick();
void runtime_perf_section_end(u64 start, int bucket);  // 0 pacer, 1 capture, 2 provider poll
void runtime_perf_note_present(u64 ticks);
void stack_usage_probe_tick();
void post_load_probe_on_vblank(int turbo, int presented);
PresentRingEntry* present_ring_commit(int kind, int display_w, int display_h, int out_w);

// ---- Frame statistics ----
extern u64 g_frame_report_wait_ticks;
void frame_report_tick();
void fps_telemetry_tick();
void frame_stats_reset();

// ---- Rumble ----
void update_controller_rumble();

// ---- Dynamic resolution ----
void dynres_tick();
void dynres_note_pacer_wait(u64 ticks);
// (Re)configures the driver: after the OpenGL context is created and after a live resolution
// change.
void dynres_setup();
// Switches the driver on or off without a new set-up.
void dynres_set_enabled(int on);
// Any pointer may be null: enabled, live level, floor (0 when not enabled), ceiling.
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling);

// ---- Presentation settings for plugins, host look: plugin_presentation.h, host_look.h ----

// ---- OpenXR readiness receipt ----
void openxr_ready_report_tick(u64 frame);
