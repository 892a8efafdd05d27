// Stereo and local pairs on the GL renderer: each eye pass ends with a capture of the pass
// rectangle into the staging pair; publishing swaps the staging pair in as the current one, which
// the presenter and the headset show while it is fresh. Also the capture readback for self-tests,
// the PNG dumps of published pairs and the side-by-side band of a local pair.
#include <SDL_video.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "psx_cycles.h"
#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/bus/video_timing.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"

// Keeps two picture pairs, one current and one staging, told apart by the low bit of
// s_stereo_current. A caller ends each eye's pass with gl_renderer_stereo_end, which sets that
// eye's bit in the staging pair, then calls gl_renderer_stereo_publish, which swaps the pairs once
// both bits are set. Readers judge the current pair's age in guest cycles; the readback works on
// the staging pair, so it has to come before the publish. The local pair is mode 2 of the same
// mode variable, so crossing into or out of it drops whatever was published.
GlStereoPair s_stereo_pair[2] = {};
// s_stereo_mode holds 0, 1 or 2, where 2 is the local pair. While s_stereo_valid is 0 there is no
// current pair, even if the textures still exist.
i32 s_stereo_valid = 0, s_stereo_mode = 0, s_stereo_current = 0;
u64 s_stereo_presents = 0;

namespace {

// The limit equals 16777216 scaled pixels, so a pass of 1024x512 at scale 6 (6144x3072, 301989888
// bytes) is refused while 320x240 at scale 4 (19660800 bytes) passes.
constexpr u64 k_eye_bytes_cap = 268435456;  // (scale w) x (scale h) x 16 bytes per eye
constexpr u32 k_fresh_vblanks = 24;
constexpr size_t k_dump_dir_max = 400;

char s_dump_dir[k_dump_dir_max + 1] = {};
// Counts the published pairs still to be dumped; publishing dumps while it is above zero.
int s_dump_left = 0;
GlStereoCaptureRecord s_records[k_stereo_capture_records] = {};
u32 s_record_count = 0;

// The readback target of a capture pair and the copy of a local pair's picture.
GLuint s_rb_tex = 0, s_rb_fbo = 0;
// The sizes are zero whenever the target does not exist, which is what makes make_target build one
// on the next call.
int s_rb_w = 0, s_rb_h = 0;
GLuint s_band_tex = 0, s_band_fbo = 0;
int s_band_w = 0, s_band_h = 0;

// GL calls need the context on the calling thread, so while the render thread runs, a caller on
// another thread that does not hold it takes it back before touching GL.
void take_context(const char* name) {
    if (rt_running() && !rt_on_render_thread() && !rt_held()) rth_take_back(name);
}

// The index is worked out on each call, so after s_stereo_current flips the same call names the
// other pair. A reference taken before the flip keeps pointing at the old staging pair.
GlStereoPair& staging() { return s_stereo_pair[1 - (s_stereo_current & 1)]; }

// An RGBA8 texture and its framebuffer, remade only when the size changes.
bool make_target(GLuint* tex, GLuint* fbo, int* have_w, int* have_h, int w, int h) {
    // The names are checked as well as the size, since a failed attempt or a shutdown leaves them
    // at zero.
    if (*fbo && *tex && *have_w == w && *have_h == h) return true;
    if (*fbo) p_glDeleteFramebuffers(1, fbo);
    if (*tex) p_glDeleteTextures(1, tex);
    *fbo = *tex = 0;
    *have_w = *have_h = 0;
    p_glGenTextures(1, tex);
    p_glBindTexture(GL_TEXTURE_2D, *tex);
    gl_texture_params(*tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    // On failure names and sizes all stay zero, so the next call tries again instead of trusting a
    // half-made target.
    if (!make_fbo(fbo, *tex, 0)) {
        p_glDeleteTextures(1, tex);
        *tex = 0;
        *fbo = 0;
        return false;
    }
    *have_w = w;
    *have_h = h;
    return true;
}

// Clears the staged bits of both pairs too, so one eye captured before the change cannot be
// completed by an eye captured after it. The textures stay for reuse.
void unpublish() {
    s_stereo_valid = 0;
    s_stereo_pair[0].staged = s_stereo_pair[1].staged = 0;
}

// ---- Dumps ----

// The file is made fresh, never through a link, readable by the user alone.
std::FILE* open_dump(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    // Without a stream nothing else would close the descriptor.
    if (!f) ::close(fd);
    return f;
}

bool write_png(const char* path, const u8* rgb, int w, int h) {
    std::FILE* f = open_dump(path);
    if (!f) {
        std::fprintf(stderr, "halcyne: stereo dump skipped %s: %s\n", path, std::strerror(errno));
        return false;
    }
    const int ok = png_write_channels(f, rgb, w, h, 3);
    // fclose comes first in the expression so the file is closed even when encoding failed, and
    // its result catches write errors that only show when the buffer is flushed.
    return std::fclose(f) == 0 && ok;
}

// A name that does not fit is refused rather than cut.
bool dump_path(char* out, size_t size, u64 pair_id, const char* what) {
    // snprintf returns the length the whole name needs, so a value of size or more means it was
    // cut. Pair 7 gives a name ending in p000007_left.png.
    const int n = std::snprintf(out, size, "%s/p%06llu_%s.png", s_dump_dir, static_cast<unsigned long long>(pair_id), what);
    return n > 0 && static_cast<size_t>(n) < size;
}

void read_eye_rgb(const GlStereoEye& e, u8* out) {
    gl_read_source(e.fbo);
    // RGB rows are w * 3 bytes and tightly packed here. With the default alignment of 4, a width
    // of 321 would take 964 bytes a row instead of 963 and run past the buffer.
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(0, 0, e.w, e.h, GL_RGB, GL_UNSIGNED_BYTE, out);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Runs on a pair that has just been published, so both eyes have the same size and eye 0 gives the
// dimensions for both. The two eyes are read one after the other into a single buffer.
void dump_pair(const GlStereoPair& p) {
    const int w = p.eye[0].w, h = p.eye[0].h;
    if (w <= 0 || h <= 0) return;
    const size_t eye_bytes = static_cast<size_t>(w) * h * 3;
    std::vector<u8> eyes, sbs;
    try {
        eyes.resize(eye_bytes * 2);
        sbs.resize(eye_bytes * 2);
    } catch (...) {
        // Running out of memory skips this pair without using up a dump, because the count only
        // drops at the end.
        return;
    }
    read_eye_rgb(p.eye[0], eyes.data());
    read_eye_rgb(p.eye[1], eyes.data() + eye_bytes);
    const size_t row = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y) {
        // Each side-by-side row is two eye rows long: the left eye fills the first half and the
        // right eye the second.
        std::memcpy(sbs.data() + 2 * row * y, eyes.data() + row * y, row);
        std::memcpy(sbs.data() + 2 * row * y + row, eyes.data() + eye_bytes + row * y, row);
    }
    char path[k_dump_dir_max + 64];
    const char* names[2] = {"left", "right"};
    for (int e = 0; e < 2; ++e)
        if (dump_path(path, sizeof path, p.pair_id, names[e])) write_png(path, eyes.data() + eye_bytes * e, w, h);
    if (dump_path(path, sizeof path, p.pair_id, "sbs")) write_png(path, sbs.data(), 2 * w, h);
    // A record is added whether or not the files could be written; it describes the pair, not the
    // files.
    if (s_record_count < k_stereo_capture_records) {
        GlStereoCaptureRecord& r = s_records[s_record_count++];
        r.pair_id = p.pair_id;
        r.guest_cycle = p.guest_cycle;
        r.width = static_cast<u32>(w);
        r.height = static_cast<u32>(h);
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < 3; ++i) r.views[e][i] = p.eye[e].view[i];
    }
    --s_dump_left;
}

// Saves and restores the GL state the readback touches.
struct ReadbackState {
    GLboolean scissor, srgb;
    GLint read_fbo, draw_fbo, tex, align, row_length, skip_rows, skip_pixels, pack_buffer;
    // Has to be built before the first GL change of the readback, as the destructor puts back
    // exactly what was read here on each way out of the scope.
    ReadbackState() {
        scissor = p_glIsEnabled(GL_SCISSOR_TEST);
        srgb = p_glIsEnabled(GL_FRAMEBUFFER_SRGB);
        p_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
        p_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
        p_glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
        p_glGetIntegerv(GL_PACK_ALIGNMENT, &align);
        p_glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
        p_glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
        p_glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip_pixels);
        p_glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    }
    ~ReadbackState() {
        if (scissor) p_glEnable(GL_SCISSOR_TEST); else p_glDisable(GL_SCISSOR_TEST);
        if (srgb) p_glEnable(GL_FRAMEBUFFER_SRGB); else p_glDisable(GL_FRAMEBUFFER_SRGB);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
        p_glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex));
        p_glPixelStorei(GL_PACK_ALIGNMENT, align);
        p_glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
        p_glPixelStorei(GL_PACK_SKIP_ROWS, skip_rows);
        p_glPixelStorei(GL_PACK_SKIP_PIXELS, skip_pixels);
        p_glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
    }
};

}  // namespace

