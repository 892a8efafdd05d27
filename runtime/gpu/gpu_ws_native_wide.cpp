// Native-wide presentation: the extra pixels the wide surfaces add on each side of the
// displayed width, the renderer's wide surfaces and target, and the per-primitive adjustments
// that move the HUD to the wide edges and stretch full-screen backdrops into the margins.
#include <algorithm>
#include <cmath>

#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/gpu_ws_layers.h"
#include "runtime/gte/pgxp.h"

// Rounds half the difference between the wide and the displayed width to the nearest pixel: 16:9
// at 320 gives 3876 / 72 = 53 on each side. It ignores whether the current frame is shown wide, so
// use ws_nw_offset() where a 4:3 frame must read zero. The other width, shift and stretch code
// here builds on this value.
int ws_nw_configured_offset() {
    if (ws_mode != 2 || !ws_wider_than_43()) return 0;
    const long long num = ws_cfg_num, den = ws_cfg_den;
    // With a split screen, each half is widened to the full wide width, not to its own share. At
    // 16:9 and 320 pixels, h is 160 and f is 427, so the margin is (427 - 160) / 2 = 133 and a
    // half becomes 426 wide. If there is nothing to gain, the whole-display formula below applies.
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

// Zero whenever native-wide is inactive, even with a wide aspect configured.
int ws_nw_offset() { return ws_native_wide_active() ? ws_nw_configured_offset() : 0; }

// Both margins together, so 106 where the offset is 53.
int ws_nw_extra() { return ws_native_wide_active() ? 2 * ws_nw_configured_offset() : 0; }

// The native-wide switches game.toml sets.
int ws_nw_backdrop, ws_nw_flat_backdrop, ws_nw_phase_backdrop, ws_nw_textured_edges, g_ws_tex_edge_pct,
    ws_nw_hud_corners;
// Physical addresses, upper bound exclusive. An empty range, such as the initial 0..0, matches no
// packet.
u32 ws_nw_left_hud_packet_lo, ws_nw_left_hud_packet_hi;

void gpu_ws_set_nw_backdrop(int on) { ws_nw_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_flat_backdrop(int on) { ws_nw_flat_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_phase_backdrop(int on) { ws_nw_phase_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_textured_edges(int on, int scale_percent) {
    ws_nw_textured_edges = on ? 1 : 0;
    g_ws_tex_edge_pct = scale_percent;
}
void gpu_ws_set_nw_hud_corners(int on) { ws_nw_hud_corners = on ? 1 : 0; }
// Masking both bounds makes cached and uncached addresses of the same RAM compare equal;
// in_left_hud_range() masks the packet address the same way.
void gpu_ws_set_nw_left_hud_packet_range(u32 lo, u32 hi) {
    ws_nw_left_hud_packet_lo = lo & 0x1FFFFFFFu;
    ws_nw_left_hud_packet_hi = hi & 0x1FFFFFFFu;
}
int gpu_ws_nw_flat_backdrop_enabled() { return ws_nw_flat_backdrop; }

// ---- Wide surfaces and per-primitive adjustments ----

int ws_nw_hud_tag_rects;
// The s_ pair holds the running counts and the g_ pair the totals of the last snapshot.
u32 s_dbg_match_n, s_dbg_match_tagged, g_dbg_match_n, g_dbg_match_tagged;
i32 g_dbg_mode = 0;
u32 g_dbg_lo = 0, g_dbg_hi = 0, g_dbg_clut = 0;

namespace {

bool has_source() { return gp0_cmd_source_addr != kGpuNoSource; }

bool in_left_hud_range() {
    if (!has_source() || ws_nw_left_hud_packet_lo >= ws_nw_left_hud_packet_hi) return false;
    const u32 p = gp0_cmd_source_addr & 0x1FFFFFFFu;
    return p >= ws_nw_left_hud_packet_lo && p < ws_nw_left_hud_packet_hi;
}

// Reduces the renderer's surface pointer to a flag; null means that no wide target was set.
int target_result(void* surface) { return surface ? 1 : 0; }

// The wide surface's base for the draw area: the local viewport's; none while a local viewport
// is configured without one; else the display viewport's, or the draw area's framebuffer origin.
bool wide_target_base(int* base) {
    int b = 0;
    if (!ws_local_viewport_draw_target(&b)) {
        if (ws_local_viewport_cfg) return false;
        if (!ws_display_viewport_draw_target(&b)) {
            if (!is_fb_origin(draw_area_left)) return false;
            b = static_cast<int>(draw_area_left);
        }
    }
    *base = b;
    return true;
}

}  // namespace

int gpu_ws_set_nw_hud_tag_rects(int on) {
    ws_nw_hud_tag_rects = on ? 1 : 0;
    return ws_nw_hud_tag_rects;
}

// Copies the counts before clearing them, so readers of the g_ pair see a finished interval and
// not a partial one.
void psx_ws_dbg_gate_frame_snapshot() {
    g_dbg_match_n = s_dbg_match_n;
    g_dbg_match_tagged = s_dbg_match_tagged;
    s_dbg_match_n = s_dbg_match_tagged = 0;
}

// A split half takes precedence if its layout really widens it. Halving extra before doubling it
// drops an odd pixel, which keeps both margins equal.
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

// Brings the renderer in line with the current mode: the surfaces are configured first, then the
// target for the current draw area is selected. Returns 1 only if the renderer supplied a surface.
// Every other path disables the target, so a previous one does not linger.
int ws_nw_sync_target() {
    if (!ws_native_wide_active()) {
        gr_wide_set_view(0, 0, 0, 0);
        gr_wide_disable_target();
        return 0;
    }
    const int offset = ws_nw_configured_offset();
    int wide = 0;
    // A local viewport supplies its own wide width; otherwise it is the displayed width plus both
    // margins.
    if (!ws_local_viewport_layout(nullptr, nullptr, &wide, nullptr)) wide = ws_disp_w() + 2 * ws_nw_offset();
    gr_wide_configure(wide, offset);
    int base = 0;
    if (wide_target_base(&base)) return target_result(gr_wide_set_target(base));
    gr_wide_disable_target();
    return 0;
}

// Answers whether the draw area has a wide base without touching the renderer. On 0, *base is left
// as it was.
int ws_nw_wide_target(int* base) { return ws_native_wide_active() && wide_target_base(base) ? 1 : 0; }

// Returns the horizontal move for a HUD primitive. The sources are tried in order: the packet's
// role, an explicit anchor, then its position on screen. The first that applies decides, so a
// centred explicit anchor returns 0 and never reaches the position test.
int ws_nw_hud_shift(int x, int width) {
    if (!ws_native_wide_active()) return 0;
    // The source address is that of the first command word, while roles are keyed by the packet's
    // start one word earlier, hence the - 4.
    const WsPrimitiveRole* role = has_source() && ws_roles_any ? ws_role_lookup(psx_gpu_packet_key(gp0_cmd_source_addr - 4)) : nullptr;
    if (ws_bg2d_host_arena_configured() && role && role->world) return 0;
    const int o = ws_nw_configured_offset();
    if (o <= 0) return 0;
    if (role && role->hud != 0) {
        WsView v;
        ws_view_current(&v);
        // The role's side is a signed byte, so a stored 255 means -1 and moves left. The view's
        // own shift is subtracted so that it is not applied twice.
        return o * static_cast<i8>(role->hud) - v.shift;
    }
    int anchor = 0;
    if (ws_explicit_hud_anchor_ex(&anchor, nullptr)) {
        const int off = ws_nw_offset();
        return off <= 0 ? 0 : (anchor < 0 ? -off : (anchor > 0 ? off : 0));
    }
    if (!in_left_hud_range() && !ws_nw_hud_corners) return 0;
    if (ws_anchor_addr && !ws_nw_hud_tag_rects && ws_mode != 0 && has_source() && psx_ws_prim_is_tagged())
        return 0;
    const long long W = ws_disp_w();
    // Six times the primitive's centre, which compares it with the thirds of the screen without
    // dividing. At width 320 the limits are 640 and 1280: x 16 with width 64 gives 288 and goes
    // left, x 140 with width 40 gives 960 and stays, x 240 with width 64 gives 1632 and goes
    // right.
    const long long c6 = 6LL * (x - ws_disp_x()) + 3LL * width;
    if (c6 < 2 * W) return -o;
    if (c6 > 4 * W) return o;
    return 0;
}

// Moves all vertices by one common amount, so the shape is kept. Without an explicit anchor the
// amount comes from the bounding box, but only while no anchor address is configured.
void ws_nw_hud_shift_vertices(int* x, int count) {
    if (!ws_native_wide_active() || count < 1) return;
    int s = 0, anchor = 0;
    if (ws_explicit_hud_anchor_ex(&anchor, nullptr)) {
        const int off = ws_nw_offset();
        if (off <= 0 || anchor == 0) return;
        s = anchor < 0 ? -off : off;
    } else {
        if (ws_anchor_addr) return;
        int lo = x[0], hi = x[0];
        for (int i = 1; i < count; ++i) {
            lo = std::min(lo, x[i]);
            hi = std::max(hi, x[i]);
        }
        s = ws_nw_hud_shift(lo, hi - lo);
    }
    for (int i = 0; i < count; ++i) x[i] += s;
}

// Widens a quad about the display centre, but only if it passes for a full-screen backdrop;
// otherwise x is left untouched. y is only read.
void ws_nw_backdrop_stretch_quad(int x[4], int y[4]) {
    if (!ws_nw_backdrop || !ws_native_wide_active() || ws_explicit_hud_anchor_ex(nullptr, nullptr)) return;
    const int offset = ws_nw_offset();
    if (offset < 1) return;
    const int dx = ws_disp_x(), W = ws_disp_w();
    if (W < 1) return;
    const int x0 = std::min({x[0], x[1], x[2], x[3]}), x1 = std::max({x[0], x[1], x[2], x[3]});
    const int y0 = std::min({y[0], y[1], y[2], y[3]}), y1 = std::max({y[0], y[1], y[2], y[3]});
    // The quad must come within 24 pixels of both display edges, or pass them, and be at least 64
    // lines high.
    if (x0 > dx + 24 || x1 < dx + W - 24 || y1 - y0 < 64) return;
    for (int i = 0; i < 4; ++i) {
        // Each vertex must lie near a corner of the bounding box, which rejects slanted or
        // irregular quads.
        const bool cx = x[i] - x0 <= 24 || x1 - x[i] <= 24, cy = y[i] - y0 <= 24 || y1 - y[i] <= 24;
        if (!cx || !cy) return;
    }
    const long long A = W + 2LL * offset, B = W / 2, c = dx + B;
    for (int i = 0; i < 4; ++i) {
        // B is half the divisor and takes the sign of r, so both sides round symmetrically. With
        // width 320 and offset 53, x 0 becomes -53 and x 320 becomes 373.
        const long long r = x[i] - c;
        x[i] = static_cast<int>(c + (A * r + (r < 0 ? -B : B)) / W);
    }
}

// ---- Tagged edge quads, radial masks, repeating strips ----

int ws_nw_reveal_edges(int words) {
    if (!ws_reveal_edge_tags_used || !ws_native_wide_active() || !has_source()) return 0;
    const WsPacketTag* e = ws_reveal_edge_lookup();
    if (!e || e->words != static_cast<u32>(words)) return 0;
    if (ws_explicit_hud_anchor_ex(nullptr, nullptr)) return 0;
    return e->value == 255 ? 1 : (e->value == 1 ? 2 : 3);
}

// Scales a tagged quad about the middle of the display: at width 320 and scale 1.5, x 0 becomes
// -80. The result says whether a tag was found, so an unusable scale still returns 1 with the
// vertices unchanged.
int ws_nw_radial_mask_transform(int x[4], int y[4]) {
    if (!ws_native_wide_active() || psx_ws_x_margin() <= 0 || !has_source()) return 0;
    const WsRadialMaskTag* e = ws_radial_lookup();
    if (!e) return 0;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    const int H = d.height ? d.height : 240, W = ws_disp_w();
    const double s = e->scale;
    if (W < 1 || H < 0 || !std::isfinite(s) || s < 1.0 || s > 64.0) return 1;
    for (int i = 0; i < 4; ++i) {
        x[i] = static_cast<int>(std::round((x[i] - W / 2.0) * s + W / 2.0));
        y[i] = static_cast<int>(std::round((y[i] - H / 2.0) * s + H / 2.0));
    }
    return 1;
}

namespace {

bool wide_target_selected() {
    int base = 0;
    return ws_local_viewport_draw_target(&base) || ws_display_viewport_draw_target(&base) ||
           is_fb_origin(draw_area_left);
}

// C++ division truncates toward zero, but the copy indices below need rounding down for negative
// values: -5 / 4 must give -2, not -1.
long long floor_div(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

// Continues a tagged repeating strip into both margins by drawing further copies at the tag's
// period E. Only the margin parts are drawn here; the span between them is left alone.
void ws_repeat_textured_rect_reveal(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y) {
    if (!ws_native_wide_active() || !wide_target_selected()) return;
    const int G = ws_nw_offset(), W = ws_disp_w();
    if (G <= 0 || !has_source()) return;
    const int L = static_cast<int>(draw_area_left), R = static_cast<int>(draw_area_right);
    // The margins are measured from the draw area's left edge, so the area must be exactly as wide
    // as the display.
    if (R - L + 1 != W) return;
    const u32 phys = gp0_cmd_source_addr & 0x1FFFFFFFu;
    if ((phys & 3) || phys >= g_psx_ram_size) return;
    const WsPacketTagWide* tag = ws_repeat_lookup();
    if (!tag) return;
    const long long E = tag->value;
    // These limits keep the arithmetic small, and u + w <= 256 keeps each segment's texels within
    // one 256-texel row.
    if (E < 1 || E > 4096 || x < -8192 || x > 8192 || w < 1 || w > 256 || u + w > 256 || W < 1 || W > 1024 ||
        L >= 1024 || G > 2048)
        return;
    // The first and last copy that can touch a margin. With L 0, W 320, G 53, E 64, x 0 and w 64,
    // they are -1 and 5.
    const long long i0 = -floor_div(G + x + w - L - 1, E), i1 = floor_div(static_cast<long long>(L) + W + G - x - 1, E);
    if (i1 < i0 || -i0 + i1 >= 128) return;
    struct Seg {
        int x, u, w;
    } segs[128];
    int n = 0;
    for (long long i = i0; i <= i1; ++i) {
        const long long cx = x + i * E;
        const long long margins[2][2] = {{L - G, L}, {L + W, static_cast<long long>(L) + W + G}};
        // Clips the copy to each margin and advances u by the pixels cut off on the left. In the
        // example above, copy -1 starts at -64, is cut to -53 and so begins 11 texels in.
        for (const auto& m : margins) {
            const long long a = std::max(cx, m[0]), b = std::min(cx + w, m[1]);
            if (a >= b) continue;
            // Segments are collected before any is drawn, so running out of room draws nothing
            // instead of half a strip.
            if (n >= 128) return;
            segs[n++] = Seg{static_cast<int>(a), static_cast<int>(a + u - cx), static_cast<int>(b - a)};
        }
    }
    WsView view;
    ws_view_packet(&view);
    const int lo = std::min(L - G - std::max(view.shift, 0), L);
    const int hi = std::max(R, G + W + L - std::min(view.shift, 0) - 1);
    const int top = static_cast<int>(draw_area_top), bottom = static_cast<int>(draw_area_bottom);
    if (y > bottom || y + h - 1 < top) return;
    // Rebuilds the texture page word from the current draw state: page x in bits 0-3, page y in
    // bit 4, blend mode in 5-6 and colour depth from bit 7.
    const u32 page = semi_transparency << 5 | texpage_colors << 7 | texpage_x | texpage_y << 4;
    for (int k = 0; k < n; ++k) {
        const Seg& g = segs[k];
        if (g.x > hi || g.x + g.w - 1 < lo) continue;
        gr_draw_textured_rect(g.x, y, g.w, h, g.u, v, static_cast<u32>(clut_x), static_cast<u32>(clut_y), page);
    }
}

// ---- Projected redraw of textured polygons ----

int native_wide_projective_draw() {
    auto* draw = g_gpu_precision_renderer.draw_projected_triangle;
    const bool gl = gr_backend() == 1 && draw;
    const bool scope = gpu_render_projective_enabled() && gl;
    if (scope) {
        if (!has_source()) return 0;
        psx_mod_counter_add("vr.projective.packet", 1);
    } else if (!(pgxp_projection_tracking() && gpu_ws_native_wide_projection_correction(nullptr) && ws_mode == 2 &&
                 !gpu_ws_present_native_43() && ws_nw_offset() >= 1 && gl && has_source())) {
        return 0;
    }
    const u8 op = static_cast<u8>(gp0_cmd_buf[0] >> 24);
    const bool shaded = op & 0x10;
    // Word 0 holds the command and first colour, so positions start at word 1. Each further vertex
    // adds a position and a texture word, plus a colour if shaded: a shaded quad has its positions
    // at 1, 4, 7 and 10.
    const int n = (op & 8) ? 4 : 3, stride = shaded ? 3 : 2;
    GpuProjectedVertex v[4];
    u32 tex[4];
    bool correct = scope;
    for (int i = 0; i < n; ++i) {
        const int pos = 1 + i * stride;
        const u32 word = gp0_cmd_buf[pos];
        float p[4];
        // One vertex without a tracked projection abandons the whole polygon, as mixing projected
        // and integer vertices would tear it. Vertices 2 and 3 share the last miss counter.
        if (!pgxp_load_projection(gp0_cmd_source_addr + 4u * static_cast<u32>(pos), word, p)) {
            if (scope)
                psx_mod_counter_add(i == 0 ? "vr.projective.miss0" : i == 1 ? "vr.projective.miss1"
                                                                            : "vr.projective.miss2", 1);
            return 0;
        }
        // Sign-extends the 11-bit coordinates, so 0x7FF becomes -1. The extremes -1024 and 1023
        // count as saturated and call for correction.
        const int nx = static_cast<i32>(word << 21) >> 21, ny = static_cast<i32>((word >> 16) << 21) >> 21;
        if (p[3] > p[2] || nx == -1024 || nx == 1023 || ny == -1024 || ny == 1023) correct = true;
        tex[i] = gp0_cmd_buf[pos + 1];
        const u32 colour = (shaded && i > 0) ? gp0_cmd_buf[pos - 1] : gp0_cmd_buf[0];
        // The draw offset is multiplied by p[2] because p[0] and p[1] have not yet been divided by
        // it.
        v[i] = GpuProjectedVertex{draw_offset_x * static_cast<double>(p[2]) + p[0],
                                  draw_offset_y * static_cast<double>(p[2]) + p[1],
                                  p[2],
                                  static_cast<double>(tex[i] & 0xFF),
                                  static_cast<double>(tex[i] >> 8 & 0xFF),
                                  (colour & 0xFF) / 255.0,
                                  (colour >> 8 & 0xFF) / 255.0,
                                  (colour >> 16 & 0xFF) / 255.0};
    }
    // Must stay ahead of the state writes below, so that a declined polygon leaves the draw state
    // unchanged.
    if (!correct) return 0;
    // The palette sits in the first vertex's texture word and the texture page in the second's.
    // The page also updates the shared draw state, which later primitives read.
    const u32 page = tex[1] >> 16, clut = tex[0] >> 16;
    texpage_x = page & 0xF;
    texpage_y = page >> 4 & 1;
    semi_transparency = page >> 5 & 3;
    texpage_colors = page >> 7 & 3;
    // A blend of -1 means opaque; 0 to 3 select the semi-transparency mode.
    const int blend = (op & 2) ? static_cast<int>(semi_transparency) : -1, raw = op & 1;
    const int perspective = scope ? 1 : gpu_texture_correction_enabled();
    const u32 cx = (clut & 0x3F) * 16, cy = (clut >> 6) & 0x1FF;
    const GpuProjectedVertex a[3] = {v[0], v[1], v[2]};
    draw(a, page, cx, cy, blend, raw, perspective);
    if (n == 4) {
        // The second half shares the edge between vertices 1 and 2 with the first, as quads are
        // stored in strip order.
        const GpuProjectedVertex b[3] = {v[2], v[1], v[3]};
        draw(b, page, cx, cy, blend, raw, perspective);
    }
    if (scope) psx_mod_counter_add("vr.projective.draw", 1);
    return 1;
}
