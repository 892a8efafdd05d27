// OpenGL back end: the two primitive batches (untextured and textured), their flush into the
// scaled surface with the blending of each semi-transparency mode and the mask bit mirrored in
// stencil bit 0, the break-reason and timing counters, and the VRAM coherence ring that records
// every change of VRAM and marks the present-dirty tiles.
#include <SDL.h>

#include <algorithm>

#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"

GlFlatVertex s_fb[kFlatBatchRoom];
i32 s_fb_n = 0, s_fb_mode = GL_TRIANGLES, s_fb_semi = -1, s_fb_mask = 0, s_fb_gate = 0, s_fb_depth = 0, s_fb_b3d = 0;
GlFlatVertex s_fbl[kLineListMax * 2];
i32 s_fbl_n = 0;
i32 s_fbl_at[kLineListMax];
GlTexVertex s_tb[kTexBatchMax];
i32 s_tb_n = 0, s_tb_semi = -1, s_tb_mask = 0, s_tb_filter = 0, s_tb_gate = 0, s_tb_depth = 0, s_tb_b3d = 0;
i32 s_tb_twin[4] = {};
i32 s_tb_plain = 1, s_tb_dither = 0, s_tb_needs = 0;
i32 s_tb_has_tex = 0;
u64 s_cw_batches = 0, s_bdg_prims = 0;
double s_cw_flush_ms = 0.0;
i32 s_cw_flush_depth = 0;
i32 s_bcls_on = 0;
i32 s_wide_suppress = 0;
u64 s_gl_draw_calls = 0;
GlCohEvent s_coh_ring[kCohRing];
u64 s_coh_seq = 0;