// ---- The pair ----

int gl_renderer_stereo_end(int eye, int ok) {
    take_context("stereo_end");
    // Without an open pass there is nothing to capture or restore.
    if (!s_pass_active) return 0;
    // Queued draws have to reach the surface before the blit reads it, or the captured eye would
    // miss them.
    gl_pass_flush_all();
    // A pass ended with ok zero is dropped without a capture and counts as success. With ok set,
    // the result turns to 0 and returns to 1 only after the blit went through without a GL error.
    int result = 1;
    if (ok) {
        result = 0;
        const int s = s_hr_scale, w = s_pass_w * s, h = s_pass_h * s;
        if (eye >= 0 && eye < 2 && static_cast<u64>(w) * static_cast<u64>(h) * 16u <= k_eye_bytes_cap) {
            GlStereoEye& e = staging().eye[eye];
            // Reads away an error left by earlier calls, so the check after the blit is about this
            // capture.
            p_glGetError();
            if (make_target(&e.tex, &e.fbo, &e.w, &e.h, w, h)) {
                p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
                p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, e.fbo);
                p_glBlitFramebuffer(s_pass_x * s, s_pass_y * s, (s_pass_x + s_pass_w) * s, (s_pass_y + s_pass_h) * s, 0, 0,
                                    w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
                if (p_glGetError() == GL_NO_ERROR) {
                    // The source rectangle is kept in VRAM units, while e.w and e.h are in scaled
                    // pixels.
                    e.sx = s_pass_x;
                    e.sy = s_pass_y;
                    e.sw = s_pass_w;
                    e.sh = s_pass_h;
                    e.cycle = psx_cycle_count;
                    // Eye 0 sets bit 0 and eye 1 sets bit 1, so a complete pair reads 3.
                    staging().staged |= 1u << eye;
                    result = 1;
                }
            }
        }
    }
    // Restores after the capture, since the pass's pixels must still be on the surface when the
    // blit runs, and does so whether or not the capture worked.
    gl_pass_restore(0);
    return result;
}

