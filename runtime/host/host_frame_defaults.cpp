// Placeholders for the host modules that are not built yet: no devices, no hotkeys, no mouse
// policy, nothing sampled, no fast forward, no audio device, diagnostics off, no dynamic
// resolution.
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

int turbo_audio_sink_decide() { return 0; }
void sdl_audio_update(bool) {}
void audio_buffer_diagnostics_tick() {}
void audio_fade_in_reset() {}

namespace {
PresentRingEntry s_present_ring_scratch;
}
int runtime_perf_enabled() { return 0; }
void runtime_perf_mark_frame_end(u64) {}
void runtime_perf_frame_tick() {}
void runtime_perf_diag_tick() {}
void runtime_perf_section_end(u64, int) {}
void runtime_perf_note_present(u64) {}
void stack_usage_probe_tick() {}
void post_load_probe_on_vblank(int, int) {}
PresentRingEntry* present_ring_commit(int kind, int w, int h, int out_w) {
    s_present_ring_scratch = {0, kind, w, h, out_w, 0};
    return &s_present_ring_scratch;
}

u64 g_frame_report_wait_ticks = 0;
void frame_report_tick() {}
void fps_telemetry_tick() {}
void frame_stats_reset() {}

void update_controller_rumble() {}

void dynres_tick() {}
void dynres_note_pacer_wait(u64) {}
void dynres_setup() {}
void dynres_set_enabled(int) {}
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling) {
    if (enabled) *enabled = 0;
    if (level) *level = 1;
    if (floor) *floor = 0;
    if (ceiling) *ceiling = 1;
}

void openxr_ready_report_tick(u64) {}
