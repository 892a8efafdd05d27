// The per-frame readers of the debug input overrides: the host frame asks them once per frame,
// right after advancing the frame counter, so a counted override and the route's steps expire
// by the frames the game actually saw.
#include "runtime/debug/debug_input.h"

#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_server.h"

DebugRouteStep s_input_route[k_input_route_capacity];
u64 s_input_route_start_frame = 0;

namespace {

// The route's word for this frame when it plays on `port`; -1 when it does not.
int route_word(u32 port) {
    if (!s_input_route_active || s_input_route_port != port || s_input_route_index >= s_input_route_count ||
        s_input_route_wait_load || s_frame_count < s_input_route_start_frame)
        return -1;
    const int word = s_input_route[s_input_route_index].buttons;
    if (s_input_route_remaining > 0 && --s_input_route_remaining == 0) {
        if (++s_input_route_index < s_input_route_count) {
            s_input_route_remaining = s_input_route[s_input_route_index].frames;
        } else {
            s_input_route_active = 0;
        }
    }
    return word;
}

// A counted override is cleared after its last frame; a count of 0 or less holds it.
int take_override(int& word, int& frames) {
    if (word < 0) return -1;
    const int v = word;
    if (frames > 0 && --frames == 0) word = -1;
    return v;
}

u32 pack_sticks(const u8 s[4]) {
    return static_cast<u32>(s[0]) | static_cast<u32>(s[1]) << 8 | static_cast<u32>(s[2]) << 16 |
           static_cast<u32>(s[3]) << 24;
}

}  // namespace

int debug_server_get_input_override() {
    const int routed = route_word(1);
    return routed >= 0 ? routed : take_override(s_input_override, s_input_frames);
}

int debug_server_get_input_override_port2() {
    const int routed = route_word(2);
    return routed >= 0 ? routed : take_override(s_input_override_p2, s_input_frames_p2);
}

int debug_server_input_override_active() {
    if (s_input_override >= 0 || s_axis_override || s_host_layer) return 1;
    return s_input_route_active && s_input_route_port == 1 ? 1 : 0;
}

int debug_server_get_axis_override(u32* sticks) {
    if (!s_axis_override) return 0;
    if (sticks) *sticks = pack_sticks(s_axis_st);
    return 1;
}

int debug_server_get_host_pad(u16* buttons, u32* sticks, u8* lt, u8* rt) {
    if (!s_host_layer) return 0;
    if (buttons) *buttons = s_host_buttons;
    if (sticks) *sticks = pack_sticks(s_host_axes);
    if (lt) *lt = s_host_lt;
    if (rt) *rt = s_host_rt;
    return 1;
}

int debug_server_get_trigger_override(int* lt, int* rt) {
    if (!s_trigger_override) return 0;
    if (lt) *lt = s_trigger_lt;
    if (rt) *rt = s_trigger_rt;
    return 1;
}

int debug_server_get_pad_type_override() { return s_pad_type_override; }

int debug_server_get_pad_connected_override(int port) {
    return port == 0 || port == 1 ? s_pad_connected_override[port] : -1;
}

int debug_server_turbo_enabled() { return s_turbo_enabled != 0 ? 1 : 0; }
