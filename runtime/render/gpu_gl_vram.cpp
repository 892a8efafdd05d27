// OpenGL back end: the two copies of VRAM. CPU-side changes (pokes, transfers, restages) land in
// the CPU copy first and are queued as rectangles that one flush uploads into the scaled surface
// and the raw texture; copies and fills work on the GPU surfaces; reads make the CPU copy current
// from the raw texture, which the pack keeps in step with the scaled surface.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/render_thread.h"
#include "runtime/texpack/hd_textures.h"

// Keeps the guest's VRAM in a CPU array and on the GPU, as a scaled colour surface and a 1x raw
// texture, and tracks which side is behind with rectangles. A CPU write changes s_vram, joins the
// upload list and reaches both GPU forms in flush_cpu_upload; a GPU copy or fill marks
// s_pack_dirty and, when the CPU must see it, s_cpu_dirty. A read goes the other way through
// ensure_cpu: uploads, then pack, then glReadPixels. Guest writes first pass render_pass_guard and
// depth24_upload_policy, and that order matters because the policy may itself read back into
// s_vram.
i32 s_depth24_skip_up = 0;
u64 s_probe_dirty_marks = 0;
// While s_fg_drawing is set, packing waits and copies and fills stay on the GPU.
i32 s_fg_drawing = 0, s_fg_broken = 0;
// An HD switch asked for while a transfer is open is remembered in s_hd_authority_pending and
// carried out when the transfer closes.
i32 s_hd_authority_pending = 0, s_rth_a0_open = 0;
i32 s_force_present_remaining = 0;
i32 s_scratch_refused_logged = 0;
u64 s_pass_leaks = 0;
// Made on the first pack that uses it; zero means not made yet.
GLuint s_raw_pbo = 0;

namespace {

constexpr int kW = 1024, kH = 512;

// Tests force the journal's answer for writes outside a pass; -1 asks the journal.
int s_pass_answer = -1;

// The cache starts at -1 and then holds the answer, so the environment is read once. An unset or
// empty variable, or one starting with 0, counts as off.
bool env_on(const char* name, int* cache) {
    if (*cache < 0) {
        const char* v = psx_env_str(name);
        *cache = (v && *v && v[0] != '0') ? 1 : 0;
    }
    return *cache == 1;
}
int s_pbo_env = -1, s_diag_env = -1;

// The render thread draws from its private image and leaves the display's questions (24-bit
// mode, read-backs into the guest's VRAM) to the emulation thread.
bool on_render_thread() { return rt_on_render_thread() != 0; }

// In these modes copies and fills outside a pass are run on the CPU copy as well, so GPU work does
// not mark that copy as out of date.
bool authority_mode() { return s_cpu_auth_dual || s_hd_native_authority; }

// Streams two triangles in VRAM units over the corners given, with x1 and y1 exclusive; the
// viewport brings them to the surface's scale.
void unit_vertices(float x0, float y0, float x1, float y1) {
    const GlBlitVertex v[6] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x0, y1}, {x1, y1}};
    p_glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
}

void restore_state() {
    gl_reset_draw_state();
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Leaves scissor and stencil tests on, so the caller must set a scissor rectangle and the stencil
// function for each piece before drawing. A 1x source is passed with div equal to the surface
// scale, and a source already at that scale with 1.
void blit_begin(GLuint src_tex, int div, int off_x, int off_y, int maskset) {
    const int S = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glViewport(0, 0, kW * S, kH * S);
    p_glEnable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glUseProgram(s_blit_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, src_tex);
    p_glUniform1i(s_uBlitSrc, 0);
    p_glUniform1i(s_uBlitMaskset, maskset);
    p_glUniform1i(s_uBlitSrcDiv, div);
    p_glUniform2i(s_uBlitSrcOff, off_x, off_y);
    p_glBindVertexArray(s_blit_vao);
    p_glEnable(GL_STENCIL_TEST);
    // Limits stencil writes to bit 0, the mirror of the mask bit.
    p_glStencilMask(1);
}

// The two passes that keep stencil bit 0 equal to the mask bit: source texels with mask bit 0,
// then those with mask bit 1.
void stp_passes_upload() {
    // An upload replaces pixels whatever their mask bit, so both passes use GL_ALWAYS and the
    // reference value becomes the new stencil bit.
    p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    p_glStencilFunc(GL_ALWAYS, 0, 1);
    p_glUniform1i(s_uBlitPass, 1);
    p_glDrawArrays(GL_TRIANGLES, 0, 6);
    p_glStencilFunc(GL_ALWAYS, 1, 1);
    p_glUniform1i(s_uBlitPass, 2);
    p_glDrawArrays(GL_TRIANGLES, 0, 6);
}

// `pass` is the bound blit program's pass uniform.
void stp_passes_copy(GLint pass) {
    if (!s_mask_check) {
        p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        // With mask setting on, texels without the mask bit must also leave a 1 behind; those of
        // the second pass leave a 1 in any case.
        p_glStencilFunc(GL_ALWAYS, s_mask_set ? 1 : 0, 1);
        p_glUniform1i(pass, 1);
        p_glDrawArrays(GL_TRIANGLES, 0, 6);
        p_glStencilFunc(GL_ALWAYS, 1, 1);
        p_glUniform1i(pass, 2);
        p_glDrawArrays(GL_TRIANGLES, 0, 6);
        return;
    }
    // Only pixels whose stencil bit is 0 may be overwritten. The reference has to be 0 for that
    // test, so GL_REPLACE could not write a 1; inverting the bit, known to be 0 where the test
    // passes, does.
    p_glStencilFunc(GL_EQUAL, 0, 1);
    p_glStencilOp(GL_KEEP, GL_KEEP, s_mask_set ? GL_INVERT : GL_KEEP);
    p_glUniform1i(pass, 1);
    p_glDrawArrays(GL_TRIANGLES, 0, 6);
    p_glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    p_glUniform1i(pass, 2);
    p_glDrawArrays(GL_TRIANGLES, 0, 6);
}

// Packs the rectangle without gaps into s_conv, five bits per channel moved to the top of each
// byte and the mask bit spread over alpha. The value 0x801F, full red with the mask bit, becomes
// 0xFF0000F8.
void convert_rect(const GlDirtyRect& r) {
    const int w = r.x1 - r.x0 + 1;
    u32* out = reinterpret_cast<u32*>(s_conv);
    for (int y = r.y0; y <= r.y1; ++y) {
        const u16* src = s_vram + static_cast<size_t>(y) * kW + r.x0;
        for (int i = 0; i < w; ++i) {
            const u32 p = src[i];
            *out++ = ((p & 31) << 3) | (((p >> 5) & 31) << 11) | (((p >> 10) & 31) << 19) |
                     ((p & 0x8000) ? 0xFF000000u : 0u);
        }
    }
}

u64 ticks() { return SDL_GetPerformanceCounter(); }

void log_refusal(const char* kind, int x, int y, int w, int h) {
    // Prints the first eight refusals and counts all of them, so a pass that keeps writing outside
    // its area does not flood the log.
    if (s_pass_leaks < 8)
        std::fprintf(stderr, "halcyne: render pass refused %s %d,%d %dx%d outside %d,%d %dx%d\n", kind, x, y, w, h,
                     s_pass_x, s_pass_y, s_pass_w, s_pass_h);
    ++s_pass_leaks;
}

// Tiles are 16x16 pixels, so the 64 columns of a row fit one 64-bit word. Corners are inclusive: x
// from 20 to 40 marks bits 1 and 2. The coordinates must already lie inside VRAM.
void mark_present_tiles(int x0, int y0, int x1, int y1) {
    for (int ty = y0 >> 4; ty <= (y1 >> 4); ++ty)
        for (int tx = x0 >> 4; tx <= (x1 >> 4); ++tx) s_present_dirty[ty] |= 1ull << tx;
}

}  // namespace

