// Vulkan back end: the drawing state the GPU sets through the table, and the table.
#include "runtime/render/gpu_vk_internal.h"

#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"

namespace vk_internal {

// ---- Drawing state ----
int s_scale = 1, s_texfilter = 0;
int s_semi_en = 0, s_semi_mode = 0;
int s_mask_set = 0, s_mask_check = 0;
// Texture window fields are kept as the raw 5-bit values that vkb_set_texture_window unpacks, each
// 0 to 31.
int s_tw_mask_x = 0, s_tw_mask_y = 0, s_tw_off_x = 0, s_tw_off_y = 0;
int s_mod_r = 128, s_mod_g = 128, s_mod_b = 128, s_mod_raw = 0;
int s_pc_valid = 0, s_pq_valid = 0;
float s_pc_x[3]{}, s_pc_y[3]{}, s_pq[3]{};
// Both corners are inclusive, so the starting area covers the whole 1024 by 512 VRAM.
int s_da_x1 = 0, s_da_y1 = 0, s_da_x2 = 1023, s_da_y2 = 511;

// ---- The table ----

namespace {

// The software rasterizer gets the same pointer as s_vram, so both work on one CPU buffer, which
// must outlive them.
void vkb_init(u16* vram) {
    s_vram = vram;
    sw_renderer_init(vram);
}
void vkb_set_scale(int s) {
    // A scale outside 1 to 4 is ignored and the previous one stays in force.
    if (s >= 1 && s <= 4) s_scale = s;
}
int vkb_scale() { return s_scale; }
void vkb_set_texture_filter(int on) { s_texfilter = on != 0; }
int vkb_texture_filter() { return s_texfilter; }
void vkb_set_semi_transparency(int en, int mode) {
    s_semi_en = en != 0;
    // Masking keeps the mode in 0 to 3 whatever the caller passes; 5 becomes 1.
    s_semi_mode = mode & 3;
}
// The software rasterizer keeps the mask rules too: it repeats copies on CPU VRAM.
void vkb_set_mask_bits(int set, int check) {
    s_mask_set = set != 0;
    s_mask_check = check != 0;
    sw_set_mask_bits(s_mask_set, s_mask_check);
}
// Four 5-bit fields are packed from bit 0 up: mask x, mask y, offset x, offset y. For w = 0x20823
// they come out as 3, 1, 2 and 4; bits 20 and above are dropped.
void vkb_set_texture_window(u32 w) {
    s_tw_mask_x = w & 31;
    s_tw_mask_y = (w >> 5) & 31;
    s_tw_off_x = (w >> 10) & 31;
    s_tw_off_y = (w >> 15) & 31;
}
void vkb_set_color_modulation(int r, int g, int b, int raw) {
    s_mod_r = r;
    s_mod_g = g;
    s_mod_b = b;
    s_mod_raw = raw != 0;
}
// Coordinates arrive as 16.16 fixed point, so 98304 becomes 1.5. Switching off only clears
// s_pc_valid; the arrays keep their old values and mean nothing until the flag is set again.
void vkb_set_precise_triangle(int on, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    s_pc_valid = on != 0;
    if (!on) return;
    const i32 v[6] = {x0, y0, x1, y1, x2, y2};
    for (int i = 0; i < 3; ++i) {
        s_pc_x[i] = static_cast<float>(v[2 * i]) / 65536.0f;
        s_pc_y[i] = static_cast<float>(v[2 * i + 1]) / 65536.0f;
    }
}
void vkb_set_perspective_triangle(int on, float w0, float w1, float w2) {
    s_pq[0] = w0;
    s_pq[1] = w1;
    s_pq[2] = w2;
    // One weight that is zero, negative or NaN turns the whole triangle's perspective off here.
    // The weights are stored all the same, so s_pq must be read only while s_pq_valid is set. The
    // software rasterizer receives the caller's own flag, not this result.
    s_pq_valid = on && w0 > 0 && w1 > 0 && w2 > 0;
    sw_set_perspective_triangle(on, w0, w1, w2);
}

void vkb_set_draw_area(int x1, int y1, int x2, int y2) {
    // Setting the same area again must not flush, or repeated calls would split the batches for
    // nothing.
    if (x1 == s_da_x1 && y1 == s_da_y1 && x2 == s_da_x2 && y2 == s_da_y2) return;
    // Queued vertices belong to the old area. Both flushes read s_da_* for the scissor when they
    // record, so they have to run before the new corners are stored.
    flush_tex_batch();
    flush_geometry();
    s_da_x1 = x1;
    s_da_y1 = y1;
    s_da_x2 = x2;
    s_da_y2 = y2;
}
// A null pointer skips that corner, so a caller can ask for some of the values only.
void vkb_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
    if (x1) *x1 = s_da_x1;
    if (y1) *y1 = s_da_y1;
    if (x2) *x2 = s_da_x2;
    if (y2) *y2 = s_da_y2;
}
// The offset is dropped: the drawing state above has no field for one.
void vkb_set_draw_offset(int, int) {}

}  // namespace

