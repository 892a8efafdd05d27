// OpenGL renderer entry points of the host frame. What the GPU command processor asks of it (its
// table, texture banks) goes through the machine's render hooks.
#pragma once

#include <cstddef>
#include <string>

#include "psx_types.h"
#include "runtime/bus/machine_hooks.h"      // the table, texture-bank selection (render hooks)
#include "runtime/gpu/gpu_sw_renderer.h"    // the backdrop stretch shared with the software rasterizer

struct SDL_Window;

// ---- Texture banks ----
int gl_renderer_texture_banks_supported();
// Only the id's low 16 bits count; id 0 deselects. 1 on success.
int gl_renderer_select_texture_bank(u32 id);
int gl_renderer_select_texture_bank_live_clut(u32 id);
void gl_renderer_forget_texture_bank_range(u32 first, u32 count);

// ---- VRAM read-back and authority ----
void gl_renderer_invalidate_present();
void gl_renderer_restage_vram_after_savestate();
void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual();
void gl_renderer_set_hd_texture_mode(int on);
// 1 with the cached replacement's size when the GL cache holds one for the identity, else 0.
int gl_renderer_hd_texture_cached(u64 key, u64 generation, int* width, int* height);

// ---- Diagnostics ----
// The area at the output scale as 0xAARRGGBB words (alpha 255), rows from y; W*H or 0.
int gl_renderer_read_display_hires(int x, int y, int w, int h, u32* out, int capacity, int* out_w, int* out_h);
// As above into rows `pitch` bytes apart; falls back to the software rasterizer's scaled copy.
int gl_renderer_capture_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity);
// Raw 16-bit pixels of the GPU's VRAM image; 1 on success.
int gl_renderer_fbo_peek(int x, int y, int w, int h, u16* out);
int gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, u16* out);
struct GlVramBox {
    i32 x0, y0, x1, y1;
};
struct GlVramPos {
    i32 x, y;
};
// GPU VRAM image against the CPU copy: 0 when unavailable, else 1 + the samples stored.
int gl_renderer_vram_diff(int* count, GlVramBox* box, GlVramPos pos[8], u32 values[8]);
struct GlUploadSummary {
    i32 count, x0, y0, x1, y1;
};
struct GlPackSummary {
    i32 valid, x0, y0, x1, y1;
};
void gl_renderer_diag(int* gpu_dirty, GlUploadSummary* uploads, GlPackSummary* pack);

// ---- VRAM coherence ring ----
// One change of VRAM: kind 1 flush, 2 fill, 3 copy_src, 4 copy, 5 draw, 6 pack, 7 ensure,
// 8 present, 9 upload, 10 peek, 11 diff; the rectangle is inclusive.
struct GlCohEvent {
    u32 frame;
    u8 kind;
    i16 x0, y0, x1, y1;
};
// Events ever recorded; event n (a copy in *out) while it is still in the ring, else 0.
u64 gl_renderer_coh_total();
int gl_renderer_coh_get(u64 n, GlCohEvent* out);

// ---- Set-up and scale ----
// Takes the window whose OpenGL context the renderer draws with; false when it cannot.
bool gl_renderer_init_context(SDL_Window* window);
// Stops the render thread and frees every GL object of the renderer and its neighbours.
void gl_renderer_shutdown();
// The scale report of the debug server's video view.
struct GlScaleInfo {
    i32 requested, output, reachable, gl_max_dim, clamp_reason, alloc_retries, budget_mib;
    i32 surface_w, surface_h, window_w, window_h, hr_scale, hiw;
    i32 tile_x0, tile_w, tile_out_w, tile_out_h, hiw_grows, tiles, tiles_mib, alloc_scale;
};
static_assert(sizeof(GlScaleInfo) == 21 * 4, "GlScaleInfo has 21 fields");
// Fills *out when not null; returns 1 while the GL raster exists.
int gl_renderer_scale_info(GlScaleInfo* out);