void mask_stencil(int mask_set, int check) {
    p_glEnable(GL_STENCIL_TEST);
    p_glStencilMask(1);
    if (check) {
        p_glStencilFunc(GL_EQUAL, 0, 1);
        p_glStencilOp(GL_KEEP, GL_KEEP, mask_set ? GL_INVERT : GL_KEEP);
    } else {
        p_glStencilFunc(GL_ALWAYS, mask_set, 1);
        p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}

namespace {

u64 s_perf_freq = 0;

void draw_arrays(GLenum mode, GLint first, GLsizei count) {
    ++s_gl_draw_calls;
    p_glDrawArrays(mode, first, count);
}

void restore_after_flush() {
    gl_reset_draw_state();
    // The scaled surface stays bound: every other user binds its own target first, and a
    // software driver finishes its queued work at each change of target.
}

void blend_for(int semi) {
    if (semi < 0) {
        p_glDisable(GL_BLEND);
    } else {
        apply_psx_blend(semi);
    }
}

// Draws the flat batch's triangles with its listed lines as GL lines in their place.
void draw_flat_vertices(int n, int lines) {
    if (lines > 0) {
        flat_batch_draw_hr_lines(n, lines);
    } else {
        draw_arrays(static_cast<GLenum>(s_fb_mode), 0, n);
    }
}

// Bloom-source passes on stencil bit 1 (value 2), colour writes off: a clear pass drops the mark
// where an opaque batch draws, a mark pass sets it where 3D or additive primitives draw (the
// programs discard the rest). cls: 0 flat 2D, 1 all 3D, other values mixed.
template <typename Draw>
void bcls_passes(GLint bcls, GLint badd, int semi, int cls, Draw draw) {
    const bool opaque = semi < 0;
    p_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    p_glDisable(GL_BLEND);
    p_glEnable(GL_STENCIL_TEST);
    p_glStencilMask(2);
    p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    if (opaque && cls != 1) {
        if (badd >= 0) p_glUniform1i(badd, 0);
        p_glStencilFunc(GL_ALWAYS, 0, 255);
        p_glUniform1i(bcls, 2);
        draw();
    }
    if (!opaque || cls != 0) {
        if (badd >= 0) p_glUniform1i(badd, !opaque && (semi == 1 || semi == 3) ? 1 : 0);
        p_glStencilFunc(GL_ALWAYS, 2, 255);
        p_glUniform1i(bcls, 1);
        draw();
    }
    p_glUniform1i(bcls, 0);
    if (badd >= 0) p_glUniform1i(badd, 0);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The bounding box of the first n vertices of a vertex array (x at word 0, y at word 1).
template <typename V>
void vertex_box(const V* v, int n, float* x0, float* x1, float* y0, float* y1) {
    *x0 = *y0 = 1e30f;
    *x1 = *y1 = -1e30f;
    for (int i = 0; i < n; ++i) {
        *x0 = std::min(*x0, v[i].x);
        *x1 = std::max(*x1, v[i].x);
        *y0 = std::min(*y0, v[i].y);
        *y1 = std::max(*y1, v[i].y);
    }
}

}  // namespace

// ---- Flushing the flat batch ----

void flat_batch_draw_hr_lines(int n, int count) {
    int drawn = 0;
    for (int i = 0; i < count;) {
        int run = 1;
        while (i + run < count && s_fbl_at[i + run] == s_fbl_at[i + run - 1] + 6) ++run;
        const int first = s_fbl_at[i];
        if (first > drawn) draw_arrays(GL_TRIANGLES, drawn, first - drawn);
        // Lines go through the line program (the triangle program's geometry stage takes
        // triangles only).
        use_draw_program(gl_geo_line_program());
        draw_arrays(GL_LINES, n + 2 * i, 2 * run);
        use_draw_program(s_geo_prog);
        drawn = s_fbl_at[i + run - 1] + 6;
        i += run;
    }
    if (n > drawn) draw_arrays(GL_TRIANGLES, drawn, n - drawn);
}

void bcls_end_geo(int semi, int mask_set, int mask_check) {
    p_glUseProgram(s_geo_prog);
    p_glUniform1i(s_geo_uBcls, 0);
    p_glUniform1i(s_geo_uBadd, 0);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    blend_for(semi);
    mask_stencil(mask_set, mask_check);
}

void bcls_geo_replay(int semi, int mask_set, int mask_check, int cls, int count) {
    bcls_passes(s_geo_uBcls, s_geo_uBadd, semi, cls, [&] { draw_arrays(GL_TRIANGLES, 0, count); });
    bcls_end_geo(semi, mask_set, mask_check);
}

namespace {

// The batch's wide draw goes through the draw queue (windows exist, or the wide queue is on
// without a window system).
bool wide_queued_route(bool triangles) {
    if (!triangles || s_ws_ablate != 0) return false;
    return (s_hiw && s_hiw_n > 0) || (!s_hiw && hiw_wide_queue_on());
}

// A batch drawn straight into the wide target comes after the wide draws still queued.
void wide_direct_order(bool route, bool queued) {
    if (route && !queued && hiw_queue_wide_entries() > 0) hiw_flush_pending_queue(kSiteWideDirect);
}

}  // namespace

void flush_flat_batch_impl() {
    const int n = s_fb_n, lines = s_fbl_n;
    s_fb_n = 0;
    s_fbl_n = 0;
    if (n <= 0 || !s_raster_ok) return;
    wide_stencil_ready();
    const bool wide_route = g_wide_cur && !s_wide_suppress && s_ws_ablate != 1;
    const bool wide_queue = wide_queued_route(s_fb_mode == GL_TRIANGLES);
    wide_direct_order(wide_route, wide_queue);
    hr_begin();
    blend_for(s_fb_semi);
    mask_stencil(s_fb_mask, s_mask_check);
    const GLuint prog = s_fb_mode == GL_LINES ? gl_geo_line_program() : s_geo_prog;
    use_draw_program(prog);
    p_glBindVertexArray(s_geo_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    int total = n;
    if (lines > 0) {
        std::copy(s_fbl, s_fbl + 2 * lines, s_fb + n);
        total += 2 * lines;
    }
    p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(GlFlatVertex)), s_fb, GL_STREAM_DRAW);
    const int depth = s_fb_mode == GL_TRIANGLES ? s_fb_depth : 0;
    depth_apply_ex(depth, 0);
    draw_flat_vertices(n, lines);
    // The glow mask of the post effects (marked while they want it), under the batch's depth test.
    const bool glow = s_bcls_on && !s_fg_drawing && s_fb_depth != 2;
    if (glow) {
        bcls_passes(p_glGetUniformLocation(prog, "u_bcls"), p_glGetUniformLocation(prog, "u_badd"), s_fb_semi,
                    lines > 0 ? -1 : s_fb_b3d, [&] { draw_flat_vertices(n, lines); });
        bcls_end_geo(s_fb_semi, s_fb_mask, s_mask_check);
    }
    if (depth) depth_restore_ex(depth, 0, n);
    // The same vertices again into the native-wide target, listed lines as their quads: queued
    // (with the window tiles' copy) or drawn here.
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    const int fast = !g_ws_bd_stretch_on && s_wide_fast;
    int to_queue = 0;
    if (wide_route) {
        vertex_box(s_fb, n, &x0, &x1, &y0, &y1);
        if (wide_queue) wide_batch_begin(prog, s_fb_gate, x0, x1, y0, y1, fast, &to_queue);
    }
    bool direct = wide_route && !wide_queue;
    if (s_fb_mode == GL_TRIANGLES) {
        s_hq_depth_cur = static_cast<u8>(depth);
        s_hq_b3d_cur = static_cast<u8>(s_fb_b3d);
        if (to_queue) {
            if (!hiw_enqueue_geo(s_fb, n, s_fb_semi, s_fb_mask, 1, s_fb_gate)) {
                // The queue could not take it and was replayed: this batch draws itself.
                direct = true;
                use_draw_program(prog);
                p_glBindVertexArray(s_geo_vao);
                p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
                p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(GlFlatVertex)), s_fb,
                               GL_STREAM_DRAW);
            }
        } else if (s_hiw && s_hiw_n > 0) {
            // The window tiles replay the batch, listed lines as their quads.
            hiw_enqueue_geo(s_fb, n, s_fb_semi, s_fb_mask, 0, s_fb_gate);
        }
        s_hq_depth_cur = 0;
        s_hq_b3d_cur = 0;
    }
    if (direct) {
        p_glUseProgram(prog);
        blend_for(s_fb_semi);
        mask_stencil(s_fb_mask, s_mask_check);
        const int w = wide_batch_begin(prog, s_fb_gate, x0, x1, y0, y1, fast);
        if (w == 1) {
            depth_apply_ex(depth, 0);
            draw_arrays(static_cast<GLenum>(s_fb_mode), 0, n);
            if (glow) {
                // Listed lines are their quads in the triangle stream here; the batch's glow class.
                bcls_passes(p_glGetUniformLocation(prog, "u_bcls"), p_glGetUniformLocation(prog, "u_badd"),
                            s_fb_semi, lines > 0 ? -1 : s_fb_b3d,
                            [&] { draw_arrays(static_cast<GLenum>(s_fb_mode), 0, n); });
                blend_for(s_fb_semi);
                mask_stencil(s_fb_mask, s_mask_check);
            }
            if (depth) depth_restore_ex(depth, 0, n);
        }
        if (w) wide_batch_end(prog);
    }
    restore_after_flush();
}

