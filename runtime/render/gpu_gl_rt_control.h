// The OpenGL back end's side of the render thread and the present thread: eligibility, the
// recorded present with its overlay snapshot, the swap (directly or through a present slot) and
// the present thread's GL callbacks. Only the renderer's own sources include this header.
#pragma once

#include <atomic>

#include "psx_types.h"

// ---- Render thread ----
// Whether the render thread may run now (the context, the raster, no blending, 24-bit display,
// netplay, VR session or render pass, and the OpenGL back end active).
int gl_rth_eligible();
// The ring's context callback: 1 makes the main context current on the caller, 0 gives it up.
void gl_rth_ctx(void* user, int make_current);
// Presents recorded and recorded presents skipped as stale (the executor's count).
extern std::atomic<u64> s_rth_presents, s_rth_presents_stale;

// ---- The recorded present ----
// Payload layout of ops 31 and 32 (little-endian): i32 needs-present flag, i32 image mask,
// i32 widths[4], i32 heights[4], f32 rewind slide, up to eight i32 present arguments from byte
// 44, i32 argument count at byte 76; from byte 80 the ARGB pixels of each image in the mask.
constexpr int kRthPresentHead = 80;
constexpr int kRthOverlayImages = 4;  // on-screen text, volume indicator, rewind panel, menu
// Records a present (op 31: {x, y, w, h, linear, force_4_3}; op 32: {base, y, h, linear}) with
// a snapshot of the overlays; 1 recorded, 0 refused (the caller presents synchronously).
int rth_record_present(int op, int count, const i32* ints);
// Replays a recorded present on the render thread.
void rth_present_payload(int op, const void* payload);
// The overlay snapshot of the present being replayed (render thread only).
struct RthOverlay {
    i32 valid, needs_present;
    const u32* pixels[kRthOverlayImages];
    i32 width[kRthOverlayImages], height[kRthOverlayImages];
    float slide;
};
extern RthOverlay s_rth_ov;
// Overlay image i as the present should draw it: from the snapshot while a replay carries one,
// else from its producer. 1 with pixels and a positive size.
int rth_overlay_image(int i, const u32** pixels, int* width, int* height);
float rth_overlay_slide();
// Whether the on-screen display needs a present (the snapshot's flag during a replay).
int rth_overlay_needs_present();
// Empties the frame-generation lists and forgets a skipped present (each start).
void gl_rth_fg_reset();
// The capture's display buffers, flips and planning verdict (tests).
struct GlRthFgView {
    i32 nbuf, cur_buf, buf[4][4];
    u64 flips, dups;
    i32 flip_vb;
    u32 triangles, commands;  // vertex records and commands of the list being recorded
    const char* noplan;
    u64 generated, real, flushed, rejected, not_planned;
    i32 pending, last_n, held;
    u32 nphases;
    double phases[16];  // of the generated frames since the reset
    const char* reject_why;
    u64 due;
    i32 rp_li[2], rp_newest;  // the reprojection source slots' lists and the newest slot
    i32 surfaces;             // frame-generation framebuffers that exist (copies, held, slots)
};
GlRthFgView gl_rth_fg_test_view();
// Tests: the camera fit's arrays and the present's copy cannot be allocated while on.
void gl_rth_fg_fail_allocations_for_tests(int on);
// Reprojection source slots, filled at the start of each run under reprojection: the list index
// each holds (-1 empty), its scale and size in pixels at that scale, its RGBA8 texture and
// framebuffer, and the newest slot (-1 none).
extern i32 s_rp_ls_li[2], s_rp_ls_scale[2], s_rp_ls_w[2], s_rp_ls_h[2], s_rp_ls_newest;
extern u32 s_rp_ls_tex[2], s_rp_ls_fbo[2];
// Reprojection's counters and timings (ms), reported by the frame-generation JSON.
extern u64 s_rp_frames, s_rp_fallback, s_rp_older_frames;
extern u32 s_rp_zn;
extern float s_rp_pzs_last;
extern double s_rp_t_z, s_rp_t_w;
// One moved-overlay flag per primitive of the newer list of the last reprojected frame (the
// objects-only replay's redraw flags) and their count.
extern u8* s_rp_needle;
extern u32 s_rp_needle_n;
// Whether a primitive's object vertices moved against the camera: a vertex's source point,
// carried to the older frame by its view's fitted motion, lies farther than (|z| + 1) * 0.04
// from where the older frame had it. v: the primitive's three verdicts.
struct FgPrim;
struct FgVertexVerdict;
int rp_is_car(const FgPrim& p, const FgVertexVerdict* v);
// One primitive list as the reprojection reads it: the primitives, the raw commands with their
// offsets and op-to-primitive map, the list index, the wide offset (0 when not wide), the display
// origin, and the verdicts of its vertices when the camera fit placed this list (else null).
struct FgPrimSet;
struct RpList {
    const FgPrimSet* prims;
    const u8* bytes;
    const u32* off;
    u32 noff;
    const i32* map;
    u32 mapcap;
    i32 li, valid, wide_off, disp_x, disp_y;
    const FgVertexVerdict* verdicts;
};
// Builds the three programs and the vertex arrays once; 0 (and the method back to redraw) when
// a program is missing.
int rp_resources();
// One reprojected in-between frame at phase t into target's display rectangle (x, y, w, h at
// scale); 0 when it fell back (state restored, the caller replays as usual).
int fg_reproject(const RpList& newer, const RpList& older, double t, unsigned target, int x, int y, int w, int h,
                 float wide_off, int scale, u64 flips);
