// Native-wide presentation: the extra pixels the wide surfaces add on each side of the
// displayed width, the renderer's wide surfaces and target, and the per-primitive adjustments
// that move the HUD to the wide edges and stretch full-screen backdrops into the margins.
#include <algorithm>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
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

// ---- Wide surfaces and per-primitive adjustments ----

int ws_nw_hud_tag_rects;
u32 s_dbg_match_n, s_dbg_match_tagged, g_dbg_match_n, g_dbg_match_tagged;

namespace {

bool has_source() { return gp0_cmd_source_addr != kGpuNoSource; }

bool in_left_hud_range() {
    if (!has_source() || ws_nw_left_hud_packet_lo >= ws_nw_left_hud_packet_hi) return false;
    const u32 p = gp0_cmd_source_addr & 0x1FFFFFFFu;
    return p >= ws_nw_left_hud_packet_lo && p < ws_nw_left_hud_packet_hi;
}

int target_result(void* surface) { return surface ? 1 : 0; }

}  // namespace

int gpu_ws_set_nw_hud_tag_rects(int on) {
    ws_nw_hud_tag_rects = on ? 1 : 0;
    return ws_nw_hud_tag_rects;
}

void psx_ws_dbg_gate_frame_snapshot() {
    g_dbg_match_n = s_dbg_match_n;
    g_dbg_match_tagged = s_dbg_match_tagged;
    s_dbg_match_n = s_dbg_match_tagged = 0;
}

int ws_nw_present_width() {
    int half = 0, extra = 0;
    if (ws_local_half(&half, &extra)) {
        const int width = half + 2 * (extra / 2);
        if (half < width) return width;
    }
    const int W = ws_disp_w();
    if (ws_mode == 2 && !ws_native_predicate_true() && !gpu_ws_present_native_43())
        return W + 2 * ws_nw_configured_offset();
    return W;
}

int ws_nw_sync_target() {
    if (!ws_native_wide_active()) {
        gr_wide_set_view(0, 0, 0, 0);
        gr_wide_disable_target();
        return 0;
    }
    const int offset = ws_nw_configured_offset();
    int wide = 0;
    if (!ws_local_viewport_layout(nullptr, nullptr, &wide, nullptr)) wide = ws_disp_w() + 2 * ws_nw_offset();
    gr_wide_configure(wide, offset);
    int base = 0;
    if (ws_local_viewport_draw_target(&base)) return target_result(gr_wide_set_target(base));
    if (ws_local_viewport_cfg) {
        gr_wide_disable_target();
        return 0;
    }
    if (ws_display_viewport_draw_target(&base)) return target_result(gr_wide_set_target(base));
    if (is_fb_origin(draw_area_left)) return target_result(gr_wide_set_target(static_cast<int>(draw_area_left)));
    gr_wide_disable_target();
    return 0;
}

int ws_nw_hud_shift(int x, int width) {
    if (!ws_native_wide_active()) return 0;
    const int o = ws_nw_configured_offset();
    if (o <= 0) return 0;
    if (!in_left_hud_range() && !ws_nw_hud_corners) return 0;
    if (ws_anchor_addr && !ws_nw_hud_tag_rects && ws_mode != 0 && has_source() && psx_ws_prim_is_tagged())
        return 0;
    const long long W = ws_disp_w();
    const long long c6 = 6LL * (x - ws_disp_x()) + 3LL * width;
    if (c6 < 2 * W) return -o;
    if (c6 > 4 * W) return o;
    return 0;
}

void ws_nw_hud_shift_vertices(int* x, int count) {
    if (!ws_native_wide_active() || ws_anchor_addr || count < 1) return;
    int lo = x[0], hi = x[0];
    for (int i = 1; i < count; ++i) {
        lo = std::min(lo, x[i]);
        hi = std::max(hi, x[i]);
    }
    const int s = ws_nw_hud_shift(lo, hi - lo);
    for (int i = 0; i < count; ++i) x[i] += s;
}

void ws_nw_backdrop_stretch_quad(int x[4], int y[4]) {
    if (!ws_nw_backdrop || !ws_native_wide_active()) return;
    const int offset = ws_nw_offset();
    if (offset < 1) return;
    const int dx = ws_disp_x(), W = ws_disp_w();
    if (W < 1) return;
    const int x0 = std::min({x[0], x[1], x[2], x[3]}), x1 = std::max({x[0], x[1], x[2], x[3]});
    const int y0 = std::min({y[0], y[1], y[2], y[3]}), y1 = std::max({y[0], y[1], y[2], y[3]});
    if (x0 > dx + 24 || x1 < dx + W - 24 || y1 - y0 < 64) return;
    for (int i = 0; i < 4; ++i) {
        const bool cx = x[i] - x0 <= 24 || x1 - x[i] <= 24, cy = y[i] - y0 <= 24 || y1 - y[i] <= 24;
        if (!cx || !cy) return;
    }
    const long long A = W + 2LL * offset, B = W / 2, c = dx + B;
    for (int i = 0; i < 4; ++i) {
        const long long r = x[i] - c;
        x[i] = static_cast<int>(c + (A * r + (r < 0 ? -B : B)) / W);
    }
}
