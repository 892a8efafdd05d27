// OpenGL renderer entry points of the host frame. What the GPU command processor asks of it (its
// table, texture banks) goes through the machine's render hooks.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/core/machine_hooks.h"      // the table, texture-bank selection (render hooks)
#include "runtime/gpu/gpu_sw_renderer.h"    // the backdrop stretch shared with the software rasterizer

int gl_renderer_texture_banks_supported();
// ---- Presentation and cadence (host frame) ----
// Measured swap gaps as JSON members (no braces).
void gl_renderer_swap_timing_json(char* buffer, size_t size);
void gl_renderer_set_swap_interval(int interval);  // 0 immediate, 1 vsync, negative adaptive
int gl_renderer_vendor_is_nvidia();
int gl_renderer_render_thread_active();
void gl_renderer_set_present_thread(int enabled, int slots);
int gl_renderer_render_thread_start(int frames_in_flight);
void gl_renderer_render_thread_frame_boundary();
void gl_renderer_fit_wide_aspect(int display_width, int* num, int* den);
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
int gl_renderer_set_scanlines(int on, float strength);
void gl_renderer_note_present_depth24(int depth24);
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
struct RtStats {
    u64 submit_wait_ns, ring_wait_ns;  // the render-command ring's two wait counters
    u64 fence_wait_ns;
    u64 busy_ns;
    int running;
};
void rt_get_stats(RtStats* out);
// Performance-counter sums: 0 waits inside interpolated presentation, 1 render-pass cost,
// 2 interpolated-present time without swaps, 3 swap time, 4 interpolated presents, 5 swaps.
void gl_renderer_host_ledger(u64 out[6]);
int gl_renderer_render_thread_measure(int on);  // returns the previous state
// Frames, render cost ns, CPU ns, GPU ns, GPU-measured frames, dropped frames.
void gl_renderer_render_thread_costs(u64 out[6]);

// ---- Start-up configuration (game.toml) ----
// Batch primitives across texture-window changes.
void gl_renderer_set_texture_window_batching(int on);
// True when the native-wide view need not be mirrored in full.
void gl_renderer_set_wide_fast(int on);
