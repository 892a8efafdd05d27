// Placeholders for the host modules that are not built yet: no devices, no hotkeys, no mouse
// policy, nothing sampled, no fast forward, no rumble, no VR session.
// Each module replaces its group and deletes it here.
#include "runtime/devices/sio.h"
#include "runtime/host/host_frame_services.h"

// Player devices: both slots empty.
PlayerInput g_players[2] = {{0, {}, 1, 3277, nullptr, -1, -1, 0, 0, 0, 0, 0},
                            {0, {}, 1, 3277, nullptr, -1, -1, 0, 0, 0, 0, 0}};
void refresh_player_devices() {}

int hotkey_shortcut_down(int, i32) { return 0; }

void psx_local_mouse_begin(SDL_Window*, int) {}
int local_mouse_live(int) { return 0; }
void psx_local_mouse_reset() {}
int psx_local_mouse_installed() { return 0; }

// Pad sampling: the override word drives port 1, otherwise nothing is pressed.
void sample_pad_into_sio(int override_word) { sio_set_pad_state_slot(0, override_word >= 0 ? override_word : -1); }
void apply_input_override_to_sio(int word) { sio_set_pad_state_slot(0, word); }
void apply_input_override_port2(int word) {
    if (word >= 0) sio_set_pad_state_slot(1, word);
}
void apply_env_pad_holds() {}

// Event drain: events are pumped and dropped.
int drain_host_events() { return 1; }

int s_presentation_fast_forward = 0;
int g_fast_forward_toggle_mode = 0;
double manual_fast_forward_multiplier() { return 1.0; }
void fast_forward_toggle_poll_buttons() {}
int turbo_load_frame_decide() { return 0; }
void fmv_auto_skip_tick() {}
void fast_forward_frame_state() {}
int fast_forward_present_gate() { return 0; }
int fast_forward_manual_active() { return 0; }
int turbo_load_paced_this_frame() { return 0; }
void fast_forward_present_reset() {}
int fmv_skip_engaged() { return 0; }
int turbo_load_run() { return 0; }

void update_controller_rumble() {}

// VR mode: no OpenXR session.
void psx_openxr_stats(PsxOpenXrStats* out) { *out = PsxOpenXrStats{}; }
