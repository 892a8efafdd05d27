// Post effects over the presented picture (bloom, the user's chain, FXAA), their settings and
// diagnostics, and the drawing of HD movie frames. Everything runs on the thread holding the GL
// context unless a comment says otherwise.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct pfx_chain;
struct gpu_fmv_hd_frame;

// Runs the active effects over a window rectangle (pixels, origin bottom left). scene: the
// surface noted as source was drawn this frame; real: 0 for a generated in-between frame.
void postfx_present(int scene, int real, int x, int y, int w, int h);
// Notes the presented surface (framebuffer, texture) and the guest rectangle shown from it, in
// guest units of a guest_w x guest_h texture, as the mask and depth source.
void postfx_note_source(unsigned fbo, unsigned tex, float guest_w, float guest_h, int x, int y, int w, int h);
// Notes the surface the centre band [x0, x1) (fractions of the presented width) of a wide
// picture comes from, with its depth-stencil renderbuffer; after postfx_note_source.
void postfx_note_center(unsigned fbo, unsigned rb, unsigned tex, float guest_w, float guest_h, int x, int y, int w,
                        int h, float x0, float x1);
// A guest rectangle in the texture's pixels {x0, y0, x1, y1}, with the texture's size.
void pfx_rect_px(unsigned tex, float guest_w, float guest_h, int x, int y, int w, int h, int out[4], int* tex_w,
                 int* tex_h);
// True when bloom, a user chain or post anti-aliasing is on.
int postfx_active();
// After the context is gone: forgets every GL object and clears the failed flags.
void postfx_forget_gl();

struct gl_bloom_debug {
    float strength, threshold;
    u64 passes, timed;
    double us_mean, gen_us_mean;
    u64 gen_timed, reused;
};
int gl_renderer_post_shader_loaded();
// The user chain's JSON members (no braces); the length, 0 with an empty text when it does not fit.
int gl_renderer_post_shader_debug(char* buffer, size_t size);
float gl_renderer_get_bloom();
// Stores a strength in [0, 2] and a threshold above 0, then reports (out may be null).
void gl_renderer_bloom_debug(float strength, float threshold, int unused, gl_bloom_debug* out);
int gl_renderer_post_aa();
u64 gl_renderer_post_aa_passes();
double gl_renderer_post_aa_gpu_us();
// Live values for chain uniforms of that name (hosts and plugins; any thread).
void psx_host_set_post_uniform(const char* name, float a, float b, float c, float d);
// Sets every uniform of that name in every pass; returns how many matched.
int pfx_chain_set_uniform(pfx_chain* chain, const char* name, int count, const float values[4]);

// HD movie frames: clears the window and draws the frame fitted with its own aspect; fit gets
// the rectangle {x, y, w, h}.
void fmv_hd_draw_frame(const gpu_fmv_hd_frame& frame, int win_w, int win_h, int fit[4]);
void fmv_hd_gl_shutdown();
int gl_renderer_fmv_hd_debug_json(char* buffer, size_t size);

// ---- Test support ----
struct PfxTestState {
    u64 reused, bloom_passes, paa_passes;
    i32 bcls_on, depth_on, source_valid, mask_ok, depth_ok;
    i32 loaded[4], failed[4];
    float bloom;
    i32 post_aa;
    const char* user_path;
    const char* user_status;
    i32 live_count;
    // At the last run: source noted, centre noted, the centre band's bounds in thousandths.
    i32 notes_seen[4];
};
PfxTestState postfx_test_state();
// Empties the live uniform table and resets the user chain, bloom and anti-aliasing.
void postfx_test_reset();