// ---- Dirty records ----

void dirty_grow(GlDirtyRect* r, int x0, int y0, int x1, int y1) {
    // Corners are inclusive. The result is a bounding box, so two distant areas also take in the
    // pixels between them.
    if (!r->valid) {
        *r = GlDirtyRect{x0, y0, x1, y1, 1};
        return;
    }
    r->x0 = std::min(r->x0, x0);
    r->y0 = std::min(r->y0, y0);
    r->x1 = std::max(r->x1, x1);
    r->y1 = std::max(r->y1, y1);
}

// ---- The pending-upload list ----

void up_add(int x0, int y0, int x1, int y1) {
    // Clips only the far edges; callers pass x0 and y0 that are not negative.
    x1 = std::min(x1, kW - 1);
    y1 = std::min(y1, kH - 1);
    if (x1 < x0 || y1 < y0) return;
    for (int i = 0; i < s_up_nrects; ++i) {
        GlDirtyRect& e = s_up_rects[i];
        // The list holds areas, not pixels: the flush reads s_vram as it is then, so repeated
        // writes to a listed area need no new entry.
        if (x0 >= e.x0 && y0 >= e.y0 && x1 <= e.x1 && y1 <= e.y1) return;
        if (x0 <= e.x0 && y0 <= e.y0 && x1 >= e.x1 && y1 >= e.y1) {
            e = GlDirtyRect{x0, y0, x1, y1, 1};
            return;
        }
        // Joins only rectangles whose union is again an exact rectangle. A looser box would upload
        // CPU pixels over GPU drawing that has not been read back. Columns 0 to 15 and 16 to 31
        // over the same rows become 0 to 31.
        if (y0 == e.y0 && y1 == e.y1 && x0 <= e.x1 + 1 && x1 >= e.x0 - 1) {
            e.x0 = std::min(e.x0, x0);
            e.x1 = std::max(e.x1, x1);
            return;
        }
        if (x0 == e.x0 && x1 == e.x1 && y0 <= e.y1 + 1 && y1 >= e.y0 - 1) {
            e.y0 = std::min(e.y0, y0);
            e.y1 = std::max(e.y1, y1);
            return;
        }
    }
    if (s_up_nrects < 16) {
        s_up_rects[s_up_nrects++] = GlDirtyRect{x0, y0, x1, y1, 1};
        return;
    }
    // A full list is sent up rather than merged, for the same reason: a merged box could cover
    // newer GPU pixels.
    if (s_raster_ok) {
        flush_cpu_upload();
        s_up_rects[0] = GlDirtyRect{x0, y0, x1, y1, 1};
        s_up_nrects = 1;
        return;
    }
    // Without a working rasterizer no GPU drawing can be lost, so one box around everything is
    // enough.
    GlDirtyRect b{x0, y0, x1, y1, 1};
    for (int i = 0; i < s_up_nrects; ++i) dirty_grow(&b, s_up_rects[i].x0, s_up_rects[i].y0, s_up_rects[i].x1,
                                                     s_up_rects[i].y1);
    s_up_rects[0] = b;
    s_up_nrects = 1;
}

// Splits a transfer that wraps at the VRAM edges. At x 1000 a width of 100 queues columns 1000 to
// 1023 and 0 to 75; wrapping both ways gives four rectangles.
void up_add_transfer(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    x &= kW - 1;
    y &= kH - 1;
    w = std::min(w, kW);
    h = std::min(h, kH);
    const int r = x + w, b = y + h;
    up_add(x, y, std::min(r, kW) - 1, std::min(b, kH) - 1);
    if (r > kW) up_add(0, y, r - kW - 1, std::min(b, kH) - 1);
    if (b > kH) up_add(x, 0, std::min(r, kW) - 1, b - kH - 1);
    if (r > kW && b > kH) up_add(0, 0, r - kW - 1, b - kH - 1);
}

void flush_cpu_upload() {
    const bool diag = env_on("PSX_RUNTIME_PERF_DIAG", &s_diag_env);
    // Draws queued before the CPU write must run on the old VRAM contents, so they go out before
    // the upload changes them.
    gl_flush_batches(kSiteUploadFlush);
    hiw_flush_pending_queue(kSiteUploadFlush);
    GlDirtyRect rects[16];
    const int n = s_up_nrects;
    // The list is copied and emptied first, so the work below runs on a fixed set of rectangles.
    std::memcpy(rects, s_up_rects, sizeof rects);
    s_up_nrects = 0;
    if (diag) {
        ++s_rt_up_diag[0];
        s_rt_up_diag[1] += static_cast<u64>(n);
    }
    for (int i = 0; i < n; ++i) {
        const GlDirtyRect& r = rects[i];
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        coh_record(1, r.x0, r.y0, r.x1, r.y1);
        // Cached pages over this area were made from the old texels.
        gl_page_cache_invalidate(r.x0, r.y0, r.x1, r.y1);
        const u64 t0 = diag ? ticks() : 0;
        convert_rect(r);
        const u64 t1 = diag ? ticks() : 0;
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, s_up_tex);
        // The converted pixels lie without gaps, so the row length is the rectangle's own width.
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, s_conv);
        p_glBindTexture(GL_TEXTURE_2D, s_raw_tex);
        // The raw texture is fed straight from s_vram, whose rows are 1024 texels apart, hence the
        // row length; it goes back to 0 afterwards so later uploads are not read with that stride.
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, kW);
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                          s_vram + static_cast<size_t>(r.y0) * kW + r.x0);
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (diag) {
            s_rt_up_diag[2] += static_cast<u64>(w) * static_cast<u64>(h);
            s_rt_up_diag[3] += t1 - t0;
            s_rt_up_diag[4] += ticks() - t1;
        }
    }
    if (n == 0) return;
    const u64 t2 = diag ? ticks() : 0;
    const int S = s_hr_scale;
    // All rectangles are in the upload texture by now, so one setup serves the blits of the whole
    // list.
    blit_begin(s_up_tex, S, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
        const GlDirtyRect& r = rects[i];
        // The inclusive corners need the + 1: columns 16 to 31 at scale 4 give a scissor from 64
        // with width 64.
        p_glScissor(r.x0 * S, r.y0 * S, (r.x1 - r.x0 + 1) * S, (r.y1 - r.y0 + 1) * S);
        unit_vertices(static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1 + 1),
                      static_cast<float>(r.y1 + 1));
        stp_passes_upload();
    }
    // The state is reset before the tiles are refreshed, which happens only once the surface holds
    // the new pixels.
    restore_state();
    for (int i = 0; i < n; ++i)
        hiw_refresh_rect(rects[i].x0, rects[i].y0, rects[i].x1 - rects[i].x0 + 1, rects[i].y1 - rects[i].y0 + 1);
    if (diag) s_rt_up_diag[5] += ticks() - t2;
}

