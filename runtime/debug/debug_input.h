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
// One step of the route: a button word held for a number of frames (> 0).
struct DebugRouteStep {
    u32 frames;
    u16 buttons;
};
inline constexpr u32 k_input_route_capacity = 4096;
extern DebugRouteStep s_input_route[k_input_route_capacity];
extern u64 s_input_route_start_frame;  // first host frame the route plays on; 0 at once

// The per-frame readers beside the two button-word readers of debug_server.h: each answers 1 and
// fills its outputs (the non-null ones) while its override is on, else 0 and leaves them.
// Stick bytes pack as lx | ly << 8 | rx << 16 | ry << 24 (0x80808080 centred).
int debug_server_get_axis_override(u32* sticks);
int debug_server_get_host_pad(u16* buttons, u32* sticks, u8* lt, u8* rt);
int debug_server_get_trigger_override(int* lt, int* rt);
int debug_server_get_pad_type_override();  // -1 none, else the pad type 0..2
int debug_server_get_pad_connected_override(int port);  // port 0 or 1; -1 automatic
int debug_server_turbo_enabled();
