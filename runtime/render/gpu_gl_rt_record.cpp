// The recording table of the OpenGL back end: while the render thread runs, the GPU facade draws
// through GL_RT_BACKEND. Its operations record commands into the render-thread ring, take the
// context back and run the direct operation at once (whatever returns VRAM contents or the
// displayed image, initialisation, scale and filter), or answer from a mirror of the state the
// render thread will reach, so that queries never wait for it.
#include <algorithm>
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"
#include "runtime/texpack/hd_textures.h"

// Decides, call by call, whether a GPU operation becomes a ring command or runs now on the direct
// table. A recordable operation asks rth_recording, then either copies its arguments by value
// through rec or passes them unchanged to GL_BACKEND. The s_rthm_ values are the mirror: they
// change as commands are recorded, ahead of the render thread, and rth_mirror_seed reloads them
// from the direct state. The s_rthe_ values hold the last presentation state sent. Two VRAM images
// exist, and rth_take_back brings the public one up to date and binds it when the context returns.
i32 s_rthm_scale = 1;
// Corners x1, y1, x2, y2; the start value spans the whole 1024 by 512 VRAM, so the last two are
// inclusive.
i32 s_rthm_area[4] = {0, 0, 1023, 511};
i32 s_rthm_wide_w = 0, s_rthm_wide_off = 0;
// The base held by each of the four wide surface slots; -1 marks a free slot.
i32 s_rthm_base[4] = {-1, -1, -1, -1};
// 1 while the last recorded target selection has a surface behind it, otherwise 0.
i32 s_rthm_cur = 0;
// The flags are only ever 0 or 1 once sent, so -1 matches no real state and forces the first
// comparison to record one.
i32 s_rthe_flat_bd = -1, s_rthe_vp_w = -1, s_rthe_bg_full = -1;
u16* s_rth_vram_pub = nullptr;
u16* s_rth_vram_priv = nullptr;

