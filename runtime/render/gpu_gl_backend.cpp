// OpenGL back end: its GpuBackend table, the PlayStation drawing state the table keeps and its
// forwarding to the software rasterizer. The drawing slots are in gpu_gl_prims.cpp; fills,
// copies, transfers and reads go through the two VRAM copies.
#include <algorithm>
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"

// Keeps the drawing state that GPU commands set and offers the back end to the machine as a table
// of functions. Most setters store the value in the form the GL drawing code reads and pass the
// call on to the software rasterizer. The setters for mask check, draw area and draw offset first
// draw the waiting batches, so that primitives already queued are not drawn under the new value.
// The table is reached through gl_backend_select, which hands out the recording table instead
// while s_rth_on is set.
i32 s_semi_en = 0, s_semi_mode = 0;
i32 s_tw_mask_x = 0, s_tw_mask_y = 0, s_tw_off_x = 0, s_tw_off_y = 0;
// In PlayStation modulation 128 leaves a texel's colour unchanged, so the defaults are neutral.
i32 s_mod_r = 128, s_mod_g = 128, s_mod_b = 128, s_mod_raw = 0;
i32 s_mask_set = 0, s_mask_check = 0;
// Both corners are inclusive: the default area is the whole 1024 x 512 VRAM.
i32 s_area_x1 = 0, s_area_y1 = 0, s_area_x2 = 1023, s_area_y2 = 511;
i32 s_off_x = 0, s_off_y = 0;
i32 s_dither_bit = 0, s_tex_filter = 0;
// Values for the three vertices of one triangle. They can be left over from an earlier triangle or
// not be positive, so read them only while the matching flag below is 1.
float s_pc_x[3] = {}, s_pc_y[3] = {}, s_pq[3] = {}, s_pz[3] = {};
i32 s_pc_valid = 0, s_pq_valid = 0, s_pz_valid = 0;
u16* s_vram = nullptr;
// s_depth_need_clear asks for a depth clear, and s_depth_need_reason says why: 1 is a changed draw
// area.
i32 s_depth_used = 0, s_depth_need_clear = 1, s_depth_need_reason = 0;
i32 s_pass_active = 0, s_pass_x = 0, s_pass_y = 0, s_pass_w = 0, s_pass_h = 0;
i32 s_rth_on = 0;