// The scale decision of the set-up, a pure function of the request, the GPU limit (0 unknown),
// the budget in bytes (0 none) and the window switch (1 forced, 0 forbidden, -1 automatic).
// Lines holds what the set-up logs about it.
struct GlScaleDecision {
    i32 hr_scale, out_scale, clamp_reason, hiw;
    std::string lines;
};
GlScaleDecision gl_scale_decide(int requested, int max_dim, u64 budget, int window_switch);
// The highest scale such a GPU can reach (field 3 of GlScaleInfo).
int gl_scale_reachable(int max_dim, u64 budget);
// PSX_GL_VRAM_BUDGET_MB's value: the budget in bytes; 2048 MiB for an invalid text or null.
u64 gl_vram_budget_parse(const char* text);

// Drops the replacement-texture cache.
void gl_renderer_clear_hd_texture_cache();

// ---- Options (texture LOD, accurate blending, dithering, texture-window batching) ----
void gl_renderer_set_texture_lod(int on, int anisotropy);
int gl_renderer_texture_lod();
int gl_renderer_anisotropy();
void gl_renderer_set_accurate_blending(int on);
int gl_renderer_accurate_blending();
int gl_renderer_dithering();
int gl_renderer_get_texture_window_batching();

// ---- Counters ----
int gl_renderer_batch_sites(int table, i32* ids, u64* counts, int capacity);
// The cause of the flushes counted under a site id ("copy", "textured state change", ...).
const char* gl_renderer_batch_site_name(int id);
struct GlBatchDiag {
    u64 total, reason[8];
};
u64 gl_renderer_batch_diag(GlBatchDiag* out);
u64 gl_renderer_perf_prim_split(double* textured_fraction);
void gl_renderer_scene_prim_counts(u64* total, u64* textured);
// Frames used; *out holds 18 values (see the frame report).
int gl_renderer_perf_aggregate(int layout, double out[18]);
int gl_renderer_perf_latest_gpu(double* scene_ms, double* present_ms, int* age);
u64 gl_renderer_perf_ticks();
u64 gl_renderer_perf_frequency();