void flush_line_batch() {
    if (s_fb_n > 0) {
        batch_site_note(1, kSiteLineBatch);
        flush_flat_batch_impl();
    }
}

// ---- Flushing the textured batch ----

void tex_draw_passes_ex(int count, int semi, int mask_set, int mask_check, int track_stencil, int b3d) {
    p_glUniform1i(s_tex_cur->semimode, semi < 0 ? 0 : semi);
    p_glStencilMask(1);
    p_glEnable(GL_STENCIL_TEST);
    // The blending and mask stencil of the last colour pass, set again after the glow-mask passes.
    int blend = semi;  // -1 off, 4 dual source, else the mode
    bool stencil = true;
    GLenum func = GL_ALWAYS, op = GL_REPLACE;
    GLint ref = mask_set;
    if (semi < 0) {
        p_glDisable(GL_BLEND);
        p_glUniform1i(s_tex_cur->semipass, 0);
        if (!mask_check) {
            p_glStencilFunc(GL_ALWAYS, mask_set, 1);
            p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            draw_arrays(GL_TRIANGLES, 0, count);
            // Texels with bit 15 stored a mask bit the stencil did not take.
            if (!mask_set && track_stencil) s_stencil_valid = 0;
        } else {
            func = GL_EQUAL;
            ref = 0;
            op = mask_set ? GL_INVERT : GL_KEEP;
            p_glStencilFunc(func, ref, 1);
            p_glStencilOp(GL_KEEP, GL_KEEP, op);
            draw_arrays(GL_TRIANGLES, 0, count);
            // Bit-15 texels that passed take stencil 1.
            p_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            p_glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
            p_glUniform1i(s_tex_cur->semipass, 2);
            draw_arrays(GL_TRIANGLES, 0, count);
            p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            p_glUniform1i(s_tex_cur->semipass, 0);
        }
    } else if (semi == 4 && !mask_check) {
        apply_dual_source_blend();
        p_glUniform1i(s_tex_cur->semipass, 0);
        if (!mask_set) {
            stencil = false;
            p_glDisable(GL_STENCIL_TEST);
            if (track_stencil) s_stencil_valid = 0;
        } else {
            ref = 1;
            p_glStencilFunc(GL_ALWAYS, 1, 1);
            p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        }
        draw_arrays(GL_TRIANGLES, 0, count);
    } else {
        // Two passes: texels without bit 15 are opaque, those with it blend and carry the mask bit.
        p_glDisable(GL_BLEND);
        if (!mask_check) {
            p_glStencilFunc(GL_ALWAYS, mask_set, 1);
            p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        } else {
            p_glStencilFunc(GL_EQUAL, 0, 1);
            p_glStencilOp(GL_KEEP, GL_KEEP, mask_set ? GL_INVERT : GL_KEEP);
        }
        p_glUniform1i(s_tex_cur->semipass, 1);
        draw_arrays(GL_TRIANGLES, 0, count);
        apply_psx_blend(semi);
        func = mask_check ? GL_EQUAL : GL_ALWAYS;
        ref = mask_check ? 0 : 1;
        op = mask_check ? GL_INVERT : GL_REPLACE;
        p_glStencilFunc(func, ref, 1);
        p_glStencilOp(GL_KEEP, GL_KEEP, op);
        p_glUniform1i(s_tex_cur->semipass, 2);
        draw_arrays(GL_TRIANGLES, 0, count);
        p_glUniform1i(s_tex_cur->semipass, 0);
    }
    // The glow mask of the post effects, in every surface the batch is drawn into.
    if (!s_bcls_on || s_fg_drawing || s_tex_cur->bcls < 0) return;
    bcls_passes(s_tex_cur->bcls, -1, semi, b3d, [&] { draw_arrays(GL_TRIANGLES, 0, count); });
    if (blend < 0) {
        p_glDisable(GL_BLEND);
    } else if (blend == 4) {
        apply_dual_source_blend();
    } else {
        apply_psx_blend(blend);
    }
    if (stencil) {
        p_glEnable(GL_STENCIL_TEST);
        p_glStencilMask(1);
        p_glStencilFunc(func, ref, 1);
        p_glStencilOp(GL_KEEP, GL_KEEP, op);
    } else {
        p_glDisable(GL_STENCIL_TEST);
    }
}

