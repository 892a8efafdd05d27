// Test-support recording back end: keeps VRAM exact for reads, writes, transfers, fills and
// copies, and logs every other call without drawing. The GPU core's tests install it with
// gr_set_backend_table.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/gpu/gpu_record_backend.h"
#include "runtime/gpu/gpu_render.h"

namespace {

// The log in call order. It grows until gpu_record_clear, and adding to it may move the records,
// which ends the life of pointers into it.
std::vector<GrRecord> s_calls;
// Borrowed from the caller of init, not owned. While it is null, calls are still logged, but reads
// give 0 and writes do nothing.
u16* s_vram = nullptr;
int s_area[4] = {0, 0, 0, 0};
int s_scale = 1;
int s_filter = 0;

// Appends one record: integers go to a[] in argument order, floats to f[]. Values past 20 integers
// or 3 floats are dropped. The longest call, the shaded textured triangle, uses 19. Widening to
// i64 keeps u32 colours positive.
void rec(int slot, std::initializer_list<i64> ints, std::initializer_list<float> floats = {}) {
    GrRecord r{};
    r.slot = slot;
    int i = 0;
    for (i64 v : ints) {
        if (i < 20) r.a[i++] = v;
    }
    // Counts only the stored integers; the number of floats is not kept.
    r.argc = i;
    int k = 0;
    for (float v : floats) {
        if (k < 3) r.f[k++] = v;
    }
    s_calls.push_back(r);
}

// Wraps both coordinates as VRAM does: x = 1025 is column 1, x = -1 is column 1023. s_vram must
// not be null, so callers test it first.
u16& px(int x, int y) { return s_vram[(y & 511) * 1024 + (x & 1023)]; }

void rb_init(u16* vram) {
    s_vram = vram;
    rec(kGrInit, {});
}
// State that can be read back is both stored and logged. The matching getters log nothing, so
// asking for a value does not disturb a test's counts.
void rb_set_scale(int s) { s_scale = s; rec(kGrSetScale, {s}); }
int rb_scale() { return s_scale; }
void rb_set_texture_filter(int on) { s_filter = on; rec(kGrSetTextureFilter, {on}); }
int rb_texture_filter() { return s_filter; }
void rb_set_semi(int e, int m) { rec(kGrSetSemiTransparency, {e, m}); }
void rb_set_mask(int s, int c) { rec(kGrSetMaskBits, {s, c}); }
void rb_set_tw(u32 w) { rec(kGrSetTextureWindow, {w}); }
void rb_set_mod(int r, int g, int b, int raw) { rec(kGrSetColorModulation, {r, g, b, raw}); }
// The flag is a[0] and the coordinates are a[1] to a[6], passed on exactly as the core sent them.
void rb_set_precise(int v, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    rec(kGrSetPreciseTriangle, {v, x0, y0, x1, y1, x2, y2});
}
// The flag goes to a[0] and the three weights to f[0] to f[2].
void rb_set_persp(int e, float a, float b, float c) { rec(kGrSetPerspectiveTriangle, {e}, {a, b, c}); }
void rb_fill(int x, int y, int w, int h, u16 c) {
    // Logged before the VRAM test, with the size as given, so a test sees the call even if nothing
    // is written.
    rec(kGrFillRect, {x, y, w, h, c});
    if (!s_vram) return;
    // The bounds stop at one full VRAM size; beyond that, the wrapping in px would only write the
    // same pixels again.
    for (int r = 0; r < h && r < 512; ++r)
        for (int col = 0; col < w && col < 1024; ++col) px(x + col, y + r) = c;
}
void rb_copy(int sx, int sy, int dx, int dy, int w, int h) {
    rec(kGrCopyRect, {sx, sy, dx, dy, w, h});
    // Empty or oversized copies stay in the log but move nothing.
    if (!s_vram || w <= 0 || h <= 0 || w > 1024 || h > 512) return;
    // The whole source is read before the first write. Copying directly would go wrong when the
    // areas overlap: moving a row one pixel to the right would spread its first pixel along the
    // row.
    std::vector<u16> tmp(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) tmp[static_cast<size_t>(r) * w + c] = px(sx + c, sy + r);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) px(dx + c, dy + r) = tmp[static_cast<size_t>(r) * w + c];
}
// From here on the drawing calls are only logged, so VRAM keeps its contents and tests check
// arguments instead of pixels.
void rb_flat_tri(int x0, int y0, int x1, int y1, int x2, int y2, u16 c) {
    rec(kGrDrawFlatTriangle, {x0, y0, x1, y1, x2, y2, c});
}
void rb_gouraud_tri(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2) {
    rec(kGrDrawGouraudTriangle, {x0, y0, c0, x1, y1, c1, x2, y2, c2});
}
void rb_tex_tri(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                int u2, int v2, u16 cx, u16 cy, u16 tp) {
    rec(kGrDrawTexturedTriangle, {x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp});
}
void rb_shtex_tri(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1, u32 c1,
                  int x2, int y2, int u2, int v2, u32 c2, u16 cx, u16 cy, u16 tp, int raw) {
    // Each vertex takes five values: x, y, u, v and colour. Vertex 1 therefore starts at a[5] and
    // vertex 2 at a[10], with the shared cx, cy, tp and raw at a[15] to a[18].
    rec(kGrDrawShadedTexturedTriangle,
        {x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp, raw});
}
void rb_flat_rect(int x, int y, int w, int h, u16 c) { rec(kGrDrawFlatRect, {x, y, w, h, c}); }
void rb_tex_rect(int x, int y, int w, int h, int u, int v, u16 cx, u16 cy, u16 tp) {
    rec(kGrDrawTexturedRect, {x, y, w, h, u, v, cx, cy, tp});
}
void rb_tex_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 cx,
                        u16 cy, u16 tp) {
    rec(kGrDrawTexturedRectScaled, {x, y, w, h, u0, v0, u1, v1, cx, cy, tp});
}
void rb_line(int x0, int y0, int x1, int y1, u16 c) { rec(kGrDrawLine, {x0, y0, x1, y1, c}); }
void rb_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1) {
    rec(kGrDrawShadedLine, {x0, y0, c0, x1, y1, c1});
}
// The display calls leave the output buffer untouched and return 0. The buffer pointer is not
// logged, so a[0] is the pitch.
int rb_render_display(u32*, int pitch, int x, int y, int w, int h) {
    rec(kGrRenderDisplay, {pitch, x, y, w, h});
    return 0;
}
int rb_render_display_hires(u32*, int pitch, int x, int y, int w, int h, int) {
    rec(kGrRenderDisplayHires, {pitch, x, y, w, h});
    return 0;
}
void rb_vram_write(int x, int y, u16 v) {
    rec(kGrVramWrite, {x, y, v});
    if (s_vram) px(x, y) = v;
}
// Not logged, so reads through GPUREAD add nothing to the record list.
u16 rb_vram_read(int x, int y) { return s_vram ? px(x, y) : 0; }
// src is packed without gaps, w pixels to a row, while the target wraps at the edges of VRAM.
void rb_transfer_in(int x, int y, int w, int h, const u16* src) {
    rec(kGrVramTransferIn, {x, y, w, h});
    if (!s_vram || !src) return;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) px(x + c, y + r) = src[static_cast<size_t>(r) * w + c];
}
// The reverse of rb_transfer_in: dst must have room for w * h pixels and stays unwritten when
// there is no VRAM.
void rb_transfer_out(int x, int y, int w, int h, u16* dst) {
    rec(kGrVramTransferOut, {x, y, w, h});
    if (!s_vram || !dst) return;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) dst[static_cast<size_t>(r) * w + c] = px(x + c, y + r);
}
// Kept as well as logged, because rb_get_draw_area has to return the same four edges.
void rb_set_draw_area(int l, int t, int r, int b) {
    s_area[0] = l; s_area[1] = t; s_area[2] = r; s_area[3] = b;
    rec(kGrSetDrawArea, {l, t, r, b});
}
void rb_get_draw_area(int* l, int* t, int* r, int* b) {
    *l = s_area[0]; *t = s_area[1]; *r = s_area[2]; *b = s_area[3];
}
void rb_set_draw_offset(int x, int y) { rec(kGrSetDrawOffset, {x, y}); }
void rb_wide_configure(int w, int m) { rec(kGrWideConfigure, {w, m}); }
void rb_wide_set_view(int e, int s, int l, int r) { rec(kGrWideSetView, {e, s, l, r}); }
// Returns null since there is no wide surface behind this back end; only the request is logged.
void* rb_wide_set_target(int base) {
    rec(kGrWideSetTarget, {base});
    return nullptr;
}
void rb_wide_disable_target() { rec(kGrWideDisableTarget, {}); }
void rb_wide_clear(int base, int y, int h, u16 c) { rec(kGrWideClear, {base, y, h, c}); }
void rb_wide_clear_margins(int base, int y, int h, u16 c, int sides) {
    rec(kGrWideClearMargins, {base, y, h, c, sides});
}
int rb_render_wide_display(u32*, int pitch, int base, int y, int h, int) {
    rec(kGrRenderWideDisplay, {pitch, base, y, h});
    return 0;
}
// Writes neither the pixels nor the two int outputs, so a caller has to go by the returned 0.
int rb_wide_dump_full(u32*, int cap, int*, int*, int base) {
    rec(kGrWideDumpFull, {cap, base});
    return 0;
}
void rb_wide_feedback(int sb, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b,
                      int raw, int mode) {
    rec(kGrWideFeedbackRect, {sb, sx, sy, dx, dy, w, h, r, g, b, raw, mode});
}

}  // namespace

