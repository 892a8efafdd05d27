// OpenGL back end: reads of the GPU surfaces for developers and high-resolution screenshots.
// Each brings the surfaces up to date first and stalls the GPU; none is meant for every frame.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"

namespace {

// Copies rectangles of VRAM as the GPU holds it into caller memory, in two forms: 32-bit pixels at
// the output scale, through read_hires, and raw 16-bit words at native size, read from s_raw_fbo.
// Rectangles are given in native VRAM pixels. Apart from the deferred peek, which may just record
// a command, the entry points sync with the render thread before they look at the shared renderer
// state. The last two serve debugging: one compares the raw words with s_vram, the other reports
// pending rectangles without reading pixels.
constexpr int kW = 1024, kH = 512;

// The framebuffer and column that hold [x, x + w) at the output scale; 0 when none does.
GLuint hires_source(int x, int w, int* column) {
    if (s_hiw) {
        hiw_flush_pending_queue(kSiteDiag);
        // Tested again because the flush above may have changed the tile state.
        if (!s_hiw || s_hiw_n <= 0) return 0;
        for (int i = 0; i < s_hiw_n && i < 4; ++i) {
            const GlHiwTile& t = s_hiw_t[i];
            // One tile must hold the whole span, so a span across two tiles finds none. With a
            // tile at x0 = 512, w = 512, a request for x = 600, w = 100 gives column 88.
            if (t.x0 <= x && x + w <= t.x0 + t.w) {
                *column = x - t.x0;
                return t.fbo;
            }
        }
        return 0;
    }
    *column = x;
    return s_hr_fbo;
}

// Reads the first `rows` output rows (all when negative) of the area at the output scale into
// out, rows `row_pixels` apart; the pixels read, 0 on failure.
int read_hires(int x, int y, int w, int h, u32* out, int row_pixels, int rows = -1) {
    gl_flush_batches(kSiteDiag);
    flush_pending_uploads();
    int column = 0;
    const GLuint fbo = hires_source(x, w, &column);
    if (!fbo) return 0;
    const int So = s_out_scale, W = w * So, H = rows >= 0 ? std::min(rows, h * So) : h * So;
    GLint read_fb = 0, draw_fb = 0, pack_buf = 0, row = 0, align = 4;
    p_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    p_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    p_glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buf);
    p_glGetIntegerv(GL_PACK_ROW_LENGTH, &row);
    p_glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    // With a pixel pack buffer bound, GL would take out as an offset into that buffer, not as a
    // memory address.
    p_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl_read_source(fbo);
    // GL counts the row length in pixels, not bytes.
    p_glPixelStorei(GL_PACK_ROW_LENGTH, row_pixels);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glReadPixels(column * So, y * So, W, H, GL_BGRA, GL_UNSIGNED_BYTE, out);
    // The caller's bindings and pack state go back as they were, so a read can fall between other
    // GL work.
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fb));
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fb));
    p_glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buf));
    p_glPixelStorei(GL_PACK_ROW_LENGTH, row);
    p_glPixelStorei(GL_PACK_ALIGNMENT, align);
    // Forces alpha to opaque, as the surface's own alpha need not be 255. Only the W pixels of
    // each row are touched, not the padding up to row_pixels.
    for (int j = 0; j < H; ++j) {
        u32* o = out + static_cast<size_t>(j) * row_pixels;
        for (int i = 0; i < W; ++i) o[i] |= 0xFF000000u;
    }
    return W * H;
}

// A rectangle that would wrap past the right or bottom edge is refused, not split.
bool inside_vram(int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= kW && y + h <= kH;
}

}  // namespace

int gl_renderer_read_display_hires(int x, int y, int w, int h, u32* out, int capacity, int* out_w, int* out_h) {
    gl_renderer_render_thread_sync("read_display_hires");
    if (!s_raster_ok || !s_ctx || !out || !inside_vram(x, y, w, h)) return 0;
    // Capacity counts pixels: 320 x 240 at scale 4 needs 1280 * 960 = 1228800. Widened to 64 bits
    // before multiplying.
    const long long need = static_cast<long long>(w) * s_out_scale * h * s_out_scale;
    if (capacity < need) return 0;
    const int n = read_hires(x, y, w, h, out, w * s_out_scale);
    if (n <= 0) return 0;
    if (out_w) *out_w = w * s_out_scale;
    if (out_h) *out_h = h * s_out_scale;
    return n;
}

// Here pitch is in bytes, and the result is the number of pixels written. The software renderer
// takes over when the GPU path does not apply or reads nothing.
int gl_renderer_capture_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity) {
    gl_renderer_render_thread_sync("capture_display_hires");
    const int So = s_raster_ok ? s_out_scale : 1;
    if (!out || w <= 0 || h <= 0 || pitch < w * So * 4) return 0;
    if (s_raster_ok) {
        depth24_upload_policy();
        const long long px = static_cast<long long>(w) * So * h * So;
        // The pitch must be whole pixels because read_hires takes its row step in pixels, and the
        // pixel count must fit the int returned.
        if (pitch % 4 == 0 && !s_depth24_skip_up && s_ctx && inside_vram(x, y, w, h) && px <= 0x7FFFFFFF) {
            // Only the rows that fit whole in the caller's buffer.
            const int rows = wide_rows_that_fit(w * So, pitch, h * So, capacity);
            if (rows <= 0) return 0;
            const int n = read_hires(x, y, w, h, out, pitch / 4, rows);
            if (n > 0) return n;
        }
    }
    ensure_cpu();
    return sw_render_display_hires(out, pitch, x, y, w, h, capacity);
}