// ---- Test support ----
// Drops a named entry point after fetching (null: none), so the set-up sees it missing.
void gl_renderer_test_drop_entry_point(const char* name);
// Makes surface allocation fail above a scale, as a driver refusing large surfaces (0: none).
void gl_renderer_test_refuse_surfaces_above(int scale);
// Test support: the clock temporal blending waits on (null: the platform's).
struct PsxHostClock;
void gl_renderer_test_interp_clock(const PsxHostClock* clock);
// Breaks the named program's fragment stage ("geo", "tex", ...; null: none).
void gl_renderer_test_break_program(const char* name);
// Counts of GL objects the set-up made and the teardown released (leak checks).
int gl_renderer_test_conv_allocated();
// Appends one frame-timing record (layout tag, total ms, scene GPU ms) as the present would.
void gl_renderer_test_perf_record(int layout, double total_ms, double scene_gpu_ms);
void gl_renderer_test_perf_reset(int on);
// Notes a forced flush of a site as the flushing paths do.
void gl_renderer_test_note_site(int table, int id);
void gl_renderer_test_reset_counters();
// The state the table keeps (for tests of its setters).
struct GlDrawStateView {
    i32 req_scale, tex_filter, semi_en, semi_mode, tw_mask_x, tw_mask_y, tw_off_x, tw_off_y;
    i32 mod_r, mod_g, mod_b, mod_raw, mask_set, mask_check, area_x1, area_y1, area_x2, area_y2;
    i32 off_x, off_y, dither_bit, pc_valid, pq_valid, pz_valid, depth_need_clear;
    float pc_x[3], pc_y[3], pq[3], pz[3];
};
void gl_renderer_test_draw_state(GlDrawStateView* out);
void gl_renderer_test_set_pending(int flat, int tex, int depth_used);
// The GL table (for tests that drive it without the facade).
const GpuBackend* gl_renderer_test_table();
// Fills the machine's render hook through which the GPU facade reaches the OpenGL table.
void gl_renderer_install_hooks();
// The program and vertex-array names of the set-up (tests draw with them).
struct GlTestObjects {
    u32 geo_prog, tex_prog, blit_prog, blit_hi_prog, pack_prog, stencil_prog, present_prog, interp_prog;
    u32 geo_vao, geo_vbo, tex_vao, tex_vbo, blit_vao, blit_vbo, empty_vao;
    u32 hr_fbo, hr_tex, raw_tex, raw_fbo, up_tex;
    i32 hr_scale;
};
void gl_renderer_test_objects(GlTestObjects* out);
// Sets the blend state of a semi-transparency mode (dual: the dual-source state) as draws do.
void gl_renderer_test_apply_blend(int mode, int dual);
// Makes a render pass run (active) with the journal's answer for writes outside it (0 go on,
// 1 journal first, 2 refused); inactive also resets the refusal count.
void gl_renderer_test_pass_answer(int active, int answer);
void gl_renderer_test_set_pass_rect(int x, int y, int w, int h);
// Opens or closes a CPU-to-VRAM transfer as the recording table does.
void gl_renderer_test_upload_open(int open);
// Makes the next use read PSX_GL_PBO_UPLOAD and PSX_RUNTIME_PERF_DIAG again.
void gl_renderer_test_reread_env_switches();
// Replaces the plugin host's bank texels (null restores it).
void gl_renderer_test_bank_source(const u16* (*source)(u32 id, int* w, int* h));
u32 gl_renderer_test_selected_bank_texture();
u32 gl_renderer_test_bank_texture(u32 id);
// The VRAM bookkeeping of the back end.
struct GlVramStateView {
    i32 up_n;
    i32 up[16][4];
    i32 gpu_dirty, cpu_dirty_valid, cpu_dirty[4], pack_valid, pack[4];
    i32 depth24_skip, d24_band_valid, d24_band[4];
    i32 stencil_valid, hd_authority, hd_pending, dual;
    u64 readbacks;
    i32 last_readback[4];
    u64 pass_leaks;
    i32 force_present;
};
void gl_renderer_test_vram_state(GlVramStateView* out);
// Empties the upload list and clears the dirty records (a test's fresh start).
void gl_renderer_test_vram_reset();
// ---- Presentation and cadence (host frame) ----
// Measured swap gaps as JSON members (no braces); the length written, or needed when the
// buffer is too small.
int gl_renderer_swap_timing_json(char* buffer, size_t size);
void gl_renderer_set_swap_interval(int interval);  // 0 immediate, 1 vsync, negative adaptive
int gl_renderer_vendor_is_nvidia();
// ---- Render thread and present thread ----
int gl_renderer_render_thread_active();
// The present-thread request for the next start: slots are clamped to 2..4.
void gl_renderer_set_present_thread(int enabled, int slots);
int gl_renderer_present_thread_active();
// Nonzero when the render thread runs (1 when it already ran); 0 when it may not run now.
int gl_renderer_render_thread_start(int frames_in_flight);
// Stops the present and render threads; the GL context ends up on the caller.
void gl_renderer_render_thread_stop();
// The hand-off at each guest frame boundary (after presenting).
void gl_renderer_render_thread_frame_boundary();
// Takes the GL context back from the render thread under the reason (nothing when it is
// already here).
void gl_renderer_render_thread_sync(const char* reason);
// JSON members (no braces) of the render-thread and present-thread statistics; the length
// written, or needed when the buffer is too small.
int gl_renderer_render_thread_json(char* buffer, size_t size);
int gl_renderer_present_thread_json(char* buffer, size_t size);
// Narrows a wide aspect to what the GPU's largest surface allows; 1 when it changed it.
int gl_renderer_fit_wide_aspect(int display_width, int* num, int* den);
void gl_renderer_set_display_aspect(int num, int den);
void gl_renderer_flush_cpu_uploads();
void gl_renderer_present_blank();
int gl_renderer_present_wide_fbo(int x, int y, int height, int aa);
void gl_renderer_sync_cpu();
void gl_renderer_present_vram(int x, int y, int width, int height, int aa, int native);
void gl_renderer_set_fmv_filter(int filter);
// Look: dithering 0 off, 1 native, 2 fine; post anti-aliasing 0 off, 1 fxaa, 2 fxaa_hq; bloom
// strength; post shader path (empty = none); scanlines on/off with strength 0..1 (clamped).
void gl_renderer_set_dithering(int mode);
void gl_renderer_set_post_aa(int mode);
void gl_renderer_set_bloom(float strength);
void gl_renderer_set_post_shader(const char* path);
// A strength or a chain the run's command line states: it stands for the value of every later
// set call (the debug server's bloom diagnostics still change the strength).
void gl_renderer_force_bloom(float strength);
void gl_renderer_force_post_shader(const char* path);
int gl_renderer_set_scanlines(int on, float strength);
int gl_renderer_note_present_depth24(int depth24);
void gl_renderer_present(const u32* pixels, int width, int height, int aa, int native43, int zero, u64 cycles,
                         u64 frame, u32 fmv_epoch, u32 stream_generation, u32 stream_start_lba,
                         u32 delivered_lba, u64 mdec_decodes);