// Same empty slots as the software rasterizer: dither, depth, texture notes, upload gate, texture
// banks and VRAM sync.
const GpuBackend GPU_RECORD_BACKEND = {
    .name = "recording",
    .init = rb_init,
    .set_scale = rb_set_scale,
    .scale = rb_scale,
    .set_texture_filter = rb_set_texture_filter,
    .texture_filter = rb_texture_filter,
    .set_semi_transparency = rb_set_semi,
    .set_mask_bits = rb_set_mask,
    .set_texture_window = rb_set_tw,
    .set_color_modulation = rb_set_mod,
    .set_precise_triangle = rb_set_precise,
    .set_perspective_triangle = rb_set_persp,
    .set_dither = nullptr,
    .fill_rect = rb_fill,
    .copy_rect = rb_copy,
    .draw_flat_triangle = rb_flat_tri,
    .draw_gouraud_triangle = rb_gouraud_tri,
    .draw_textured_triangle = rb_tex_tri,
    .draw_shaded_textured_triangle = rb_shtex_tri,
    .draw_flat_rect = rb_flat_rect,
    .draw_textured_rect = rb_tex_rect,
    .draw_textured_rect_scaled = rb_tex_rect_scaled,
    .draw_line = rb_line,
    .draw_shaded_line = rb_shaded_line,
    .render_display = rb_render_display,
    .render_display_hires = rb_render_display_hires,
    .vram_write = rb_vram_write,
    .vram_read = rb_vram_read,
    .vram_transfer_in = rb_transfer_in,
    .vram_transfer_out = rb_transfer_out,
    .set_draw_area = rb_set_draw_area,
    .get_draw_area = rb_get_draw_area,
    .set_draw_offset = rb_set_draw_offset,
    .wide_configure = rb_wide_configure,
    .wide_set_view = rb_wide_set_view,
    .wide_set_target = rb_wide_set_target,
    .wide_disable_target = rb_wide_disable_target,
    .wide_clear = rb_wide_clear,
    .wide_clear_margins = rb_wide_clear_margins,
    .render_wide_display = rb_render_wide_display,
    .wide_dump_full = rb_wide_dump_full,
    .set_depth_triangle = nullptr,
    .hd_texture_note = nullptr,
    .vram_upload_open = nullptr,
    .wide_feedback_rect = rb_wide_feedback,
    .select_texture_bank = nullptr,
    .select_texture_bank_live_clut = nullptr,
    .sync_cpu_vram = nullptr,
};

// The live log, not a copy: it changes with the next logged call.
const std::vector<GrRecord>& gpu_record_calls() { return s_calls; }
// Empties the log only. The VRAM pointer, draw area, scale and filter stay, so a test can clear in
// the middle and count just the packet it sends next.
void gpu_record_clear() { s_calls.clear(); }
// Counts the records of one slot since the last clear; 0 if there are none.
int gpu_record_count(int slot) {
    int n = 0;
    for (const GrRecord& r : s_calls) n += r.slot == slot;
    return n;
}
// Searches from the end, so the newest record of the slot wins; null if there is none. The pointer
// is good only until the next logged call or a clear, so tests read it before sending more.
const GrRecord* gpu_record_last(int slot) {
    for (auto it = s_calls.rbegin(); it != s_calls.rend(); ++it)
        if (it->slot == slot) return &*it;
    return nullptr;
}