namespace {

// 1,048,576 bytes: one whole 16-bit VRAM image, the amount rth_take_back copies.
constexpr size_t kVramBytes = 1024 * 512 * sizeof(u16);

// The emulation thread while the render thread owns the context.
bool emu_side() { return s_rth_on && !rt_on_render_thread() && !rt_held(); }

// Records one fixed-size command; false when the ring refused it.
template <class P>
bool rec(GlRtOp op, const P& payload, u16 tag = 0) {
    // Reserve, fill, commit: the payload is copied byte for byte into the ring, so it must be a
    // plain struct, and no pointer in it would keep its target alive. After a refused reservation
    // nothing may be written or committed.
    void* d = rt_cmd_begin(op, static_cast<i16>(tag), static_cast<u32>(sizeof payload));
    if (!d) return false;
    std::memcpy(d, &payload, sizeof payload);
    return rt_cmd_commit() != 0;
}

const GpuBackend& direct() { return GL_BACKEND; }

// The mirror slot rule: whether the render thread will find or create a wide surface for base.
bool mirror_slot(int base) {
    // Without a wide width there are no wide surfaces, so no slot is claimed.
    if (s_rthm_wide_w <= 0) return false;
    // A base already in the table keeps its slot, so repeated requests never use up a second one,
    // and it is accepted without the size test.
    for (int i = 0; i < 4; ++i)
        if (s_rthm_base[i] == base) return true;
    // The larger of the two scales counts, and at least 1. The 64-bit type keeps the products
    // below from overflowing.
    const i64 s = std::max({s_rthm_scale, s_alloc_scale, 1});
    // Both scaled sides must fit the GL limit; a limit of 0 or less skips the test. With width
    // 640, scale 4 and a limit of 4096, the sides are 2560 and 2048 and pass; at scale 8 they are
    // 5120 and 4096, and the width refuses it.
    if (s_gl_max_dim > 0 && (static_cast<i64>(s_rthm_wide_w) * s > s_gl_max_dim || 512 * s > s_gl_max_dim))
        return false;
    for (int i = 0; i < 4; ++i)
        if (s_rthm_base[i] < 0) {
            // Claiming the first free slot changes the mirror, so this function is not a pure
            // query. Slots are freed by rtb_wide_configure and reloaded by rth_mirror_seed.
            s_rthm_base[i] = base;
            return true;
        }
    // All four slots belong to other bases: none is evicted, and the caller learns that there will
    // be no surface.
    return false;
}

// Gives -1 for an unknown base, which must not be used as an index; rtb_wide_set_target therefore
// asks only after mirror_slot has accepted the base.
int mirror_slot_index(int base) {
    for (int i = 0; i < 4; ++i)
        if (s_rthm_base[i] == base) return i;
    return -1;
}

// 1: record; 0: run directly. A 24-bit display takes the context back for the rest of the
// frame; a changed widescreen presentation state goes ahead of the caller's command as op 33.
int rth_record_mode() {
    // Tested before each recorded operation. The 0 returned sends the caller down its direct path,
    // which needs the context taken back just before.
    if (gpu_display_is_depth24()) {
        rth_take_back("depth24");
        return 0;
    }
    // The presentation state is tracked only for wide output, so ordinary output skips the three
    // queries.
    if (s_rthm_wide_w <= 0) return 1;
    const i32 flat = gpu_ws_nw_flat_backdrop_enabled() != 0 ? 1 : 0;
    const i32 width = gpu_ws_netplay_local_viewport_width();
    const i32 full = gpu_ws_background_requires_full_composite() != 0 ? 1 : 0;
    // All three must match for the command to be left out. After a reseed to -1, a state of 0,
    // 640, 0 differs and is sent once; the next call with the same values sends nothing.
    if (flat == s_rthe_flat_bd && width == s_rthe_vp_w && full == s_rthe_bg_full) return 1;
    s_rthe_flat_bd = flat;
    s_rthe_vp_w = width;
    s_rthe_bg_full = full;
    // Goes through rec and not through rth_recording, which would come back into this function.
    // The caller has not recorded its own command yet, so this one lands in front of it.
    rec(RTOP_WIDE_PRESENT_STATE, RtpPresentState{flat, width, full});
    return 1;
}

// ---- Operations run synchronously ----

void rtb_init(u16* vram) {
    // The take-back comes before the pointer changes, since it copies into and binds the old
    // public image.
    if (s_rth_on) {
        rth_take_back("init");
        s_rth_vram_pub = vram;
    }
    direct().init(vram);
    // A transfer left open before initialisation no longer counts; a flag left at 1 would keep
    // rth_take_back from refreshing the public image.
    s_rth_a0_open = 0;
    if (s_hd_authority_pending) gl_renderer_set_hd_texture_mode(1);
    // Only if the render thread is on and the context is not held: the software renderer and the
    // texture tracker then work on the private image, while the emulation thread keeps the public
    // one.
    if (s_rth_on && !rt_held() && s_rth_vram_priv) {
        sw_renderer_rebind_vram(s_rth_vram_priv);
        gpu_hd_textures_set_vram(s_rth_vram_priv);
    }
}

// The mirror's scale is left alone here: with the context held, rtb_scale asks the direct table,
// and rth_mirror_seed later loads s_out_scale.
void rtb_set_scale(int scale) {
    rth_take_back("set_scale");
    direct().set_scale(scale);
}

// Reads the mirror while the render thread owns the context, so asking for the scale costs no
// take-back.
int rtb_scale() { return emu_side() ? s_rthm_scale : direct().scale(); }

void rtb_set_texture_filter(int mode) {
    rth_take_back("texture_filter");
    direct().set_texture_filter(mode);
}

// Needs no take-back, unlike the setter above, because it only reads a variable.
int rtb_texture_filter() { return s_tex_filter; }

// The picture has to include the drawing recorded so far, so the direct call may only follow the
// take-back.
int rtb_render_display(u32* out, int pitch, int x, int y, int w, int h) {
    rth_take_back("render_display");
    return direct().render_display(out, pitch, x, y, w, h);
}

int rtb_render_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity) {
    rth_take_back("render_display_hires");
    return direct().render_display_hires(out, pitch, x, y, w, h, capacity);
}