void flush_tex_batch_impl() {
    const int n = s_tb_n;
    s_tb_n = 0;
    const int plain = s_tb_plain, dither = s_tb_dither;
    int needs = s_tb_needs;
    s_tb_plain = 1;
    s_tb_dither = 0;
    s_tb_needs = 0;
    if (!s_perf_freq) s_perf_freq = std::max<u64>(1, SDL_GetPerformanceFrequency());
    const u64 t0 = SDL_GetPerformanceCounter();
    ++s_cw_batches;
    ++s_cw_flush_depth;
    ++s_batch_total;
    gl_page_cache_batch_done();
    if (n > 0 && s_raster_ok) {
        wide_stencil_ready();
        const bool windows = s_hiw && s_hiw_n > 0;
        const bool wide_route = g_wide_cur && s_ws_ablate != 1;
        const bool wide_queue = wide_queued_route(true);
        wide_direct_order(wide_route, wide_queue);
        hr_begin();
        GLuint vram = s_raw_tex, palette = s_raw_tex;
        if (s_tb_bank_tex) {
            vram = s_tb_bank_tex;
            palette = s_tb_bank_live_clut ? s_raw_tex : s_tb_bank_tex;
            needs |= kTexNeedsSizeCheck;
        }
        if (s_tb_semi == 4) needs |= kTexNeedsDualSource;
        const GLuint prog = !plain ? s_tex_prog : gl_tex_plain_program(dither, needs);
        // A program that reads decoded pages reads them from the page cache.
        if (gl_tex_program_reads_pages(prog)) vram = gl_page_cache_texture();
        use_draw_program(prog);
        bind_textured_resources(vram, palette, s_tb_hd_tex);
        p_glUniform1i(s_tex_cur->maskset, s_tb_mask);
        p_glUniform1i(s_tex_cur->plain, plain);
        p_glBindVertexArray(s_tex_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
        p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(GlTexVertex)), s_tb, GL_STREAM_DRAW);
        depth_apply_ex(s_tb_depth, 1);
        tex_draw_passes_ex(n, s_tb_semi, s_tb_mask, s_mask_check, 1, s_tb_b3d);
        if (s_tb_depth) depth_restore_ex(s_tb_depth, 1, n);
        // Into the window tiles and the native-wide target: queued, or drawn here.
        float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        const int fast = s_tb_gate == 0 && s_wide_fast;
        int to_queue = 0;
        if (wide_route) {
            vertex_box(s_tb, n, &x0, &x1, &y0, &y1);
            if (wide_queue) wide_batch_begin(prog, s_tb_gate, x0, x1, y0, y1, fast, &to_queue);
        }
        bool direct = wide_route && !wide_queue;
        // With ablation the tiles still take the batch, without the wide target.
        const bool tiles = windows && hiw_tiles_meet_area();
        if (to_queue || tiles) {
            s_hq_depth_cur = static_cast<u8>(s_tb_depth);
            s_hq_b3d_cur = static_cast<u8>(s_tb_b3d);
            HiwQueueEntry* e = hiw_enqueue(1, s_tb, n, 27, s_tb_semi, s_tb_mask, prog, vram, palette, s_tb_hd_tex);
            s_hq_depth_cur = 0;
            s_hq_b3d_cur = 0;
            if (e && to_queue) {
                hiw_wide_set(e, s_tb_gate);
            } else if (!e) {
                if (hiw_queue_size() > 0) {
                    hiw_flush_pending_queue(kSiteWideDirect);
                    use_draw_program(prog);
                    bind_textured_resources(vram, palette, s_tb_hd_tex);
                    p_glUniform1i(s_tex_cur->maskset, s_tb_mask);
                    p_glUniform1i(s_tex_cur->plain, plain);
                    p_glBindVertexArray(s_tex_vao);
                    p_glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
                    p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(GlTexVertex)), s_tb,
                                   GL_STREAM_DRAW);
                }
                direct = direct || to_queue;
            }
        }
        if (direct) {
            const int w = wide_batch_begin(prog, s_tb_gate, x0, x1, y0, y1, fast);
            if (w == 1) {
                depth_apply_ex(s_tb_depth, 1);
                tex_draw_passes_ex(n, s_tb_semi, s_tb_mask, s_mask_check, 0, s_tb_b3d);
                if (s_tb_depth) depth_restore_ex(s_tb_depth, 1, n);
            }
            if (w) wide_batch_end(prog);
        }
        restore_after_flush();
    }
    if (--s_cw_flush_depth == 0)
        s_cw_flush_ms += static_cast<double>(SDL_GetPerformanceCounter() - t0) * 1000.0 / static_cast<double>(s_perf_freq);
}

