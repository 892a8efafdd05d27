// Renderer facade: forwards to the active back-end table and keeps texture-pack tracking in step
// with what is drawn, uploaded and copied.
#include "runtime/gpu/gpu_render.h"

#include <algorithm>

#include "runtime/bus/machine_hooks.h"
#include "runtime/common/log.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_vram_dirty.h"

namespace {

// Sends the gr_* calls through one current back-end table and, while texture tracking is active,
// reports the VRAM areas they change. Textured draws are observed first, then drawn, then their
// clipped box is invalidated; fills, uploads and copies report their own rectangles. The setters
// mirror the semi-transparency, texture window and perspective state in the globals below, because
// the draw calls do not carry it. This pointer is never null: selection stores a non-null table or
// SW_BACKEND, so required slots are called unchecked and only optional ones are tested.
const GpuBackend* g_b = &SW_BACKEND;
int g_effective = 0;
// Holds for one triangle: set by gr_set_perspective_triangle, read while observing, and cleared at
// the end of each triangle draw.
int g_hd_perspective = 0;
int g_hd_semi = 0;
u32 g_hd_texture_window = 0;

// These numbers reach the hd_texture_note slot as plain ints, so renumbering them changes what a
// back end receives.
enum : int { kNoteInvalidate = 0, kNoteUpload = 1, kNoteUploadBegin = 2, kNoteCopyBegin = 3,
             kNoteCopyEnd = 4 };

// A back end with its own note slot takes over the tracking entirely; otherwise the shared
// CPU-side tracker is called. x, y is the changed area, which for a copy is the destination, while
// sx, sy matter only to a copy's start.
void hd_note(int kind, int x, int y, int w, int h, int sx, int sy) {
    if (g_b->hd_texture_note) {
        g_b->hd_texture_note(kind, x, y, w, h, sx, sy);
        return;
    }
    switch (kind) {
        case kNoteInvalidate: gpu_hd_textures_invalidate(x, y, w, h); break;
        case kNoteUpload: gpu_hd_textures_track_upload(x, y, w, h); break;
        case kNoteUploadBegin: gpu_hd_textures_begin_upload(x, y, w, h); break;
        // The tracker takes the source first, the reverse of the note's argument order.
        case kNoteCopyBegin: gpu_hd_textures_begin_copy(sx, sy, x, y, w, h); break;
        case kNoteCopyEnd: gpu_hd_textures_end_copy(); break;
        default: break;
    }
}

// Tells tracking that the part of an inclusive box inside the drawing area was overwritten.
void invalidate_drawn(int x0, int y0, int x1, int y1) {
    // Leaves early so that drawing costs no draw-area query while tracking is off.
    if (!gpu_hd_textures_active()) return;
    int l = 0, t = 0, r = 0, b = 0;
    g_b->get_draw_area(&l, &t, &r, &b);
    // Both boxes have inclusive edges, hence the + 1 in the sizes below. A box spanning x 10 to 50
    // in a drawing area spanning 0 to 31 gives left 10, right 31 and width 22. A box wholly
    // outside ends with left > right or top > bottom and reports nothing.
    const int left = std::max(x0, l), top = std::max(y0, t);
    const int right = std::min(x1, r), bottom = std::min(y1, b);
    if (left > right || top > bottom) return;
    if (!gpu_hd_textures_active()) return;
    hd_note(kNoteInvalidate, left, top, right - left + 1, bottom - top + 1, 0, 0);
}

void invalidate_rect(int x, int y, int w, int h) {
    // Turns a size into inclusive edges: x = 8 with w = 4 covers 8 to 11. An empty or negative
    // size is dropped here.
    if (w > 0 && h > 0) invalidate_drawn(x, y, x + w - 1, y + h - 1);
}

int min3(int a, int b, int c) { return std::min(a, std::min(b, c)); }
int max3(int a, int b, int c) { return std::max(a, std::max(b, c)); }

// 1 when the CPU copy of VRAM holds what was drawn (brought up to date first).
bool sync_cpu_vram() { return !g_b->sync_cpu_vram || g_b->sync_cpu_vram(); }

// The OpenGL renderer dumps the textures it draws itself, through its own look-up.
bool observing() { return g_effective != 1 && gpu_hd_textures_dump_enabled(); }

// The window and semi-transparency come from the mirrored state, so the setters must have run
// before the draw being observed.
void observe(u32 texpage, u32 clut_x, u32 clut_y, int rect[4]) {
    gpu_hd_textures_observe_draw(texpage & 0xFFFF, clut_x & 0xFFFF, clut_y & 0xFFFF, rect,
                                 g_hd_texture_window, g_hd_semi);
}

void observe_rect(int u0, int v0, int u1, int v1, u32 clut_x, u32 clut_y, u32 texpage) {
    // The order matters for cost: VRAM is synchronised only when dumping wants the draw. When the
    // CPU copy cannot follow the drawing, nothing is observed, since the texels read would be
    // stale.
    if (!observing() || !sync_cpu_vram()) return;
    int r[4];
    sw_rect_uv_limits(u0, v0, u1, v1, r);
    observe(texpage, clut_x, clut_y, r);
}

void observe_triangle(const int x[3], const int y[3], const int u[3], const int v[3],
                      u32 clut_x, u32 clut_y, u32 texpage) {
    if (!observing() || !sync_cpu_vram()) return;
    int r[4];
    // Reads the perspective flag, so this has to run before the calling draw function clears it.
    sw_tri_uv_limits(x, y, u, v, g_hd_perspective, r);
    observe(texpage, clut_x, clut_y, r);
}

u16 c16(u32 c) { return static_cast<u16>(c); }

}  // namespace

