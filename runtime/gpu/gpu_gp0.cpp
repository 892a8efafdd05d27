// GP0: the command collector, the one table of commands ({word count, handler, counter class}
// per opcode) and the drawing, environment, fill, copy and transfer commands. Nothing here
// rasterizes: every draw goes through the renderer facade.
#include <algorithm>
#include <cstring>

#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/bus/bus.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/log.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_layers.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

namespace {

// Restores the guest execution phase on every return path.
struct ExecPhaseScope {
    // The phase found on entry is put back rather than a fixed value, so a write made from inside
    // another phase returns to that phase.
    u32 saved;
    ExecPhaseScope() : saved(g_exec_phase) { g_exec_phase = 4; }
    ~ExecPhaseScope() { g_exec_phase = saved; }
};

// The left shift drops everything above bit 10 and puts bit 10 on the sign; the right shift copies
// it down. The result lies in -1024 to 1023: 0x7FF gives -1 and 0x400 gives -1024.
i32 sext11(u32 v) { return static_cast<i32>(v << 21) >> 21; }

// Whether the command's vertices carry a full 16-bit x: packets of the background-layer host area,
// and world packets in native-wide mode while such an area is configured.
[[gnu::noinline]] bool vertex_x_wide() {
    // The mask removes the segment bits, so mirrors of one physical address compare equal.
    if (ws_bg2d_host_packet() != 0 && (gp0_cmd_source_addr & 0x1FFFFFFFu) != 4) return true;
    if (ws_mode != 2 || gpu_ws_present_native_43() || gp0_cmd_source_addr == kGpuNoSource || !ws_roles_any)
        return false;
    // Roles are looked up by the word just before the command word, hence the - 4. The test for
    // kGpuNoSource above has to come first, since there is no address to subtract from in that
    // case.
    const WsPrimitiveRole* role = ws_role_lookup(psx_gpu_packet_key(gp0_cmd_source_addr - 4));
    return role && role->world;
}

// y is read as 11 signed bits in both forms, and only x can be wide: a low half of 0x0800 gives 0
// normally and 2048 when wide. The size test comes first, so vertex_x_wide is not called at all
// while no background host area is configured.
void parse_vertex(u32 w, int* x, int* y) {
    *x = __builtin_expect(g_bg2d_host_size != 0, 0) && vertex_x_wide() ? static_cast<i16>(w & 0xFFFF)
                                                                      : sext11(w & 0x7FF);
    *y = sext11(w >> 16 & 0x7FF);
}

int iabs(int v) { return v < 0 ? -v : v; }

// The 24-bit colours of the shaded polyline's vertex and the one before: the console steps their
// 8-bit channels. They stand for the 15-bit ones only while they reduce to them (a restored
// state carries the 15-bit colours alone).
u32 s_polyline24 = 0, s_polyline_prev24 = 0;

// a + (num * (x - a) +- den / 2) / den, rounding half away from zero.
int squash_about(int x, int a) {
    // The product is formed in 64 bits so that it cannot overflow an int. With a ratio of 3/4, an
    // offset of 10 gives (30 + 2) / 4 = 8 and an offset of -10 gives -8, so both sides of the
    // anchor shrink alike.
    const long long n = static_cast<long long>(ws_xnum) * (x - a);
    const long long h = ws_xden / 2;
    return a + static_cast<int>((n >= 0 ? n + h : n - h) / ws_xden);
}

// The floor of 1 keeps a thin sprite visible: at a ratio of 1/4 a width of 1 would otherwise round
// to (2 + 1) / 4 = 0.
int squash_width(int w) {
    return std::max(1, static_cast<int>((ws_xden / 2 + static_cast<long long>(w) * ws_xnum) / ws_xden));
}

bool squash_on() { return ws_xnum != ws_xden && !gpu_ws_present_native_43(); }

// Division truncates towards zero, so half the divisor is added in the direction of the sign: -5 /
// 2 becomes -6 / 2 = -3. The divisor must be positive.
long long round_half_away(long long n, long long d) {
    const long long h = d / 2;
    return (n >= 0 ? n + h : n - h) / d;
}

// The display height is 0 when its range shows no visible line. Callers compare a bottom edge
// against this value, and with 0 nearly any rectangle would pass for one that covers the screen.
int display_height_or_240() {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    return d.height ? d.height : 240;
}

// ---- Drawing-area tests ----

void draw_area_host_x_bounds(int* low, int* high) {
    // Both bounds are inclusive and start as the guest's drawing area. They grow only in
    // native-wide mode while the area belongs to a displayed buffer or viewport, so off-screen
    // targets keep their exact limits.
    int lo = static_cast<int>(draw_area_left), hi = static_cast<int>(draw_area_right);
    int base = 0;
    if (ws_native_wide_active() &&
        (ws_local_viewport_draw_target(&base) || ws_display_viewport_draw_target(&base) ||
         is_fb_origin(draw_area_left))) {
        const int o = ws_nw_offset();
        if (o > 0) {
            WsView v;
            ws_view_packet(&v);
            const int l = static_cast<int>(draw_area_left);
            // A positive view shift extends the left side and a negative one the right. For a
            // 320-wide display at 0 with an offset of 53, the bounds are -53 and 372 without a
            // shift; a shift of 10 moves the left one to -63.
            lo = std::min(l, l - o - std::max(v.shift, 0));
            hi = std::max(hi, l + ws_disp_w() + o - std::min(v.shift, 0) - 1);
        }
    }
    *low = lo;
    *high = hi;
}

// Outside when the bounding box of the n vertices misses the drawing area.
int draw_area_out_bbox(const int* x, const int* y, int n) {
    // Coordinates must already include the drawing offset, because the drawing area is in video
    // memory coordinates. The edges are inclusive, so a shape that just touches a bound is kept.
    // Only x is widened for the margins; y uses the guest's area as it stands.
    int lo, hi;
    draw_area_host_x_bounds(&lo, &hi);
    const int minx = *std::min_element(x, x + n), maxx = *std::max_element(x, x + n);
    const int miny = *std::min_element(y, y + n), maxy = *std::max_element(y, y + n);
    return hi < minx || maxx < lo || maxy < static_cast<int>(draw_area_top) ||
           static_cast<int>(draw_area_bottom) < miny;
}

// Here x + w and y + h are exclusive ends: x = 10 with w = 5 covers 10 to 14 and is outside an
// area that begins at 15. A size of zero or less counts as outside.
int draw_area_out_rect(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return 1;
    int lo, hi;
    draw_area_host_x_bounds(&lo, &hi);
    const bool in = lo < x + w && x <= hi && static_cast<int>(draw_area_top) < y + h &&
                    y <= static_cast<int>(draw_area_bottom);
    return in ? 0 : 1;
}

// Word index of vertex i of the current polygon command.
int vertex_word_index(int i) {
    // Bit 2 of the opcode adds a texture word per vertex and bit 4 a colour word, so the stride is
    // 1 to 3. For 0x34 it is 3, which puts the vertices at words 1, 4 and 7.
    const u32 op = gp0_cmd_buf[0] >> 24;
    return 1 + i * (1 + ((op >> 2) & 1) + ((op >> 4) & 1));
}

// A triangle too wide only because the GTE clamped its screen x: in native-wide mode with
// projection correction, every vertex's shadow holds the unclamped x beside the packet's y.
[[gnu::noinline]] bool wide_triangle_recovered(const int* x, const int* y, int a, int b) {
    if (!gpu_ws_native_wide_projection_correction(nullptr) || !ws_native_wide_active() || ws_nw_offset() <= 0 ||
        gr_backend() != 1 || gp0_cmd_source_addr == kGpuNoSource)
        return false;
    // One vertex without a matching shadow is enough to refuse, since the triangle could not be
    // placed as a whole. A y at -1024 or 1023 is refused as well: it sits at the clamp limit, so
    // its equality with the shadow proves nothing.
    for (const int i : {a, 1, b}) {
        const int idx = vertex_word_index(i);
        i32 px = 0, py = 0;
        u32 flags = 0;
        if (!gte_precision_load_word(gp0_cmd_source_addr + 4u * static_cast<u32>(idx), gp0_cmd_buf[idx], &px, &py,
                                     nullptr, &flags) ||
            flags == 0 || (py >> 16) != y[i] || y[i] == -1024 || y[i] == 1023 || px < -0x0FFFFFFF || px > 0x0FFFFFFE)
            return false;
        const int sx = px >> 16;
        // The packet's x must equal the shadow's whole part or sit at the limit that the shadow
        // reaches or passes. With x = 1023 a shadow of 1400 is accepted; with x = 500 it belongs
        // to some other vertex.
        if (!(x[i] == sx || (x[i] == -1024 && sx < -1023) || (x[i] == 1023 && sx > 1022))) return false;
    }
    return true;
}

// Keeps the triangle of vertices a, 1, b when it fits the console's size limits.
int gpu_triangle_rejected(const int* x, const int* y, int a, int b) {
    // Vertex 1 is in both halves of a quad, so the callers pass (0, 2) for the first half and (2,
    // 3) for the second. The limits apply to the packet's own coordinates, which is why the
    // callers test before any widescreen transform or offset.
    const int xs[3] = {x[a], x[1], x[b]}, ys[3] = {y[a], y[1], y[b]};
    const int w = *std::max_element(xs, xs + 3) - *std::min_element(xs, xs + 3);
    const int h = *std::max_element(ys, ys + 3) - *std::min_element(ys, ys + 3);
    if (w <= 1023 && h <= 511) return 0;
    return wide_triangle_recovered(x, y, a, b) ? 0 : 1;
}

// The command decides whether to blend; how to blend comes from the current semi_transparency
// register. For textured polygons that register must therefore be updated from the packet before
// this runs.
void setup_textured_draw(u32 colour, int semi, int raw) {
    gr_set_color_modulation(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                            static_cast<int>(colour >> 16 & 0xFF), raw);
    gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));
}

