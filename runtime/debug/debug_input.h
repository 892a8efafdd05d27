// The input override table set by the debug input commands and read once per frame by the host
// frame's override getters (debug_server.h). Button words are active-low: a set bit is released.
#pragma once

#include "psx_types.h"

// Port 1 (s_input_override, s_input_frames, s_pad_type_override, s_axis_override, s_axis_st)
// lives with the start-up probes (debug_probes.h), which may arm it from the environment.
extern int s_input_override_p2;  // -1 none
extern int s_input_frames_p2;    // 0: held until cleared
extern int s_pad_connected_override[2];  // -1 automatic, 0 disconnected, 1 connected
extern int s_trigger_override;
extern u8 s_trigger_lt, s_trigger_rt;
extern int s_host_layer;
extern u16 s_host_buttons;  // 0xFFFF none
extern u8 s_host_axes[4];
extern u8 s_host_lt, s_host_rt;

// The scripted input route (armed by its start command).
extern int s_input_route_active, s_input_route_wait_load;
extern u32 s_input_route_count, s_input_route_index, s_input_route_remaining, s_input_route_port;
