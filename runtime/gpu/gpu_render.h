// Renderer facade: every drawing, transfer and read-out of the GPU goes through gr_* to the
// active back end, a read-only table of function pointers.
#pragma once

#include <cstddef>

#include "psx_types.h"

// 48 pointer-sized slots: the name, 44 drawing operations in fixed order, then three slots in
// which a back end states what it can do beyond drawing (the command processor and the facade
// ask these slots, never which back end is active). An operation a back end lacks is a null
// slot; only the optional ones may be null, and the facade then gives the software answer.
struct GpuBackend {
    const char* name;                                                     // 0
    void (*init)(u16* vram);                                              // 1
    void (*set_scale)(int scale);                                         // 2
    int (*scale)();                                                       // 3
    void (*set_texture_filter)(int on);                                   // 4
    int (*texture_filter)();                                              // 5
    void (*set_semi_transparency)(int enabled, int mode);                 // 6
    void (*set_mask_bits)(int set_mask, int check_mask);                  // 7
    void (*set_texture_window)(u32 word);                                 // 8
    void (*set_color_modulation)(int r, int g, int b, int raw);           // 9
    void (*set_precise_triangle)(int valid, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2,
                                 i32 y2);                                 // 10 optional
    void (*set_perspective_triangle)(int enabled, float q0, float q1, float q2);  // 11 optional
    void (*set_dither)(int on);                                           // 12 optional
    void (*fill_rect)(int x, int y, int w, int h, u16 c);                 // 13
    void (*copy_rect)(int sx, int sy, int dx, int dy, int w, int h);      // 14
    void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2, u16 c);  // 15
    void (*draw_gouraud_triangle)(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                                  u16 c2);                                // 16
    void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1,
                                   int v1, int x2, int y2, int u2, int v2, u16 clut_x,
                                   u16 clut_y, u16 texpage);              // 17
    void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                          int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                          u32 c2, u16 clut_x, u16 clut_y, u16 texpage,
                                          int raw);                       // 18
    void (*draw_flat_rect)(int x, int y, int w, int h, u16 c);            // 19
    void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y,
                               u16 texpage);                              // 20
    void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                      u16 clut_x, u16 clut_y, u16 texpage);  // 21
    void (*draw_line)(int x0, int y0, int x1, int y1, u16 c);             // 22
    void (*draw_shaded_line)(int x0, int y0, u16 c0, int x1, int y1, u16 c1);  // 23
    int (*render_display)(u32* out, int pitch_bytes, int x, int y, int w, int h);        // 24
    // 25: the display rectangle at the back end's scale; writes only rows that fit whole in
    // `capacity` pixels.
    int (*render_display_hires)(u32* out, int pitch_bytes, int x, int y, int w, int h, int capacity);
    void (*vram_write)(int x, int y, u16 value);                          // 26
    u16 (*vram_read)(int x, int y);                                       // 27
    void (*vram_transfer_in)(int x, int y, int w, int h, const u16* src);  // 28
    void (*vram_transfer_out)(int x, int y, int w, int h, u16* dst);      // 29
    void (*set_draw_area)(int left, int top, int right, int bottom);      // 30
    void (*get_draw_area)(int* left, int* top, int* right, int* bottom);  // 31
    void (*set_draw_offset)(int x, int y);                                // 32
    void (*wide_configure)(int wide_width, int margin);                   // 33 optional
    void (*wide_set_view)(int enabled, int shift, int left_pad, int right_pad);  // 34 optional
    void* (*wide_set_target)(int base);                                   // 35 optional
    void (*wide_disable_target)();                                        // 36 optional
    void (*wide_clear)(int base, int y, int h, u16 c);                    // 37 optional
    void (*wide_clear_margins)(int base, int y, int h, u16 c, int sides);  // 38 optional
    // 39 optional. Rows y .. y + h of the wide surface of `base` at the back end's scale, one
    // row every pitch_bytes; writes only rows that fit whole in `capacity` pixels.
    int (*render_wide_display)(u32* out, int pitch_bytes, int base, int y, int h, int capacity);
    int (*wide_dump_full)(u32* out, int capacity, int* out_w, int* out_h, int base);  // 40 optional
    void (*set_depth_triangle)(int enabled, float z0, float z1, float z2);  // 41 optional
    void (*hd_texture_note)(int kind, int x, int y, int w, int h, int sx, int sy);  // 42 optional
    void (*vram_upload_open)(int open);                                   // 43 optional
    void (*wide_feedback_rect)(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r,
                               int g, int b, int raw, int mode);          // 44 optional
    // 45 optional. Makes a mod texture bank current for the next draws (0: none); 1 when it is
    // selected. Empty: only bank 0 can be selected.
    int (*select_texture_bank)(u16 bank);
    // 46 optional. As slot 45 for a bank whose palettes are read live from VRAM. Empty: none.
    int (*select_texture_bank_live_clut)(u16 bank);
    // 47 optional. Brings the CPU copy of VRAM up to date before the facade reads it (texture
    // tracking); 0 when that copy does not follow the drawing, and the back end then observes
    // the textures it samples itself. Empty: the CPU copy is always current.
    int (*sync_cpu_vram)();
};
static_assert(sizeof(GpuBackend) == 48 * sizeof(void*), "GpuBackend has 48 slots");