// Even one pixel costs a take-back, with its copy of the whole image. Further reads while the
// context is held are cheap, as rth_take_back returns at its first test.
u16 rtb_vram_read(int x, int y) {
    rth_take_back("vram_read");
    return direct().vram_read(x, y);
}

void rtb_vram_transfer_out(int x, int y, int w, int h, u16* dst) {
    rth_take_back("vram_transfer_out");
    direct().vram_transfer_out(x, y, w, h, dst);
}

int rtb_render_wide_display(u32* out, int pitch, int base, int y, int h, int capacity) {
    rth_take_back("render_wide_display");
    return direct().render_wide_display(out, pitch, base, y, h, capacity);
}

int rtb_wide_dump_full(u32* out, int capacity, int* out_w, int* out_h, int base) {
    rth_take_back("wide_dump_full");
    return direct().wide_dump_full(out, capacity, out_w, out_h, base);
}

// Texture banks bind GL textures and the CPU-copy sync reads the surfaces: both need the
// context at once.
int rtb_select_texture_bank(u16 bank) {
    rth_take_back("select_texture_bank");
    return direct().select_texture_bank(bank);
}

int rtb_select_texture_bank_live_clut(u16 bank) {
    rth_take_back("select_texture_bank_live_clut");
    return direct().select_texture_bank_live_clut(bank);
}

int rtb_sync_cpu_vram() {
    rth_take_back("sync_cpu_vram");
    return direct().sync_cpu_vram();
}

void rtb_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
    // The mirror applies only on the emulation side; with the context held, or on the render
    // thread, the direct state is the valid one.
    if (!emu_side()) {
        direct().get_draw_area(x1, y1, x2, y2);
        return;
    }
    *x1 = s_rthm_area[0];
    *y1 = s_rthm_area[1];
    *x2 = s_rthm_area[2];
    *y2 = s_rthm_area[3];
}

// A CPU-to-VRAM transfer under HD-native authority writes the public image with the context held.
void rtb_vram_upload_open(int open) {
    // Set before the take-back below, whose choice of the newer image depends on this flag.
    s_rth_a0_open = open ? 1 : 0;
    if (open && s_hd_native_authority) rth_take_back("hd_upload");
    if (!open && s_hd_authority_pending) gl_renderer_set_hd_texture_mode(1);  // takes the context back
}

// ---- Recorded state ----

void rtb_set_semi_transparency(int enabled, int mode) {
    // The pattern for all recorded state: the values are stored now and applied in ring order, so
    // a later change cannot affect draws recorded earlier.
    if (rth_recording()) {
        rec(RTOP_SET_SEMI_TRANSPARENCY, RtpSemi{enabled, mode});
        return;
    }
    direct().set_semi_transparency(enabled, mode);
}

void rtb_set_mask_bits(int set, int check) {
    if (rth_recording()) {
        rec(RTOP_SET_MASK_BITS, RtpMaskBits{set, check});
        return;
    }
    direct().set_mask_bits(set, check);
}

void rtb_set_texture_window(u32 word) {
    if (rth_recording()) {
        rec(RTOP_SET_TEXTURE_WINDOW, RtpTextureWindow{word});
        return;
    }
    direct().set_texture_window(word);
}

void rtb_set_color_modulation(int r, int g, int b, int raw) {
    if (rth_recording()) {
        rec(RTOP_SET_COLOR_MODULATION, RtpColorModulation{r, g, b, raw});
        return;
    }
    direct().set_color_modulation(r, g, b, raw);
}

void rtb_set_precise_triangle(int enable, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    if (rth_recording()) {
        // The three corners are stored with the enable flag in one command, so the render thread
        // cannot see a half-updated triangle.
        rec(RTOP_SET_PRECISE_TRIANGLE, RtpPreciseTriangle{enable, x0, y0, x1, y1, x2, y2});
        return;
    }
    direct().set_precise_triangle(enable, x0, y0, x1, y1, x2, y2);
}