// ---- Selection ----

void gr_set_backend(int kind) {
    // Another backend writes the VRAM array behind the row marks.
    gpu_vram_dirty_mark_all();
    // A requested back end that is unavailable drops through to software, even if another hardware
    // table was current until now; OpenGL and Vulkan never stand in for each other. This function
    // does not call the new table's init slot; gr_init does that for whichever table is current
    // when it runs.
    if (kind == 1) {
        const GpuBackend* t = gl_backend_get();
        if (t) {
            g_b = t;
            g_effective = 1;
            psx_log_info("renderer = opengl (%s)", t->name ? t->name : "");
            return;
        }
        psx_log_info("renderer = opengl requested but unavailable \xE2\x80\x94 falling back to software");
    } else if (kind == 2) {
        const GpuBackend* t = vk_backend_get();
        if (t) {
            g_b = t;
            g_effective = 2;
            psx_log_info("renderer = vulkan (%s)", t->name ? t->name : "");
            return;
        }
        psx_log_info("renderer = vulkan requested but unavailable \xE2\x80\x94 falling back to software");
    }
    g_b = &SW_BACKEND;
    g_effective = 0;
}

// Fetches the OpenGL table again and keeps the present one if the getter returns null. Other back
// ends are left alone.
void gr_refresh_backend() {
    if (g_effective != 1) return;
    if (const GpuBackend* t = gl_backend_get()) g_b = t;
}

int gr_backend() { return g_effective; }

// Gives the tracker and the back end the same VRAM array, then resets the mirrored state so that
// nothing set before initialisation affects later observations.
void gr_init(u16* vram) {
    gpu_hd_textures_set_vram(vram);
    g_b->init(vram);
    g_hd_perspective = 0;
    g_hd_semi = 0;
    g_hd_texture_window = 0;
}

void gr_set_backend_table(const GpuBackend* table, int effective) {
    // With a null table the effective argument is ignored: (nullptr, 2) selects software and
    // gr_backend then answers 0.
    g_b = table ? table : &SW_BACKEND;
    g_effective = table ? effective : 0;
    gpu_vram_dirty_mark_all();
}

// Wide support is judged by the read-out slot alone; the other wide forwarders still test their
// own slots.
int gr_wide_supported() { return g_b->render_wide_display ? 1 : 0; }

// ---- Plain forwarders ----