// A polygon's page word writes the same registers as command 0xE1, so its page and blend mode stay
// in force for later rectangles, which carry no page of their own. Dithering and the flip bits are
// not part of it.
void apply_texpage_attribute(u32 t) {
    texpage_x = t & 0xF;
    texpage_y = t >> 4 & 1;
    semi_transparency = t >> 5 & 3;
    texpage_colors = t >> 7 & 3;
    texture_disable = texture_disable_allowed ? t >> 11 & 1 : 0;
}

// Packs the registers into the layout of the low nine bits of a polygon's page word: x in bits
// 0-3, y in bit 4, blend mode in bits 5-6 and depth in bits 7-8. The draw calls can then take
// either source.
u32 register_texpage() {
    return semi_transparency << 5 | texpage_colors << 7 | texpage_x | texpage_y << 4;
}

// Moves vertices from the packet's coordinates to video memory coordinates. Widescreen transforms
// work on the former and the drawing-area tests on the latter, so this goes between them.
void add_offset(int* x, int* y, int n) {
    for (int i = 0; i < n; ++i) {
        x[i] += draw_offset_x;
        y[i] += draw_offset_y;
    }
}

// The meaning of attr depends on the vertex: the palette position in vertex 0 and the texture page
// in vertex 1. The polygon handlers ignore it in the others.
struct TexWord {
    int u, v;
    u32 attr;
};

TexWord tex_word(u32 w) { return TexWord{static_cast<int>(w & 0xFF), static_cast<int>(w >> 8 & 0xFF), w >> 16}; }
// Palette columns are in units of 16 pixels and rows in single lines: attr 0x7801 is column 16,
// row 480.
u32 clut_x_of(u32 attr) { return (attr & 0x3F) * 16; }
u32 clut_y_of(u32 attr) { return attr >> 6 & 0x1FF; }

// ---- Triangles ----

void gp0_exec_triangle(u8 op) {
    const int textured = (op & 4) ? 1 : 0, shaded = (op & 0x10) ? 1 : 0;
    const int semi = (op >> 1) & 1, raw = op & 1;
    if (textured && native_wide_projective_draw()) return;
    const int stride = 1 + textured + shaded;
    int x[3], y[3], idx[3];
    u32 col[3];
    TexWord t[3] = {};
    for (int i = 0; i < 3; ++i) {
        idx[i] = 1 + i * stride;
        parse_vertex(gp0_cmd_buf[idx[i]], &x[i], &y[i]);
        // The first colour shares the command word; in a shaded packet each later colour is the
        // word before its vertex. A flat triangle repeats the first colour.
        col[i] = (i == 0 || !shaded) ? gp0_cmd_buf[0] & 0xFFFFFF : gp0_cmd_buf[idx[i] - 1] & 0xFFFFFF;
        if (textured) t[i] = tex_word(gp0_cmd_buf[idx[i] + 1]);
    }
    u32 page = 0;
    if (textured) {
        page = t[1].attr & 0x1FF;
        // The registers are updated before the size test, so a triangle that is then dropped still
        // sets the page for the commands after it.
        apply_texpage_attribute(t[1].attr);
    }
    // The size test sees the packet's coordinates, the widescreen transforms work on display
    // coordinates, and the area test needs the offset applied. Changing this order would drop or
    // keep the wrong triangles.
    if (gpu_triangle_rejected(x, y, 0, 2)) return;
    ws_auto_ui_transform_part(x, y);
    ws_nw_hud_shift_vertices(x, 3);
    add_offset(x, y, 3);
    if (draw_area_out_bbox(x, y, 3)) return;

    u32 bank = 0;
    if (textured && shaded) {
        // A shaded textured triangle is 9 words long. A selected bank stays selected in the
        // renderer, so nothing may return between here and the reset to bank 0 at the end.
        bank = mod_texture_packet_bank(gp0_cmd_source_addr, gp0_cmd_buf, 9);
        if (bank && !gr_select_texture_bank(static_cast<u16>(bank))) return;
    }
    const int mode = static_cast<int>(semi_transparency);
    // A shaded textured triangle passes its colours and the raw flag in the draw call itself, so
    // colour modulation is set just for the flat textured one.
    if (!textured || shaded) gr_set_semi_transparency(semi, mode);
    else setup_textured_draw(gp0_cmd_buf[0], semi, raw);

    // The word indexes say where in the packet the vertices came from, while x and y are already
    // transformed and offset. This sets up the draw that follows, so it comes after the last early
    // return.
    prepare_precise_triangle(idx[0], idx[1], idx[2], x, y);
    if (textured) prepare_texture_triangle(idx[0], idx[1], idx[2]);
    if (textured && shaded) {
        float q[3], xy[6];
        if (mod_texture_packet_precision(gp0_cmd_source_addr, q, xy)) {
            // Runs after the prepare calls, so the packet's own precise positions and depths are
            // the last ones set. The positions lack the drawing offset and become 16.16 fixed
            // point: 10.5 with an offset of 0 is 688128.
            gr_set_precise_triangle(1, static_cast<i32>((xy[0] + draw_offset_x) * 65536.0f),
                                    static_cast<i32>((xy[1] + draw_offset_y) * 65536.0f),
                                    static_cast<i32>((xy[2] + draw_offset_x) * 65536.0f),
                                    static_cast<i32>((xy[3] + draw_offset_y) * 65536.0f),
                                    static_cast<i32>((xy[4] + draw_offset_x) * 65536.0f),
                                    static_cast<i32>((xy[5] + draw_offset_y) * 65536.0f));
            gr_set_perspective_triangle(1, q[0], q[1], q[2]);
        }
    }
    const u32 cx = clut_x_of(t[0].attr), cy = clut_y_of(t[0].attr);
    if (!textured && !shaded) {
        gr_draw_flat_triangle(x[0], y[0], x[1], y[1], x[2], y[2], gpu_color15(col[0]));
    } else if (!textured) {
        gr_draw_gouraud_triangle24(x[0], y[0], col[0], x[1], y[1], col[1], x[2], y[2], col[2]);
    } else if (!shaded) {
        gr_draw_textured_triangle(x[0], y[0], t[0].u, t[0].v, x[1], y[1], t[1].u, t[1].v, x[2], y[2],
                                  t[2].u, t[2].v, cx, cy, page);
    } else {
        gr_draw_shaded_textured_triangle(x[0], y[0], t[0].u, t[0].v, col[0], x[1], y[1], t[1].u,
                                         t[1].v, col[1], x[2], y[2], t[2].u, t[2].v, col[2], cx, cy,
                                         page, raw);
    }
    if (bank) gr_select_texture_bank(0);
}

// ---- Quads ----

bool rect_shaped(const int* x, const int* y) {
    // Expects the corners in strip order, with 0 and 1 on one row and 0 and 2 in one column.
    // Mirrored rectangles pass; one whose corners are listed in another order does not, though
    // ws_axis_aligned_quad would accept it.
    return x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3];
}

// Colour and position alternate, with colour i at word 2i and vertex i at word 2i + 1. The quad is
// drawn as triangles 0-1-2 and 1-2-3, which share the edge between vertices 1 and 2.
void gp0_exec_shaded_quad() {
    int x[4], y[4];
    u32 col[4];
    for (int i = 0; i < 4; ++i) {
        parse_vertex(gp0_cmd_buf[1 + 2 * i], &x[i], &y[i]);
        col[i] = gp0_cmd_buf[2 * i] & 0xFFFFFF;
    }
    const int semi = (gp0_cmd_buf[0] >> 25) & 1;
    // Both halves are judged on their own and before the transforms, so a quad may lose one
    // triangle and keep the other.
    const bool skip_a = gpu_triangle_rejected(x, y, 0, 2), skip_b = gpu_triangle_rejected(x, y, 2, 3);
    if (skip_a && skip_b) return;
    // When the radial mask transform has handled the vertices, the general transforms must not
    // move them a second time.
    if (!ws_nw_radial_mask_transform(x, y)) {
        ws_screen_transform_quad(x);
        ws_auto_ui_transform_quad(x, y);
        ws_nw_backdrop_stretch_quad(x, y);
        ws_nw_hud_shift_vertices(x, 4);
    }
    add_offset(x, y, 4);
    if (draw_area_out_bbox(x, y, 4)) return;
    if (sq_cap_armed) gpu_diag_shaded_quad(x, y, col);
    gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));
    if (!skip_a) {
        const int tx[3] = {x[0], x[1], x[2]}, ty[3] = {y[0], y[1], y[2]};
        prepare_precise_triangle(1, 3, 5, tx, ty);
        gr_draw_gouraud_triangle24(x[0], y[0], col[0], x[1], y[1], col[1], x[2], y[2], col[2]);
    }
    if (!skip_b) {
        // The second half needs its vertices as a contiguous array, and the word indexes 3, 5 and
        // 7 must name the same vertices 1, 2 and 3; otherwise precise positions would be looked up
        // for the wrong corners.
        const int tx[3] = {x[1], x[2], x[3]}, ty[3] = {y[1], y[2], y[3]};
        prepare_precise_triangle(3, 5, 7, tx, ty);
        gr_draw_gouraud_triangle24(x[1], y[1], col[1], x[2], y[2], col[2], x[3], y[3], col[3]);
    }
}