void gl_flush_batches(int site) {
    if (s_fb_n > 0) {
        batch_site_note(1, site);
        flush_flat_batch_impl();
    }
    if (s_tb_n > 0) {
        batch_site_note(0, site);
        flush_tex_batch_impl();
    }
}

// ---- Full-band rectangles ----

void wide_full_band_rect(int y, int h, u16 c, int semi) {
    if (!g_wide_cur || s_ws_ablate == 1 || h <= 0 || !s_raster_ok) return;
    wide_stencil_ready();
    hiw_flush_pending_queue(kSiteFullBand);
    if (!s_mask_check) wst_add(wide_cur_slot(), 0, y, g_wide_w, y + h);
    use_draw_program(s_geo_prog);
    wide_full_band_begin(s_geo_prog);
    blend_for(semi);
    mask_stencil(s_mask_set, s_mask_check);
    const float r = static_cast<float>((c & 31) << 3) / 255.0f, g = static_cast<float>(((c >> 5) & 31) << 3) / 255.0f,
                b = static_cast<float>(((c >> 10) & 31) << 3) / 255.0f, code = static_cast<float>(s_mask_set);
    const float X1 = static_cast<float>(g_wide_w), Y0 = static_cast<float>(y), Y1 = static_cast<float>(y + h);
    const GlFlatVertex v[6] = {{0, Y0, r, g, b, code},  {X1, Y0, r, g, b, code}, {0, Y1, r, g, b, code},
                               {X1, Y0, r, g, b, code}, {X1, Y1, r, g, b, code}, {0, Y1, r, g, b, code}};
    p_glBindVertexArray(s_geo_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof v), v, GL_STREAM_DRAW);
    if (s_ws_ablate != 2) draw_arrays(GL_TRIANGLES, 0, 6);
    wide_full_band_end(s_geo_prog);
    restore_after_flush();
}