void flush_pending_uploads() {
    if (s_raster_ok && s_up_nrects) flush_cpu_upload();
}

// Brings the raw texture up to date over s_pack_dirty. Callers check that the rectangle is valid
// and the rasterizer is up; its valid flag is cleared here before the work starts.
void pack_flush() {
    hiw_flush_pending_queue(kSitePack);
    const GlDirtyRect d = s_pack_dirty;
    s_pack_dirty.valid = 0;
    coh_record(6, d.x0, d.y0, d.x1, d.y1);
    const int w = d.x1 - d.x0 + 1, h = d.y1 - d.y0 + 1;
    if (w <= 0 || h <= 0) return;
    gl_page_cache_invalidate(d.x0, d.y0, d.x1, d.y1);
    // Under HD authority the CPU copy is the reference, so the raw texture is filled from s_vram
    // and not from the scaled surface.
    if (s_hd_native_authority) {
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, s_raw_tex);
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, kW);
        const u16* src = s_vram + static_cast<size_t>(d.y0) * kW + d.x0;
        bool done = false;
        if (env_on("PSX_GL_PBO_UPLOAD", &s_pbo_env)) {
            if (!s_raw_pbo) p_glGenBuffers(1, &s_raw_pbo);
            if (s_raw_pbo) {
                // Counts from the first texel to the last one used, not whole rows, so the copy
                // does not read past the end of s_vram. Ten rows of width 64 take (9 * 1024 + 64)
                // * 2 = 18560 bytes.
                const size_t bytes = (static_cast<size_t>(d.y1 - d.y0) * kW + static_cast<size_t>(w)) * 2;
                p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, s_raw_pbo);
                p_glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), src, GL_STREAM_DRAW);
                // With the unpack buffer bound, the null pointer means offset 0 in that buffer.
                p_glTexSubImage2D(GL_TEXTURE_2D, 0, d.x0, d.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
                // Left bound, the buffer would turn the source pointers of later texture uploads
                // into offsets.
                p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
                done = true;
            }
        }
        if (!done) p_glTexSubImage2D(GL_TEXTURE_2D, 0, d.x0, d.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, src);
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_raw_fbo);
    p_glViewport(0, 0, kW, kH);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(d.x0, d.y0, w, h);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    // Whatever the draws before left (window replays, depth passes), the pack writes every
    // channel and tests nothing.
    p_glDisable(GL_DEPTH_TEST);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glUseProgram(s_pack_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_hr_tex);
    p_glUniform1i(s_uPackHr, 0);
    p_glUniform1i(s_uPackScale, s_hr_scale);
    p_glBindVertexArray(s_empty_vao);
    // One triangle without vertex data covers the target, and the scissor cuts it to the dirty
    // rectangle.
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void pack_if_dirty() {
    // While s_fg_drawing holds the pack back the rectangle stays valid, so a later call still does
    // the work.
    if (s_raster_ok && s_pack_dirty.valid && !s_fg_drawing) pack_flush();
}

void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y) {
    const GlDirtyRect& d = s_pack_dirty;
    if (!d.valid) return;
    // Both rectangles have inclusive corners, so sharing a single column or row counts as meeting.
    auto meets = [&](int x0, int y0, int x1, int y1) { return x0 <= d.x1 && x1 >= d.x0 && y0 <= d.y1 && y1 >= d.y0; };
    // The width is in 16-bit VRAM columns: 256 texels take 64 at 4 bits, 128 at 8 bits and 256 at
    // 16 bits.
    const int pw = depth == 0 ? 64 : depth == 1 ? 128 : 256;
    // A negative page_x skips the page test and leaves only the palette to check.
    bool hit = page_x >= 0 && meets(page_x, page_y, page_x + pw - 1, page_y == 0 ? 255 : 511);
    // A palette is one row of 16 or 256 entries; at other depths there is none to test.
    if (!hit && (depth == 0 || depth == 1)) hit = meets(clut_x, clut_y, clut_x + (depth == 0 ? 16 : 256) - 1, clut_y);
    if (!hit) return;
    // Waiting draws go first, so that the pack also takes in what they put on the surface.
    gl_flush_batches(kSiteSamplingPack);
    pack_if_dirty();
}

// ---- 24-bit displays ----

namespace {

struct Band {
    int x, y, span, rows;
};
// The span is in 16-bit columns: a 24-bit pixel takes one and a half, rounded up, so a width of
// 320 spans 480. The lower limits keep the band from being empty.
Band display_band() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return Band{info.display_x & (kW - 1), info.display_y & (kH - 1), std::max(8, (info.width * 3 + 1) >> 1),
                std::max(1, info.height)};
}

bool display_depth24() { return !on_render_thread() && gpu_display_is_depth24(); }

}  // namespace

void depth24_mark_scanout_band() {
    const Band b = display_band();
    // The band is clipped at the right and bottom edges, not wrapped. Growing the record keeps
    // each band shown since the movie began, so a game that alternates two buffers gets both
    // restored.
    const int x1 = std::min(kW - 1, b.x + b.span - 1), y1 = std::min(kH - 1, b.y + b.rows - 1);
    if (x1 < b.x || y1 < b.y) return;
    dirty_grow(&s_d24_skip_fb, b.x, b.y, x1, y1);
}

// Switches s_depth24_skip_up on entering and leaving a 24-bit display and does nothing while the
// mode stays the same. Writes and reads call it before they touch VRAM.
void depth24_upload_policy() {
    const bool d24 = display_depth24();
    if (d24 && !s_depth24_skip_up) {
        // Entering: what is pending goes to the GPU first, so textures sent just before a movie
        // are not lost.
        ensure_cpu();
        flush_pending_uploads();
        s_d24_skip_fb.valid = 0;
        // Set last: with the flag already on, ensure_cpu would drop the GPU's changes instead of
        // reading them back.
        s_depth24_skip_up = 1;
        return;
    }
    if (d24 || !s_depth24_skip_up) return;
    s_depth24_skip_up = 0;
    if (s_raster_ok) {
        if (s_d24_skip_fb.valid) {
            // Draws still queued belong under the restored band, so they are finished before it is
            // uploaded.
            gl_flush_batches(kSiteDepth24);
            hiw_flush_pending_queue(kSiteDepth24);
            GlDirtyRect b = s_d24_skip_fb;
            b.x0 = std::max(0, b.x0);
            b.y0 = std::max(0, b.y0);
            b.x1 = std::min(kW - 1, b.x1);
            b.y1 = std::min(kH - 1, b.y1);
            if (b.x1 >= b.x0 && b.y1 >= b.y0) {
                // Leaving: the band is brought back from the CPU copy, which holds what the guest
                // wrote while the movie ran, instead of being cleared.
                up_add(b.x0, b.y0, b.x1, b.y1);
                mark_present_tiles(b.x0, b.y0, b.x1, b.y1);
            }
            ++s_probe_dirty_marks;
            s_d24_skip_fb.valid = 0;
        }
        flush_pending_uploads();
    }
    // Runs even without a rasterizer, and the whole picture is then presented anew, since the
    // 24-bit frames did not follow the usual dirty marks.
    gpu_depth24_upload_span_reset();
    gl_renderer_invalidate_present();
}

// ---- The render-pass guard ----