void gp0_exec_shaded_textured_quad() {
    if (native_wide_projective_draw()) return;
    int x[4], y[4];
    u32 col[4];
    TexWord t[4];
    for (int i = 0; i < 4; ++i) {
        parse_vertex(gp0_cmd_buf[1 + 3 * i], &x[i], &y[i]);
        col[i] = gp0_cmd_buf[3 * i] & 0xFFFFFF;
        t[i] = tex_word(gp0_cmd_buf[2 + 3 * i]);
    }
    const int semi = (gp0_cmd_buf[0] >> 25) & 1, raw = (gp0_cmd_buf[0] >> 24) & 1;
    const u32 page = t[1].attr & 0x1FF;
    apply_texpage_attribute(t[1].attr);
    const bool skip_a = gpu_triangle_rejected(x, y, 0, 2), skip_b = gpu_triangle_rejected(x, y, 2, 3);
    if (skip_a && skip_b) return;
    ws_screen_transform_quad(x);
    ws_auto_ui_transform_quad(x, y);
    ws_nw_hud_shift_vertices(x, 4);
    add_offset(x, y, 4);
    if (draw_area_out_bbox(x, y, 4)) return;
    gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));
    const u32 cx = clut_x_of(t[0].attr), cy = clut_y_of(t[0].attr);
    // Takes vertex numbers and the matching word indexes. With three words per vertex, vertex i is
    // at word 1 + 3i, so vertices 1, 2, 3 go with 4, 7, 10.
    auto half = [&](int a, int b, int c, int ia, int ib, int ic) {
        const int tx[3] = {x[a], x[b], x[c]}, ty[3] = {y[a], y[b], y[c]};
        prepare_precise_triangle(ia, ib, ic, tx, ty);
        prepare_texture_triangle(ia, ib, ic);
        gr_draw_shaded_textured_triangle(x[a], y[a], t[a].u, t[a].v, col[a], x[b], y[b], t[b].u,
                                         t[b].v, col[b], x[c], y[c], t[c].u, t[c].v, col[c], cx, cy,
                                         page, raw);
    };
    if (!skip_a) half(0, 1, 2, 1, 4, 7);
    if (!skip_b) half(1, 2, 3, 4, 7, 10);
}

struct RevealRect {
    int left, right, top, h;
};

// A rectangle's bounds; false for another shape, or for a rectangle covering the display `W`
// wide, which has no margins of its own to reveal.
bool reveal_rect(const int* x, const int* y, int W, RevealRect* r) {
    // The bounds are in display coordinates, before the drawing offset. On a false result r may be
    // unset or hold a covering rectangle's bounds, so callers read it only after true.
    if (!rect_shaped(x, y)) return false;
    r->left = std::min(x[0], x[1]);
    r->right = std::max(x[0], x[1]);
    r->top = std::min(y[0], y[2]);
    const int bottom = std::max(y[0], y[2]);
    r->h = bottom - r->top;
    return !(r->left <= 0 && r->right >= W && r->top <= 0 && bottom >= display_height_or_240());
}

// Calls draw(x, width) for each native-wide margin, `o` columns wide, beside an edge-touching
// rectangle that `flags` reveal (1 left, 2 right).
template <typename Draw>
void for_each_reveal_margin(const RevealRect& r, int flags, int W, int o, Draw draw) {
    // The strip stops where the rectangle starts, so the two do not overlap. With o = 53 and W =
    // 320, a left edge of -3 gives a strip at -53 that is 50 wide, and a right edge of 320 gives
    // one at 320 that is 53 wide. An edge that already spans the margin gets none.
    if ((flags & 1) && r.left <= 0 && r.left > -o) draw(-o, r.left + o);
    if ((flags & 2) && r.right >= W && r.right < W + o) draw(r.right, W + o - r.right);
}

// Extra flat strips into the native-wide margins beside an edge-touching rectangle.
void draw_reveal_strips(const int* x, const int* y, int flags, u32 c15, int semi) {
    // Only a rectangle asks for the offset: asking runs the 4:3 scene decision.
    if (!rect_shaped(x, y)) return;
    const int o = ws_nw_offset(), W = ws_disp_w();
    RevealRect r;
    if (!reveal_rect(x, y, W, &r)) return;
    // The strips go out before the caller sets its own blend state, so it is set here.
    gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));
    for_each_reveal_margin(r, flags, W, o, [&](int mx, int mw) {
        gr_draw_flat_rect(mx + draw_offset_x, r.top + draw_offset_y, mw, r.h, c15);
    });
}

// Several special shapes are tried before the two triangles: a viewport divider, a rectangle
// covering the display and a translucent axis-aligned quad each end the command with a single
// rectangle. Their order matters because the coordinates are transformed in between.
void gp0_exec_mono_quad() {
    const u32 c15 = gpu_color15(gp0_cmd_buf[0]);
    int x[4], y[4];
    for (int i = 0; i < 4; ++i) parse_vertex(gp0_cmd_buf[1 + i], &x[i], &y[i]);
    const int semi = (gp0_cmd_buf[0] >> 25) & 1;
    const int mode = static_cast<int>(semi_transparency);

    if (rect_shaped(x, y) && ws_local_viewport_divider(x[0], y[0], x[1], y[2], c15, semi)) {
        // The divider is drawn opaque, into the guest's picture alone. Turning the wide target off
        // must be paired with the sync below, or later draws would miss the wide surface; the line
        // and rectangle handlers do the same.
        gr_wide_disable_target();
        gr_set_semi_transparency(0, mode);
        gr_draw_flat_rect(x[0] + draw_offset_x, y[0] + draw_offset_y, x[1] - x[0], y[2] - y[0], c15);
        ws_nw_sync_target();
        return;
    }
    const bool skip_a = gpu_triangle_rejected(x, y, 0, 2), skip_b = gpu_triangle_rejected(x, y, 2, 3);
    if (skip_a && skip_b) return;

    const int radial = ws_nw_radial_mask_transform(x, y);
    // A tagged screen mask reaches into the margins at the display edges it touches.
    const bool mask = ws_mode == 2 && !gpu_ws_present_native_43() && ws_screen_mask_lookup();
    // Stays 0 for a mask or radial quad; otherwise it records which edges are revealed. Together
    // the three flags decide below whether the backdrop stretch and HUD shift still apply.
    int flags = 0;
    if (mask) {
        draw_reveal_strips(x, y, 3, c15, semi);
    } else if (!radial) {
        flags = ws_nw_reveal_edges(5);
        if (flags) draw_reveal_strips(x, y, flags, c15, semi);
        else ws_auto_ui_transform_quad(x, y);
    }
    ws_screen_transform_quad(x);

    const int W = ws_disp_w(), H = display_height_or_240();
    // A covering rectangle is drawn as one piece and widened by the margin on both sides: 0 to 320
    // with an offset of 53 becomes -53 to 373. reveal_rect turns covering rectangles away, which
    // leaves their margins to this branch.
    if (rect_shaped(x, y) && x[0] <= 0 && x[1] >= W && y[0] <= 0 && y[2] >= H) {
        int x0 = x[0], x1 = x[1];
        gr_set_semi_transparency(semi, mode);
        if (ws_native_wide_active() && x0 <= ws_disp_x() && x1 >= ws_disp_x() + W) {
            x0 -= ws_nw_offset();
            x1 += ws_nw_offset();
        }
        gr_draw_flat_rect(x0 + draw_offset_x, y[0] + draw_offset_y, x1 - x0, y[2] - y[0], c15);
        return;
    }
    if (!radial && !flags && !mask) {
        ws_nw_backdrop_stretch_quad(x, y);
        ws_nw_hud_shift_vertices(x, 4);
    }
    add_offset(x, y, 4);
    if (draw_area_out_bbox(x, y, 4)) return;
    gr_set_semi_transparency(semi, mode);
    // One rectangle has no inner diagonal, so no pixel can be blended by two triangles. The
    // bounding box is enough here because the test has shown that the vertices are exactly its
    // four corners.
    if (semi && ws_axis_aligned_quad(x, y)) {
        const int minx = *std::min_element(x, x + 4), maxx = *std::max_element(x, x + 4);
        const int miny = *std::min_element(y, y + 4), maxy = *std::max_element(y, y + 4);
        if (maxx > minx && maxy > miny) gr_draw_flat_rect(minx, miny, maxx - minx, maxy - miny, c15);
        return;
    }
    if (!skip_a) {
        const int tx[3] = {x[0], x[1], x[2]}, ty[3] = {y[0], y[1], y[2]};
        prepare_precise_triangle(1, 2, 3, tx, ty);
        gr_draw_flat_triangle(x[0], y[0], x[1], y[1], x[2], y[2], c15);
    }
    if (!skip_b) {
        const int tx[3] = {x[1], x[2], x[3]}, ty[3] = {y[1], y[2], y[3]};
        prepare_precise_triangle(2, 3, 4, tx, ty);
        gr_draw_flat_triangle(x[1], y[1], x[2], y[2], x[3], y[3], c15);
    }
}

// With geometry or texture correction on, a rectangle-shaped quad whose four vertices all have
// precise shadows is drawn as its triangles, which can place them.
bool precise_rect_to_triangles() {
    // The word index 1 + 2i fits the textured quad's packet, so this is valid only while such a
    // command is in the buffer.
    if (gp0_cmd_source_addr == kGpuNoSource || (!gte_geometry_correction_enabled() && !gpu_texture_correction_enabled()))
        return false;
    int precise = 0;
    for (int i = 0; i < 4; ++i) {
        const int idx = 1 + 2 * i;
        const u32 w = gp0_cmd_buf[idx];
        if (pgxp_probe_precise_vertex(gp0_cmd_source_addr + 4u * static_cast<u32>(idx), w, sext11(w & 0x7FF),
                                      sext11(w >> 16 & 0x7FF)) == 2)
            ++precise;
    }
    // All four corners are needed: with fewer, some corners would move to precise positions and
    // others stay on whole pixels, bending the rectangle. A partial match is still noted in the
    // statistics.
    if (precise == 4) {
        pgxp_note_rect_bypass(1);
        return true;
    }
    if (precise > 0) pgxp_note_rect_bypass(0);
    return false;
}