void gl_renderer_stereo_stage_reset() { staging().staged = 0; }

int gl_renderer_stereo_publish(u64 pair_id, u64 guest_cycle, const i32 views[2][3]) {
    take_context("stereo_publish");
    GlStereoPair& p = staging();
    // Both eyes must be staged and equal in size; on refusal the staging pair keeps its state and
    // the current pair stays up.
    if (p.staged != 3 || p.eye[0].w != p.eye[1].w || p.eye[0].h != p.eye[1].h) return 0;
    p.pair_id = pair_id;
    p.guest_cycle = guest_cycle;
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < 3; ++i) p.eye[e].view[i] = views ? views[e][i] : 0;
    // From here on p is the current pair, and staging() names the one that was current before.
    s_stereo_current = 1 - (s_stereo_current & 1);
    s_stereo_valid = 1;
    // The old current pair is the next staging pair: nothing of it counts as staged.
    staging().staged = 0;
    if (s_dump_left > 0) dump_pair(p);
    return 1;
}

// Writes w x h x 2 RGBA pixels, eye 0 in the first h rows and eye 1 in the next h. For 320x240 the
// caller's buffer must hold 320 * 480 * 4 = 614400 bytes.
int gl_renderer_stereo_stage_readback_pair(u32 w, u32 h, void* rgba_out) {
    take_context("stereo_readback");
    const GlStereoPair& p = staging();
    if (w < 1 || w > 1024 || h < 1 || h > 512 || !rgba_out || p.staged != 3) return 0;
    // Stands before make_target because that already changes the texture and framebuffer bindings.
    const ReadbackState saved;
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (!make_target(&s_rb_tex, &s_rb_fbo, &s_rb_w, &s_rb_h, iw, 2 * ih)) return 0;
    // Blits obey the scissor rectangle, so one left on would cut the copy.
    p_glDisable(GL_SCISSOR_TEST);
    // Keeps the blit from converting colours, so the stored bytes come through as they are.
    p_glDisable(GL_FRAMEBUFFER_SRGB);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_rb_fbo);
    for (int e = 0; e < 2; ++e) {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, p.eye[e].fbo);
        p_glBlitFramebuffer(0, 0, p.eye[e].w, p.eye[e].h, 0, ih * e, iw, ih * (e + 1), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_rb_fbo);
    // With a pack buffer bound, GL would take rgba_out as an offset into that buffer rather than
    // as a pointer.
    p_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    p_glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    p_glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    p_glReadPixels(0, 0, iw, 2 * ih, GL_RGBA, GL_UNSIGNED_BYTE, rgba_out);
    return 1;
}