void rtb_set_perspective_triangle(int enable, float w0, float w1, float w2) {
    if (rth_recording()) {
        rec(RTOP_SET_PERSPECTIVE_TRIANGLE, RtpWeights3{enable, w0, w1, w2});
        return;
    }
    direct().set_perspective_triangle(enable, w0, w1, w2);
}

void rtb_set_depth_triangle(int enable, float z0, float z1, float z2) {
    if (rth_recording()) {
        // Shares its payload type with the perspective weights; only the opcode tells the two
        // apart.
        rec(RTOP_SET_DEPTH_TRIANGLE, RtpWeights3{enable, z0, z1, z2});
        return;
    }
    direct().set_depth_triangle(enable, z0, z1, z2);
}

void rtb_set_dither(int on) {
    if (rth_recording()) {
        rec(RTOP_SET_DITHER, RtpWord{on});
        return;
    }
    direct().set_dither(on);
}

void rtb_set_draw_area(int x1, int y1, int x2, int y2) {
    if (rth_recording()) {
        // The mirror takes the corners at record time, so rtb_get_draw_area answers with them
        // before the render thread has applied them. The direct path leaves the mirror alone;
        // rth_mirror_seed reloads it.
        s_rthm_area[0] = x1;
        s_rthm_area[1] = y1;
        s_rthm_area[2] = x2;
        s_rthm_area[3] = y2;
        rec(RTOP_SET_DRAW_AREA, RtpDrawArea{x1, y1, x2, y2});
        return;
    }
    direct().set_draw_area(x1, y1, x2, y2);
}

void rtb_set_draw_offset(int x, int y) {
    if (rth_recording()) {
        rec(RTOP_SET_DRAW_OFFSET, RtpXY{x, y});
        return;
    }
    direct().set_draw_offset(x, y);
}

// ---- VRAM ----

void rtb_fill_rect(int x, int y, int w, int h, u16 c) {
    if (rth_recording()) {
        // The same payload type as a flat rectangle draw, but with its own opcode and no draw tag.
        rec(RTOP_FILL_RECT, RtpRect{x, y, w, h, c});
        return;
    }
    direct().fill_rect(x, y, w, h, c);
}

void rtb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (rth_recording()) {
        rec(RTOP_COPY_RECT, RtpCopyRect{sx, sy, dx, dy, w, h});
        return;
    }
    direct().copy_rect(sx, sy, dx, dy, w, h);
}

void rtb_vram_write(int x, int y, u16 pixel) {
    if (rth_recording()) {
        rec(RTOP_VRAM_WRITE, RtpVramWrite{x, y, pixel});
        return;
    }
    direct().vram_write(x, y, pixel);
}

// The pixels travel in the record; an upload the ring cannot take (or one larger than VRAM,
// whose size is never asked for) runs at once with the context taken back.
void rtb_vram_transfer_in(int x, int y, int w, int h, const u16* src) {
    if (rth_recording()) {
        // The size covers the header and the pixels; 0 means the upload is not to be recorded, and
        // rt_cmd_begin is then not called.
        const u64 bytes = gl_rt_upload_payload(w, h);
        void* d = bytes ? rt_cmd_begin(RTOP_VRAM_TRANSFER_IN, 0, static_cast<u32>(bytes)) : nullptr;
        if (d) {
            const RtpUpload r{x, y, w, h};
            std::memcpy(d, &r, sizeof r);
            // The pixels are copied during the call, so the caller may reuse src on return. With
            // nothing beyond the header, src is not read.
            if (bytes > sizeof r) std::memcpy(static_cast<u8*>(d) + sizeof r, src, bytes - sizeof r);
            rt_cmd_commit();
            return;
        }
        // rth_recording was true, so the render thread still owns the context; the direct upload
        // below would otherwise run without it.
        rth_take_back("oversize_upload");
    }
    direct().vram_transfer_in(x, y, w, h, src);
}