void gp0_exec_textured_quad() {
    if (native_wide_projective_draw()) return;
    int x[4], y[4];
    TexWord t[4];
    for (int i = 0; i < 4; ++i) {
        parse_vertex(gp0_cmd_buf[1 + 2 * i], &x[i], &y[i]);
        t[i] = tex_word(gp0_cmd_buf[2 + 2 * i]);
    }
    const u32 colour = gp0_cmd_buf[0] & 0xFFFFFF;
    const int semi = (gp0_cmd_buf[0] >> 25) & 1, raw = (gp0_cmd_buf[0] >> 24) & 1;
    const u32 page = t[1].attr & 0x1FF;
    // As with triangles, the page registers change even when both halves are dropped just below.
    apply_texpage_attribute(t[1].attr);
    const bool skip_a = gpu_triangle_rejected(x, y, 0, 2), skip_b = gpu_triangle_rejected(x, y, 2, 3);
    if (skip_a && skip_b) return;

    int anchor = 0;
    // A tagged quad is squashed about its anchor before the margins are worked out, so the strips
    // line up with the squashed edges.
    if (ws_tagged_anchor(&anchor))
        for (int i = 0; i < 4; ++i) x[i] = squash_about(x[i], anchor);
    const u32 cx = clut_x_of(t[0].attr), cy = clut_y_of(t[0].attr);
    const int flags = ws_nw_reveal_edges(9);
    if (flags) {
        const int W = ws_disp_w();
        RevealRect r;
        if (reveal_rect(x, y, W, &r)) {
            // The margins repeat the quad's first texel.
            const int o = ws_nw_offset();
            gr_set_color_modulation(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                                    static_cast<int>(colour >> 16), raw);
            gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));
            for_each_reveal_margin(r, flags, W, o, [&](int mx, int mw) {
                // A span of one texel stretched over the whole strip gives a plain continuation of
                // the quad's corner.
                gr_draw_textured_rect_scaled(mx + draw_offset_x, r.top + draw_offset_y, mw, r.h, t[0].u, t[0].v,
                                             t[0].u + 1, t[0].v + 1, cx, cy, page);
            });
        }
    } else {
        // A quad with revealed edges skips these: moving or stretching it now would part it from
        // the strips already drawn beside it.
        ws_auto_ui_transform_quad(x, y);
        ws_nw_backdrop_stretch_quad(x, y);
        ws_nw_hud_shift_vertices(x, 4);
    }
    add_offset(x, y, 4);
    if (draw_area_out_bbox(x, y, 4)) return;
    gr_set_color_modulation(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                            static_cast<int>(colour >> 16), raw);
    gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));

    // Rows and columns must line up both on the screen and in the texture; a rotated or sheared
    // mapping cannot be given as a rectangle.
    const bool axis = y[1] == y[0] && y[3] == y[2] && x[2] == x[0] && x[3] == x[1];
    const bool uv_match = t[2].u == t[0].u && t[3].u == t[1].u && t[1].v == t[0].v && t[3].v == t[2].v;
    // precise_rect_to_triangles comes last because it notes its decision in the statistics, so it
    // should run just for quads that could be rectangles.
    if (axis && uv_match && !precise_rect_to_triangles()) {
        const int w = iabs(x[1] - x[0]), h = iabs(y[2] - y[0]);
        if (w != 0 && h != 0) {
            // Texels are paired with screen sides, not vertex order. A quad spanning x 100 to 132
            // with u going from 32 to 0 has u_right - u_left = -32: it fails the plain copy test
            // but matches in size, so the scaled form draws it mirrored.
            const int u_left = x[0] <= x[1] ? t[0].u : t[1].u;
            const int u_right = x[0] <= x[1] ? t[1].u : t[0].u;
            const int v_top = y[0] <= y[2] ? t[0].v : t[2].v;
            const int v_bottom = y[0] <= y[2] ? t[2].v : t[0].v;
            const int minx = std::min(x[0], x[1]), miny = std::min(y[0], y[2]);
            // A texel a pixel, either way, is what the quad's two triangles sample; a quad that
            // stretches its texture is left to the triangles, whose coordinates round to the
            // nearest texel where a stretched rectangle's would truncate.
            if (u_right - u_left == w && v_bottom - v_top == h) {
                gr_draw_textured_rect(minx, miny, w, h, u_left, v_top, cx, cy, page);
                return;
            }
            if (iabs(u_right - u_left) == w && iabs(v_bottom - v_top) == h) {
                gr_draw_textured_rect_scaled(minx, miny, w, h, u_left, v_top, u_right, v_bottom, cx,
                                             cy, page);
                return;
            }
        }
    }
    auto half = [&](int a, int b, int c, int ia, int ib, int ic) {
        const int tx[3] = {x[a], x[b], x[c]}, ty[3] = {y[a], y[b], y[c]};
        prepare_precise_triangle(ia, ib, ic, tx, ty);
        prepare_texture_triangle(ia, ib, ic);
        gr_draw_textured_triangle(x[a], y[a], t[a].u, t[a].v, x[b], y[b], t[b].u, t[b].v, x[c], y[c],
                                  t[c].u, t[c].v, cx, cy, page);
    };
    // With two words per vertex, vertices 0 to 3 are at words 1, 3, 5 and 7.
    if (!skip_a) half(0, 1, 2, 1, 3, 5);
    if (!skip_b) half(1, 2, 3, 3, 5, 7);
}

// ---- Lines ----

void gp0_exec_line(u8 op) {
    const bool shaded = (op & 0x10) != 0;
    int x[2], y[2];
    parse_vertex(gp0_cmd_buf[1], &x[0], &y[0]);
    // In a shaded line word 2 is the second colour, which moves the second vertex to word 3.
    parse_vertex(gp0_cmd_buf[shaded ? 3 : 2], &x[1], &y[1]);
    const u32 c0 = gpu_color15(gp0_cmd_buf[0]);
    const int semi = (gp0_cmd_buf[0] >> 25) & 1;
    const int mode = static_cast<int>(semi_transparency);
    // A line longer than 1023 across or 511 down is dropped whole, not clipped, and the limits
    // apply before any shift.
    if (iabs(x[1] - x[0]) > 1023 || iabs(y[1] - y[0]) > 511) return;
    // A vertical line is offered to the divider test as a box one pixel wide; the + 1 on each far
    // side turns inclusive ends into exclusive ones.
    if (!shaded && x[0] == x[1] &&
        ws_local_viewport_divider(x[0], std::min(y[0], y[1]), x[0] + 1, std::max(y[0], y[1]) + 1, c0,
                                  semi)) {
        gr_wide_disable_target();
        gr_set_semi_transparency(0, mode);
        gr_draw_line(x[0] + draw_offset_x, y[0] + draw_offset_y, x[1] + draw_offset_x,
                     y[1] + draw_offset_y, c0);
        ws_nw_sync_target();
        return;
    }
    ws_nw_hud_shift_vertices(x, 2);
    add_offset(x, y, 2);
    int lo, hi;
    draw_area_host_x_bounds(&lo, &hi);
    // Compares the line's bounding box with inclusive bounds, so a line lying exactly on the
    // border is drawn. Exact clipping is not done here.
    if (std::max(x[0], x[1]) < lo || std::min(x[0], x[1]) > hi ||
        std::max(y[0], y[1]) < static_cast<int>(draw_area_top) ||
        std::min(y[0], y[1]) > static_cast<int>(draw_area_bottom))
        return;
    gr_set_semi_transparency(semi, mode);
    if (shaded) gr_draw_shaded_line24(x[0], y[0], gp0_cmd_buf[0] & 0xFFFFFF, x[1], y[1], gp0_cmd_buf[2] & 0xFFFFFF);
    else gr_draw_line(x[0], y[0], x[1], y[1], c0);
}

// ---- Rectangles ----

void gp0_exec_flat_rect_var() {
    const u32 c15 = gpu_color15(gp0_cmd_buf[0]);
    const int semi = (gp0_cmd_buf[0] >> 25) & 1;
    const int mode = static_cast<int>(semi_transparency);
    int x, y;
    parse_vertex(gp0_cmd_buf[1], &x, &y);
    int w = static_cast<int>(gp0_cmd_buf[2] & 0xFFFF), h = static_cast<int>(gp0_cmd_buf[2] >> 16);
    // Oversized values are clamped, so a width of 1024 draws 1023 columns. The textured rectangle
    // masks its size instead, where 1024 becomes 0 and draws nothing.
    if (w >= 1024) w = 1023;
    if (h >= 512) h = 511;
    if (ws_local_viewport_divider(x, y, x + w, y + h, c15, semi)) {
        gr_wide_disable_target();
        gr_set_semi_transparency(0, mode);
        gr_draw_flat_rect(x + draw_offset_x, y + draw_offset_y, w, h, c15);
        ws_nw_sync_target();
        return;
    }
    if (ws_native_wide_active()) {
        const int dx = ws_disp_x(), W = ws_disp_w();
        // A rectangle covering the display is extended over both margins: with an offset of 53, x
        // = 0 and w = 320 become -53 and 426.
        if (x <= dx && x + w >= dx + W && y <= 0 && y + h >= display_height_or_240()) {
            x -= ws_nw_offset();
            w += 2 * ws_nw_offset();
        }
    }
    if (squash_on() && w > 0) {
        // A tagged rectangle shrinks about its own anchor; an untagged one is left to the
        // automatic placement. Doing both would squash it twice.
        if (const WsScreenTag* tag = ws_screen_tag()) {
            x = squash_about(x, tag->anchor);
            w = squash_width(w);
        } else {
            ws_auto_ui_transform_rect(&x, &y, &w, &h);
        }
    }
    x += ws_nw_hud_shift(x, w);
    x += draw_offset_x;
    y += draw_offset_y;
    if (draw_area_out_rect(x, y, w, h)) return;
    gr_set_semi_transparency(semi, mode);
    gr_draw_flat_rect(x, y, w, h, c15);
}

