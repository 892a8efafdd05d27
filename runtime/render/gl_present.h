// The OpenGL present paths and their compositing: the fit of a picture into the window, the
// present event ring, the hold of the last frame and the presentation settings.
#pragma once

#include <cstdio>

#include "psx_types.h"

// A rectangle of the window in pixels (y from the bottom, as GL has it).
struct GlFit {
    int x, y, w, h;
};
// The picture fitted at num:den (4:3 when forced or when either is not above 0).
GlFit gl_present_fit(int win_w, int win_h, int num, int den, int force_4_3);
// A CPU image of 1 to 191 lines keeps its share of a 240-line screen, re-centred vertically.
GlFit gl_present_fit_short(GlFit fit, int lines);
// An image fitted with its own aspect (held window copies).
GlFit gl_present_fit_own(int win_w, int win_h, int img_w, int img_h);
// On-screen image scale and margin for a window height.
void gl_osd_layout(int win_h, int* scale, int* margin);
// Whether a source drawn at `scale` into the viewport is averaged (area mode).
bool gl_present_area_mode(float src_w, float src_h, int view_w, int view_h, int scale);
// PSX_PRESENT_SHOT_BURST's value: 0 when unset or negative, at most kBurstMax.
constexpr int kBurstMax = 240;
int gl_present_burst_count(const char* text);
// The post gamma as stored: 1.0 when not finite or within 0.005 of 1, else clamped to 0.5..3.
float gl_present_gamma_normalise(float gamma);

// PSX_VR_DESKTOP_MIRROR's eyes: 0 off, 1 left (unset or unknown), 2 both, 3 right.
int gl_xr_mirror_mode(const char* text);

// A stereo pair (VR stereo, mode 1, or the netplay local view pair, mode 2): per eye a texture
// and its framebuffer, its size in pixels, the VRAM source rectangle, the guest cycle of the
// capture and the render view it was drawn with; the eyes staged so far (bit 0 left, bit 1 right)
// and the id and guest cycle the pair was published with.
struct GlStereoEye {
    unsigned tex;
    int w, h;
    int sx, sy, sw, sh;
    u64 cycle;
    unsigned fbo;
    i32 view[3];
};
struct GlStereoPair {
    GlStereoEye eye[2];
    u32 staged;
    u64 pair_id, guest_cycle;
};
// The two pair records (gpu_gl_stereo.cpp): the current one at s_stereo_current, the other one
// stages the next pair. Mode 0 off, 1 stereo presentation, 2 local-pair presentation.
extern GlStereoPair s_stereo_pair[2];
extern i32 s_stereo_valid, s_stereo_mode, s_stereo_current;
extern u64 s_stereo_presents;
// The 8:3 band a local pair is shown in: the full height centred when the window is wider than
// that, else the full width centred.
GlFit gl_local_pair_band(int win_w, int win_h);
// Forgets the pair objects (the context takes them along at GL shutdown).
void gl_renderer_stereo_shutdown();

// PNG of packed RGB (3 channels) or RGBA (4) rows, top row first, written to an open file;
// nonzero without write error.
int png_write_channels(std::FILE* file, const u8* pixels, int width, int height, int channels);

// One present of the event ring.
constexpr u64 kPresRing = 4096;
struct GlPresEntry {
    u32 frame;
    u32 ms;
    u8 path;
    u8 window_rgb[3];
    i16 gl_error;
    i16 src[4];
    i16 fit[4];
    u8 source_rgb[3];
    u8 source_valid;
};
u64 gl_renderer_pres_total();
int gl_renderer_pres_get(u64 seq, GlPresEntry* out);

int gl_renderer_present_hold_last();
int gl_renderer_get_scanlines(float* strength);
void gl_renderer_set_post_gamma(float gamma);
float gl_renderer_get_post_gamma();
int gl_renderer_set_fmv_chroma_smoothing(int on);
int gl_renderer_fmv_chroma_smoothing();
u64 gl_renderer_fmv_chroma_frames();
int gl_renderer_get_swap_interval();
int gl_renderer_set_bezel(const u8* rgba, int width, int height);
int gl_renderer_has_bezel();
void gl_renderer_present_probe_reset();