// How many of `rows` rows of `width` pixels, one every pitch_bytes, fit whole in a buffer of
// `capacity` pixels (the wide read-out's bound).
inline int wide_rows_that_fit(int width, int pitch_bytes, int rows, int capacity) {
    if (width <= 0 || rows <= 0 || capacity < width || pitch_bytes < 0) return 0;
    if (pitch_bytes == 0) return 1;
    const long long fit = (4LL * capacity - 4LL * width) / pitch_bytes + 1;
    return fit < rows ? static_cast<int>(fit) : rows;
}

// The software rasterizer's table.
extern const GpuBackend SW_BACKEND;

// ---- Selection ----
void gr_set_backend(int kind);  // 1 OpenGL, 2 Vulkan, anything else software
void gr_refresh_backend();
int gr_backend();               // effective back end: 0 software, 1 OpenGL, 2 Vulkan
void gr_init(u16* vram);
int gr_wide_supported();
// Test support: makes a table current, answering `effective` as the back end kind (null restores
// SW_BACKEND).
void gr_set_backend_table(const GpuBackend* table, int effective = 0);

// ---- Plain forwarders ----
void gr_set_scale(int scale);
int gr_scale();
void gr_set_texture_filter(int on);
int gr_texture_filter();
void gr_set_mask_bits(int set_mask, int check_mask);
void gr_set_color_modulation(int r, int g, int b, int raw);
int gr_render_display(u32* out, int pitch_bytes, int x, int y, int w, int h);
int gr_render_display_hires(u32* out, int pitch_bytes, int x, int y, int w, int h, int capacity);
u16 gr_vram_read(int x, int y);
void gr_vram_transfer_out(int x, int y, int w, int h, u16* dst);
void gr_set_draw_area(int left, int top, int right, int bottom);
void gr_get_draw_area(int* left, int* top, int* right, int* bottom);
void gr_set_draw_offset(int x, int y);

// ---- Optional forwarders (skipped when the slot is empty) ----
int gr_select_texture_bank(u16 bank);            // empty slot: 1 for bank 0 only
int gr_select_texture_bank_live_clut(u16 bank);  // empty slot: 0
void gr_set_precise_triangle(int valid, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2);
void gr_set_dither(int on);
void gr_set_depth_triangle(int enabled, float z0, float z1, float z2);
void gr_vram_upload_set_open(int open);
void gr_wide_configure(int wide_width, int margin);
void gr_wide_set_view(int enabled, int shift, int left_pad, int right_pad);
void* gr_wide_set_target(int base);
void gr_wide_disable_target();
void gr_wide_clear(int base, int y, int h, u32 c);
void gr_wide_clear_margins(int base, int y, int h, u32 c, int sides);
int gr_render_wide_display(u32* out, int pitch_bytes, int base, int y, int h, int capacity);
int gr_wide_dump_full(u32* out, int capacity, int* out_w, int* out_h, int base);
void gr_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r,
                           int g, int b, int raw, int mode);

// ---- Forwarders with bookkeeping ----
void gr_set_semi_transparency(int enabled, int mode);
void gr_set_texture_window(u32 word);
void gr_set_perspective_triangle(int enabled, float q0, float q1, float q2);
void gr_fill_rect(int x, int y, int w, int h, u32 c);
void gr_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u32 c);
void gr_draw_gouraud_triangle(int x0, int y0, u32 c0, int x1, int y1, u32 c1, int x2, int y2,
                              u32 c2);
// The same with 24-bit colours 0xBBGGRR, whose low bits the software rasterizer steps with.
void gr_draw_gouraud_triangle24(int x0, int y0, u32 c0, int x1, int y1, u32 c1, int x2, int y2, u32 c2);
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u32 clut_x, u32 clut_y,
                               u32 texpage);
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u32 clut_x, u32 clut_y, u32 texpage, int raw);
void gr_draw_flat_rect(int x, int y, int w, int h, u32 c);
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, u32 clut_x, u32 clut_y,
                           u32 texpage);
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u32 clut_x, u32 clut_y, u32 texpage);
void gr_draw_line(int x0, int y0, int x1, int y1, u32 c);
void gr_draw_shaded_line(int x0, int y0, u32 c0, int x1, int y1, u32 c1);
// The same with 24-bit colours 0xBBGGRR, whose low bits the software rasterizer steps with.
void gr_draw_shaded_line24(int x0, int y0, u32 c0, int x1, int y1, u32 c1);
void gr_vram_write(int x, int y, u32 value);
void gr_vram_transfer_in(int x, int y, int w, int h, const u16* src);
void gr_vram_upload_begin(int x, int y, int w, int h);
void gr_vram_upload_commit(int x, int y, int w, int h, const u16* pixels);