// Repeats a tagged tile across the squashed display; false when the run is too long.
bool draw_tiled_strips(const WsScreenTag* tag, int x, int y, int w, int h, int u, int v, u32 cx,
                       u32 cy, u32 page, u32 colour, int semi, int raw) {
    // The caller guarantees a period above 0, which the divisions below rely on.
    const int a = tag->anchor, p = tag->period;
    // Starts from the whole tile instead of the part the packet shows: x = 40 with u = 8 becomes x
    // = 32 with u = 0, so the texels stay on the same pixels.
    if (tag->tile_width > 0) {
        w = tag->tile_width;
        x -= u;
        u = 0;
    }
    const int X = ws_disp_x(), W = ws_disp_w();
    // Undoes the squash for the display's edges to find the span that lands on the screen. At 3/4
    // about 160 on a 320-wide display, the span is 160 - 213 = -53 to 160 + 213 = 373.
    const long long left = a + static_cast<long long>(ws_xden) * (X - a) / ws_xnum;
    const long long right = a + static_cast<long long>(ws_xden) * (X + W - a) / ws_xnum;
    // Division truncates towards zero, which can land one tile too far in on the negative side;
    // the - 1 here and the + 1 in the loop cover that, and tiles outside the span are skipped
    // there.
    const long long first = (left - x) / p - 1, last = (right - x) / p;
    // Returns before any renderer state is touched, so the caller can go on and draw the rectangle
    // in the usual way.
    if (last - first + 1 > 128) return false;
    gr_set_color_modulation(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                            static_cast<int>(colour >> 16 & 0xFF), raw);
    gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));
    int lo, hi;
    draw_area_host_x_bounds(&lo, &hi);
    for (long long k = first; k <= last + 1; ++k) {
        const long long tx = x + k * p;
        if (tx + w <= left || tx >= right) continue;
        const long long d = tx - a;
        // Both edges are rounded from unsquashed positions, not by adding up rounded widths, so
        // neighbouring tiles meet without gaps. At 3/4, tiles of width and period 10 have edges at
        // 0, 8 and 15, which makes them 8 and 7 wide.
        const long long l = round_half_away(d * ws_xnum, ws_xden);
        const int sw = static_cast<int>(round_half_away((d + w) * ws_xnum, ws_xden) - l);
        if (sw < 1) continue;
        const int sx = static_cast<int>(a + l) + draw_offset_x, sy = y + draw_offset_y;
        if (lo >= sx + sw || hi < sx || static_cast<int>(draw_area_top) >= sy + h ||
            static_cast<int>(draw_area_bottom) < sy)
            continue;
        gr_draw_textured_rect_scaled(sx, sy, sw, h, u, v, u + w, v + h, cx, cy, page);
    }
    return true;
}

// The w x h texels at (u, v) onto dw x dh pixels at (x, y); a flipped axis steps its texels
// backwards (the scaled form mirrors when its end lies before its start). The console's X flip
// starts one texel right of u: column i reads u + 1 - i; its Y flip reads row v - j.
void draw_rect_texels(int x, int y, int dw, int dh, int u, int v, int w, int h, u32 cx, u32 cy, u32 page) {
    if (dw == w && dh == h && !rect_flip_x && !rect_flip_y) {
        gr_draw_textured_rect(x, y, w, h, u, v, cx, cy, page);
        return;
    }
    // With u = 16 and w = 8 a flipped X runs from 17 to 9 exclusive and reads 17 down to 10. With
    // v = 16 and h = 8 a flipped Y runs from 16 to 8 and reads 16 down to 9.
    const int u0 = rect_flip_x ? u + 1 : u;
    const int u1 = rect_flip_x ? u0 - w : u + w, v1 = rect_flip_y ? v - h : v + h;
    gr_draw_textured_rect_scaled(x, y, dw, dh, u0, v, u1, v1, cx, cy, page);
}

// A rectangle tagged for reveal clearing clears the wide surface's margins over its rows.
void clear_reveal_margins(int y, int h) {
    int base = 0;
    if (!ws_reveal_clear_lookup() || !ws_nw_wide_target(&base)) return;
    // The rows are cut to the drawing area, whose bottom is inclusive, hence the + 1. With an
    // offset of 0, y = 200, h = 100 and a bottom of 239 leave min(300, 240) - 200 = 40 rows.
    const int top = std::max(y + draw_offset_y, static_cast<int>(draw_area_top));
    const int rows = std::min(y + draw_offset_y + h, static_cast<int>(draw_area_bottom) + 1) - top;
    if (rows > 0) gr_wide_clear_margins(base, top, rows, 0, 3);
}

// A tagged screen-copy effect over one display width: the parts that fall into the margins are
// replayed from the wide surface of the displayed buffer its texels come from.
void replay_feedback_margins(int x, int y, int w, int h, int u, int v, u32 page, u32 colour, int semi, int raw) {
    const int o = ws_nw_offset(), W = ws_disp_w(), L = static_cast<int>(draw_area_left);
    int target = 0;
    // x must already include the drawing offset, since L is a video memory column. Depth codes of
    // 2 and up are direct colour, where one texel is one pixel; a palette page would have no
    // matching pixels in a display buffer.
    if (o <= 0 || static_cast<int>(draw_area_right) != L + W - 1 || !ws_nw_wide_target(&target) ||
        !ws_feedback_lookup() || (page >> 7 & 3) < 2)
        return;
    // A page column is 64 pixels and a page row 256 lines, so page column 5 with u = 10 is pixel
    // column 330.
    const int sx = static_cast<int>(page & 0xF) * 64 + u, sy = static_cast<int>(page >> 4 & 1) * 256 + v;
    int origin = -1;
    for (u32 i = 0; i < ws_fb_n && i < 4 && origin < 0; ++i) {
        // The first buffer whose display width contains the source column is taken. If there is
        // none, the texels did not come from a displayed picture and there is no margin to copy
        // from.
        const int b = static_cast<int>(ws_fb_base[i]);
        if (sx >= b && sx < b + W) origin = b;
    }
    if (origin < 0) return;
    const int r = static_cast<int>(colour & 0xFF), g = static_cast<int>(colour >> 8 & 0xFF),
              b = static_cast<int>(colour >> 16 & 0xFF);
    const int mode = semi ? static_cast<int>(semi_transparency) : -1;
    // The source moves by the same distance as the target, so the effect's shift between source
    // and screen carries on into the margin. The rectangle must reach the edge of the display on
    // that side.
    if (x <= L && x + w > L) gr_wide_feedback_rect(origin, sx + (L - o - x), sy, L - o, y, o, h, r, g, b, raw, mode);
    if (x < L + W && x + w >= L + W)
        gr_wide_feedback_rect(origin, sx + (L + W - x), sy, L + W, y, o, h, r, g, b, raw, mode);
}

void gp0_exec_textured_rect() {
    const u32 colour = gp0_cmd_buf[0] & 0xFFFFFF;
    const int semi = (gp0_cmd_buf[0] >> 25) & 1, raw = (gp0_cmd_buf[0] >> 24) & 1;
    int x, y;
    parse_vertex(gp0_cmd_buf[1], &x, &y);
    const TexWord t = tex_word(gp0_cmd_buf[2]);
    int u = t.u;
    const int v = t.v;
    const u32 cx = clut_x_of(t.attr), cy = clut_y_of(t.attr);
    int w = static_cast<int>(gp0_cmd_buf[3] & 0x3FF), h = static_cast<int>(gp0_cmd_buf[3] >> 16 & 0x1FF);
    const u32 page = register_texpage();

    // Runs ahead of the rectangle's own draw, so the cleared margins cannot wipe out what the
    // command goes on to draw there.
    if (ws_mode == 2 && gp0_cmd_source_addr != kGpuNoSource) clear_reveal_margins(y, h);
    if (const WsScreenTag* tag = ws_screen_tag()) {
        if (tag->period > 0 && w != 0 && h != 0 &&
            draw_tiled_strips(tag, x, y, w, h, u, v, cx, cy, page, colour, semi, raw))
            return;
    }
    // w and h stay the size in texels while dw and dh become the size in pixels; draw_rect_texels
    // scales when they differ.
    int dw = w, dh = h;
    if (squash_on() && w > 0) {
        int anchor = 0;
        if (ws_tagged_anchor(&anchor)) {
            x = squash_about(x, anchor);
            dw = squash_width(w);
        } else if (int ax = x, ay = y, aw = w, ah = h; ws_auto_ui_transform_rect(&ax, &ay, &aw, &ah)) {
            x = ax;
            y = ay;
            dw = aw;
            dh = ah;
        } else if (ws_hud_sprt) {
            const int B = 0, W = ws_disp_w(), tt = x - B;
            // Picks an anchor by which third of the display holds the sprite's centre, as 6 * tt +
            // 3 * w is six times the centre. For a width of 320, a centre of 28 anchors at 0, 160
            // at 160 and 300 at 320, so HUD groups keep to their side.
            const int a = (6 * tt + 3 * w < 2 * W) ? B : (6 * tt + 3 * w <= 4 * W ? B + W / 2 : B + W);
            x = squash_about(x, a);
            dw = squash_width(w);
        }
    }
    x += ws_nw_hud_shift(x, dw);
    x += draw_offset_x;
    y += draw_offset_y;
    // Tested after the transforms, which may change the size. A width or height of 0 in the packet
    // thus draws nothing.
    if (dw == 0 || dh == 0) return;
    int lo, hi;
    draw_area_host_x_bounds(&lo, &hi);
    if (lo >= x + dw || hi < x || static_cast<int>(draw_area_top) >= y + dh ||
        static_cast<int>(draw_area_bottom) < y)
        return;
    gr_set_color_modulation(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                            static_cast<int>(colour >> 16), raw);
    gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));
    draw_rect_texels(x, y, dw, dh, u, v, w, h, cx, cy, page);
    // The repeats and margin copies follow the main draw and take the final, offset position, so
    // they line up with what has just been drawn.
    ws_repeat_textured_rect_reveal(x, y, dw, dh, u, v, static_cast<int>(cx), static_cast<int>(cy));
    if (ws_mode == 2 && gp0_cmd_source_addr != kGpuNoSource)
        replay_feedback_margins(x, y, dw, dh, u, v, page, colour, semi, raw);
}