// A pair stamped later than now is not fresh, which also keeps the unsigned subtraction from
// wrapping. With 1000 cycles per vblank, a pair from cycle 5000 is fresh up to and including cycle
// 29000.
int render_pass_stereo_pair_fresh(u64 pair_cycle, u64 now_cycle, u32 cycles_per_vblank) {
    return now_cycle >= pair_cycle && now_cycle - pair_cycle <= static_cast<u64>(k_fresh_vblanks) * cycles_per_vblank;
}

const GlStereoPair* gl_renderer_stereo_current() {
    return s_stereo_valid ? &s_stereo_pair[s_stereo_current & 1] : nullptr;
}

int gl_renderer_stereo_current_fresh() {
    const GlStereoPair* p = gl_renderer_stereo_current();
    return p && render_pass_stereo_pair_fresh(p->guest_cycle, psx_cycle_count, g_psx_vblank_cycles);
}

int gl_renderer_stereo_presentation() { return s_stereo_mode; }

// Forgets the published pair, the mode, the dump order and the records, but leaves the GL objects
// in place for the next use.
void gl_renderer_stereo_reset() {
    unpublish();
    s_stereo_mode = 0;
    s_dump_left = 0;
    s_dump_dir[0] = 0;
    s_record_count = 0;
}

int gl_renderer_stereo_set_presentation(u32 mode) {
    if (mode > 1) return 0;
    // Leaving the local pair drops its pictures, so they are not shown as a stereo pair; switching
    // between 0 and 1 keeps the published pair.
    if (s_stereo_mode == 2) unpublish();
    s_stereo_mode = static_cast<i32>(mode);
    return 1;
}

int gl_renderer_local_pair_set_presentation(int on) {
    const i32 mode = on ? 2 : 0;
    // Only a real change into or out of mode 2 unpublishes, so repeating the same request leaves
    // the current pair alone.
    if ((mode == 2) != (s_stereo_mode == 2)) unpublish();
    s_stereo_mode = mode;
    return 1;
}

int gl_renderer_stereo_dump_arm(const char* dir, int count) {
    // Disarms before the arguments are checked, so a refused call also ends a dump order already
    // running.
    s_dump_left = 0;
    if (!dir || !*dir || count <= 0) return 0;
    const size_t n = std::strlen(dir);
    if (n > k_dump_dir_max) {
        std::fprintf(stderr, "halcyne: stereo dump folder refused: longer than %zu characters\n", k_dump_dir_max);
        s_dump_dir[0] = 0;
        return 0;
    }
    std::memcpy(s_dump_dir, dir, n + 1);
    // The count is limited to the record array, so each dumped pair of one order has room for its
    // record.
    s_dump_left = std::min(count, static_cast<int>(k_stereo_capture_records));
    s_record_count = 0;
    return 1;
}