// ---- Backdrop gate ----

int bd_prim_gate(const int xs[3], int textured) {
    (void)xs;
    if (g_wide_w <= 0 || !g_ws_bd_stretch_on) return 0;
    // On the render thread the primitive was decoded frames ago: its class and the
    // presentation state travelled with the command.
    const bool rt = rt_on_render_thread() != 0;
    if (!textured && (rt ? s_rths_flat_bd : gpu_ws_nw_flat_backdrop_enabled())) return 1;
    // The widescreen engine's backdrop class of the primitive being decoded (as the software
    // rasterizer stretches it): 1 stretched backdrop, 2 textured edge.
    return (rt ? s_rthx_backdrop : psx_ws_prim_in_backdrop()) & 3;
}

// ---- Coherence ring ----

void coh_record(int kind, int x0, int y0, int x1, int y1) {
    GlCohEvent& e = s_coh_ring[s_coh_seq & (kCohRing - 1)];
    // The host video loop's own frame counter (the render thread reads it while that thread
    // counts on), so the ring's frames are those of the other rings.
    e.frame = static_cast<u32>(__atomic_load_n(&s_frame_count, __ATOMIC_RELAXED));
    e.kind = static_cast<u8>(kind);
    e.x0 = static_cast<i16>(x0);
    e.y0 = static_cast<i16>(y0);
    e.x1 = static_cast<i16>(x1);
    e.y1 = static_cast<i16>(y1);
    ++s_coh_seq;
    if (kind != 1 && kind != 2 && kind != 4 && kind != 5) return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, 1023);
    y1 = std::min(y1, 511);
    if (x1 < x0 || y1 < y0) return;
    for (int ty = y0 >> 4; ty <= (y1 >> 4); ++ty)
        for (int tx = x0 >> 4; tx <= (x1 >> 4); ++tx) s_present_dirty[ty] |= 1ull << tx;
    ++s_probe_dirty_marks;
}

u64 gl_renderer_coh_total() {
    gl_renderer_render_thread_sync("coh_total");
    return s_coh_seq;
}

int gl_renderer_coh_get(u64 n, GlCohEvent* out) {
    gl_renderer_render_thread_sync("coh_get");
    if (n >= s_coh_seq || s_coh_seq - n > kCohRing) return 0;
    if (out) *out = s_coh_ring[n & (kCohRing - 1)];
    return 1;
}