// The median ratio of source z to recorded depth over more than 15 vertices, else 1.
float rp_pz_scale(const FgPrimSet* prims);
// Test support: off, every cell of the warp is drawn on its own (no flat blocks); the flat blocks
// the last warp drew.
void rp_blocks_for_tests(int on);
u32 rp_flat_blocks_drawn_for_tests();
// Appends a class-0 rectangle (two triangles) to the depth pass; 0 when the array cannot grow.
int rp_push_quad(float x0, float y0, float x1, float y1);
// The next n frame-cost samples pay for an allocation (reprojection's buffers).
void gl_rth_fg_cost_cold(int n);
// Deletes every reprojection resource: source slots, depth-class buffers, arrays, programs.
void rp_free();
// The render thread's tick: the next generated frame of a run; the next due time, 0 none.
u64 fg_tick(void* user, u64 now_ns);
// The swap stage of a captured real present keeps the window image instead of swapping; false
// when nothing is captured (or no held surface can be had: the swap goes on as usual).
bool gl_rth_fg_hold_window();
// The render thread gives its context away: a run in progress ends with its held frame.
void gl_rth_fg_give_away();
// Deletes the frame-generation surfaces and the held frame (frame generation turned off).
void gl_rth_fg_free_surfaces();
// Test support: the frame generator's clock (null: rt_now_ns) and a held-frame surface whose
// framebuffer cannot be completed.
void gl_rth_fg_set_clock_for_tests(u64 (*clock)());
// The frame generator's clock in ns: the tests' clock, the vblank clock, or rt_now_ns.
u64 gl_rth_fg_now();
// Flips the frame generator has seen (a burst screenshot's file name carries it).
u64 gl_rth_fg_flips();
// Test support: keeps the display area (RGBA8, rows in VRAM order, at scale; of a wide frame its
// rows of the wide copy, the whole width) of each generated frame before and after its replay;
// the kept images and the triangles the replay drew.
void gl_rth_fg_keep_for_tests(int on);
int gl_rth_fg_kept_for_tests(const u32** before, const u32** after, int* w, int* h);
// Test support: the newer list shown at (x, y, w, h), by a wide present when `wide`, copied into
// the next reprojection source slot as a run's start copies it; the slot published, else -1.
int gl_rth_fg_source_slot_for_tests(int wide, int x, int y, int w, int h);
// Forgets the lists, the planner, the fit, the hold and every counter (tests that read them whole).
void gl_rth_fg_forget_for_tests();
void gl_rth_fg_held_fail_for_tests(int fail);
// Test support: called on the render thread with the window size when the held real frame has
// been drawn into the window, just before its swap (null: none).
void gl_rth_fg_on_real_shown_for_tests(void (*seen)(int w, int h));
// Whether the caller is the render thread while it runs.
bool gl_on_render_thread();

// ---- Present thread ----
extern i32 s_pt_want, s_pt_slots, s_pt_on;
extern u32 s_pt_format;  // GL_RGBA8 or GL_RGB8
// The framebuffer of the current slot, created or resized to the window first; 0 when the
// present thread does not run.
u32 pt_target_fbo();
// Whether fbo is one of the slot framebuffers.
int pt_is_slot_fbo(u32 fbo);
// The present thread's GL callbacks.
int pt_cb_ctx(void* user, int make_current);
void* pt_cb_present(void* user, int slot, void* producer_fence);
void pt_cb_dispose(void* user, void* handle);
// Stops the present thread and frees the slots and the shared context (main context holder).
void pt_end();

// ---- Swaps ----
extern std::atomic<u64> s_swaps_total;
extern double s_fg_swap_ema;  // smoothed swap seconds on the render thread
// Counts a swap-to-swap gap at `now` (performance-counter ticks at `freq` a second) when swap
// timing is on.
void gl_swap_gap_note(u64 now, u64 freq);
// Forgets the swap-timing switch, the last swap time and the gap counters.
void gl_swap_timing_reset();