namespace {

void glb_init(u16* vram) {
    // A GPU reset re-binds the same image and keeps VRAM: the surfaces keep what they drew. A
    // new image is the picture instead: nothing the GPU drew before may be read back over it,
    // and the whole of it goes to the GPU surfaces.
    const bool new_image = vram != s_vram;
    // The comparison above has to come before this store, which makes the two pointers equal.
    s_vram = vram;
    sw_renderer_init(vram);
    if (!new_image) return;
    s_gpu_dirty = 0;
    s_cpu_dirty.valid = s_pack_dirty.valid = 0;
    // Rectangles queued for the old image are dropped; the single one added next covers them all,
    // its corners being inclusive.
    s_up_nrects = 0;
    up_add(0, 0, 1023, 511);
}

// Stores a request between 1 and 32: 0 becomes 1 and 40 becomes 32. The software rasterizer stays
// at scale 1 whatever is asked.
void glb_set_scale(int scale) {
    s_req_scale = scale <= 0 ? 1 : scale > 32 ? 32 : scale;
    sw_renderer_set_scale(1);
}

// Reports the scale in s_out_scale, which is a separate value from the request that glb_set_scale
// stores.
int glb_scale() { return s_out_scale; }

void glb_set_texture_filter(int mode) {
    s_tex_filter = (mode >= 0 && mode <= 3) ? mode : 0;
    // The software rasterizer is told only off or on, so modes 1 to 3 all reach it as 1.
    sw_set_texture_filter(mode != 0 ? 1 : 0);
}

int glb_texture_filter() { return s_tex_filter; }

// Needs no flush, because each waiting batch carries its own mode in s_fb_semi or s_tb_semi. Two
// bits of the mode are kept, so 5 is stored as 1.
void glb_set_semi_transparency(int enabled, int mode) {
    s_semi_en = enabled;
    s_semi_mode = mode & 3;
    sw_set_semi_transparency(enabled, mode);
}

void glb_set_mask_bits(int set, int check) {
    const int c = check != 0 ? 1 : 0;
    if (c != s_mask_check) {
        // A flush reads s_mask_check at the moment it draws, so primitives queued under the old
        // check must go out before it changes. The set bit needs no flush: s_fb_mask and s_tb_mask
        // hold it for each batch.
        gl_flush_batches(kSiteSetMaskBits);
    }
    // With checking on, a pixel is drawn only where stencil bit 0 is 0, so the stencil must match
    // the mask bits first. The test follows the flush above because a textured batch drawn without
    // checking can clear s_stencil_valid.
    if (c && !s_mask_check && !s_stencil_valid && s_raster_ok) {
        // Waiting uploads may bring words with bit 15 set, so they land before the stencil is
        // rebuilt.
        flush_pending_uploads();
        rebuild_mask_stencils();
    }
    s_mask_check = c;
    s_mask_set = set != 0 ? 1 : 0;
    sw_set_mask_bits(set, check);
}

// Unpacks four 5-bit fields: mask x, mask y, offset x and offset y, from the lowest bit up. The
// word 0x8421 gives 1 for each.
void glb_set_texture_window(u32 word) {
    s_tw_mask_x = static_cast<i32>(word & 31);
    s_tw_mask_y = static_cast<i32>((word >> 5) & 31);
    s_tw_off_x = static_cast<i32>((word >> 10) & 31);
    s_tw_off_y = static_cast<i32>((word >> 15) & 31);
    sw_set_texture_window(word);
}

void glb_set_color_modulation(int r, int g, int b, int raw) {
    s_mod_r = r;
    s_mod_g = g;
    s_mod_b = b;
    s_mod_raw = raw;
    sw_set_color_modulation(r, g, b, raw);
}

void glb_set_precise_triangle(int valid, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    s_pc_valid = valid != 0 ? 1 : 0;
    if (valid) {
        // The coordinates come as 16.16 fixed point: 98304 becomes 1.5. An invalid call skips this
        // and leaves the old values in place.
        constexpr float k = 1.0f / 65536.0f;
        s_pc_x[0] = static_cast<float>(x0) * k;
        s_pc_x[1] = static_cast<float>(x1) * k;
        s_pc_x[2] = static_cast<float>(x2) * k;
        s_pc_y[0] = static_cast<float>(y0) * k;
        s_pc_y[1] = static_cast<float>(y1) * k;
        s_pc_y[2] = static_cast<float>(y2) * k;
    }
    sw_set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}

void glb_set_perspective_triangle(int enabled, float q0, float q1, float q2) {
    s_pq[0] = q0;
    s_pq[1] = q1;
    s_pq[2] = q2;
    // One weight that is zero or negative turns the perspective off for the whole triangle, even
    // when the caller enabled it.
    s_pq_valid = (enabled && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f) ? 1 : 0;
    sw_set_perspective_triangle(enabled, q0, q1, q2);
}

// Follows the same rule as the perspective weights, but nothing is passed to the software
// rasterizer.
void glb_set_depth_triangle(int enabled, float z0, float z1, float z2) {
    s_pz[0] = z0;
    s_pz[1] = z1;
    s_pz[2] = z2;
    s_pz_valid = (enabled && z0 > 0.0f && z1 > 0.0f && z2 > 0.0f) ? 1 : 0;
}

void glb_set_dither(int on) { s_dither_bit = on != 0 ? 1 : 0; }

void glb_set_draw_area(int x1, int y1, int x2, int y2) {
    // Compares with the old corners, so it must run before they are overwritten. Setting the same
    // area again asks for no clear, nor does a change while no depth is in use.
    if (s_depth_used && (x1 != s_area_x1 || y1 != s_area_y1 || x2 != s_area_x2 || y2 != s_area_y2)) {
        s_depth_need_clear = 1;
        s_depth_need_reason = 1;
    }
    // Waiting primitives belong to the old area and are drawn before it is replaced.
    gl_flush_batches(kSiteSetDrawArea);
    s_area_x1 = x1;
    s_area_y1 = y1;
    s_area_x2 = x2;
    s_area_y2 = y2;
    sw_set_draw_area(x1, y1, x2, y2);
}

// Answers from the software rasterizer, which glb_set_draw_area gives the same corners.
void glb_get_draw_area(int* x1, int* y1, int* x2, int* y2) { sw_get_draw_area(x1, y1, x2, y2); }

void glb_set_draw_offset(int x, int y) {
    gl_flush_batches(kSiteSetDrawOffset);
    s_off_x = x;
    s_off_y = y;
}

}  // namespace