bool render_pass_guard(const char* kind, int x, int y, int w, int h) {
    // Outside a pass each write goes ahead unchecked.
    if (!s_pass_active) return true;
    int answer;
    if (s_pass_answer >= 0) {
        // The forced answer works on the rectangle clipped to VRAM. The parameters are copies, so
        // the caller still writes the area it asked for.
        const int x0 = std::max(0, x), y0 = std::max(0, y);
        const int x1 = std::min(kW, x + w), y1 = std::min(kH, y + h);
        x = x0;
        y = y0;
        w = std::max(0, x1 - x0);
        h = std::max(0, y1 - y0);
        answer = s_pass_answer;
    } else {
        // The policy gets pointers and may change the rectangle; the journal and the log below use
        // what it leaves.
        answer = gl_pass_write_policy(&x, &y, &w, &h);
    }
    if (answer == 0) return true;
    // Answer 1: the area is saved in the journal first; when that fails the write is refused.
    if (answer == 1 && gl_pass_journal_write(x, y, w, h)) return true;
    log_refusal(kind, x, y, w, h);
    return false;
}

// ---- Slots: pokes and transfers ----

void glb_vram_write(int x, int y, u16 pixel) {
    x &= kW - 1;
    y &= kH - 1;
    // The guard comes first, so a refused write changes neither copy.
    if (!render_pass_guard("poke", x, y, 1, 1)) return;
    // Has to run before the poke: entering 24-bit mode can read GPU pixels back into s_vram, which
    // would overwrite a pixel written earlier.
    if (s_raster_ok) depth24_upload_policy();
    sw_vram_write(x, y, pixel);
    up_add(x, y, x, y);
}

void glb_vram_transfer_in(int x, int y, int w, int h, const u16* src) {
    if (!render_pass_guard("upload", x, y, w, h)) return;
    if (s_raster_ok) depth24_upload_policy();
    // The CPU copy gets the data in each case. Only the GPU upload can be left out below, and the
    // band restore later takes it from here.
    sw_vram_transfer_in(x, y, w, h, src);
    bool queue = true;
    // During a 24-bit display, large transfers that look like movie frames are not uploaded;
    // smaller ones, such as textures, still are.
    if (s_depth24_skip_up && !on_render_thread() && gpu_display_is_depth24() && w > 0 && h > 0) {
        const Band b = display_band();
        const int tx = x & (kW - 1), ty = y & (kH - 1);
        const bool large = w > 256 || h > 256;
        const bool meets = tx < b.x + b.span && tx + w > b.x && ty < b.y + b.rows && ty + h > b.y;
        const long long area = static_cast<long long>(w) * h, band = static_cast<long long>(b.span) * b.rows;
        // For a 320x240 display the band is 480x240. A frame is a transfer 232 to 256 rows high
        // and at least 360 columns wide, or one covering at least 57600 pixels, half the band.
        const bool frame = (h >= b.rows - 8 && h <= b.rows + 16 && w >= (b.span * 3) >> 2) || area >= (band >> 1);
        if (large && meets && frame) {
            // A transfer of the whole VRAM is uploaded after all, which makes earlier band records
            // pointless, so the record starts again from the present band.
            if (w >= kW && h >= kH) {
                s_d24_skip_fb.valid = 0;
            } else {
                queue = false;
            }
            depth24_mark_scanout_band();
        }
    }
    if (queue) up_add_transfer(x, y, w, h);
    coh_record(9, x, y, x + w - 1, y + h - 1);
}

void gl_renderer_flush_cpu_uploads() {
    // Settles with the render thread first, because the upload list and the GL state are shared
    // with it.
    gl_renderer_render_thread_sync("flush_cpu_uploads");
    if (!s_raster_ok) return;
    gl_flush_batches(kSiteUploadFlush);
    flush_pending_uploads();
}

// ---- Stencil mirror of the mask bit ----