// The extern declaration in the internal header gives this const object external linkage.
// Designated initialisers have to follow the member order of GpuBackend. A slot set to nullptr has
// no function behind it, so it needs a null test before a call.
const GpuBackend VK_BACKEND = {
    .name = "vulkan",
    .init = vkb_init,
    .set_scale = vkb_set_scale,
    .scale = vkb_scale,
    .set_texture_filter = vkb_set_texture_filter,
    .texture_filter = vkb_texture_filter,
    .set_semi_transparency = vkb_set_semi_transparency,
    .set_mask_bits = vkb_set_mask_bits,
    .set_texture_window = vkb_set_texture_window,
    .set_color_modulation = vkb_set_color_modulation,
    .set_precise_triangle = vkb_set_precise_triangle,
    .set_perspective_triangle = vkb_set_perspective_triangle,
    .set_dither = nullptr,
    .fill_rect = vkb_fill_rect,
    .copy_rect = vkb_copy_rect,
    .draw_flat_triangle = vkb_draw_flat_triangle,
    .draw_gouraud_triangle = vkb_draw_gouraud_triangle,
    .draw_textured_triangle = vkb_draw_textured_triangle,
    .draw_shaded_textured_triangle = vkb_draw_shaded_textured_triangle,
    .draw_flat_rect = vkb_draw_flat_rect,
    .draw_textured_rect = vkb_draw_textured_rect,
    .draw_textured_rect_scaled = vkb_draw_textured_rect_scaled,
    .draw_line = vkb_draw_line,
    .draw_shaded_line = vkb_draw_shaded_line,
    .render_display = vkb_render_display,
    .render_display_hires = vkb_render_display_hires,
    .vram_write = vkb_vram_write,
    .vram_read = vkb_vram_read,
    .vram_transfer_in = vkb_vram_transfer_in,
    .vram_transfer_out = vkb_vram_transfer_out,
    .set_draw_area = vkb_set_draw_area,
    .get_draw_area = vkb_get_draw_area,
    .set_draw_offset = vkb_set_draw_offset,
    .wide_configure = vkb_wide_configure,
    .wide_set_view = vkb_wide_set_view,
    .wide_set_target = vkb_wide_set_target,
    .wide_disable_target = vkb_wide_disable_target,
    .wide_clear = vkb_wide_clear,
    .wide_clear_margins = vkb_wide_clear_margins,
    .render_wide_display = vkb_render_wide_display,
    .wide_dump_full = nullptr,
    .set_depth_triangle = nullptr,
    .hd_texture_note = nullptr,
    .vram_upload_open = nullptr,
    .wide_feedback_rect = nullptr,
    .select_texture_bank = nullptr,
    .select_texture_bank_live_clut = nullptr,
    .sync_cpu_vram = vkb_sync_cpu_vram,
};

}  // namespace vk_internal

using namespace vk_internal;

const GpuBackend* vk_renderer_test_table() { return &VK_BACKEND; }