void gr_set_scale(int scale) { g_b->set_scale(scale); }
int gr_scale() { return g_b->scale(); }
void gr_set_texture_filter(int on) { g_b->set_texture_filter(on); }
int gr_texture_filter() { return g_b->texture_filter(); }
void gr_set_mask_bits(int set_mask, int check_mask) { g_b->set_mask_bits(set_mask, check_mask); }
void gr_set_color_modulation(int r, int g, int b, int raw) { g_b->set_color_modulation(r, g, b, raw); }
int gr_render_display(u32* out, int pitch, int x, int y, int w, int h) {
    return g_b->render_display(out, pitch, x, y, w, h);
}
int gr_render_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity) {
    return g_b->render_display_hires(out, pitch, x, y, w, h, capacity);
}
u16 gr_vram_read(int x, int y) { return g_b->vram_read(x, y); }
void gr_vram_transfer_out(int x, int y, int w, int h, u16* dst) { g_b->vram_transfer_out(x, y, w, h, dst); }
void gr_set_draw_area(int l, int t, int r, int b) { g_b->set_draw_area(l, t, r, b); }
void gr_get_draw_area(int* l, int* t, int* r, int* b) { g_b->get_draw_area(l, t, r, b); }
void gr_set_draw_offset(int x, int y) { g_b->set_draw_offset(x, y); }

// ---- Optional forwarders ----

int gr_select_texture_bank(u16 bank) {
    return g_b->select_texture_bank ? g_b->select_texture_bank(bank) : (bank == 0 ? 1 : 0);
}
int gr_select_texture_bank_live_clut(u16 bank) {
    return g_b->select_texture_bank_live_clut ? g_b->select_texture_bank_live_clut(bank) : 0;
}

void gr_set_precise_triangle(int valid, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    if (g_b->set_precise_triangle) g_b->set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}
void gr_set_dither(int on) {
    if (g_b->set_dither) g_b->set_dither(on);
}
void gr_set_depth_triangle(int enabled, float z0, float z1, float z2) {
    if (g_b->set_depth_triangle) g_b->set_depth_triangle(enabled, z0, z1, z2);
}
void gr_vram_upload_set_open(int open) {
    // Normalises the flag, so a back end sees exactly 0 or 1 even when the caller passes 5.
    if (g_b->vram_upload_open) g_b->vram_upload_open(open ? 1 : 0);
}
void gr_wide_configure(int wide_width, int margin) {
    if (g_b->wide_configure) g_b->wide_configure(wide_width, margin);
}
void gr_wide_set_view(int enabled, int shift, int left_pad, int right_pad) {
    if (g_b->wide_set_view) g_b->wide_set_view(enabled, shift, left_pad, right_pad);
}
void* gr_wide_set_target(int base) { return g_b->wide_set_target ? g_b->wide_set_target(base) : nullptr; }
void gr_wide_disable_target() {
    if (g_b->wide_disable_target) g_b->wide_disable_target();
}
void gr_wide_clear(int base, int y, int h, u32 c) {
    if (g_b->wide_clear) g_b->wide_clear(base, y, h, c16(c));
}
void gr_wide_clear_margins(int base, int y, int h, u32 c, int sides) {
    if (g_b->wide_clear_margins) g_b->wide_clear_margins(base, y, h, c16(c), sides);
}
int gr_render_wide_display(u32* out, int pitch, int base, int y, int h, int capacity) {
    return g_b->render_wide_display ? g_b->render_wide_display(out, pitch, base, y, h, capacity) : 0;
}
int gr_wide_dump_full(u32* out, int capacity, int* out_w, int* out_h, int base) {
    // With an empty slot, out, out_w and out_h stay unwritten, so a caller must check for 0 before
    // using them.
    return g_b->wide_dump_full ? g_b->wide_dump_full(out, capacity, out_w, out_h, base) : 0;
}
void gr_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r,
                           int g, int b, int raw, int mode) {
    if (g_b->wide_feedback_rect) g_b->wide_feedback_rect(src_base, sx, sy, dx, dy, w, h, r, g, b, raw, mode);
}

// ---- Forwarders with bookkeeping ----

void gr_set_semi_transparency(int enabled, int mode) {
    g_b->set_semi_transparency(enabled, mode);
    // Only the enable flag is mirrored; observation does not use the mode.
    g_hd_semi = enabled;
}