void rebuild_target_stencil(GLuint fbo, int w, int h) {
    // The scratch only grows, each side on its own, so targets of different shapes do not shrink
    // it in turn.
    if (w > s_scratch_w || h > s_scratch_h) {
        s_scratch_w = std::max(s_scratch_w, w);
        s_scratch_h = std::max(s_scratch_h, h);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s_scratch_w, s_scratch_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // Both the blit and the stencil clear obey the scissor, and here they must cover the whole
    // target.
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
    // The colours are copied out first because a texture cannot be sampled while it is attached to
    // the framebuffer being drawn.
    p_glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glViewport(0, 0, w, h);
    p_glDisable(GL_BLEND);
    p_glEnable(GL_STENCIL_TEST);
    p_glStencilMask(1);
    p_glClearStencil(0);
    p_glClear(GL_STENCIL_BUFFER_BIT);
    // Starts from all zeros and writes a 1 for each fragment the stencil program lets through.
    p_glStencilFunc(GL_ALWAYS, 1, 1);
    p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // This draw may only change the stencil; its colour output must not reach the picture.
    p_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    p_glUseProgram(s_stencil_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
    p_glUniform1i(s_uStencilSrc, 0);
    p_glUniform2i(s_uStencilOff, 0, 0);
    p_glBindVertexArray(s_empty_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glDisable(GL_STENCIL_TEST);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Does the same for part of a target, in pieces of at most 2048x2048, so the scratch stays small
// at high scales. An area of 4096x3000 takes two columns of 2048 and rows of 2048 and 952. Parts
// outside the target are cut off first.
void rebuild_target_stencil_tiled(GLuint fbo, int target_w, int target_h, int x, int y, int w, int h) {
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min(w, target_w - x);
    h = std::min(h, target_h - y);
    if (w <= 0 || h <= 0) return;
    const int tw = std::min(w, 2048), th = std::min(h, 2048);
    // If the scratch cannot grow, the target is left untouched, with the stencil it had.
    if (!stage_tex_grow(s_scratch_tex, &s_scratch_w, &s_scratch_h, tw, th, "copy/stencil scratch",
                        &s_scratch_refused_logged))
        return;
    for (int ty = y; ty < y + h; ty += th) {
        for (int tx = x; tx < x + w; tx += tw) {
            const int cw = std::min(tw, x + w - tx), ch = std::min(th, y + h - ty);
            // The scissor of the previous piece is still set and would cut the blit into the
            // scratch.
            p_glDisable(GL_SCISSOR_TEST);
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
            p_glBlitFramebuffer(tx, ty, tx + cw, ty + ch, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            p_glViewport(0, 0, target_w, target_h);
            p_glEnable(GL_SCISSOR_TEST);
            // Holds the clear and the draw to this piece, so pieces already done keep their bits.
            p_glScissor(tx, ty, cw, ch);
            p_glDisable(GL_BLEND);
            p_glEnable(GL_STENCIL_TEST);
            p_glStencilMask(1);
            p_glClearStencil(0);
            p_glClear(GL_STENCIL_BUFFER_BIT);
            p_glStencilFunc(GL_ALWAYS, 1, 1);
            p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            p_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            p_glUseProgram(s_stencil_prog);
            p_glActiveTexture(GL_TEXTURE0);
            p_glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
            p_glUniform1i(s_uStencilSrc, 0);
            // Tells the program where the piece starts, as the scratch holds it at (0, 0).
            p_glUniform2i(s_uStencilOff, tx, ty);
            p_glBindVertexArray(s_empty_vao);
            p_glDrawArrays(GL_TRIANGLES, 0, 3);
            p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
    }
    p_glUseProgram(s_stencil_prog);
    p_glUniform2i(s_uStencilOff, 0, 0);
    p_glUseProgram(0);
    p_glBindVertexArray(0);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void rebuild_mask_stencils() {
    hiw_flush_pending_queue(kSiteStencil);
    const int S = s_hr_scale;
    // At output scale 1 the whole surface is rebuilt; above it only the recorded stale area is,
    // and nothing if none is recorded.
    if (s_out_scale <= 1) {
        rebuild_target_stencil(s_hr_fbo, kW * S, kH * S);
    } else if (s_stencil_stale.valid) {
        const GlDirtyRect& r = s_stencil_stale;
        rebuild_target_stencil_tiled(s_hr_fbo, kW * S, kH * S, r.x0 * S, r.y0 * S, (r.x1 - r.x0 + 1) * S,
                                     (r.y1 - r.y0 + 1) * S);
        // The window tiles hold the stale area at the output scale.
        const int So = s_out_scale;
        for (int i = 0; i < (s_hiw ? s_hiw_n : 0); ++i) {
            const GlHiwTile& t = s_hiw_t[i];
            // A tile covers some columns over the full VRAM height, so only x needs clipping.
            // Stale columns 100 to 199 on a tile at 64 of width 128 give p 100 and q 192, local
            // columns 36 to 127.
            const int p = std::max(r.x0, t.x0), q = std::min(r.x1 + 1, t.x0 + t.w);
            if (p >= q) continue;
            rebuild_target_stencil_tiled(t.fbo, t.w * So, kH * So, (p - t.x0) * So, r.y0 * So, (q - p) * So,
                                         (r.y1 - r.y0 + 1) * So);
        }
    }
    wide_rebuild_stencils();
    s_stencil_stale.valid = 0;
    s_stencil_valid = 1;
}

// ---- Copies ----

namespace {

// One piece of a wrapped rectangle: its VRAM position and where it sits inside the rectangle.
struct Piece {
    int x, y, w, h, ox, oy;
};
// Splits (x, y, w, h) at the VRAM edges into up to four pieces, in the order main, right,
// bottom, corner.
int split_wrapped(int x, int y, int w, int h, Piece out[4]) {
    // Needs x and y inside VRAM and a size of at most 1024x512, so one wrap per axis is enough.
    // With x 1000 and w 100 the main piece is 24 wide and the right one 76, at x 0 with ox 24.
    const int mw = std::min(w, kW - x), mh = std::min(h, kH - y);
    int n = 0;
    out[n++] = Piece{x, y, mw, mh, 0, 0};
    if (x + w > kW) out[n++] = Piece{0, y, x + w - kW, mh, mw, 0};
    if (y + h > kH) out[n++] = Piece{x, 0, mw, y + h - kH, 0, mh};
    if (x + w > kW && y + h > kH) out[n++] = Piece{0, 0, x + w - kW, y + h - kH, mw, mh};
    return n;
}

u8 hi_src[kW];  // per destination column of a tile copy: its source came from a tile

// Draws the destination runs of one tile whose `hi_src` equals `hi` over columns [c0, c1), the
// blit program already prepared.
void tile_copy_runs(const GlHiwTile& t, int c0, int c1, int dy, int h, int So, u8 hi) {
    // Walks the columns and draws each unbroken run as one quad with its own scissor, skipping
    // columns of the other kind.
    for (int r0 = c0; r0 < c1;) {
        if (hi_src[r0] != hi) {
            ++r0;
            continue;
        }
        int r1 = r0;
        while (r1 < c1 && hi_src[r1] == hi) ++r1;
        p_glScissor((r0 - t.x0) * So, dy * So, (r1 - r0) * So, h * So);
        unit_vertices(static_cast<float>(r0), static_cast<float>(dy), static_cast<float>(r1),
                      static_cast<float>(dy + h));
        stp_passes_copy(s_uBhPass);
        r0 = r1;
    }
}

// Lets the caller skip the blit setup for a kind of source that the columns do not contain.
bool has_run(int c0, int c1, u8 hi) {
    for (int c = c0; c < c1; ++c)
        if (hi_src[c] == hi) return true;
    return false;
}

// The copy in the high-resolution tiles (the surface at 1x, its copy already in the copy/stencil
// scratch at (0, 0)): destination columns whose source lies in a tile take that tile's pixels at
// the output scale, the others the 1x source magnified. Chunks of at most the GPU limit's width,
// taken against the direction of the move so an overlapping copy reads its source before writing.
void tile_copy(int sx, int sy, int dx, int dy, int w, int h) {
    // Draws waiting for the tiles must land first, as the copy reads the tiles as its source.
    if (hiw_queue_size() > 0) hiw_flush_queue();
    const int So = std::max(1, s_out_scale);
    int h0 = kW, h1 = 0;
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiwTile& t = s_hiw_t[i];
        const int a = std::max(dx, t.x0), b = std::min(dx + w, t.x0 + t.w);
        if (a >= b) continue;
        h0 = std::min(h0, a);
        h1 = std::max(h1, b);
    }
    // No tile covers a destination column, so the copy on the surface was all there was to do.
    if (h0 >= h1) return;
    // The chunk width is in VRAM columns, so that its scaled width fits a texture: a limit of 4096
    // at scale 8 gives 512, and 600 columns then take two chunks.
    const int K = s_gl_max_dim > 0 ? std::max(1, s_gl_max_dim / So) : h1 - h0;
    const int d = sx - dx, chunks = (h1 - h0 + K - 1) / K;
    for (int k = 0; k < chunks; ++k) {
        // When the copy moves right, the last chunk goes first; otherwise an earlier chunk would
        // overwrite columns that a later one still has to read.
        const int a = h0 + (sx < dx ? chunks - 1 - k : k) * K, b = std::min(h1, a + K);
        std::memset(hi_src + a, 0, static_cast<size_t>(b - a));
        bool bound = false;
        for (int i = 0; i < s_hiw_n; ++i) {
            const GlHiwTile& t = s_hiw_t[i];
            // Source column is destination column plus d, so the chunk is shifted into source
            // space before it is compared with the tile.
            const int p = std::max(a + d, t.x0), q = std::min(b + d, t.x0 + t.w);
            if (p >= q) continue;
            if (!bound) {
                // If the scratch cannot grow, no column of this chunk is flagged, and the whole
                // chunk takes the magnified 1x source instead.
                if (!stage_tex_grow(s_hiw_scratch_tex, &s_hiw_scratch_w, &s_hiw_scratch_h, (b - a) * So, h * So,
                                    "high-resolution copy scratch", &s_hiw_scratch_refused_logged))
                    break;
                bound = true;
                p_glDisable(GL_SCISSOR_TEST);
                p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hiw_scratch_fbo);
            }
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
            p_glBlitFramebuffer((p - t.x0) * So, sy * So, (q - t.x0) * So, (sy + h) * So, (p - d - a) * So, 0,
                                (q - d - a) * So, h * So, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            // Shifts back to destination columns. With sx 100 and dx 300, d is -200 and source
            // column 100 flags column 300.
            std::memset(hi_src + (p - d), 1, static_cast<size_t>(q - p));
        }
        if (bound) {
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        }
        for (int i = 0; i < s_hiw_n; ++i) {
            const GlHiwTile& t = s_hiw_t[i];
            const int c0 = std::max(a, t.x0), c1 = std::min(b, t.x0 + t.w);
            if (c0 >= c1) continue;
            // The two kinds need different source textures and divisors, so each gets its own
            // setup: 0 reads the 1x copy magnified, 1 the tile pixels gathered above.
            for (u8 hi = 0; hi < 2; ++hi) {
                if (!has_run(c0, c1, hi)) continue;
                if (hi) {
                    hiw_blit_begin(&t, s_hiw_scratch_tex, 1, (t.x0 - a) * So, -dy * So, s_mask_set);
                } else {
                    hiw_blit_begin(&t, s_scratch_tex, So, t.x0 - dx, -dy, s_mask_set);
                }
                p_glEnable(GL_STENCIL_TEST);
                p_glStencilMask(1);
                tile_copy_runs(t, c0, c1, dy, h, So, hi);
                restore_state();
            }
        }
    }
}

}  // namespace

void gpu_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (w < 1 || h < 1) return;
    gl_flush_batches(kSiteCopy);
    // Both the draws and the CPU writes before the copy have to be on the surface, as the copy
    // reads its source there.
    flush_pending_uploads();
    // The copy wraps at the VRAM edges, as the console and the software rasterizer do.
    sx &= kW - 1;
    sy &= kH - 1;
    dx &= kW - 1;
    dy &= kH - 1;
    w = std::min(w, kW);
    h = std::min(h, kH);
    const int S = s_hr_scale;
    if (!stage_tex_grow(s_scratch_tex, &s_scratch_w, &s_scratch_h, w * S, h * S, "copy/stencil scratch",
                        &s_scratch_refused_logged))
        return;
    // The source is captured first, so overlapping areas copy as through a separate buffer.
    Piece src[4], dst[4];
    const int ns = split_wrapped(sx, sy, w, h, src), nd = split_wrapped(dx, dy, w, h, dst);
    // A direct texture copy where the driver has one: a software driver then waits once for the
    // draws before it, where a blit is a draw of its own that the copy back waits for again.
    static int copy_image = -1;
    // Asked once and kept, since the answer does not change for the driver; both the entry point
    // and the extension have to be present.
    if (copy_image < 0) copy_image = p_glCopyImageSubData && gl_has_extension("GL_ARB_copy_image") ? 1 : 0;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
    p_glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < ns; ++i) {
        const Piece& p = src[i];
        if (copy_image) {
            p_glCopyImageSubData(s_hr_tex, GL_TEXTURE_2D, 0, p.x * S, p.y * S, 0, s_scratch_tex, GL_TEXTURE_2D, 0,
                                 p.ox * S, p.oy * S, 0, p.w * S, p.h * S, 1);
        } else {
            p_glBlitFramebuffer(p.x * S, p.y * S, (p.x + p.w) * S, (p.y + p.h) * S, p.ox * S, p.oy * S,
                                (p.ox + p.w) * S, (p.oy + p.h) * S, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    blit_begin(s_scratch_tex, 1, 0, 0, s_mask_set);
    for (int i = 0; i < nd; ++i) {
        const Piece& p = dst[i];
        // Moves this piece's surface position to its place in the scratch. At scale 2, a piece at
        // x 0 with ox 24 gets an offset of 48.
        p_glUniform2i(s_uBlitSrcOff, (p.ox - p.x) * S, (p.oy - p.y) * S);
        p_glScissor(p.x * S, p.y * S, p.w * S, p.h * S);
        unit_vertices(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.x + p.w),
                      static_cast<float>(p.y + p.h));
        stp_passes_copy(s_uBlitPass);
    }
    restore_state();
    if (s_hiw && s_hiw_n > 0) {
        // The tile copy handles one unbroken source and destination, so it runs only when neither
        // was split.
        if (ns == 1 && nd == 1) {
            tile_copy(sx, sy, dx, dy, w, h);
        } else {
            // A copy that wraps at an edge may overwrite its own source in a tile before it is
            // read: its tile columns take the copied pixels from the 1x result.
            for (int i = 0; i < nd; ++i) hiw_refresh_rect(dst[i].x, dst[i].y, dst[i].w, dst[i].h);
        }
    }
    for (int i = 0; i < nd; ++i) {
        const Piece& p = dst[i];
        // The raw texture is now behind the surface over this piece; the pack catches up when
        // someone needs it.
        dirty_grow(&s_pack_dirty, p.x, p.y, p.x + p.w - 1, p.y + p.h - 1);
        if (!authority_mode() && !s_depth24_skip_up) {
            dirty_grow(&s_cpu_dirty, p.x, p.y, p.x + p.w - 1, p.y + p.h - 1);
            s_gpu_dirty = 1;
        }
    }
    coh_record(3, sx, sy, sx + w - 1, sy + h - 1);
    coh_record(4, dx, dy, dx + w - 1, dy + h - 1);
}

namespace {

// True when the GPU surface alone may take a copy or fill, with the CPU copy catching up by
// read-back if needed. Otherwise the callers run the software version first and then the GPU one,
// if there is a rasterizer.
bool gpu_side_only() {
    return s_raster_ok && !s_depth24_skip_up && (!authority_mode() || s_pass_active || s_fg_drawing);
}

// The arguments are positional: x, y, w, h and the colour for a fill, or the source, destination
// and size for a copy. Under HD authority the software renderer's faithful flag is on just for
// this call and then put back.
void cpu_side(bool fill, int a, int b, int c, int d, int e, int f) {
    const int faithful = sw_faithful_authority();
    if (s_hd_native_authority) sw_set_faithful_authority(1);
    if (fill) {
        sw_fill_rect(a, b, c, d, static_cast<u16>(e));
    } else {
        sw_copy_rect(a, b, c, d, e, f);
    }
    if (s_hd_native_authority) sw_set_faithful_authority(faithful);
}

}  // namespace

void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    // Only the destination is guarded; reading a source outside the pass area is allowed.
    if (!render_pass_guard("copy", dx, dy, w, h)) return;
    if (s_raster_ok) depth24_upload_policy();
    if (gpu_side_only()) {
        gpu_copy_rect(sx, sy, dx, dy, w, h);
        return;
    }
    cpu_side(false, sx, sy, dx, dy, w, h);
    if (s_raster_ok) gpu_copy_rect(sx, sy, dx, dy, w, h);
}

// ---- Fills ----

void fill_segment(int x, int y, int w, int h, float r, float g, float b) {
    const int S = s_hr_scale;
    p_glScissor(x * S, y * S, w * S, h * S);
    // Alpha 0 stands for a clear mask bit, so the stencil is cleared with it to keep the two
    // equal. The caller must have the surface bound and the scissor test on, as the clear is
    // limited only by the scissor.
    p_glClearColor(r, g, b, 0.0f);
    p_glStencilMask(0xFF);
    p_glClearStencil(0);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The clipping is for the dirty records alone, which must stay inside VRAM.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(kW - 1, x + w - 1), y1 = std::min(kH - 1, y + h - 1);
    if (x1 < x0 || y1 < y0) return;
    dirty_grow(&s_pack_dirty, x0, y0, x1, y1);
    if (!authority_mode() && !s_depth24_skip_up) dirty_grow(&s_cpu_dirty, x0, y0, x1, y1);
}

namespace {

void gpu_fill(int x, int y, int w, int h, u16 c) {
    if (w < 1 || h < 1) return;
    gl_flush_batches(kSiteFill);
    flush_pending_uploads();
    // Full intensity, 31, gives 248 / 255 with accurate blending, the same byte that an upload
    // produces, and 1.0 otherwise.
    auto chan = [](int v) { return s_accurate_blend ? static_cast<float>(v * 8) / 255.0f : static_cast<float>(v) / 31.0f; };
    const float r = chan(c & 31), g = chan((c >> 5) & 31), b = chan((c >> 10) & 31);
    x &= kW - 1;
    y &= kH - 1;
    w = std::min(w, kW);
    h = std::min(h, kH);
    Piece p[4];
    const int n = split_wrapped(x, y, w, h, p);
    const int S = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glViewport(0, 0, kW * S, kH * S);
    p_glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < n; ++i) fill_segment(p[i].x, p[i].y, p[i].w, p[i].h, r, g, b);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The tiles are cleared with the same colour, so they do not go on showing what the fill
    // removed.
    for (int i = 0; i < n; ++i) hiw_clear_rect(p[i].x, p[i].y, p[i].w, p[i].h, r, g, b);
    if (!authority_mode() && !s_depth24_skip_up) s_gpu_dirty = 1;
    coh_record(2, x, y, x + w - 1, y + h - 1);
}

}  // namespace

void glb_fill_rect(int x, int y, int w, int h, u16 c) {
    if (!render_pass_guard("fill", x, y, w, h)) return;
    // A fill also asks for a fresh depth buffer once depth has been used, whichever path paints
    // the colour.
    if (s_depth_used) {
        s_depth_need_clear = 1;
        s_depth_need_reason = 2;
    }
    if (s_raster_ok) depth24_upload_policy();
    if (gpu_side_only()) {
        gpu_fill(x, y, w, h, c);
        return;
    }
    cpu_side(true, x, y, w, h, c, 0);
    if (s_raster_ok) gpu_fill(x, y, w, h, c);
}

// ---- The framebuffer redirect ----

void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint fbo) {
    // While the present thread runs, the window is the current present slot.
    if (fbo == 0 && s_pt_on) {
        // If there is no slot, fbo stays 0 and the window itself is bound.
        if (const GLuint slot = pt_target_fbo()) fbo = slot;
    }
    p_glBindFramebuffer_raw(target, fbo);
}

// ---- Read-back ----

void ensure_cpu() {
    if (!s_raster_ok || !s_gpu_dirty || on_render_thread()) return;
    // Here the marks are dropped without a read-back, so GPU pixels do not enter the guest's VRAM
    // in these modes.
    if (authority_mode() || s_depth24_skip_up || psx_netplay_active()) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
        return;
    }
    gl_flush_batches(kSiteReadBack);
    // Pending CPU writes go up before the read, or older GPU pixels would come back over them in
    // s_vram. The pack follows, as the read is from the raw texture.
    flush_pending_uploads();
    pack_if_dirty();
    // A dirty flag without a rectangle means the extent is unknown, so all of VRAM is read.
    GlDirtyRect r = s_cpu_dirty.valid ? s_cpu_dirty : GlDirtyRect{0, 0, kW - 1, kH - 1, 1};
    const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
    // Read-backs bind their source for drawing as well (see gl_read_source).
    gl_read_source(s_raw_fbo);
    // The row length of 1024 places each row straight into s_vram and leaves the columns beside
    // the rectangle alone.
    p_glPixelStorei(GL_PACK_ROW_LENGTH, kW);
    p_glReadPixels(r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, s_vram + static_cast<size_t>(r.y0) * kW + r.x0);
    p_glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++s_readback_count;
    s_last_readback = r;
    s_gpu_dirty = 0;
    s_cpu_dirty.valid = 0;
    coh_record(7, r.x0, r.y0, r.x1, r.y1);
}

void gl_renderer_sync_cpu() {
    gl_renderer_render_thread_sync("sync_cpu");
    ensure_cpu();
}

namespace {

// Shared by the read slots: the display mode is settled first, because the skip flag decides
// whether ensure_cpu reads back or just drops the marks.
void reading_prologue() {
    if (!s_raster_ok) return;
    depth24_upload_policy();
    ensure_cpu();
}

}  // namespace

// Reads are answered by the software renderer from the CPU copy, once that copy is current.
u16 glb_vram_read(int x, int y) {
    reading_prologue();
    return sw_vram_read(x, y);
}
void glb_vram_transfer_out(int x, int y, int w, int h, u16* dst) {
    reading_prologue();
    sw_vram_transfer_out(x, y, w, h, dst);
}
int glb_render_display(u32* out, int pitch, int x, int y, int w, int h) {
    reading_prologue();
    return sw_render_display(out, pitch, x, y, w, h);
}
int glb_render_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity) {
    reading_prologue();
    return sw_render_display_hires(out, pitch, x, y, w, h, capacity);
}
int glb_sync_cpu_vram() {
    reading_prologue();
    return 1;
}

// ---- Presentation state ----

void gl_renderer_invalidate_present() {
    gl_renderer_render_thread_sync("invalidate_present");
    interp_reset_history();
    // Each tile counts as changed, the last path is forgotten and the next eight presents are
    // forced, so nothing shown earlier is reused.
    for (u64& w : s_present_dirty) w = ~0ull;
    s_last_present_path = -1;
    s_force_present_remaining = 8;
    gl_present_drop_hold();
}

// ---- Restage and authority ----

void gl_renderer_restage_vram_after_savestate() {
    gl_renderer_render_thread_sync("restage_vram_after_savestate");
    if (s_raster_ok && s_vram) {
        // The records all describe the VRAM from before the load, so they go before the whole copy
        // is queued as a single rectangle.
        s_up_nrects = 0;
        s_d24_skip_fb.valid = 0;
        s_depth24_skip_up = 0;
        // What the GPU drew before the load is gone: the loaded CPU copy is the picture.
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
        s_pack_dirty.valid = 0;
        up_add(0, 0, kW - 1, kH - 1);
        flush_pending_uploads();
    }
    // Turns the skip flag on directly and not through the policy: everything has just been
    // uploaded, so there is nothing to read back or flush on entering.
    if (!on_render_thread() && gpu_display_is_depth24()) {
        s_depth24_skip_up = 1;
        depth24_mark_scanout_band();
    }
    if (authority_mode()) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
    }
    // The texture pack's tracking is of the VRAM before the load: the replacements that the
    // loaded VRAM still holds are tracked again.
    gpu_hd_textures_restage();
}