// Drawing steps shared by the present paths (on the thread holding the GL context).
void present_target_quad(unsigned tex, float tex_w, float tex_h, float sx, float sy, float sw, float sh, int linear,
                         int vx, int vy, int vw, int vh, int top_down, int apply_gamma, int scale);
void present_set_sharp(int mode, int src_w, int src_h, int dst_w, int dst_h);
void present_set_scanline(int on_loc, int strength_loc, int lines_loc, int scale_loc, float line_count, int src_h,
                          int out_h);
void present_bezel(int win_w, int win_h);
void gl_draw_osd_image(const u32* pixels, int img_w, int img_h, int dst_w, int dst_h, int x, int y, int win_w,
                       int win_h);
void gl_swap_with_osd();
void gl_swap_now();
void gl_present_swap();
void gl_window_swap();
void pres_record(int path, int sx, int sy, int sw, int sh, int fx, int fy, int fw, int fh);
void hold_ensure_tex(int w, int h);
void hold_capture_drawable();
void hold_capture_native_fbo(unsigned fbo, int x, int y, int w, int h, int force_4_3, int linear);
int ov_needs_present();
// GPU timing of one present (PSX_FRAME_TRACE): enter and exit bracket it; a mirror pair times
// one piece of surface work.
// Whether the per-present GPU timing runs now.
bool gl_perf_timing_active();
void gl_perf_present_enter();
void gl_perf_present_exit(int wide);
void gl_perf_mirror_begin();
// Closes the open mirror span (its end timestamp), when one is open.
void gl_perf_mirror_end();
void present_vram_impl(int x, int y, int w, int h, int linear, int force_4_3);
int present_wide_fbo_impl(int base_x, int y, int h, int linear);

// Forgets the held frame (presentation resets) and the present objects (GL shutdown).
void gl_present_drop_hold();
void gl_present_shutdown();

// ---- The headset (gpu_gl_openxr.cpp) ----
// PSX_VR_DESKTOP_MIRROR's mode once read (-2 until then).
extern i32 s_xr_mirror;
// The presenter's record of a flat picture at (x, y, w, h), top-down window pixels: while the
// native surface is on, the swap sends it to the headset as a head-locked panel.
void xr_native_surface_note_present(int x, int y, int w, int h);
// The swap's flat-picture-to-headset step, before the window is swapped.
void xr_native_surface_to_headset();
// Whether the headset takes the flat picture (an unchanged picture is then presented anyway).
int xr_native_surface_on();
// VR requested or cancelled from outside the game (the debug server): `psx_mod_openxr_enable`,
// then, when requested while nothing else draws for the headset, the flat picture as a
// head-locked panel so that the next present starts the session; turned off again with VR when
// this turned it on. Logs one line when VR cannot start for want of the OpenGL renderer. 0 when
// the enable is refused.
int gl_openxr_request(int on);
// 1 when the window mirrors the headset: a mode other than off and a running session.
int xr_mirror_active();
void gl_openxr_shutdown();

// ---- Test support ----
// Presents a pair as the VRAM path does when a fresh pair matches its rectangle.
void gl_present_test_stereo(const GlStereoPair& pair, int mode, int mirrored);
// Makes `pair` (its own id and guest cycle) the current one in presentation mode `mode`, without
// a pass; null unpublishes.
void gl_present_test_set_pair(const GlStereoPair* pair, int mode);
// Makes the next mirror question read PSX_VR_DESKTOP_MIRROR again.
void gl_present_test_reset_mirror();
// The native surface as the presenter holds it.
struct GlOpenXrTestState {
    int native_enabled, native_pending;
    int native_rect[4];  // GL window pixels, origin bottom left
    u64 begin_pair;
    int color_program;  // the colour program has been built
};
void gl_openxr_test_state(GlOpenXrTestState* out);
struct GlPresentStateView {
    i32 hold_kind, hold_w, hold_h, last_path, force;
    u64 swaps, skips;
    i32 aspect_num, aspect_den, scanline_on;
    float scanline_strength;
    i32 fmv_filter, swap_interval;
};
GlPresentStateView gl_present_test_state();
// Makes the next present read the screenshot, probe and swap-timing switches again.
void gl_present_test_reset_shots();