// C++ wants designated initializers in the order in which GpuBackend declares its members, so a
// new slot has to be added at its declared place.
const GpuBackend GL_BACKEND = {
    .name = "opengl",
    .init = glb_init,
    .set_scale = glb_set_scale,
    .scale = glb_scale,
    .set_texture_filter = glb_set_texture_filter,
    .texture_filter = glb_texture_filter,
    .set_semi_transparency = glb_set_semi_transparency,
    .set_mask_bits = glb_set_mask_bits,
    .set_texture_window = glb_set_texture_window,
    .set_color_modulation = glb_set_color_modulation,
    .set_precise_triangle = glb_set_precise_triangle,
    .set_perspective_triangle = glb_set_perspective_triangle,
    .set_dither = glb_set_dither,
    .fill_rect = glb_fill_rect,
    .copy_rect = glb_copy_rect,
    .draw_flat_triangle = glb_draw_flat_triangle,
    .draw_gouraud_triangle = glb_draw_gouraud_triangle,
    .draw_textured_triangle = glb_draw_textured_triangle,
    .draw_shaded_textured_triangle = glb_draw_shaded_textured_triangle,
    .draw_flat_rect = glb_draw_flat_rect,
    .draw_textured_rect = glb_draw_textured_rect,
    .draw_textured_rect_scaled = glb_draw_textured_rect_scaled,
    .draw_line = glb_draw_line,
    .draw_shaded_line = glb_draw_shaded_line,
    .render_display = glb_render_display,
    .render_display_hires = glb_render_display_hires,
    .vram_write = glb_vram_write,
    .vram_read = glb_vram_read,
    .vram_transfer_in = glb_vram_transfer_in,
    .vram_transfer_out = glb_vram_transfer_out,
    .set_draw_area = glb_set_draw_area,
    .get_draw_area = glb_get_draw_area,
    .set_draw_offset = glb_set_draw_offset,
    .wide_configure = glb_wide_configure,
    .wide_set_view = glb_wide_set_view,
    .wide_set_target = glb_wide_set_target,
    .wide_disable_target = glb_wide_disable_target,
    .wide_clear = glb_wide_clear,
    .wide_clear_margins = glb_wide_clear_margins,
    .render_wide_display = glb_render_wide_display,
    .wide_dump_full = glb_wide_dump_full,
    .set_depth_triangle = glb_set_depth_triangle,
    .hd_texture_note = nullptr,
    .vram_upload_open = nullptr,  // only recorded transfers stay open
    .wide_feedback_rect = glb_wide_feedback_rect,
    .select_texture_bank = glb_select_texture_bank,
    .select_texture_bank_live_clut = glb_select_texture_bank_live_clut,
    .sync_cpu_vram = glb_sync_cpu_vram,
};

// While the render thread runs the facade draws through the recording table.
const GpuBackend* gl_backend_select() { return s_rth_on ? &GL_RT_BACKEND : &GL_BACKEND; }

// The machine's GPU facade reaches the table through its render hooks, and the GPU emulation asks
// the back end through its precision table (precise triangles, projected triangles, wide
// recoveries, frame-generation sources, texture banks).
void gl_renderer_install_hooks() {
    // The hook holds the selector and not a table, so the choice between direct and recorded
    // drawing is made whenever the hook is called.
    g_psx_render_hooks.gl_backend = gl_backend_select;
    g_gpu_precision_renderer.note_wide_triangle_recovery = gl_renderer_note_wide_triangle_recovery;
    g_gpu_precision_renderer.texture_banks_supported = gl_renderer_texture_banks_supported;
    gl_pgxp_install_hooks();
    gl_fg_install_hooks();
}

// ---- Test support ----

const GpuBackend* gl_renderer_test_table() { return &GL_BACKEND; }

void gl_renderer_test_set_pending(int flat, int tex, int depth_used) {
    // Vertices that draw nothing (every one at the origin).
    flat = std::clamp(flat, 0, kFlatBatchMax);
    // Both counts are limited to the batch sizes, which keeps the fills below inside their arrays.
    tex = std::clamp(tex, 0, kTexBatchMax);
    std::fill(s_fb, s_fb + flat, GlFlatVertex{});
    std::fill(s_tb, s_tb + tex, GlTexVertex{});
    s_fb_n = flat;
    s_tb_n = tex;
    s_tb_needs = kTexNeedsAll;
    s_depth_used = depth_used;
    // Starts with no clear requested, so a test can see whether a later call, such as a new draw
    // area, raises the request.
    s_depth_need_clear = s_depth_need_reason = 0;
}

// Takes a snapshot of the state. The vertex values are copied whatever their flags say, so check
// pc_valid, pq_valid and pz_valid before using them.
void gl_renderer_test_draw_state(GlDrawStateView* o) {
    *o = GlDrawStateView{};
    o->req_scale = s_req_scale;
    o->tex_filter = s_tex_filter;
    o->semi_en = s_semi_en;
    o->semi_mode = s_semi_mode;
    o->tw_mask_x = s_tw_mask_x;
    o->tw_mask_y = s_tw_mask_y;
    o->tw_off_x = s_tw_off_x;
    o->tw_off_y = s_tw_off_y;
    o->mod_r = s_mod_r;
    o->mod_g = s_mod_g;
    o->mod_b = s_mod_b;
    o->mod_raw = s_mod_raw;
    o->mask_set = s_mask_set;
    o->mask_check = s_mask_check;
    o->area_x1 = s_area_x1;
    o->area_y1 = s_area_y1;
    o->area_x2 = s_area_x2;
    o->area_y2 = s_area_y2;
    o->off_x = s_off_x;
    o->off_y = s_off_y;
    o->dither_bit = s_dither_bit;
    o->pc_valid = s_pc_valid;
    o->pq_valid = s_pq_valid;
    o->pz_valid = s_pz_valid;
    o->depth_need_clear = s_depth_need_clear;
    std::memcpy(o->pc_x, s_pc_x, sizeof s_pc_x);
    std::memcpy(o->pc_y, s_pc_y, sizeof s_pc_y);
    std::memcpy(o->pq, s_pq, sizeof s_pq);
    std::memcpy(o->pz, s_pz, sizeof s_pz);
}