void gl_renderer_set_cpu_auth_dual(int on) {
    gl_renderer_render_thread_sync("set_cpu_auth_dual");
    s_cpu_auth_dual = on ? 1 : 0;
    if (on) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
    }
}
int gl_renderer_cpu_auth_dual() { return s_cpu_auth_dual; }

void gl_renderer_set_hd_texture_mode(int on) {
    gl_renderer_render_thread_sync("set_hd_texture_mode");
    on = on ? 1 : 0;
    // Each new request replaces a waiting one, so switching off also cancels a pending switch on.
    s_hd_authority_pending = 0;
    if (on && s_rth_a0_open && s_raster_ok) {
        s_hd_authority_pending = 1;
        return;
    }
    if (on == s_hd_native_authority) return;
    // Without a rasterizer there are no GPU pixels to reconcile, so changing the flags is enough.
    if (!s_raster_ok) {
        s_hd_native_authority = on;
        s_fg_broken = 1;
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
        if (on) gl_texture_bank_deselect();
        return;
    }
    gl_flush_batches(kSiteAuthority);
    flush_pending_uploads();
    hiw_flush_pending_queue(kSiteAuthority);
    if (on) {
        // Must come before the flag is set, since ensure_cpu under HD authority drops the GPU's
        // changes without reading them.
        ensure_cpu();
        s_hd_native_authority = 1;
        gl_texture_bank_deselect();
    } else {
        // The CPU copy was the reference until now, so it is sent up whole before the GPU surface
        // takes over.
        gl_renderer_restage_vram_after_savestate();
        s_hd_native_authority = 0;
    }
    s_fg_broken = 1;
    s_gpu_dirty = 0;
    s_cpu_dirty.valid = 0;
}