// ---- Diagnostics the host reads (synchronised copies) ----
struct GlRuntimeDiag {
    u64 upload_calls, rects, pixels;
    u64 cpu_ns, tex_ns, draw_ns;
};
void gl_renderer_runtime_diag(GlRuntimeDiag* out);
// Takes and resets the present probe counters.
void gl_renderer_present_probe_take(u64* skips, u64* swaps, u64* dirty_marks, int* force);
int gl_renderer_present_rect_dirty(int x, int y, int width, int height);
// Performance-counter sums: 0 waits inside interpolated presentation, 1 render-pass cost,
// 2 interpolated-present time without swaps, 3 swap time, 4 interpolated presents, 5 swaps.
void gl_renderer_host_ledger(u64 out[6]);
int gl_renderer_render_thread_measure(int on);  // returns the previous state
// Frames, render cost ns, CPU ns, GPU ns, GPU-measured frames, dropped frames.
void gl_renderer_render_thread_costs(u64 out[6]);

// ---- Start-up configuration (game.toml) ----
// Batch primitives across texture-window changes.
int gl_renderer_set_texture_window_batching(int on);  // returns the stored flag
// True when the native-wide view need not be mirrored in full (the centre-mirror fast path);
// returns the new value.
int gl_renderer_set_wide_fast(int on);
int gl_renderer_get_wide_fast();

// ---- Precision geometry (PGXP) ----
// Each setter returns whether precise triangles are wanted now.
int gl_renderer_set_pgxp_depth(int on);
int gl_renderer_get_pgxp_depth();
int gl_renderer_set_pgxp_color_perspective(int on);
int gl_renderer_get_pgxp_color_perspective();
int gl_renderer_set_pgxp_seam(int mode);  // 0 off, 1 fine, 2 half a native pixel
int gl_renderer_get_pgxp_seam();
void gl_renderer_set_pgxp_depth_threshold(float threshold);
float gl_renderer_get_pgxp_depth_threshold();
int gl_renderer_pgxp_render_wanted();
void gl_renderer_pgxp_render_stats(u64* depth_tris, u64* depth_clears, u64* seam_tris);
// Counts by reason: configuration, draw area, fill, depth jump, new frame; returns the last.
u64 gl_renderer_pgxp_depth_clear_reasons(u64 out[5]);
// Makes the next use read the PSX_PGXP_* variables again (tests); the tuning values in use.
void gl_renderer_pgxp_reread_env_for_tests();
void gl_renderer_pgxp_tuning(float* near_limit, float* tolerance, float* seam_px);
// A vertex in homogeneous coordinates: VRAM position X/W, Y/W (draw offset included), texel
// coordinates, colour 0..1.
struct GlProjectedVertex {
    double x, y, w, u, v, r, g, b;
};
int gl_renderer_projective_supported();
void gl_renderer_draw_projected_triangle(const GlProjectedVertex v[3], int tpage, int clut_x, int clut_y, int raw,
                                         int semi, int perspective);