// The texture-pack tracker hears of uploads and copies in command order.
void rtb_hd_texture_note(int type, int a, int b, int c, int d, int e, int f) {
    if (rth_recording()) {
        // The meaning of the six numbers depends on type and is worked out in gl_rt_hd_note, which
        // the direct path calls at once.
        rec(RTOP_HD_TEXTURE_NOTE, RtpHdNote{type, a, b, c, d, e, f});
        return;
    }
    gl_rt_hd_note(type, a, b, c, d, e, f);
}

// ---- Draws (tagged) ----

void rtb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c) {
    if (rth_recording()) {
        // The tag is computed at record time because it depends on the backdrop phase of the
        // current primitive, which may have moved on when the command runs.
        rec(RTOP_DRAW_FLAT_TRIANGLE, RtpFlatTriangle{x0, y0, x1, y1, x2, y2, c}, rth_draw_tag());
        return;
    }
    direct().draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
}

void rtb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2) {
    if (rth_recording()) {
        rec(RTOP_DRAW_GOURAUD_TRIANGLE, RtpGouraudTriangle{{{x0, y0, c0}, {x1, y1, c1}, {x2, y2, c2}}},
            rth_draw_tag());
        return;
    }
    direct().draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
}

void rtb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, u16 cx, u16 cy, u16 tp) {
    if (rth_recording()) {
        rec(RTOP_DRAW_TEXTURED_TRIANGLE,
            RtpTexturedTriangle{{{x0, y0, u0, v0}, {x1, y1, u1, v1}, {x2, y2, u2, v2}}, cx, cy, tp},
            rth_draw_tag());
        return;
    }
    direct().draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp);
}

void rtb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1,
                                       u32 c1, int x2, int y2, int u2, int v2, u32 c2, u16 cx, u16 cy, u16 tp,
                                       int raw) {
    if (rth_recording()) {
        rec(RTOP_DRAW_SHADED_TEXTURED_TRIANGLE,
            RtpShadedTexturedTriangle{
                {{x0, y0, u0, v0, c0}, {x1, y1, u1, v1, c1}, {x2, y2, u2, v2, c2}}, cx, cy, tp, raw},
            rth_draw_tag());
        return;
    }
    direct().draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp,
                                           raw);
}

void rtb_draw_flat_rect(int x, int y, int w, int h, u16 c) {
    if (rth_recording()) {
        rec(RTOP_DRAW_FLAT_RECT, RtpRect{x, y, w, h, c}, rth_draw_tag());
        return;
    }
    direct().draw_flat_rect(x, y, w, h, c);
}

void rtb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 cx, u16 cy, u16 tp) {
    if (rth_recording()) {
        rec(RTOP_DRAW_TEXTURED_RECT, RtpTexturedRect{x, y, w, h, u, v, cx, cy, tp}, rth_draw_tag());
        return;
    }
    direct().draw_textured_rect(x, y, w, h, u, v, cx, cy, tp);
}

void rtb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 cx, u16 cy,
                                   u16 tp) {
    if (rth_recording()) {
        // Carries both texture corners, u0, v0 and u1, v1, where the unscaled rectangle has a
        // single origin.
        rec(RTOP_DRAW_TEXTURED_RECT_SCALED, RtpTexturedRectScaled{x, y, w, h, u0, v0, u1, v1, cx, cy, tp},
            rth_draw_tag());
        return;
    }
    direct().draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, tp);
}

void rtb_draw_line(int x0, int y0, int x1, int y1, u16 c) {
    if (rth_recording()) {
        rec(RTOP_DRAW_LINE, RtpLine{x0, y0, x1, y1, c}, rth_draw_tag());
        return;
    }
    direct().draw_line(x0, y0, x1, y1, c);
}

void rtb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1) {
    if (rth_recording()) {
        rec(RTOP_DRAW_SHADED_LINE, RtpShadedLine{x0, y0, c0, x1, y1, c1}, rth_draw_tag());
        return;
    }
    direct().draw_shaded_line(x0, y0, c0, x1, y1, c1);
}