// 1 x 1, 8 x 8 and 16 x 16 sprites, flat and textured.
void gp0_exec_fixed_rect(u8 op) {
    // Bits 3 and 4 hold the size code: 0x68 gives 1, 0x70 gives 2 and 0x78 gives 3. Code 0 is the
    // variable size, which the command table sends to other handlers.
    const int size_code = (op >> 3) & 3;
    const int size = size_code == 1 ? 1 : size_code == 2 ? 8 : 16;
    const bool textured = (op & 4) != 0;
    const u32 colour = gp0_cmd_buf[0] & 0xFFFFFF;
    const u32 c15 = gpu_color15(colour);
    const int semi = (gp0_cmd_buf[0] >> 25) & 1, raw = (gp0_cmd_buf[0] >> 24) & 1;
    int x, y;
    parse_vertex(gp0_cmd_buf[1], &x, &y);
    TexWord t = textured ? tex_word(gp0_cmd_buf[2]) : TexWord{0, 0, 0};
    const u32 cx = clut_x_of(t.attr), cy = clut_y_of(t.attr);
    const u32 page = register_texpage();

    if (textured && size == 16) {
        if (const u32 p = ws_bg2d_host_packet()) {
            const u32 marker = psx_read_word(p + 28);
            u16 bank = 0;
            // The bank in the packet counts only when the marker matches the configured one. The
            // top bit is left out of the comparison because it carries the mirror flag used below.
            if ((marker & 0x7FFFFFFF) == g_bg2d_host_marker2 && g_bg2d_host_marker2 != 0)
                bank = static_cast<u16>(psx_read_word(p + 16) >> 16);
            x += draw_offset_x;
            y += draw_offset_y;
            if (draw_area_out_rect(x, y, 16, 16)) return;
            if (bank && !gr_select_texture_bank_live_clut(bank)) return;
            setup_textured_draw(colour, semi, raw);
            // Mirroring runs from u + 15 down to u - 1 exclusive, which reads the 16 columns u +
            // 15 to u. Unlike the console's X flip, it does not start one texel further right.
            if (marker & 0x80000000u)
                gr_draw_textured_rect_scaled(x, y, 16, 16, t.u + 15, t.v, t.u - 1, t.v + 16, cx, cy, page);
            else
                gr_draw_textured_rect(x, y, 16, 16, t.u, t.v, cx, cy, page);
            if (bank) gr_select_texture_bank(0);
            return;
        }
    }
    int h = size;
    int w = ws_sprt_fixed_transform(&x, &y, size, &h);
    // A returned width of 0 means no transform, and a height of 0 or less is replaced too, so the
    // nominal size is the fallback for both.
    if (w == 0) w = size;
    if (h <= 0) h = size;
    x += ws_nw_hud_shift(x, w);
    x += draw_offset_x;
    y += draw_offset_y;
    if (size == 1) {
        if (!textured) {
            int lo, hi;
            draw_area_host_x_bounds(&lo, &hi);
            if (x < lo || x > hi || y < static_cast<int>(draw_area_top) ||
                y > static_cast<int>(draw_area_bottom))
                return;
        }
    } else if (size == 8 || textured) {
        if (draw_area_out_rect(x, y, w, h)) return;
    }
    if (!textured) {
        gr_set_semi_transparency(semi, static_cast<int>(semi_transparency));
        gr_draw_flat_rect(x, y, w, h, c15);
        return;
    }
    setup_textured_draw(colour, semi, raw);
    // The single texel is drawn at 1 x 1 whatever size the transform gave.
    if (size == 1)
        draw_rect_texels(x, y, 1, 1, t.u, t.v, 1, 1, cx, cy, page);
    else
        draw_rect_texels(x, y, w, h, t.u, t.v, size, size, cx, cy, page);
}

// ---- Environment commands ----

void gp0_exec_env(u8 op, u32 w) {
    switch (op) {
        case 0xE1:
            texpage_x = w & 0xF;
            texpage_y = w >> 4 & 1;
            semi_transparency = w >> 5 & 3;
            texpage_colors = w >> 7 & 3;
            dither_enabled = w >> 9 & 1;
            gr_set_dither(static_cast<int>(dither_enabled));
            draw_to_display = w >> 10 & 1;
            // Only stored and read back in GPUSTAT: drawing does not look at it.
            texture_disable = texture_disable_allowed ? w >> 11 & 1 : 0;
            rect_flip_x = w >> 12 & 1;
            rect_flip_y = w >> 13 & 1;
            break;
        case 0xE2:
            // The whole 20-bit value is kept, so it can be reported or restored without rebuilding
            // it from its fields.
            texture_window_value = w & 0xFFFFF;
            gr_set_texture_window(texture_window_value);
            break;
        // The two corners arrive as separate commands, yet the renderer takes the rectangle whole,
        // so either one sends all four edges. The wide target depends on where the area lies and
        // must be chosen again after that.
        case 0xE3:
        case 0xE4:
            if (op == 0xE3) {
                draw_area_left = w & 0x3FF;
                draw_area_top = w >> 10 & 0x3FF;
            } else {
                draw_area_right = w & 0x3FF;
                draw_area_bottom = w >> 10 & 0x3FF;
            }
            split_trace_note_draw_area();
            gr_set_draw_area(static_cast<int>(draw_area_left), static_cast<int>(draw_area_top),
                             static_cast<int>(draw_area_right), static_cast<int>(draw_area_bottom));
            ws_nw_sync_target();
            if (op == 0xE3)
                gpu_timeline_note(3, static_cast<i32>(draw_area_left), static_cast<i32>(draw_area_top));
            break;
        case 0xE5:
            // Both offsets are signed 11-bit values packed without a gap: x in bits 0-10 and y in
            // bits 11-21.
            draw_offset_x = sext11(w & 0x7FF);
            draw_offset_y = sext11(w >> 11 & 0x7FF);
            g_doff_min_this = std::min(g_doff_min_this, draw_offset_y);
            g_doff_max_this = std::max(g_doff_max_this, draw_offset_y);
            ++g_doff_cnt_this;
            gr_set_draw_offset(draw_offset_x, draw_offset_y);
            break;
        case 0xE6:
            // Kept here as well as in the renderer, because gp0_upload_word applies both bits
            // itself when it writes pixels to vram.
            set_mask_bit = w & 1;
            check_mask_bit = w >> 1 & 1;
            gr_set_mask_bits(static_cast<int>(set_mask_bit), static_cast<int>(check_mask_bit));
            break;
        default:
            break;
    }
}

// ---- Fill, copy and transfers ----

void decode_pos(u32 w, int* x, int* y) {
    *x = static_cast<int>(w & 0x3FF);
    *y = static_cast<int>(w >> 16 & 0x1FF);
}

// A size of 0 stands for the maximum, so the results lie in 1 to 1024 and 1 to 512 and no transfer
// is empty.
void decode_size(u32 w, int* width, int* height) {
    *width = static_cast<int>(w & 0x3FF);
    if (*width == 0) *width = 1024;
    *height = static_cast<int>(w >> 16 & 0x1FF);
    if (*height == 0) *height = 512;
}

void gp0_exec_fill() {
    const u32 c15 = gpu_color15(gp0_cmd_buf[0]);
    const u32 pos = gp0_cmd_buf[1], size = gp0_cmd_buf[2];
    // Fills work in blocks of 16 columns: x is rounded down and the width up, so x = 31 becomes 16
    // and a width of 1 becomes 16. A size of 0 stays 0 here, unlike in decode_size. The drawing
    // offset is not added.
    const int x = static_cast<int>(pos & 0x3F0), y = static_cast<int>(pos >> 16 & 0x1FF);
    const int w = static_cast<int>(((size & 0x3FF) + 15) & ~15u), h = static_cast<int>(size >> 16 & 0x1FF);
    gr_fill_rect(x, y, w, h, c15);
    gpu_timeline_note(9, static_cast<i32>(pos & 0x01FF03F0), static_cast<i32>((size & 0x01FF0000) | static_cast<u32>(w)));
    if (ws_mode == 2 && !gpu_ws_present_native_43()) {
        // The wide surface of a display buffer is cleared along with it; otherwise its margins
        // would keep the last frame's picture.
        int base = 0;
        if (is_fb_origin(static_cast<u32>(x)) || (ws_local_viewport_draw_target(&base) && base == x))
            gr_wide_clear(x, y, h, c15);
    }
}

void gp0_exec_copy() {
    int sx, sy, dx, dy, w, h;
    decode_pos(gp0_cmd_buf[1], &sx, &sy);
    decode_pos(gp0_cmd_buf[2], &dx, &dy);
    decode_size(gp0_cmd_buf[3], &w, &h);
    gr_copy_rect(sx, sy, dx, dy, w, h);
}

