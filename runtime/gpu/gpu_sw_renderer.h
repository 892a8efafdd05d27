// Software rasterizer: the "software" back end. Draws into VRAM at 1x, into an optional scaled
// copy (2x to 4x) and into the current wide surface. The OpenGL and Vulkan back ends call these
// operations directly to keep the CPU copy of VRAM exact.
#pragma once

#include "psx_types.h"

// ---- State and targets ----
// Backdrop stretch of the wide surfaces (switch, and percentage with 0 = automatic), shared
// with the OpenGL renderer; changed only by debug requests.
extern i32 g_ws_bd_stretch_on;
extern i32 g_ws_bd_stretch_pct;
// The backdrop code's phase threshold and mode: debug switches, read as it draws.
extern i32 g_ws_bd_phase_thresh, g_ws_bd_phase_mode;
void sw_renderer_init(u16* vram);
void sw_renderer_rebind_vram(u16* vram);
void sw_renderer_set_scale(int scale);
int sw_renderer_scale();
// Threads drawing the scaled copy and the wide surface at 2x and above, the caller included:
// 1 to 8, 0 for one per processor the process may run on (the default). The picture is the
// same with any number.
void sw_renderer_set_threads(int n);
int sw_renderer_threads();
// Waits until the queued drawing into the scaled copy and the wide surfaces is finished. VRAM
// itself is always current.
void sw_renderer_sync();
// Called before VRAM is written other than through these operations (the GPU's own uploads):
// waits for queued drawing that still samples that rectangle (wrapping at the edges).
void sw_renderer_vram_will_change(int x, int y, int w, int h);
void sw_set_faithful_authority(int on);
int sw_faithful_authority();
void sw_set_texture_filter(int on);
int sw_texture_filter();
void sw_set_semi_transparency(int enabled, int mode);
void sw_set_mask_bits(int set_mask, int check_mask);
void sw_set_texture_window(u32 word);
void sw_set_color_modulation(int r, int g, int b, int raw);
// The 24-bit vertex colours of the next Gouraud triangle (consumed by it): the triangle takes
// them for the 15-bit colours it is given where they reduce to those.
void sw_set_gouraud_colours24(u32 c0, u32 c1, u32 c2);
void sw_clear_gouraud_colours24();
// The same for the next shaded line's two end colours.
void sw_set_line_colours24(u32 c0, u32 c1);
void sw_clear_line_colours24();
void sw_set_precise_triangle(int valid, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2);
void sw_set_perspective_triangle(int enabled, float q0, float q1, float q2);
u32 sw_perspective_triangle_count();
void sw_set_draw_area(int left, int top, int right, int bottom);
void sw_get_draw_area(int* left, int* top, int* right, int* bottom);
void sw_set_draw_offset(int x, int y);

// Texel bounds {u min, v min, u max, v max} of a rectangle or a triangle, so that bilinear taps
// stay inside the texels it samples. The facade reports the same bounds to texture tracking.
void sw_rect_uv_limits(int u0, int v0, int u1, int v1, int out[4]);
void sw_tri_uv_limits(const int x[3], const int y[3], const int u[3], const int v[3],
                      int perspective, int out[4]);

// ---- Triangles ----
void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c);
void sw_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                              u16 c2);
void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u16 clut_x, u16 clut_y,
                               u16 texpage);
void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw);

// ---- Rectangles and lines ----
void sw_draw_flat_rect(int x, int y, int w, int h, u16 c);
void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y,
                           u16 texpage);
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u16 clut_x, u16 clut_y, u16 texpage);
void sw_draw_line(int x0, int y0, int x1, int y1, u16 c);
void sw_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1);

// ---- Fills, copies, transfers, read-out ----
void sw_fill_rect(int x, int y, int w, int h, u16 c);
void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void sw_vram_write(int x, int y, u16 value);
u16 sw_vram_read(int x, int y);
void sw_vram_transfer_in(int x, int y, int w, int h, const u16* src);
void sw_vram_transfer_out(int x, int y, int w, int h, u16* dst);
int sw_render_display(u32* out, int pitch_bytes, int x, int y, int w, int h);
// At the scale, rows that fit whole in `capacity` pixels (rows pitch_bytes apart).
int sw_render_display_hires(u32* out, int pitch_bytes, int x, int y, int w, int h, int capacity);

// ---- Wide surfaces ----
void sw_wide_configure(int wide_width, int margin);
int sw_wide_width();
void sw_wide_set_view(int enabled, int shift, int left_pad, int right_pad);
void* sw_wide_set_target(int base);
void sw_wide_disable_target();
void sw_wide_clear(int base, int y, int h, u16 c);
void sw_wide_clear_margins(int base, int y, int h, u16 c, int sides);
void sw_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r,
                           int g, int b, int raw, int mode);
int sw_render_wide_display(u32* out, int pitch_bytes, int base, int y, int h, int capacity);
int sw_wide_dump_full(u32* out, int capacity, int* out_w, int* out_h, int base);
// One 16 x 16 textured tile into the current wide surface alone, clipped to a frame's 240 rows
// instead of the drawing area; the modulation, raw flag and semi-transparency (mode, or -1 for
// none) it is given stay set. Nothing in the system calls it.
void sw_wide_emit_tile(int x, int y, int u, int v, u16 clut_x, u16 clut_y, u16 texpage, int r, int g, int b,
                       int raw, int semi_mode);

// ---- Test support ----
// The scaled copy's pixels ((1024 x scale) x (512 x scale)) with the queued drawing finished;
// null at 1x.
const u16* sw_scaled_copy_pixels();
// Replaces the backdrop query consulted for wide-target stretching (null restores the
// widescreen engine's psx_ws_prim_in_backdrop).
void sw_set_backdrop_query(int (*query)());
