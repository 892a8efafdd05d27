// Native-wide offset: the extra pixels the wide surfaces add on each side of the displayed
// width, and the widths the present path derives from it.
#include <algorithm>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws_engine.h"

int ws_nw_configured_offset() {
    if (ws_mode != 2 || !ws_wider_than_43()) return 0;
    const long long num = ws_cfg_num, den = ws_cfg_den;
    if (ws_local_viewport_cfg && ws_split_halves_recent() && ws_local_gate_passes()) {
        GpuDisplayInfo d;
        gpu_get_display_info(&d);
        if (!d.disabled && !d.depth24 && d.width > 1 && d.height != 0 && d.width % 2 == 0) {
            const long long h = d.width / 2, f = (num * d.width * 3 + den * 2) / (den * 4);
            const long long e = std::max(f, h) - h;
            if (e >= 1) return static_cast<int>(e / 2);
        }
    }
    const long long W = ws_disp_w();
    return static_cast<int>(((3 * num - 4 * den) * W + 4 * den) / (8 * den));
}

int gpu_ws_configured_x_reveal() { return ws_nw_configured_offset(); }

int ws_nw_offset() { return ws_native_wide_active() ? ws_nw_configured_offset() : 0; }

int ws_nw_extra() { return ws_native_wide_active() ? 2 * ws_nw_configured_offset() : 0; }

// The native-wide switches game.toml sets.
int ws_nw_backdrop, ws_nw_flat_backdrop, ws_nw_phase_backdrop, ws_nw_textured_edges, g_ws_tex_edge_pct,
    ws_nw_hud_corners;
u32 ws_nw_left_hud_packet_lo, ws_nw_left_hud_packet_hi;

void gpu_ws_set_nw_backdrop(int on) { ws_nw_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_flat_backdrop(int on) { ws_nw_flat_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_phase_backdrop(int on) { ws_nw_phase_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_textured_edges(int on, int scale_percent) {
    ws_nw_textured_edges = on ? 1 : 0;
    g_ws_tex_edge_pct = scale_percent;
}
void gpu_ws_set_nw_hud_corners(int on) { ws_nw_hud_corners = on ? 1 : 0; }
void gpu_ws_set_nw_left_hud_packet_range(u32 lo, u32 hi) {
    ws_nw_left_hud_packet_lo = lo & 0x1FFFFFFFu;
    ws_nw_left_hud_packet_hi = hi & 0x1FFFFFFFu;
}
int gpu_ws_nw_flat_backdrop_enabled() { return ws_nw_flat_backdrop; }