// What the recording table's upload-open slot does: it keeps the open-transfer flag, and a
// pending HD switch completes when the transfer closes. The direct table runs every transfer at
// once, so no transfer is open there.
void gl_vram_upload_open(int open) {
    // The flag is cleared before the pending switch runs, or the switch would find the transfer
    // still open and put itself off again.
    s_rth_a0_open = open ? 1 : 0;
    if (!open && s_hd_authority_pending) gl_renderer_set_hd_texture_mode(1);
}

// ---- The replacement-texture cache ----

GlHdCacheEntry s_hd_gl_cache[4096] = {};
// A hint is the cache index plus one, so 0 means none.
u16 s_hd_gl_hint[8192] = {};
u64 s_hd_gl_cache_bytes = 0;
GLuint s_tb_hd_tex = 0;

u32 hd_hint_slot(u64 a, u64 b) {
    const u64 h = ((static_cast<u64>(b) * 0x9E3779B97F4A7C15ull) ^ a) * 0xD6E8FEB86659FD93ull;
    // Keeps the top 13 bits of the product, which gives 0 to 8191, the size of the hint table.
    return static_cast<u32>(h >> 51);
}

// The cache entry of an identity: the hint first, then every entry; -1 when none holds it.
int hd_gl_find(u64 a, u64 b) {
    const u16 hint = s_hd_gl_hint[hd_hint_slot(a, b)];
    if (hint) {
        const GlHdCacheEntry& e = s_hd_gl_cache[hint - 1];
        // Different identities can share a hint slot and entries can be replaced, so the hint
        // counts only if the entry is in use and both keys match.
        if (e.tex && e.key_a == a && e.key_b == b) return hint - 1;
    }
    for (int i = 0; i < 4096; ++i)
        if (s_hd_gl_cache[i].tex && s_hd_gl_cache[i].key_a == a && s_hd_gl_cache[i].key_b == b) {
            // Stores the hit so that the next lookup of this identity skips the search; it may
            // push out the hint of another identity, which then costs that one a search.
            s_hd_gl_hint[hd_hint_slot(a, b)] = static_cast<u16>(i + 1);
            return i;
        }
    return -1;
}