int gl_renderer_fbo_peek(int x, int y, int w, int h, u16* out) {
    gl_renderer_render_thread_sync("fbo_peek");
    if (!s_raster_ok || !s_ctx || !out || !inside_vram(x, y, w, h)) return 0;
    gl_flush_batches(kSiteDiag);
    flush_pending_uploads();
    // Marking the area dirty makes pack_flush renew the raw words there before they are read.
    // Corners are inclusive, hence the - 1.
    dirty_grow(&s_pack_dirty, x, y, x + w - 1, y + h - 1);
    if (!s_fg_drawing) pack_flush();
    coh_record(10, x, y, x + w - 1, y + h - 1);
    gl_read_source(s_raw_fbo);
    // Rows of 16-bit words are packed tightly: at w = 3 a row is 6 bytes, which an alignment of 4
    // would pad to 8.
    p_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    p_glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return 1;
}

// While the render thread owns the context the peek is recorded and runs there, in order after
// everything drawn so far, instead of taking the context back every time a caller looks. The
// output is filled later: it must stay valid until then. Anywhere else the peek runs at once.
int gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, u16* out) {
    if (rth_recording()) {
        // Checked before recording, so that a bad request fails now and not later on the render
        // thread.
        if (!s_raster_ok || !s_ctx || !out || !inside_vram(x, y, w, h)) return 0;
        const RtpFboPeek p{x, y, w, h, static_cast<u64>(reinterpret_cast<uintptr_t>(out))};
        if (void* m = rt_cmd_begin(RTOP_FBO_PEEK, 0, sizeof p)) {
            std::memcpy(m, &p, sizeof p);
            if (rt_cmd_commit()) return 1;
        }
    }
    // Also reached when the command could not be recorded; the direct peek then syncs first.
    return gl_renderer_fbo_peek(x, y, w, h, out);
}

// Returns 0 on failure, else 1 plus the number of samples, so 1 means no difference and 9 is the
// maximum. Each output pointer may be null.
int gl_renderer_vram_diff(int* count, GlVramBox* box, GlVramPos pos[8], u32 values[8]) {
    gl_renderer_render_thread_sync("vram_diff");
    if (!s_raster_ok || !s_ctx) return 0;
    u16* gpu = static_cast<u16*>(std::malloc(kW * kH * 2));
    if (!gpu) return 0;
    flush_pending_uploads();
    dirty_grow(&s_pack_dirty, 0, 0, kW - 1, kH - 1);
    if (!s_fg_drawing) pack_flush();
    coh_record(11, 0, 0, kW - 1, kH - 1);
    gl_read_source(s_raw_fbo);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    p_glReadPixels(0, 0, kW, kH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, gpu);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int n = 0, samples = 0;
    // Starts inverted, so the first difference sets all four sides; with no difference x1 stays
    // below x0.
    GlVramBox b{kW, kH, -1, -1};
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const u16 c = s_vram[static_cast<size_t>(y) * kW + x], g = gpu[static_cast<size_t>(y) * kW + x];
            if (c == g) continue;
            // Samples differences 0, 977, 1954 and so on up to 6839, to spread the eight over a
            // large mismatch instead of taking neighbours.
            if (n % 977 == 0 && samples < 8) {
                if (pos) pos[samples] = GlVramPos{x, y};
                // CPU word in the high half, GPU word in the low: 0x1234 against 0x5678 gives
                // 0x12345678.
                if (values) values[samples] = static_cast<u32>(c) << 16 | g;
                ++samples;
            }
            ++n;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
    }
    std::free(gpu);
    if (count) *count = n;
    if (box) *box = b;
    return 1 + samples;
}

void gl_renderer_diag(int* gpu_dirty, GlUploadSummary* uploads, GlPackSummary* pack) {
    gl_renderer_render_thread_sync("diag");
    if (gpu_dirty) *gpu_dirty = s_gpu_dirty;
    if (uploads) {
        GlUploadSummary u{};
        u.count = s_up_nrects;
        for (int i = 0; i < s_up_nrects; ++i) {
            const GlDirtyRect& r = s_up_rects[i];
            // The first rectangle sets the box, since the zeroed start would otherwise hold x0 and
            // y0 at 0. Spans 10..20 and 300..310 give 10..310; with no rectangles it stays all
            // zero.
            u.x0 = i == 0 ? r.x0 : std::min(u.x0, r.x0);
            u.y0 = i == 0 ? r.y0 : std::min(u.y0, r.y0);
            u.x1 = i == 0 ? r.x1 : std::max(u.x1, r.x1);
            u.y1 = i == 0 ? r.y1 : std::max(u.y1, r.y1);
        }
        *uploads = u;
    }
    if (pack) *pack = GlPackSummary{s_pack_dirty.valid, s_pack_dirty.x0, s_pack_dirty.y0, s_pack_dirty.x1,
                                    s_pack_dirty.y1};
}