// ---- Native-wide surfaces ----

void rtb_wide_configure(int width, int offset) {
    if (rth_recording()) {
        // The direct path skips configuration without s_raster_ok, so the mirror stays unchanged
        // in that case too, though the command is still recorded.
        if (s_raster_ok) {
            // A width of 0 or less turns wide output off: no target, no slots and no offset
            // remain.
            if (width <= 0) {
                s_rthm_cur = 0;
                s_rthm_wide_w = 0;
                for (i32& b : s_rthm_base) b = -1;
                s_rthm_wide_off = 0;
            } else {
                // Surfaces depend on the width, so a new width empties all slots and drops the
                // target. Going from 640 to 720 clears them; a new offset at 640 keeps them.
                if (width != s_rthm_wide_w) {
                    s_rthm_cur = 0;
                    s_rthm_wide_w = width;
                    for (i32& b : s_rthm_base) b = -1;
                }
                s_rthm_wide_off = offset;
            }
        }
        rec(RTOP_WIDE_CONFIGURE, RtpWideConfigure{width, offset});
        return;
    }
    if (s_raster_ok) direct().wide_configure(width, offset);
}

void rtb_wide_set_view(int enabled, int shift, int left, int right) {
    if (rth_recording()) {
        rec(RTOP_WIDE_SET_VIEW, RtpWideView{enabled, shift, left, right});
        return;
    }
    direct().wide_set_view(enabled, shift, left, right);
}

// While recording, the answer is the mirror's: a surface the render thread will find or make.
void* rtb_wide_set_target(int base) {
    if (rth_recording()) {
        // Without s_raster_ok the slot rule is not run, so no slot is claimed.
        s_rthm_cur = s_raster_ok && mirror_slot(base) ? 1 : 0;
        if (!rec(RTOP_WIDE_SET_TARGET, RtpWord{base})) return nullptr;
        // The pointer leads to a slot of the mirror table, not to a GL surface: it only says that
        // a surface will exist. With an empty table, base 0 takes slot 0 and yields the address of
        // its entry; a refused base yields null.
        return s_rthm_cur ? static_cast<void*>(&s_rthm_base[mirror_slot_index(base)]) : nullptr;
    }
    return direct().wide_set_target(base);
}

void rtb_wide_disable_target() {
    if (rth_recording()) {
        // Only the selection ends. The base keeps its slot, so selecting it again finds the same
        // one.
        s_rthm_cur = 0;
        rec(RTOP_WIDE_DISABLE_TARGET, RtpWord{0});
        return;
    }
    direct().wide_disable_target();
}

void rtb_wide_clear(int base, int y, int h, u16 c) {
    if (rth_recording()) {
        // A clear can bring a surface into being without selecting it, so the slot is claimed here
        // but s_rthm_cur stays as it is. The result does not matter, as the command is recorded
        // either way.
        if (s_raster_ok && s_ws_ablate != 1) mirror_slot(base);
        rec(RTOP_WIDE_CLEAR, RtpWideClear{base, y, h, c});
        return;
    }
    direct().wide_clear(base, y, h, c);
}

void rtb_wide_clear_margins(int base, int y, int h, u16 c, int flags) {
    if (rth_recording()) {
        // Unlike the full clear, this claims a slot only with a positive offset; at offset 0 there
        // are no side margins.
        if (s_raster_ok && s_ws_ablate != 1 && s_rthm_wide_off > 0) mirror_slot(base);
        rec(RTOP_WIDE_CLEAR_MARGINS, RtpWideClearMargins{base, y, h, c, flags});
        return;
    }
    direct().wide_clear_margins(base, y, h, c, flags);
}

void rtb_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b, int raw,
                            int mode) {
    if (rth_recording()) {
        rec(RTOP_WIDE_FEEDBACK_RECT, RtpWideFeedback{src_base, sx, sy, dx, dy, w, h, r, g, b, raw, mode});
        return;
    }
    direct().wide_feedback_rect(src_base, sx, sy, dx, dy, w, h, r, g, b, raw, mode);
}

}  // namespace

