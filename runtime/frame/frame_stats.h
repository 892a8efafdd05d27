// Frame statistics: the frame report (PSX_FRAME_REPORT_MS: frame rate, busy shares and frame
// generation rates at a fixed interval) and the FPS telemetry (PSX_FPS_TELEMETRY: once a second
// the window title, the OSD status line and an "[FPS]" line with the game's frame rate, its
// speed against the guest standard and the display rate). Main thread, inside the host frame.
#pragma once

#include "psx_types.h"

struct PsxHostClock;

// Performance-counter ticks the host frame spent in its normal pacer wait.
extern u64 g_frame_report_wait_ticks;

// Netplay timing extension (PSX_NETPLAY_TIMING), filled by the netplay glue.
inline constexpr u32 k_present_gap_slots = 128;
extern int s_np_timing_enabled;
extern u64 s_np_timing_frames, s_np_guest_ticks, s_np_admit_ticks;
extern u32 s_present_gaps_ms[k_present_gap_slots];
extern u32 s_present_gaps_n;

void frame_report_tick();
void fps_telemetry_tick();
// The DisplayPerf hotkey: flips the FPS readout (unset PSX_FPS_TELEMETRY counts as off) and
// starts it afresh; turning it off gives the window its title back. Returns the new state.
int fps_readout_toggle();
// Presentation reset: the next telemetry frame starts a new readout and captures the title again.
void frame_stats_reset();
// After a jump in guest time: the FPS readout starts its next interval afresh (the title stays).
void frame_stats_restart_interval();
// When the FPS readout's current interval began (0: not yet), for tests.
u64 frame_stats_interval_start();

// The element at index (n × 95 - 95) / 100 of the gaps sorted ascending (0 without gaps); the
// largest gap goes to *max. Sorts the array.
u32 present_gaps_p95(u32* gaps, u32 n, u32* max);

// The clock both readouts measure with (null: the platform clock); and back to the start state.
void frame_stats_use_clock_for_tests(const PsxHostClock* clock);
void frame_stats_reset_for_tests();