// The buffer at out needs room for the smaller of max and the number of records; that number is
// returned.
int gl_renderer_stereo_capture_records(void* out, u32 max) {
    if (!out) return 0;
    const u32 n = std::min(max, s_record_count);
    std::memcpy(out, s_records, sizeof(GlStereoCaptureRecord) * n);
    return static_cast<int>(n);
}

void gl_renderer_stereo_diag(GlStereoDiag* out) {
    if (!out) return;
    *out = GlStereoDiag{};
    const GlStereoPair& c = s_stereo_pair[s_stereo_current & 1];
    out->valid = s_stereo_valid;
    out->mode = s_stereo_mode;
    out->current = s_stereo_current & 1;
    // The sizes are of the current pair's two eyes, whereas staged is indexed by pair, not by eye.
    for (int e = 0; e < 2; ++e) {
        out->eye_w[e] = c.eye[e].w;
        out->eye_h[e] = c.eye[e].h;
        out->staged[e] = s_stereo_pair[e].staged;
    }
    out->pair_id = c.pair_id;
    out->guest_cycle = c.guest_cycle;
    out->presents = s_stereo_presents;
    out->dumps_left = s_dump_left;
    out->records = s_record_count;
}

// ---- Local pair presentation ----

int local_pair_present_shared(int* x, int* y, int* w, int* h) {
    // Each early return leaves the caller's rectangle as it was, so the single picture already
    // drawn stands.
    if (s_stereo_mode != 2 || s_pass_active || !s_win || !x || !y || !w || !h) return 0;
    int W = 0, H = 0;
    SDL_GL_GetDrawableSize(s_win, &W, &H);
    // The picture must lie wholly inside the drawable, since pixels read from outside it are
    // undefined.
    if (W <= 0 || H <= 0 || *w <= 0 || *h <= 0 || *x < 0 || *y < 0 || *x + *w > W || *y + *h > H) return 0;
    // The picture goes through a texture because it is cleared from the window before it is drawn
    // twice.
    if (!make_target(&s_band_tex, &s_band_fbo, &s_band_w, &s_band_h, *w, *h)) return 0;
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_band_fbo);
    p_glBlitFramebuffer(*x, *y, *x + *w, *y + *h, 0, 0, *w, *h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glViewport(0, 0, W, H);
    p_glClearColor(0, 0, 0, 1);
    p_glClear(GL_COLOR_BUFFER_BIT);
    const GlFit band = gl_local_pair_band(W, H);
    // With an odd band width the right half gets the extra column, so the two halves always fill
    // the band.
    const int left = band.w / 2;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_band_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    p_glBlitFramebuffer(0, 0, *w, *h, band.x, band.y, band.x + left, band.y + band.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    p_glBlitFramebuffer(0, 0, *w, *h, band.x + left, band.y, band.x + band.w, band.y + band.h, GL_COLOR_BUFFER_BIT,
                        GL_LINEAR);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    *x = band.x;
    *y = band.y;
    *w = band.w;
    *h = band.h;
    return 1;
}

// Finds the largest centred 8:3 band, that is, two 4:3 pictures side by side. A 1920x1080 window
// gives 1920x720 at y 180, and a 1000x300 window gives 800x300 at x 100.
GlFit gl_local_pair_band(int win_w, int win_h) {
    const long long W = win_w, H = win_h;
    if (H < W * 3 / 8) {
        const int bw = static_cast<int>(H * 8 / 3);
        return GlFit{static_cast<int>((W - bw) / 2), 0, bw, win_h};
    }
    const int bh = static_cast<int>(W * 3 / 8);
    return GlFit{0, static_cast<int>((H - bh) / 2), win_w, bh};
}

// Clears names and sizes together: with a size left over, make_target would accept a name from the
// dead context as a ready target. The mode and the dump state are kept.
void gl_renderer_stereo_shutdown() {
    // The context takes the objects along.
    for (GlStereoPair& p : s_stereo_pair) p = GlStereoPair{};
    s_stereo_valid = 0;
    s_rb_tex = s_rb_fbo = 0;
    s_rb_w = s_rb_h = 0;
    s_band_tex = s_band_fbo = 0;
    s_band_w = s_band_h = 0;
}