void gr_set_texture_window(u32 word) {
    g_b->set_texture_window(word);
    g_hd_texture_window = word;
}

void gr_set_perspective_triangle(int enabled, float q0, float q1, float q2) {
    // Perspective counts for observation only if all three q values are positive: 0.5, 0.25 and 0
    // give 0. The back end still receives the caller's values unchanged.
    g_hd_perspective = (enabled && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f) ? 1 : 0;
    if (g_b->set_perspective_triangle) g_b->set_perspective_triangle(enabled, q0, q1, q2);
}

void gr_fill_rect(int x, int y, int w, int h, u32 c) {
    g_b->fill_rect(x, y, w, h, c16(c));
    // Reports the whole rectangle without clipping it to the drawing area, unlike the draw calls.
    if (gpu_hd_textures_active()) hd_note(kNoteInvalidate, x, y, w, h, 0, 0);
}

void gr_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (!gpu_hd_textures_active()) {
        g_b->copy_rect(sx, sy, dx, dy, w, h);
        return;
    }
    // A back end that tracks textures itself gets the copy bracketed by two notes, with no CPU
    // synchronisation from here.
    if (g_b->hd_texture_note) {
        g_b->hd_texture_note(kNoteCopyBegin, dx, dy, w, h, sx, sy);
        g_b->copy_rect(sx, sy, dx, dy, w, h);
        g_b->hd_texture_note(kNoteCopyEnd, 0, 0, 0, 0, 0, 0);
        return;
    }
    // The CPU copy is refreshed on both sides of the copy, so the tracker's begin sees VRAM as it
    // was before and its end sees the result. Begin and end must stay paired around copy_rect.
    sync_cpu_vram();
    gpu_hd_textures_begin_copy(sx, sy, dx, dy, w, h);
    g_b->copy_rect(sx, sy, dx, dy, w, h);
    sync_cpu_vram();
    gpu_hd_textures_end_copy();
}

void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u32 c) {
    g_b->draw_flat_triangle(x0, y0, x1, y1, x2, y2, c16(c));
    // Uses the bounding box, which covers more than the triangle: corners (0,0), (10,0) and (0,10)
    // invalidate 11 by 11 pixels before clipping.
    invalidate_drawn(min3(x0, x1, x2), min3(y0, y1, y2), max3(x0, x1, x2), max3(y0, y1, y2));
    // Cleared even though this triangle has no texture, so the flag cannot carry over to a later
    // textured one.
    g_hd_perspective = 0;
}

void gr_draw_gouraud_triangle(int x0, int y0, u32 c0, int x1, int y1, u32 c1, int x2, int y2,
                              u32 c2) {
    g_b->draw_gouraud_triangle(x0, y0, c16(c0), x1, y1, c16(c1), x2, y2, c16(c2));
    invalidate_drawn(min3(x0, x1, x2), min3(y0, y1, y2), max3(x0, x1, x2), max3(y0, y1, y2));
    g_hd_perspective = 0;
}

void gr_draw_gouraud_triangle24(int x0, int y0, u32 c0, int x1, int y1, u32 c1, int x2, int y2,
                                u32 c2) {
    // The full colours are set aside for the software rasterizer while the ordinary call carries
    // 15-bit ones to the current back end. They are cleared right afterwards so that the next
    // Gouraud triangle does not pick them up.
    sw_set_gouraud_colours24(c0, c1, c2);
    gr_draw_gouraud_triangle(x0, y0, gpu_color15(c0), x1, y1, gpu_color15(c1), x2, y2, gpu_color15(c2));
    sw_clear_gouraud_colours24();
}

void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u32 clut_x, u32 clut_y,
                               u32 texpage) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    // Observed before drawing, because the draw may overwrite the very VRAM its texture or palette
    // lies in.
    observe_triangle(xs, ys, us, vs, clut_x, clut_y, texpage);
    g_b->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, c16(clut_x),
                                c16(clut_y), c16(texpage));
    invalidate_drawn(min3(x0, x1, x2), min3(y0, y1, y2), max3(x0, x1, x2), max3(y0, y1, y2));
    g_hd_perspective = 0;
}