// ---- Shared with the control code and the other recorders ----

void rth_bind_vram(u16* image) {
    // The back end, the software renderer and the texture tracker must move to the new image
    // together, or they would read and write different copies.
    s_vram = image;
    sw_renderer_rebind_vram(image);
    gpu_hd_textures_bind_vram(image);  // the same VRAM's other copy: tracking stands
}

void rth_take_back(const char* reason) {
    // Makes repeated calls harmless: with recording off, on the render thread, or with the context
    // already held, there is nothing to do.
    if (!emu_side()) return;
    // Must come before the copy, since the render thread writes to the private image while it owns
    // the context.
    rt_acquire(reason);
    // The render thread kept the guest's CPU copy (uploads, fills) in the private image. While a
    // CPU-to-VRAM transfer is open the GPU is writing its words into the public image, which is
    // then the newer one (the pixels reach the private image with the transfer's end); under
    // HD-native authority the context was taken at the open, before any word.
    const bool transfer_open = s_rth_a0_open && !s_hd_native_authority;
    // Copying in the middle of an open transfer would replace words just written to the public
    // image with older private contents.
    if (s_rth_vram_pub && s_rth_vram_priv && !transfer_open) std::memcpy(s_rth_vram_pub, s_rth_vram_priv, kVramBytes);
    // Binding happens even when the copy is skipped, so that direct operations work on the public
    // image from here on.
    if (s_rth_vram_pub) rth_bind_vram(s_rth_vram_pub);
}

// More than a query: it may take the context back or record a presentation command. Ask it once
// per operation, right before recording; the order of the test keeps those effects on the
// emulation side.
int rth_recording() { return emu_side() && rth_record_mode(); }

u16 rth_draw_tag() {
    // Untagged unless wide output and backdrop stretching are both on. Otherwise the phase is
    // multiplied by 4, so phase 1 gives 4 before masking, and kRtTagPrim is added for phase 0 as
    // well.
    if (s_rthm_wide_w <= 0 || !g_ws_bd_stretch_on) return 0;
    // The backdrop phase of the primitive; the back end always classifies by phase.
    return static_cast<u16>(((psx_ws_prim_in_backdrop() * 4) & kRtTagBackdropMask) | kRtTagPrim);
}

int rth_record_projected(const GlProjectedVertex v[3], int tpage, int clut_x, int clut_y, int raw, int semi,
                         int perspective) {
    RtpProjectedTriangle t{};
    // The vertices are copied, so the caller's array need not outlive the call.
    std::memcpy(t.v, v, sizeof t.v);
    // Keeps the low nine bits of the texture page: 0x3E5 becomes 0x1E5. The palette coordinates
    // below keep sixteen.
    t.texpage = static_cast<u32>(tpage) & 0x1FFu;
    t.clut_x = static_cast<u32>(clut_x) & 0xFFFFu;
    t.clut_y = static_cast<u32>(clut_y) & 0xFFFFu;
    t.raw = raw;
    t.semi = semi;
    t.perspective = perspective;
    // There is no rth_recording test and no direct path here, so the caller has to make that
    // choice and handle a 0, which means that nothing was recorded.
    return rec(RTOP_DRAW_PROJECTED_TRIANGLE, t, rth_draw_tag()) ? 1 : 0;
}

int rth_record_word(GlRtOp op, i32 value) { return rec(op, RtpWord{value}) ? 1 : 0; }

void rth_mirror_seed() {
    // Call this only while the render thread is not changing the direct state, or the mirror would
    // start from a mixture of old and new values.
    s_rthm_scale = s_out_scale;
    s_rthm_area[0] = s_area_x1;
    s_rthm_area[1] = s_area_y1;
    s_rthm_area[2] = s_area_x2;
    s_rthm_area[3] = s_area_y2;
    s_rthm_wide_w = g_wide_w;
    s_rthm_wide_off = g_wide_off;
    // A base counts only if its surface exists; a leftover base without a framebuffer becomes a
    // free slot.
    for (int i = 0; i < 4; ++i) s_rthm_base[i] = s_wide_fbo[i] ? s_wide_base[i] : -1;
    s_rthm_cur = g_wide_cur ? 1 : 0;
    // Forgets the last presentation state, so the next recorded operation with wide output on
    // sends it again.
    s_rthe_flat_bd = s_rthe_vp_w = s_rthe_bg_full = -1;
}