// The generation is the second half of the identity, so a texture cached under another generation
// is not found. Width and height may be null.
int gl_renderer_hd_texture_cached(u64 key, u64 generation, int* width, int* height) {
    gl_renderer_render_thread_sync("hd_texture_cached");
    const int i = hd_gl_find(key, generation);
    if (i < 0) return 0;
    if (width) *width = s_hd_gl_cache[i].w;
    if (height) *height = s_hd_gl_cache[i].h;
    return 1;
}

void gl_renderer_clear_hd_texture_cache() {
    gl_renderer_render_thread_sync("clear_hd_texture_cache");
    // Queued draws may still use these textures, so they are drawn before the textures are
    // deleted.
    gl_flush_batches(kSiteAuthority);
    hiw_flush_pending_queue(kSiteAuthority);
    for (GlHdCacheEntry& e : s_hd_gl_cache) {
        // Without a context there is nothing to delete through; the entries are still cleared
        // below.
        if (!s_ctx) break;
        if (e.tex) p_glDeleteTextures(1, &e.tex);
    }
    for (GlHdCacheEntry& e : s_hd_gl_cache) e = GlHdCacheEntry{};
    for (u16& h : s_hd_gl_hint) h = 0;
    s_hd_gl_cache_bytes = 0;
    // The bound-texture record could name a deleted texture, so it is forgotten too.
    s_tb_hd_tex = 0;
}

// ---- Test support ----

void gl_renderer_test_upload_open(int open) { gl_vram_upload_open(open); }
void gl_renderer_test_reread_env_switches() {
    // Back to -1, so the next use reads the environment again.
    s_pbo_env = s_diag_env = -1;
    wide_stencil_full_forget();
}

void gl_renderer_test_pass_answer(int active, int answer) {
    s_pass_active = active;
    // Ending the forced pass gives the decision back to the journal, and the refusal count starts
    // again from zero.
    s_pass_answer = active ? answer : -1;
    if (!active) s_pass_leaks = 0;
}
void gl_renderer_test_set_pass_rect(int x, int y, int w, int h) {
    s_pass_x = x;
    s_pass_y = y;
    s_pass_w = w;
    s_pass_h = h;
}

void gl_renderer_test_vram_state(GlVramStateView* o) {
    *o = GlVramStateView{};
    o->up_n = s_up_nrects;
    // Only the first up_n rows are filled; the rest stay zero from the reset above.
    for (int i = 0; i < s_up_nrects; ++i) {
        o->up[i][0] = s_up_rects[i].x0;
        o->up[i][1] = s_up_rects[i].y0;
        o->up[i][2] = s_up_rects[i].x1;
        o->up[i][3] = s_up_rects[i].y1;
    }
    // The corners are copied even when the rectangle is not valid, so a test has to look at the
    // matching valid field first.
    auto rect = [](const GlDirtyRect& r, i32 out[4]) {
        out[0] = r.x0;
        out[1] = r.y0;
        out[2] = r.x1;
        out[3] = r.y1;
    };
    o->gpu_dirty = s_gpu_dirty;
    o->cpu_dirty_valid = s_cpu_dirty.valid;
    rect(s_cpu_dirty, o->cpu_dirty);
    o->pack_valid = s_pack_dirty.valid;
    rect(s_pack_dirty, o->pack);
    o->depth24_skip = s_depth24_skip_up;
    o->d24_band_valid = s_d24_skip_fb.valid;
    rect(s_d24_skip_fb, o->d24_band);
    o->stencil_valid = s_stencil_valid;
    o->hd_authority = s_hd_native_authority;
    o->hd_pending = s_hd_authority_pending;
    o->dual = s_cpu_auth_dual;
    o->readbacks = s_readback_count;
    rect(s_last_readback, o->last_readback);
    o->pass_leaks = s_pass_leaks;
    o->force_present = s_force_present_remaining;
}

// Clears the lists and dirty records without touching VRAM or the surfaces; the modes and the
// 24-bit skip flag keep their values.
void gl_renderer_test_vram_reset() {
    s_up_nrects = 0;
    s_gpu_dirty = 0;
    s_cpu_dirty = s_pack_dirty = s_d24_skip_fb = GlDirtyRect{};
    s_readback_count = 0;
    s_last_readback = GlDirtyRect{};
}