void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u32 clut_x, u32 clut_y, u32 texpage, int raw) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    observe_triangle(xs, ys, us, vs, clut_x, clut_y, texpage);
    // The vertex colours pass at full width here; only the palette position and texture page are
    // cut to 16 bits.
    g_b->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2,
                                       c16(clut_x), c16(clut_y), c16(texpage), raw);
    invalidate_drawn(min3(x0, x1, x2), min3(y0, y1, y2), max3(x0, x1, x2), max3(y0, y1, y2));
    g_hd_perspective = 0;
}

void gr_draw_flat_rect(int x, int y, int w, int h, u32 c) {
    g_b->draw_flat_rect(x, y, w, h, c16(c));
    invalidate_rect(x, y, w, h);
}

void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, u32 clut_x, u32 clut_y,
                           u32 texpage) {
    // The far corner is u + w, v + h, one past the last texel: u = 16 with w = 8 passes 16 and 24.
    observe_rect(u, v, u + w, v + h, clut_x, clut_y, texpage);
    g_b->draw_textured_rect(x, y, w, h, u, v, c16(clut_x), c16(clut_y), c16(texpage));
    invalidate_rect(x, y, w, h);
}

void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u32 clut_x, u32 clut_y, u32 texpage) {
    // Takes the texture corners as given, since the size on screen does not determine the texels
    // sampled.
    observe_rect(u0, v0, u1, v1, clut_x, clut_y, texpage);
    g_b->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, c16(clut_x), c16(clut_y),
                                   c16(texpage));
    invalidate_rect(x, y, w, h);
}

void gr_draw_line(int x0, int y0, int x1, int y1, u32 c) {
    g_b->draw_line(x0, y0, x1, y1, c16(c));
    // Endpoints may come in either order; a horizontal line gives a box one pixel high.
    invalidate_drawn(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

void gr_draw_shaded_line(int x0, int y0, u32 c0, int x1, int y1, u32 c1) {
    g_b->draw_shaded_line(x0, y0, c16(c0), x1, y1, c16(c1));
    invalidate_drawn(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

void gr_draw_shaded_line24(int x0, int y0, u32 c0, int x1, int y1, u32 c1) {
    // Works like the 24-bit triangle: set, draw, then clear, so the colours serve this line only.
    sw_set_line_colours24(c0, c1);
    gr_draw_shaded_line(x0, y0, gpu_color15(c0), x1, y1, gpu_color15(c1));
    sw_clear_line_colours24();
}

void gr_vram_write(int x, int y, u32 value) {
    g_b->vram_write(x, y, c16(value));
    if (gpu_hd_textures_active()) hd_note(kNoteInvalidate, x, y, 1, 1, 0, 0);
}

void gr_vram_transfer_in(int x, int y, int w, int h, const u16* src) {
    g_b->vram_transfer_in(x, y, w, h, src);
    // Noted after the transfer, when the new pixels are already in place.
    if (gpu_hd_textures_active()) hd_note(kNoteUpload, x, y, w, h, 0, 0);
}

void gr_vram_upload_begin(int x, int y, int w, int h) {
    // The upload's words are stored into VRAM directly, before the commit below.
    sw_renderer_vram_will_change(x, y, w, h);
    // Opens the upload on the back end; gr_vram_upload_commit closes it, so each begin needs its
    // commit.
    if (g_b->vram_upload_open) g_b->vram_upload_open(1);
    if (gpu_hd_textures_active()) hd_note(kNoteUploadBegin, x, y, w, h, 0, 0);
}

void gr_vram_upload_commit(int x, int y, int w, int h, const u16* pixels) {
    // Passes the finished pixels through the back end as well, since the direct stores bypassed
    // its table. The upload is closed last, after both the transfer and the tracking note.
    g_b->vram_transfer_in(x, y, w, h, pixels);
    if (gpu_hd_textures_active()) hd_note(kNoteUpload, x, y, w, h, 0, 0);
    if (g_b->vram_upload_open) g_b->vram_upload_open(0);
}