void gl_rt_hd_note(int type, int a, int b, int c, int d, int e, int f) {
    switch (type) {
        case 1: gpu_hd_textures_track_upload(a, b, c, d); break;
        case 2: gpu_hd_textures_begin_upload(a, b, c, d); break;
        case 3: gpu_hd_textures_begin_copy(e, f, a, b, c, d); break;
        // The last two arguments go first here: e and f lead, followed by a to d. Type 4 uses no
        // arguments, and a type outside 1 to 4 invalidates the rectangle a to d.
        case 4: gpu_hd_textures_end_copy(); break;
        default: gpu_hd_textures_invalidate(a, b, c, d); break;
    }
}

// C++ requires these initialisers to follow the member order of GpuBackend, so a new operation
// belongs at its declared position. A member left out gets its default, which for a plain function
// pointer is null.
const GpuBackend GL_RT_BACKEND = {
    .name = "opengl",
    .init = rtb_init,
    .set_scale = rtb_set_scale,
    .scale = rtb_scale,
    .set_texture_filter = rtb_set_texture_filter,
    .texture_filter = rtb_texture_filter,
    .set_semi_transparency = rtb_set_semi_transparency,
    .set_mask_bits = rtb_set_mask_bits,
    .set_texture_window = rtb_set_texture_window,
    .set_color_modulation = rtb_set_color_modulation,
    .set_precise_triangle = rtb_set_precise_triangle,
    .set_perspective_triangle = rtb_set_perspective_triangle,
    .set_dither = rtb_set_dither,
    .fill_rect = rtb_fill_rect,
    .copy_rect = rtb_copy_rect,
    .draw_flat_triangle = rtb_draw_flat_triangle,
    .draw_gouraud_triangle = rtb_draw_gouraud_triangle,
    .draw_textured_triangle = rtb_draw_textured_triangle,
    .draw_shaded_textured_triangle = rtb_draw_shaded_textured_triangle,
    .draw_flat_rect = rtb_draw_flat_rect,
    .draw_textured_rect = rtb_draw_textured_rect,
    .draw_textured_rect_scaled = rtb_draw_textured_rect_scaled,
    .draw_line = rtb_draw_line,
    .draw_shaded_line = rtb_draw_shaded_line,
    .render_display = rtb_render_display,
    .render_display_hires = rtb_render_display_hires,
    .vram_write = rtb_vram_write,
    .vram_read = rtb_vram_read,
    .vram_transfer_in = rtb_vram_transfer_in,
    .vram_transfer_out = rtb_vram_transfer_out,
    .set_draw_area = rtb_set_draw_area,
    .get_draw_area = rtb_get_draw_area,
    .set_draw_offset = rtb_set_draw_offset,
    .wide_configure = rtb_wide_configure,
    .wide_set_view = rtb_wide_set_view,
    .wide_set_target = rtb_wide_set_target,
    .wide_disable_target = rtb_wide_disable_target,
    .wide_clear = rtb_wide_clear,
    .wide_clear_margins = rtb_wide_clear_margins,
    .render_wide_display = rtb_render_wide_display,
    .wide_dump_full = rtb_wide_dump_full,
    .set_depth_triangle = rtb_set_depth_triangle,
    .hd_texture_note = rtb_hd_texture_note,
    .vram_upload_open = rtb_vram_upload_open,
    .wide_feedback_rect = rtb_wide_feedback_rect,
    .select_texture_bank = rtb_select_texture_bank,
    .select_texture_bank_live_clut = rtb_select_texture_bank_live_clut,
    .sync_cpu_vram = rtb_sync_cpu_vram,
};