void gp0_exec_cpu_to_vram_header() {
    int x, y, w, h;
    decode_pos(gp0_cmd_buf[1], &x, &y);
    decode_size(gp0_cmd_buf[2], &w, &h);
    vram_write_x = static_cast<u16>(x);
    vram_write_y = static_cast<u16>(y);
    vram_write_w = static_cast<u16>(w);
    vram_write_h = static_cast<u16>(h);
    gr_vram_upload_begin(x, y, w, h);
    gpu_diag_upload_open(x, y, w, h);
    vram_write_col = vram_write_row = 0;
    // Two pixels share a word, so the count is rounded up: 3 x 3 is 9 pixels and takes 5 words.
    // State 2 then sends the following GP0 words to gp0_upload_word instead of reading them as
    // commands.
    vram_write_remaining = (static_cast<u32>(w) * static_cast<u32>(h) + 1) / 2;
    if (vram_write_remaining) gp0_state = 2;
}

void gp0_exec_vram_to_cpu_header() {
    int x, y, w, h;
    decode_pos(gp0_cmd_buf[1], &x, &y);
    decode_size(gp0_cmd_buf[2], &w, &h);
    vram_read_x = static_cast<u16>(x);
    vram_read_y = static_cast<u16>(y);
    vram_read_w = static_cast<u16>(w);
    vram_read_h = static_cast<u16>(h);
    vram_read_col = vram_read_row = 0;
    // gp0_state is left alone: reading back takes no words from GP0, so further commands can be
    // written while the read is armed.
    vram_read_active = 1;
    gpu_diag_readback_open(x, y, w, h);
}

void gp0_commit_cpu_to_vram() {
    const int x = vram_write_x, y = vram_write_y, w = vram_write_w, h = vram_write_h;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            vram_write_pixels[r * w + c] = vram[((y + r) & 0x1FF) * 1024 + ((x + c) & 0x3FF)];
    gr_vram_upload_commit(x, y, w, h, vram_write_pixels);
    // In 24-bit mode a wide enough upload can move the right edge of the picture outwards, never
    // inwards. An upload that wraps is capped at 1024.
    if ((display_depth & 1) && w >= 256 && s_d24_present_hold <= 0) {
        const i32 x1 = std::min(x + w, 1024);
        if (x1 > s_d24_upload_x1) s_d24_upload_x1 = x1;
    }
    // Back to idle, so the next GP0 word is read as a command again.
    gp0_state = 0;
    vram_write_remaining = 0;
    a0_capture_slot = kGpuNoCapture;
    text_xlate_on_vram_upload(x, y, w, h);
}

// One data word of a CPU-to-VRAM transfer: two pixels, low half first.
void gp0_upload_word(u32 word) {
    if (a0_capture_slot < 128) gpu_diag_upload_word(word);
    for (int half = 0; half < 2; ++half) {
        u16 v = static_cast<u16>(half ? word >> 16 : word);
        const u32 tx = (vram_write_x + vram_write_col) & 0x3FFu;
        const u32 ty = (vram_write_y + vram_write_row) & 0x1FFu;
        // A protected pixel is left as it is, but the position still moves on below, or the rest
        // of the transfer would slide out of place.
        if (!(check_mask_bit && (gr_vram_read(static_cast<int>(tx), static_cast<int>(ty)) & 0x8000))) {
            if (set_mask_bit) v |= 0x8000;
            vram[ty * 1024 + tx] = v;
            if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(ty);
        }
        // The pixel counters end the transfer, possibly in the middle of a word: in a 3 x 3 upload
        // the ninth pixel is the low half of the fifth word, and the return drops the padding in
        // the high half.
        if (++vram_write_col >= vram_write_w) {
            vram_write_col = 0;
            if (++vram_write_row >= vram_write_h) {
                gp0_commit_cpu_to_vram();
                return;
            }
        }
    }
    // A transfer whose counters agree has already returned from the loop with its last pixel; the
    // word count ends one where they do not.
    if (vram_write_remaining > 0 && --vram_write_remaining == 0) gp0_commit_cpu_to_vram();
}

// ---- Command execution ----

void report_ignored_gp0(u8 op, u32 word) {
    if (gpu_first_report(op))
        psx_log_info("GPU GP0 command 0x%02X (word 0x%08X) is not a drawing command; ignored", op, word);
}

void gp0_exec_irq(u8 op) {
    // Interrupt request: the console raises the GPU interrupt and carries on.
    irq1_flag = 1;
    psx_irq_raise(1, 0);
    if (gpu_first_report(op))
        psx_log_info("GPU GP0 interrupt request 0x1F (word 0x%08X): raising the GPU interrupt", gp0_cmd_buf[0]);
}

// ---- The command table ----

// Which statistics counter a command adds to as it executes.
enum class Gp0Class : u8 { none, nop, fill, draw, copy, env };

using Gp0Handler = void (*)(u8 op);

struct Gp0Op {
    i8 words;        // incl. the command word; -1 polyline (ends at a terminator); 0 ignored
    Gp0Class cls;
    Gp0Handler run;  // null: no operation (polylines are run word by word, never from here)
};

// Both ends are inclusive.
struct Gp0Row {
    u8 first, last;
    Gp0Op op;
};

// Handlers that need the opcode are used directly. The others read the command buffer themselves
// and are wrapped to drop the argument, so one function pointer type fits the whole table.
constexpr Gp0Handler kTriangle = gp0_exec_triangle;
constexpr Gp0Handler kMonoQuad = [](u8) { gp0_exec_mono_quad(); };
constexpr Gp0Handler kTexQuad = [](u8) { gp0_exec_textured_quad(); };
constexpr Gp0Handler kShadedQuad = [](u8) { gp0_exec_shaded_quad(); };
constexpr Gp0Handler kShadedTexQuad = [](u8) { gp0_exec_shaded_textured_quad(); };
constexpr Gp0Handler kLine = gp0_exec_line;
constexpr Gp0Handler kFlatRect = [](u8) { gp0_exec_flat_rect_var(); };
constexpr Gp0Handler kTexRect = [](u8) { gp0_exec_textured_rect(); };
constexpr Gp0Handler kFixedRect = gp0_exec_fixed_rect;
constexpr Gp0Handler kFill = [](u8) { gp0_exec_fill(); };
constexpr Gp0Handler kCopy = [](u8) { gp0_exec_copy(); };
constexpr Gp0Handler kToVram = [](u8) { gp0_exec_cpu_to_vram_header(); };
constexpr Gp0Handler kFromVram = [](u8) { gp0_exec_vram_to_cpu_header(); };
constexpr Gp0Handler kEnv = [](u8 op) { gp0_exec_env(op, gp0_cmd_buf[0]); };

using C = Gp0Class;
// A word count must cover the highest word its handler reads: the shaded textured quad reads
// vertex 3 at words 9 to 11, which makes 12. The collector holds at most 16 words, so no row may
// ask for more.
constexpr Gp0Row kGp0Rows[] = {
    {0x00, 0x01, {1, C::nop, nullptr}},
    {0x02, 0x02, {3, C::fill, kFill}},
    {0x03, 0x1E, {1, C::none, nullptr}},
    {0x1F, 0x1F, {1, C::none, gp0_exec_irq}},
    {0x20, 0x23, {4, C::draw, kTriangle}},        // flat triangle
    {0x24, 0x27, {7, C::draw, kTriangle}},        // textured triangle
    {0x28, 0x2B, {5, C::draw, kMonoQuad}},
    {0x2C, 0x2F, {9, C::draw, kTexQuad}},
    {0x30, 0x33, {6, C::draw, kTriangle}},        // shaded triangle
    {0x34, 0x37, {9, C::draw, kTriangle}},        // shaded textured triangle
    {0x38, 0x3B, {8, C::draw, kShadedQuad}},
    {0x3C, 0x3F, {12, C::draw, kShadedTexQuad}},
    {0x40, 0x47, {3, C::draw, kLine}},
    {0x48, 0x4F, {-1, C::draw, nullptr}},         // flat polyline
    {0x50, 0x57, {4, C::draw, kLine}},
    {0x58, 0x5F, {-1, C::draw, nullptr}},         // shaded polyline
    {0x60, 0x63, {3, C::draw, kFlatRect}},
    {0x64, 0x67, {4, C::draw, kTexRect}},
    {0x68, 0x6B, {2, C::draw, kFixedRect}},       // 1 x 1
    {0x6C, 0x6F, {3, C::draw, kFixedRect}},
    {0x70, 0x73, {2, C::draw, kFixedRect}},       // 8 x 8
    {0x74, 0x77, {3, C::draw, kFixedRect}},
    {0x78, 0x7B, {2, C::draw, kFixedRect}},       // 16 x 16
    {0x7C, 0x7F, {3, C::draw, kFixedRect}},
    {0x80, 0x9F, {4, C::copy, kCopy}},
    {0xA0, 0xBF, {3, C::copy, kToVram}},
    {0xC0, 0xDF, {3, C::copy, kFromVram}},
    {0xE0, 0xE0, {1, C::none, nullptr}},
    {0xE1, 0xE6, {1, C::env, kEnv}},
    {0xE7, 0xEF, {1, C::none, nullptr}},
    {0xF0, 0xFE, {0, C::none, nullptr}},          // the console ignores them
    {0xFF, 0xFF, {1, C::none, nullptr}},
};

struct Gp0Table {
    Gp0Op op[256];
};

constexpr Gp0Table make_gp0_table() {
    Gp0Table t{};
    // The inner index is wider than the u8 fields on purpose: a u8 could not pass 0xFF, and the
    // last row would loop without end.
    for (const Gp0Row& r : kGp0Rows)
        for (u32 i = r.first; i <= r.last; ++i) t.op[i] = r.op;
    return t;
}

// The rows cover every opcode exactly once, in order.
constexpr bool gp0_rows_tile() {
    // next is the opcode the following row must start with, so a gap, an overlap or a reversed row
    // fails. The last row has to bring it to 0xFF + 1 = 256.
    u32 next = 0;
    for (const Gp0Row& r : kGp0Rows) {
        if (r.first != next || r.last < r.first) return false;
        next = r.last + 1u;
    }
    return next == 256;
}
static_assert(gp0_rows_tile(), "the GP0 rows must cover 0x00-0xFF once, in order");

