// Present cadence: which clock paces presentation (the wall-clock pacer at the guest's rate or
// at a panel within 2% of it, or driver vsync), the swap interval handed to the presenters, and
// the one-line report of the choice.
#pragma once

#include <atomic>
#include <cstddef>

#include "psx_types.h"

inline constexpr double k_ntsc_frame_period_ms = 16.683350016683352;  // 1000 / 59.94
inline constexpr double k_pal_frame_period_ms = 20.0;

extern double g_guest_frame_period_ms;  // the guest standard's period
extern double g_frame_period_ms;        // the pacing period in use; <= 0 means no pacing
extern int g_video_vsync;               // 0 off, 1 on, -1 adaptive, 2 variable refresh
extern std::atomic<double> g_host_refresh_hz;      // panel refresh, 0 unknown
extern std::atomic<double> g_host_refresh_max_hz;  // fastest refresh at the current size
extern int g_host_refresh_display_idx;             // -2 never probed
extern std::atomic<u64> g_host_refresh_last_probe_ms;
extern int g_video_timing_generation_seen;
extern u8 g_mod_native_vblank_rate;  // a plugin owns the vblank rate
extern int g_present_vsync_disabled;  // vsync switched off after slow presents
extern int g_netplay_vsync_forced_off;

void sync_guest_cadence_to_video_standard();
// Probes the window's display (at most once a second per display unless `reprobe`) and
// re-decides the pacing period. Callers skip it while there is no window.
void refresh_host_display_cadence(int force, int reprobe);
// Steps after the probe: overrides, the 2% panel rule, the cadence line. `current` and `max`
// are the probed rates in Hz (0 when unknown).
void host_display_cadence_update(int display, double current, double max, int force);

int present_effective_swap_interval();
void apply_present_cadence();
void log_present_cadence();
int host_driver_vsync_unreliable();
int present_should_wall_pace();
int psx_present_vsync_owns_cadence();
// Display-timing members (no braces) for the debug server; returns the formatted length.
int psx_display_timing_json(char* buffer, size_t size);

// Returns the module to its start values (NTSC periods, nothing probed); for tests and resets.
void present_cadence_reset_for_tests();