// The homogeneous clip of a projected triangle against the near plane W = 1 and the region;
// the vertices left (at most eight).
int gl_clip_projected(const GlProjectedVertex in[3], double left, double right, double top, double bottom,
                      GlProjectedVertex out[8]);

// ---- Native-wide diagnostics ----
// Removes one piece of wide work for measurement: 1 clears, 2 wide draw calls, 3 the wide
// binding (values of 4 and above store 0).
void gl_renderer_set_ws_ablate(int value);
int gl_renderer_get_ws_ablate();
void gl_renderer_note_wide_triangle_recovery(int n);
u64 gl_renderer_wide_triangle_recovery_count();
// The backdrop stretch of the last frame presented: its stretched draws and backdrop
// primitives, and the wide surface current at its present with its base, width and offset.
struct GlBackdropDiag {
    u64 applied, prims;
    i32 wide_cur, base, wide_w, off;
};
void gl_renderer_backdrop_diag(GlBackdropDiag* out);
// The state of the native-wide surfaces (tests and diagnostics).
struct GlWideView {
    i32 width, margin, cur_base, cur_slot, view_enabled, refused_logged;
    i32 base[4], alloc_scale[4], box[4][4];
    u32 fbo[4];
    u64 configures, sets, clears, creates, rebuilds, deferred, bd_applied;
};
void gl_renderer_test_wide_state(GlWideView* out);

// ---- Render passes (gpu_gl_pass.cpp) ----
// Every entry takes the GL context back from the render thread first. Availability answers a
// render-pass status: 0 available, 1 not ready, 2 refused.
struct RenderPassGlAbort;
u32 gl_renderer_pass_unavailable();
u32 gl_renderer_stereo_unavailable();
u32 gl_renderer_local_view_unavailable();
u32 gl_renderer_local_pair_unavailable();
int gl_renderer_pass_ready();
// Begins back up the pass rectangle of every surface; 0 refuses with a reason in the diagnostics.
int gl_renderer_pass_begin(int x, int y, int w, int h, int open_generation, int plan_period, int restored_current);
int gl_renderer_stereo_begin(int x, int y, int w, int h, int restored_current);
int gl_renderer_local_view_begin(int x, int y, int w, int h);
int gl_renderer_local_pair_begin(int x, int y, int w, int h, int restored_current);
void gl_renderer_pass_end(u32 alpha_q16, int ok);
// Restores, keeping the drawn colour when ok; 0 unless a local pass is open.
int gl_renderer_local_view_end(int ok);
int gl_renderer_stereo_end(int eye, int ok);
void gl_renderer_pass_begin_diag(RenderPassGlAbort* out);
u32 gl_renderer_pass_leaks();
// 1 when the last restore put every surface back as the begin found it.
int gl_renderer_pass_verify_vram();
// 0 lets a VRAM write of a pass go ahead, 1 skips it (refused and counted).
int pass_refuse_write(const char* op, int x, int y, int w, int h);
void gl_renderer_pass_shutdown();
// In-between pass generations and planning (gpu_gl_pass_gen.cpp). The planner's renderer half:
// Q16 phases of the interval `offset` guest frames after the schedule's chain end, lasting
// `period` guest frames; `wanted` (may be null) gets the slots the interval has.
u32 gl_renderer_pass_plan(u32 period, u32 offset, i32* alphas, u32 capacity, u32* wanted);
// The cost of one finished in-between pass (performance-counter ticks); 1 while dynamic
// resolution keeps its ledger.
int gl_renderer_pass_note_cost(u64 ticks);
// Serves every present slot due now from the current generation.
void gl_renderer_pass_service_presents();
// Whether the guest's flip itself is shown (the generation's image 0 is then not replaced).
int gl_renderer_pass_set_flip_shown(int on);
// Dumps the next `count` promoted generations as PNGs into `dir` (up to 400 characters); an
// empty folder or a count of 0 stops.
void gl_renderer_pass_dump_arm(const char* dir, int count);
// Forgets the counters, the cost tracker and the generations (tests).
void gl_renderer_pass_gen_test_reset();