constexpr Gp0Table kGp0 = make_gp0_table();

void gp0_count(Gp0Class cls) {
    switch (cls) {
        case C::nop: ++gp0_nop_count; break;
        case C::fill: ++gp0_fill_count; break;
        case C::draw: ++gp0_draw_count; break;
        case C::copy: ++gp0_copy_count; break;
        case C::env: ++gp0_env_count; break;
        case C::none: break;
    }
}

void gp0_dispatch_command(u8 op) {
    // A null handler does nothing here; the command has been counted by then.
    if (const Gp0Handler run = kGp0.op[op].run) run(op);
}

void gp0_execute_command() {
    const u8 op = static_cast<u8>(gp0_cmd_buf[0] >> 24);
    ++gp0_opcode_count[op];
    const u32 frame = frame_now();
    // The flag for the background phase starts afresh with the first command of a frame. The first
    // shaded polygon, 0x30 to 0x3F, then marks the phase as over until the next frame.
    if (frame != s_bg_phase_frame) {
        s_bg_phase_frame = frame;
        s_bg_phase_over = 0;
    }
    if (op >= 0x30 && op <= 0x3F) {
        s_bg_phase_over = 1;
        ws_last_3d_stamp = frame;
    }
    // The view and the widescreen hooks are set up before the handler runs, because its transforms
    // depend on the state they leave.
    ws_view_select(op);
    if (ws_census_on) ws_census_note(op);
    if (op >= 0x20 && op <= 0x3F) ws_overhang_note(op);
    ws_gp0_precommand(op);
    gp0_count(kGp0.op[op].cls);
    gpu_internal::busy_take_command(op);
    // A command meant for both copies of the shared interface runs twice from the same buffer,
    // with ws_shared_ui_copy telling the passes apart and -1 standing for neither. The counters
    // above have been raised once, so the statistics still show one command.
    if (ws_shared_ui_dispatch_twice(op)) {
        ws_shared_ui_copy = 0;
        gp0_dispatch_command(op);
        ws_shared_ui_copy = 1;
        gp0_dispatch_command(op);
        ws_shared_ui_copy = -1;
        return;
    }
    gp0_dispatch_command(op);
}

// The offset is added as the vertex arrives, so the stored previous vertex is already in video
// memory coordinates and must not be offset again.
void polyline_vertex(u32 word, int* x, int* y) {
    parse_vertex(word, x, y);
    *x += draw_offset_x;
    *y += draw_offset_y;
}

void gp0_flat_polyline_word(u32 word) {
    // polyline_has_prev is 0 before the first vertex, 1 after it and 2 from the second on. The
    // terminator is recognised only after two vertices, and only the top four bits of each half
    // count, so 0x55555555 ends the line too.
    if (polyline_has_prev > 1 && (word & 0xF000F000u) == 0x50005000u) {
        gp0_state = 0;
        return;
    }
    int x, y;
    polyline_vertex(word, &x, &y);
    if (polyline_has_prev == 0) {
        polyline_has_prev = 1;
    } else {
        // A segment beyond the size limit is skipped, but its end point still becomes the start of
        // the next one.
        if (iabs(x - polyline_prev_x) < 1024 && iabs(y - polyline_prev_y) < 512) {
            gr_draw_line(polyline_prev_x, polyline_prev_y, x, y, polyline_color);
            gpu_internal::busy_take_segment(polyline_prev_x, polyline_prev_y, x, y, 1);
        }
        polyline_has_prev = 2;
    }
    polyline_prev_x = x;
    polyline_prev_y = y;
}

void gp0_shaded_polyline_word(u32 word) {
    // The state says what the next word is: 0 the first vertex, 1 the second colour, 2 a vertex, 3
    // a colour or the terminator. A vertex that looks like a terminator is therefore still read as
    // a vertex.
    switch (polyline_has_prev) {
        case 0: {
            int x, y;
            polyline_vertex(word, &x, &y);
            polyline_prev_x = x;
            polyline_prev_y = y;
            // The first vertex takes the colour from the command word; the next word replaces
            // polyline_color, so it has to be saved as the previous colour here.
            polyline_prev_c = polyline_color;
            s_polyline_prev24 = s_polyline24;
            polyline_has_prev = 1;
            break;
        }
        case 1:
        case 3:
            if (polyline_has_prev == 3 && (word & 0xF000F000u) == 0x50005000u) {
                gp0_state = 0;
                return;
            }
            polyline_color = gpu_color15(word);
            s_polyline24 = word & 0xFFFFFF;
            polyline_has_prev = 2;
            break;
        default: {
            int x, y;
            polyline_vertex(word, &x, &y);
            if (iabs(x - polyline_prev_x) < 1024 && iabs(y - polyline_prev_y) < 512) {
                // Both ends must agree before the 24-bit colours are used; with one stale end the
                // gradient would run to a wrong colour, so the 15-bit pair is drawn instead.
                if (gpu_color15(s_polyline_prev24) == polyline_prev_c && gpu_color15(s_polyline24) == polyline_color)
                    gr_draw_shaded_line24(polyline_prev_x, polyline_prev_y, s_polyline_prev24, x, y,
                                          s_polyline24);
                else
                    gr_draw_shaded_line(polyline_prev_x, polyline_prev_y, polyline_prev_c, x, y,
                                        polyline_color);
                gpu_internal::busy_take_segment(polyline_prev_x, polyline_prev_y, x, y, 2);
            }
            polyline_prev_x = x;
            polyline_prev_y = y;
            polyline_prev_c = polyline_color;
            s_polyline_prev24 = s_polyline24;
            polyline_has_prev = 3;
            break;
        }
    }
}

}  // namespace

int ws_axis_aligned_quad(const int x[4], const int y[4]) {
    const int minx = *std::min_element(x, x + 4), maxx = *std::max_element(x, x + 4);
    const int miny = *std::min_element(y, y + 4), maxy = *std::max_element(y, y + 4);
    // Each vertex must lie on a corner of the bounding box, and sets one of four bits for it; 15
    // means that all four corners were met, in any order. A quad of zero width or height cannot
    // reach the right or bottom corners and gives 0.
    int corners = 0;
    for (int i = 0; i < 4; ++i) {
        int cx, cy;
        if (x[i] == minx) cx = 0;
        else if (x[i] == maxx) cx = 1;
        else return 0;
        if (y[i] == miny) cy = 0;
        else if (y[i] == maxy) cy = 2;
        else return 0;
        corners |= 1 << (cx + cy);
    }
    return corners == 15 ? 1 : 0;
}

// ---- GP0 port ----

i32 gp0_command_word_count(u8 op) { return kGp0.op[op].words; }

i32 gpu_gp0_command_word_count(u8 op) { return gp0_command_word_count(op); }

// The address is copied when a command's first word arrives, so setting it in the middle of a
// command affects the next one and not the one being collected.
void gpu_set_gp0_source(u32 address) { gp0_next_source_addr = address; }

// gp0_state decides what a word means: 1 collects a command, 2 takes upload data, 3 and 4 take
// flat and shaded polyline words, and anything else starts a new command. The phase scope covers
// all of these routes, including the draws they set off.
void gpu_write_gp0(u32 word) {
    ++gp0_write_count;
    ExecPhaseScope phase;
    switch (gp0_state) {
        case 2:
            gp0_upload_word(word);
            return;
        case 3:
            gp0_flat_polyline_word(word);
            return;
        case 4:
            gp0_shaded_polyline_word(word);
            return;
        case 1:
            if (gp0_words_collected < 0 || gp0_words_collected >= 16) {
                gp0_state = 0;  // cannot happen with a consistent collector
                return;
            }
            gp0_cmd_buf[gp0_words_collected++] = word;
            if (gp0_words_collected >= gp0_words_needed) {
                // Must be reset before the command runs, not after: the upload header sets state 2
                // itself, and a later reset would turn its pixel data into commands.
                gp0_state = 0;
                gp0_execute_command();
            }
            return;
        default:
            break;
    }
    const u8 op = static_cast<u8>(word >> 24);
    const i32 count = gp0_command_word_count(op);
    if (count == 0) {
        // F0-FE: the console ignores them.
        ++gp0_opcode_count[op];
        report_ignored_gp0(op, word);
        return;
    }
    // A polyline has no fixed length, so it bypasses the command buffer and gp0_execute_command,
    // and its counters are raised here. Blending is set once, as nothing but its own words can
    // follow until the terminator.
    if (count < 0) {
        polyline_has_prev = 0;
        // Both colours start out equal, so the first segment has a valid start colour even before
        // a second one arrives.
        polyline_color = polyline_prev_c = gpu_color15(word);
        s_polyline24 = s_polyline_prev24 = word & 0xFFFFFF;
        polyline_semi_trans = (word >> 25) & 1;
        gr_set_semi_transparency(static_cast<int>(polyline_semi_trans), static_cast<int>(semi_transparency));
        gp0_count(kGp0.op[op].cls);
        ++gp0_opcode_count[op];
        gp0_cmd_source_addr = gp0_next_source_addr;
        // Bit 28 of the word is the shading bit, bit 4 of the opcode: 0x48 goes to state 3 and
        // 0x58 to state 4.
        gp0_state = (word & (1u << 28)) ? 4 : 3;
        return;
    }
    gp0_cmd_buf[0] = word;
    gp0_cmd_source_addr = gp0_next_source_addr;
    gp0_words_collected = 1;
    gp0_words_needed = count;
    // A one-word command runs at once and leaves the collector idle, so state 1 is entered only
    // when more words are due.
    if (count == 1) {
        gp0_execute_command();
        return;
    }
    gp0_state = 1;
}