// ---- Stereo and local pairs (gpu_gl_stereo.cpp) ----
// Each eye pass of a pair ends in gl_renderer_stereo_end, which captures the pass rectangle into
// the staging pair (ok) and always restores: 1 when captured (or nothing was to be captured), 0
// when no pass is open or the capture failed. A publish needs both eyes staged at one size.
struct GlStereoPair;
void gl_renderer_stereo_stage_reset();
int gl_renderer_stereo_publish(u64 pair_id, u64 guest_cycle, const i32 views[2][3]);
// The staging pair as w x 2h RGBA bytes, the left eye first (rows 0..h-1), each eye scaled to w x h;
// the GL state it touches is put back. 0 for w outside 1..1,024, h outside 1..512, a null output
// or a pair not fully staged.
int gl_renderer_stereo_stage_readback_pair(u32 w, u32 h, void* rgba_out);
// A pair is fresh for at most 24 vblanks after its guest cycle.
int render_pass_stereo_pair_fresh(u64 pair_cycle, u64 now_cycle, u32 cycles_per_vblank);
// The published pair on view (textures, framebuffers, sizes, id, guest cycle, views): null while
// none is published. The record stays until the next publish or reset; read it on the GL thread.
const GlStereoPair* gl_renderer_stereo_current();
// 1 while a pair is published and fresh at the guest cycle now.
int gl_renderer_stereo_current_fresh();
// Unpublishes, presentation off, dumping off with no records (every session reset).
void gl_renderer_stereo_reset();
// 0 off, 1 stereo presentation; other values refused (0).
int gl_renderer_stereo_set_presentation(u32 mode);
// Local-pair presentation on or off; a switch into or out of it unpublishes. Returns 1.
int gl_renderer_local_pair_set_presentation(int on);
// 0 off, 1 stereo, 2 local pair.
int gl_renderer_stereo_presentation();
// Dumps the next min(count, 100) published pairs as PNGs into dir ("p%06llu_left.png", "_right",
// "_sbs") and starts the capture records anew; an empty dir or count <= 0 stops dumping. Files are
// made with mode 0600 and never through a link; a folder longer than 400 characters is refused.
// 1 when armed.
int gl_renderer_stereo_dump_arm(const char* dir, int count);
struct GlStereoCaptureRecord {
    u64 pair_id, guest_cycle;
    u32 width, height;
    i32 views[2][3];
};
static_assert(sizeof(GlStereoCaptureRecord) == 48);
inline constexpr u32 k_stereo_capture_records = 100;
// Copies min(max, held) records; 0 for a null output.
int gl_renderer_stereo_capture_records(void* out, u32 max);
struct GlStereoDiag {
    i32 valid, mode, current;
    u32 staged[2];  // per record
    i32 eye_w[2], eye_h[2];  // the current pair
    u64 pair_id, guest_cycle, presents;
    i32 dumps_left;
    u32 records;
};
void gl_renderer_stereo_diag(GlStereoDiag* out);
// A local pair's side-by-side presentation: the rectangle just presented in the window (in/out)
// is copied and drawn twice into an 8:3 band, which becomes the presented rectangle. 1 when drawn.
int local_pair_present_shared(int* x, int* y, int* w, int* h);
