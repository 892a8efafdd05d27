// OpenGL back end: the present paths. The scaled VRAM surface (or the host's finished pixels) is
// fitted to the window at the display aspect with black bars, an unchanged display is not
// presented again, the last swapped picture is kept for hold loops, and every swapped frame
// goes through the compositing step (overlays, screenshots, swap).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_services.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_fmv_hd.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/post_fx.h"
#include "runtime/render/present_overlays.h"

// ---- Presentation settings ----
i32 s_aspect_num = 4, s_aspect_den = 3;
i32 s_scanline_on = 0;
float s_scanline_strength = 0.5f;
float s_present_gamma = 1.0f;
// Filter 0 samples nearest, 1 linear, and 2 and 3 are linear with sharpening modes 1 and 2;
// gl_renderer_present does the mapping.
i32 s_fmv_filter_cfg = 0, s_fmv_chroma = 0, s_present_d24 = 0, s_pt_interval_gen = 0;
u64 s_fmv_chroma_frames = 0;
GLuint s_bezel_tex = 0;
u64 s_probe_skip = 0, s_probe_swap = 0;

namespace {

// VRAM size in native units. Dirty tiles are 16 units wide, so a row of 64 tiles fits one u64.
constexpr int kW = 1024, kH = 512;

// Rectangle of the last VRAM or wide present. Together with s_last_present_path it decides whether
// the next present may be skipped.
i32 s_last_dx = 0, s_last_dy = 0, s_last_dw = 0, s_last_dh = 0;
i32 s_present_crop_dx = 0, s_present_crop_dy = 0, s_present_crop_w = 0, s_present_crop_h = 0;

// The held frame: 1 a copy of the window as swapped, 2 the source before scaling.
i32 s_hold_kind = 0, s_hold_w = 0, s_hold_h = 0, s_hold_linear = 0, s_hold_force_4_3 = 0;
// s_hold_image is what a hold shows and becomes 0 when the picture is dropped, while s_hold_tex
// stays allocated for reuse.
GLuint s_hold_image = 0, s_hold_tex = 0, s_hold_fbo = 0;
i32 s_hold_tw = 0, s_hold_th = 0;

// One texture serves the overlay images in turn; its size is remembered so that an image of equal
// size is uploaded without a new allocation.
GLuint s_osd_tex = 0;
i32 s_osd_tw = 0, s_osd_th = 0;

// Present event ring.
GlPresEntry s_pres_ring[kPresRing];
// Counts the events recorded so far; an event lives at its number modulo kPresRing.
u64 s_pres_seq = 0;
// Whether pres_record reads pixels back; -1 means the environment has not been asked yet.
int s_probe_pixels = -1;

// Screenshots: -1 unread.
int s_shot_gen_only = -1, s_shot_burst = -1;
// Frames of a running burst, kept in memory and written as files when it ends. A frame count i of
// 0 means no burst is running.
struct Burst {
    char path[512] = {};
    int w = 0, h = 0, i = 0;
    std::vector<std::vector<u8>> px;
    std::vector<char> kind;
    u64 flip[kBurstMax] = {};
} s_b;

// Size in pixels, not in window units, which differ on high-density displays. Returns 0 with both
// sizes 0 when there is no window.
int window_size(int* w, int* h) {
    *w = *h = 0;
    if (s_win) SDL_GL_GetDrawableSize(s_win, w, h);
    return *w > 0 && *h > 0;
}

// Scene drawing leaves its own tests switched on. A leftover scissor would limit even glClear, and
// the black bars would keep old content.
void bind_window(int win_w, int win_h) {
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_DEPTH_TEST);
    p_glViewport(0, 0, win_w, win_h);
}

void clear_window(int win_w, int win_h) {
    bind_window(win_w, win_h);
    p_glClearColor(0, 0, 0, 1);
    p_glClear(GL_COLOR_BUFFER_BIT);
}

bool fit_covers(const GlFit& f, int win_w, int win_h) {
    return f.x == 0 && f.y == 0 && f.w == win_w && f.h == win_h;
}

// Whether any present-dirty tile touches the (already clamped) rectangle.
bool tiles_dirty(int x0, int y0, int x1, int y1) {
    // A rectangle that lies outside VRAM comes out of the clamping with its end before its start
    // and touches nothing.
    if (x1 < x0 || y1 < y0) return false;
    const int tx0 = x0 >> 4, tx1 = x1 >> 4;
    // One bit per tile column. For x from 320 to 639 the tiles are 20 to 39, so 20 ones are
    // shifted up by 20. The full row is a separate case because shifting a u64 by 64 is undefined.
    const u64 mask = (tx1 - tx0 >= 63 ? ~0ull : ((1ull << (tx1 - tx0 + 1)) - 1)) << tx0;
    for (int ty = y0 >> 4; ty <= (y1 >> 4); ++ty)
        if (s_present_dirty[ty] & mask) return true;
    return false;
}

void tiles_clear(int x0, int y0, int x1, int y1) {
    if (x1 < x0 || y1 < y0) return;
    const int tx0 = x0 >> 4, tx1 = x1 >> 4;
    const u64 mask = (tx1 - tx0 >= 63 ? ~0ull : ((1ull << (tx1 - tx0 + 1)) - 1)) << tx0;
    for (int ty = y0 >> 4; ty <= (y1 >> 4); ++ty) s_present_dirty[ty] &= ~mask;
}

// Uniforms keep their values between draws of the shared program, so effects from an earlier
// picture are switched off explicitly. A negative location means the program lacks that uniform.
void set_uniforms_plain() {
    if (s_present_uChroma >= 0) p_glUniform1i(s_present_uChroma, 0);
    if (s_present_uSharp >= 0) p_glUniform1i(s_present_uSharp, 0);
    if (s_present_uScanline >= 0) p_glUniform1i(s_present_uScanline, 0);
}

// Three vertices cover the whole viewport, so the viewport set beforehand places the picture. The
// program is unbound afterwards, so uniforms have to be set before this call.
void draw_triangle() {
    p_glBindVertexArray(s_present_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
}

// Drops the held picture but keeps its texture for the next capture.
void hold_clear() {
    s_hold_kind = 0;
    s_hold_image = 0;
    s_hold_w = s_hold_h = 0;
}

// The window's W x H pixels as RGB rows, top row first.
bool read_window_rgb(int w, int h, std::vector<u8>* out) {
    try {
        out->assign(static_cast<size_t>(w) * h * 3, 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a failed screenshot, not an exception through the present
        // path.
        out->clear();
        return false;
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // With a pack buffer bound, GL would take the pointer as an offset into that buffer.
    p_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // RGB rows are w * 3 bytes without padding; a width of 5 gives 15, which the default alignment
    // of 4 would stretch to 16.
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, out->data());
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t row = static_cast<size_t>(w) * 3;
    std::vector<u8> tmp(row);
    // GL returns the bottom row first, so rows are swapped from both ends. With an odd height the
    // middle row stays where it is.
    for (int y = 0; y < h / 2; ++y) {
        u8* a = out->data() + row * y;
        u8* b = out->data() + row * (h - 1 - y);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return true;
}

bool write_shot(const char* path, const std::vector<u8>& rgb, int w, int h) {
    const std::filesystem::path p(path);
    std::error_code ec;
    // A failure to create the folder is not reported here; the write that follows then fails with
    // its own message.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::string err;
    if (psx_png_write_new(p, rgb.data(), w, h, &err)) return true;
    std::fprintf(stderr, "halcyne: present shot failed: %s\n", err.c_str());
    return false;
}

// Writes the frames gathered so far and answers the request. A burst cut short is still written
// but reported as failed.
void burst_end(int completed_frames) {
    bool ok = completed_frames == s_shot_burst;
    for (int i = 0; i < s_b.i; ++i) {
        char name[700];
        // The name carries index, kind and flip count, for example path_00_r_f123.png.
        std::snprintf(name, sizeof name, "%s_%02d_%c_f%llu.png", s_b.path, i, s_b.kind[static_cast<size_t>(i)],
                      static_cast<unsigned long long>(s_b.flip[i]));
        if (!write_shot(name, s_b.px[static_cast<size_t>(i)], s_b.w, s_b.h)) ok = false;
        // The pixels are released as soon as their file is done, so memory shrinks while the burst
        // is being written.
        s_b.px[static_cast<size_t>(i)].clear();
        s_b.px[static_cast<size_t>(i)].shrink_to_fit();
    }
    s_b.i = 0;
    present_shot_done(ok ? 1 : 0);
}

// Screenshots of the composed frame, before the swap.
void take_shots(int w, int h) {
    // Called before the swap, with the overlays already drawn into the window. The two switches
    // are read on the first call and kept.
    if (s_shot_gen_only < 0) {
        const char* g = psx_env_str("PSX_PRESENT_SHOT_GENERATED");
        s_shot_gen_only = g && *g && g[0] != '0' ? 1 : 0;
    }
    if (s_shot_burst < 0) {
        s_shot_burst = gl_present_burst_count(psx_env_str("PSX_PRESENT_SHOT_BURST"));
        if (s_shot_burst > 0) {
            try {
                s_b.px.assign(static_cast<size_t>(s_shot_burst), {});
                s_b.kind.assign(static_cast<size_t>(s_shot_burst), 'r');
            } catch (const std::bad_alloc&) {
                // Without memory for a burst, requests are served as single shots.
                s_shot_burst = 0;
            }
        }
    }
    const char kind = s_fg_drawing ? 'g' : 'r';
    if (s_shot_burst == 0) {
        // When generated frames alone are wanted, a real frame leaves before the request is taken,
        // so the request waits for the next generated one.
        if (s_shot_gen_only && !s_fg_drawing) return;
        char path[512];
        if (!present_shot_take(path, sizeof path)) return;
        std::vector<u8> rgb;
        const bool ok = w > 0 && h > 0 && read_window_rgb(w, h, &rgb) && write_shot(path, rgb, w, h);
        present_shot_done(ok ? 1 : 0);
        return;
    }
    // The first frame takes the request and fixes the burst's size. If it cannot be read the
    // request ends as failed and the frame count stays 0.
    if (s_b.i == 0) {
        if (!present_shot_take(s_b.path, sizeof s_b.path)) return;
        s_b.w = w;
        s_b.h = h;
        if (w <= 0 || h <= 0 || !read_window_rgb(w, h, &s_b.px[0])) {
            present_shot_done(0);
            return;
        }
    } else if (w != s_b.w || h != s_b.h || !read_window_rgb(w, h, &s_b.px[static_cast<size_t>(s_b.i)])) {
        // A resized window or a failed read ends the burst with the frames it has.
        burst_end(s_b.i);
        return;
    }
    s_b.kind[static_cast<size_t>(s_b.i)] = kind;
    s_b.flip[s_b.i] = gl_rth_fg_flips();
    ++s_b.i;
    if (s_b.i >= s_shot_burst) burst_end(s_b.i);
}

// Window copy, latency marks, overlays, screenshots and the swap of every drawn present.
void present_tail(int path) {
    // The copy is made before gl_swap_with_osd composes the overlays, so a held picture does not
    // have old overlays baked in.
    hold_capture_drawable();
    debug_observers().latency_mark(2);
    gl_swap_with_osd();
    debug_observers().latency_mark(3);
    ++s_probe_swap;
    // Counts down on presents that were really drawn; skipped ones leave it as it was.
    if (s_force_present_remaining > 0) --s_force_present_remaining;
    s_last_present_path = path;
}

bool present_ready() { return s_ctx && s_raster_ok && s_present_prog; }

// The high-resolution window tile holding [x, x + w), or null.
const GlHiwTile* hiw_tile(int x, int w) {
    if (!s_hiw) return nullptr;
    // Draws still queued for the tile must reach it before it is shown.
    hiw_flush_pending_queue(kSiteDiag);
    return hiw_ensure(x, x + w);
}

// The published pair stands in for the picture while it is fresh and matches the display.
bool stereo_pair_usable(int w, int h) {
    // The pair has to be published, fresh and outside a running pass.
    if (!s_stereo_valid || !s_stereo_mode || s_pass_active || !gl_renderer_stereo_current_fresh()) return false;
    const GlStereoEye& l = s_stereo_pair[s_stereo_current & 1].eye[0];
    // The pair was captured for one display size and scale; after a change of either, the flat
    // picture is shown instead.
    if (l.sw != w || l.sh != h || l.w != w * s_hr_scale) return false;
    // A back end that can no longer make such a pair does not show the last one either.
    return (s_stereo_mode == 2 ? gl_renderer_local_pair_unavailable() : gl_renderer_stereo_unavailable()) == 0;
}

void draw_eye(const GlStereoEye& e, int x, int y, int w, int h) {
    present_target_quad(e.tex, static_cast<float>(e.w), static_cast<float>(e.h), 0, 0, static_cast<float>(e.w),
                        static_cast<float>(e.h), 0, x, y, w, h, 1, 1, 1);
}

// Shows one eye over the window or both side by side, then runs the same closing steps as a flat
// present: record, hold copy, overlays and swap.
void stereo_present(const GlStereoPair& pair, int mode, int mirrored) {
    int W = 0, H = 0;
    window_size(&W, &H);
    gl_perf_present_enter();
    int eyes = 2;
    if (mode == 1 && mirrored) {
        // -2 means unread; the variable is read at the first mirrored present and kept.
        if (s_xr_mirror == -2) s_xr_mirror = gl_xr_mirror_mode(psx_env_str("PSX_VR_DESKTOP_MIRROR"));
        eyes = s_xr_mirror;
    }
    GlFit f{};
    if (eyes == 1 || eyes == 3) {
        const GlStereoEye& e = pair.eye[eyes == 3 ? 1 : 0];
        // Tries the full width first, then falls back to the full height. A 640 x 480 eye in a
        // 1920 x 1080 window would need 1440 lines, so it becomes 1440 x 1080 at x = 240.
        f = GlFit{0, 0, W, static_cast<int>(e.w > 0 ? static_cast<long long>(e.h) * W / e.w : H)};
        if (f.h > H) {
            f.h = H;
            f.w = static_cast<int>(e.h > 0 ? static_cast<long long>(e.w) * H / e.h : W);
            f.x = (W - f.w) / 2;
        } else {
            f.y = (H - f.h) / 2;
        }
        clear_window(W, H);
        draw_eye(e, f.x, f.y, f.w, f.h);
    } else {
        // Two pictures next to each other need twice the width of one, so 4:3 becomes 8:3. Mode 2
        // uses 8:3 whatever the display aspect is.
        f = mode == 2 ? gl_present_fit(W, H, 8, 3, 0) : gl_present_fit(W, H, 2 * s_aspect_num, s_aspect_den, 0);
        clear_window(W, H);
        const int half = f.w / 2;
        draw_eye(pair.eye[0], f.x, f.y, half, f.h);
        // The second eye takes the rest of the width, so an odd width leaves no empty column.
        draw_eye(pair.eye[1], f.x + half, f.y, f.w - half, f.h);
    }
    const GlStereoEye& l = pair.eye[0];
    pres_record(5, l.sx, l.sy, l.sw, l.sh, f.x, f.y, f.w, f.h);
    hold_capture_drawable();
    debug_observers().latency_mark(2);
    gl_swap_with_osd();
    debug_observers().latency_mark(3);
    ++s_stereo_presents;
    ++s_probe_swap;
    gl_perf_present_exit(0);
    // The left eye's source rectangle stands for the pair when its tiles are marked as shown.
    tiles_clear(std::max(l.sx, 0), std::max(l.sy, 0), std::min(l.sx + l.sw - 1, kW - 1),
                std::min(l.sy + l.sh - 1, kH - 1));
    if (s_force_present_remaining > 0) --s_force_present_remaining;
    // Path 5 matches neither skip test, so the first flat present after a stereo one is drawn.
    s_last_present_path = 5;
}

}  // namespace

// Gives 0 for off, 1 for the left eye, 2 for both and 3 for the right. Unset or unknown text means
// the left eye.
int gl_xr_mirror_mode(const char* text) {
    if (!text) return 1;
    const std::string v(text);
    if (!v.empty() && v[0] == '0') return 0;  // any value that begins with 0 turns it off
    if (v == "sbs" || v == "both" || v == "2") return 2;
    if (v == "right" || v == "r" || v == "3") return 3;
    return 1;
}

void gl_present_test_stereo(const GlStereoPair& pair, int mode, int mirrored) {
    s_xr_mirror = -2;
    stereo_present(pair, mode, mirrored);
}

void gl_present_test_set_pair(const GlStereoPair* pair, int mode) {
    if (!pair) {
        s_stereo_valid = 0;
        s_stereo_mode = 0;
        return;
    }
    // The new pair goes into the other of the two slots, and the index then points at it.
    s_stereo_current ^= 1;
    s_stereo_pair[s_stereo_current] = *pair;
    s_stereo_valid = 1;
    s_stereo_mode = mode;
}

void gl_present_test_reset_mirror() { s_xr_mirror = -2; }

// ---- Fit and layout ----

GlFit gl_present_fit(int win_w, int win_h, int num, int den, int force_4_3) {
    if (force_4_3) {
        num = 4;
        den = 3;
    }
    // An unusable aspect is replaced by 4:3, which also keeps the divisions below from dividing by
    // zero.
    if (num <= 0 || den <= 0) {
        num = 4;
        den = 3;
    }
    GlFit f{};
    // Full width is tried first. At 4:3 a 1920 x 1080 window would need 1440 lines, so the height
    // limits it to 1440 x 1080 at x = 240; a 1080 x 1920 window gets 1080 x 810 at y = 555.
    const long long h = static_cast<long long>(win_w) * den / num;
    if (h > win_h) {
        f.w = static_cast<int>(static_cast<long long>(win_h) * num / den);
        f.h = win_h;
        f.x = (win_w - f.w) / 2;
        f.y = 0;
    } else {
        f.w = win_w;
        f.h = static_cast<int>(h);
        f.x = 0;
        f.y = (win_h - f.h) / 2;
    }
    return f;
}

// A picture of fewer than 192 lines takes its share of a 240-line screen and is centred, not
// stretched to full height. 160 lines in a fit of 1080 give 720 lines, moved down by 180.
GlFit gl_present_fit_short(GlFit f, int lines) {
    if (lines < 1 || lines > 191) return f;
    const long long p = static_cast<long long>(lines) * f.h;
    // At least one line is kept, since the division would give 0 for a tiny window.
    const int nh = p < 240 ? 1 : static_cast<int>(p / 240);
    f.y += (f.h - nh) / 2;
    f.h = nh;
    return f;
}

GlFit gl_present_fit_own(int win_w, int win_h, int img_w, int img_h) {
    GlFit f{0, 0, win_w, win_h};
    if (img_w <= 0 || img_h <= 0) return f;
    // Comparing cross products avoids rounding: equal shapes fill the window exactly. A 1000 x 800
    // image in a 2000 x 800 window gives a = 800000 and b = 1600000, hence 1000 wide at x = 500.
    const long long a = static_cast<long long>(img_w) * win_h, b = static_cast<long long>(img_h) * win_w;
    if (a == b) return f;
    if (a < b) {
        f.w = std::max<long long>(1, a / img_h);
        f.x = (win_w - f.w) / 2;
    } else {
        f.h = std::max<long long>(1, b / img_w);
        f.y = (win_h - f.h) / 2;
    }
    return f;
}

void gl_osd_layout(int win_h, int* scale, int* margin) {
    int k = 1;
    if (win_h < 480) {
        k = 1;
    } else if (win_h > 4319) {
        // Stops at 8, where plain division would reach 9 from 4320 lines on. A height of 1080
        // gives scale 2 and margin 16.
        k = 8;
    } else {
        k = win_h / 480;
    }
    *scale = k;
    *margin = 8 * k;
}

// Text that does not begin with a number, or gives a negative one, means no burst. The cap matches
// the fixed flip array in the burst record.
int gl_present_burst_count(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || v < 0) return 0;
    return static_cast<int>(std::min<long>(v, kBurstMax));
}

// ---- Compositing ----

void present_set_sharp(int mode, int src_w, int src_h, int dst_w, int dst_h) {
    if (s_present_uSharp < 0) return;
    if (mode < 1 || src_w < 1 || src_h < 1) {
        // The off state is written too, because the uniform still holds the last picture's mode.
        p_glUniform1i(s_present_uSharp, 0);
        return;
    }
    p_glUniform1i(s_present_uSharp, mode);
    if (s_present_uTexSize >= 0)
        p_glUniform2f(s_present_uTexSize, static_cast<float>(src_w), static_cast<float>(src_h));
    // The smaller of the two magnifications counts. 368 x 240 shown at 1440 x 1080 gives 3.91
    // across and 4.5 down, so 3.91 is passed.
    if (s_present_uSharpScale >= 0)
        p_glUniform1f(s_present_uSharpScale, std::min(static_cast<float>(dst_w) / static_cast<float>(src_w),
                                                      static_cast<float>(dst_h) / static_cast<float>(src_h)));
}

void present_set_scanline(GLint on, GLint strength, GLint lines, GLint scale, float line_count, int src_h,
                          int out_h) {
    if (on < 0) return;
    if (!s_scanline_on || line_count <= 0.0f || src_h <= 0 || out_h <= 0) {
        // Switched off explicitly as well when the source or output height is unusable, which also
        // keeps the division below from dividing by zero.
        p_glUniform1i(on, 0);
        return;
    }
    p_glUniform1i(on, 1);
    if (strength >= 0) p_glUniform1f(strength, s_scanline_strength);
    if (lines >= 0) p_glUniform1f(lines, line_count);
    // Output pixels per source line: 240 lines shown over 1080 give 4.5.
    if (scale >= 0) p_glUniform1f(scale, static_cast<float>(out_h) / static_cast<float>(src_h));
}

// True when more than 1.25 source texels fall on a window pixel in either direction. 320 units at
// scale 8 shown 1440 wide give 2560 / 1440 = 1.78 and qualify; at scale 4 the value is 0.89 and
// they do not.
bool gl_present_area_mode(float sw, float sh, int vw, int vh, int scale) {
    if (scale < 2 || vw <= 0 || vh <= 0 || sw <= 0 || sh <= 0) return false;
    if (sw * static_cast<float>(scale) / static_cast<float>(vw) > 1.25f) return true;
    return sh * static_cast<float>(scale) / static_cast<float>(vh) > 1.25f;
}

// Draws a part of a texture into a window rectangle. Texture size and source rectangle are in
// native units; scale tells how many texels one unit holds.
void present_target_quad(GLuint tex, float tw, float th, float sx, float sy, float sw, float sh, int linear, int vx,
                         int vy, int vw, int vh, int top_down, int apply_gamma, int scale) {
    const bool area = gl_present_area_mode(sw, sh, vw, vh, scale);
    // Shrinking with the area mode needs linear sampling, whatever the caller asked for.
    if (area) linear = 1;
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glViewport(vx, vy, vw, vh);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, tex);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    p_glUseProgram(s_present_prog);
    if (s_present_uTex >= 0) p_glUniform1i(s_present_uTex, 0);
    if (s_present_uGamma >= 0) p_glUniform1f(s_present_uGamma, apply_gamma ? s_present_gamma : 1.0f);
    if (s_present_uChroma >= 0) p_glUniform1i(s_present_uChroma, 0);
    if (area) {
        if (s_present_uSharp >= 0) p_glUniform1i(s_present_uSharp, 3);
        // The shader gets the size in real texels here, not in native units.
        if (s_present_uTexSize >= 0)
            p_glUniform2f(s_present_uTexSize, static_cast<float>(scale) * tw, static_cast<float>(scale) * th);
        if (s_present_uSharpScale >= 0)
            p_glUniform1f(s_present_uSharpScale,
                          std::min(static_cast<float>(vw) / (sw * scale), static_cast<float>(vh) / (sh * scale)));
    } else if (s_present_uSharp >= 0) {
        p_glUniform1i(s_present_uSharp, 0);
    }
    // Scanlines belong to top-down game pictures. A copy of the window already contains them and
    // would get them twice.
    if (top_down) {
        present_set_scanline(s_present_uScanline, s_present_uScanlineStrength, s_present_uScanlineLines,
                             s_present_uScanlineScale, th, static_cast<int>(sh), vh);
    } else if (s_present_uScanline >= 0) {
        p_glUniform1i(s_present_uScanline, 0);
    }
    // Half a texel in native units, 0.125 at scale 4. Sampling starts and ends that far inside, so
    // linear filtering does not pull in neighbouring VRAM.
    const float r = scale > 1 ? 0.5f / static_cast<float>(scale) : 0.5f;
    const float left = (sx + r) / tw, right = (sx + sw - r) / tw;
    const float top = (sy + r) / th, bottom = (sy + sh - r) / th;
    // A game surface has its top line first, a copy of the window its bottom line first, so the
    // vertical coordinates are swapped between the two.
    if (top_down) {
        p_glUniform4f(s_present_uUvRect, left, top, right, bottom);
    } else {
        p_glUniform4f(s_present_uUvRect, left, bottom, right, top);
    }
    draw_triangle();
}

// Fills the whole window, so it has to be drawn after the clear and before the picture, which then
// covers its middle.
void present_bezel(int win_w, int win_h) {
    if (!s_bezel_tex) return;
    bind_window(win_w, win_h);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_bezel_tex);
    p_glUseProgram(s_present_prog);
    if (s_present_uTex >= 0) p_glUniform1i(s_present_uTex, 0);
    if (s_present_uGamma >= 0) p_glUniform1f(s_present_uGamma, 1.0f);
    set_uniforms_plain();
    p_glUniform4f(s_present_uUvRect, 0.0f, 0.0f, 1.0f, 1.0f);
    draw_triangle();
}

// Draws a 32-bit image at a position counted from the window's top left corner. Blending is off,
// so the image replaces what lies below it.
void gl_draw_osd_image(const u32* pixels, int img_w, int img_h, int dst_w, int dst_h, int x, int y, int win_w,
                       int win_h) {
    if (!pixels || img_w <= 0 || img_h <= 0 || dst_w <= 0 || dst_h <= 0 || win_w <= 0 || win_h <= 0 ||
        !s_present_prog)
        return;
    if (!s_osd_tex) {
        p_glGenTextures(1, &s_osd_tex);
        s_osd_tw = s_osd_th = 0;
    }
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_osd_tex);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (img_w != s_osd_tw || img_h != s_osd_th) {
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img_w, img_h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        s_osd_tw = img_w;
        s_osd_th = img_h;
    } else {
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img_w, img_h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The size is limited to what remains of the window to the right and below. The texture
    // coordinates stay 0 to 1, so the whole image is drawn into the smaller area.
    dst_w = std::min(dst_w, win_w - x);
    dst_h = std::min(dst_h, win_h - y);
    if (dst_w <= 0 || dst_h <= 0) return;
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_DEPTH_TEST);
    p_glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // GL counts from the bottom: an image 32 high at y = 16 in a 1080 window starts at 1032.
    p_glViewport(x, win_h - y - dst_h, dst_w, dst_h);
    p_glUseProgram(s_present_prog);
    if (s_present_uTex >= 0) p_glUniform1i(s_present_uTex, 0);
    if (s_present_uGamma >= 0) p_glUniform1f(s_present_uGamma, 1.0f);
    set_uniforms_plain();
    p_glUniform4f(s_present_uUvRect, 0.0f, 0.0f, 1.0f, 1.0f);
    draw_triangle();
}

// Composes the overlays over the finished picture, takes screenshots and swaps. Later draws lie on
// top: corner text, side text, the sliding panel, the full-window image, then the HUD and the host
// overlay.
void gl_swap_with_osd() {
    // The headset takes the picture as presented, before anything is composed over it.
    if (s_ctx) xr_native_surface_to_headset();
    int W = 0, H = 0;
    const bool win = window_size(&W, &H);
    if (win && s_present_prog && s_ctx) {
        int k = 1, m = 8;
        gl_osd_layout(H, &k, &m);
        const u32* px = nullptr;
        int w = 0, h = 0;
        if (rth_overlay_image(0, &px, &w, &h)) gl_draw_osd_image(px, w, h, k * w, k * h, m, m, W, H);
        if (rth_overlay_image(1, &px, &w, &h)) {
            // Placed at the right margin, or at the left one when the image is as wide as the
            // window or wider.
            const int x = m + k * w < W ? W - k * w - m : m;
            const int y = k * h < H ? (H - k * h) / 2 : m;
            gl_draw_osd_image(px, w, h, k * w, k * h, x, y, W, H);
        }
        if (rth_overlay_image(2, &px, &w, &h)) {
            // The height follows a 480-line screen, so 60 lines become 135 at 1080. Where that
            // would give fewer than 8 lines the image keeps its own height.
            const long long hh = static_cast<long long>(H) * h < 3840 ? h : static_cast<long long>(H) * h / 480;
            // The slide value moves the panel up from below the edge: at 0 it starts at the
            // window's bottom, at 1 it stands fully inside.
            const int y = H - static_cast<int>(static_cast<float>(hh) * rth_overlay_slide() + 0.5f);
            gl_draw_osd_image(px, w, h, W, static_cast<int>(hh), 0, y, W, H);
        }
        if (rth_overlay_image(3, &px, &w, &h)) gl_draw_osd_image(px, w, h, W, H, 0, 0, W, H);
        psx_host_hud_draw(W, H);
        psx_host_overlay_draw(W, H);
    }
    // A replayed present's recording already told the display it was shown.
    if (!gl_on_render_thread()) host_osd_present_done();
    // Shots are of the frame as composed: a real frame that frame generation holds back behind
    // its in-between frames is shot now, when it is kept, not when it is shown.
    if (s_ctx) take_shots(win ? W : 0, win ? H : 0);
    if (s_fg_capture_real && gl_rth_fg_hold_window()) return;
    gl_swap_now();
}

// Returns 0 when encoding yields nothing, the file is null or the write fails. The stream is left
// open for the caller.
int png_write_channels(std::FILE* file, const u8* pixels, int width, int height, int channels) {
    const std::vector<u8> png = psx_png_encode(pixels, width, height, channels);
    if (png.empty() || !file) return 0;
    std::fwrite(png.data(), 1, png.size(), file);
    return std::ferror(file) ? 0 : 1;
}

// Does more than keep a log: post-processing and the shared pair are drawn from here. It must
// therefore run after the picture is drawn and before the hold copy and the swap.
void pres_record(int path, int sx, int sy, int sw, int sh, int fx, int fy, int fw, int fh) {
    int W = 0, H = 0;
    window_size(&W, &H);
    debug_observers().video_compose(2, s_out_scale, sw, sh, W, H, fw, fh);
    if ((path == 0 || path == 1 || path == 4) && postfx_active()) postfx_present(path != 4, 1, fx, fy, fw, fh);
    // A local pair without a captured pair of its own shows the finished picture in both halves
    // of its band, which is then the picture's place in the window.
    if (path != 5) local_pair_present_shared(&fx, &fy, &fw, &fh);
    if (path <= 3) xr_native_surface_note_present(fx, fy, fw, fh);
    // The oldest entry is overwritten once the ring is full.
    GlPresEntry& e = s_pres_ring[s_pres_seq % kPresRing];
    e = GlPresEntry{};
    e.frame = static_cast<u32>(s_host_frame);
    e.ms = SDL_GetTicks();
    e.path = static_cast<u8>(path);
    e.src[0] = static_cast<i16>(sx);
    e.src[1] = static_cast<i16>(sy);
    e.src[2] = static_cast<i16>(sw);
    e.src[3] = static_cast<i16>(sh);
    e.fit[0] = static_cast<i16>(fx);
    e.fit[1] = static_cast<i16>(fy);
    e.fit[2] = static_cast<i16>(fw);
    e.fit[3] = static_cast<i16>(fh);
    if (s_probe_pixels < 0) {
        const char* p = psx_env_str("PSX_GL_PRESENT_PROBE");
        s_probe_pixels = p && p[0] == '1' ? 1 : 0;
    }
    if (s_probe_pixels && s_ctx) {
        // The error state is read before the read-backs below can add errors of their own.
        e.gl_error = static_cast<i16>(p_glGetError());
        u8 px[4] = {};
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The centre of the fitted picture is sampled, so bars do not hide a black picture.
        p_glReadPixels(fx + fw / 2, fy + fh / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        std::memcpy(e.window_rgb, px, 3);
        if (path == 0 && sw > 0 && sh > 0 && s_hr_fbo) {
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
            // The matching source pixel: sx = 0 and sw = 320 at scale 4 give column 640. Comparing
            // it with the window pixel shows where a picture was lost.
            p_glReadPixels(s_hr_scale * (sx + sw / 2), s_hr_scale * (sy + sh / 2), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                           px);
            std::memcpy(e.source_rgb, px, 3);
            e.source_valid = 1;
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        }
        p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    // Raised last, so the number of an entry is the count before it was added.
    ++s_pres_seq;
}

u64 gl_renderer_pres_total() {
    gl_renderer_render_thread_sync("pres_total");
    return s_pres_seq;
}

int gl_renderer_pres_get(u64 seq, GlPresEntry* out) {
    gl_renderer_render_thread_sync("pres_get");
    // Numbers still in the ring run from the total minus kPresRing up to the total minus 1; older
    // and future ones give 0.
    if (!out || seq >= s_pres_seq || s_pres_seq - seq > kPresRing) return 0;
    *out = s_pres_ring[seq % kPresRing];
    return 1;
}

// ---- Hold ----

void hold_ensure_tex(int w, int h) {
    // A texture needs at least one pixel each way.
    w = std::max(1, w);
    h = std::max(1, h);
    if (!s_hold_tex) {
        p_glGenTextures(1, &s_hold_tex);
        p_glGenFramebuffers(1, &s_hold_fbo);
        s_hold_tw = s_hold_th = 0;
    }
    // Same size means the texture stays, with its content. A new size allocates again and the old
    // content is lost.
    if (w == s_hold_tw && h == s_hold_th) return;
    p_glBindTexture(GL_TEXTURE_2D, s_hold_tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hold_fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_hold_tex, 0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hold_tw = w;
    s_hold_th = h;
}

// Copies the window's back buffer. It has to run before the swap, after which the content of that
// buffer is undefined.
void hold_capture_drawable() {
    int W = 0, H = 0;
    if (!s_ctx || !window_size(&W, &H)) return;
    hold_ensure_tex(W, H);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hold_fbo);
    // The scissor also limits blits and would cut the copy.
    p_glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hold_kind = 1;
    s_hold_image = s_hold_tex;
    s_hold_w = W;
    s_hold_h = H;
    // The copy is already fitted and filtered, so it is shown again without either.
    s_hold_linear = s_hold_force_4_3 = 0;
}

// Keeps the source picture before scaling. Position and size are in native units and are
// multiplied by the output scale for the copy.
void hold_capture_native_fbo(GLuint fbo, int x, int y, int w, int h, int force_4_3, int linear) {
    if (!s_ctx || !fbo || w <= 0 || h <= 0) return;
    const int g = std::max(1, s_out_scale);
    // With the window on, no larger than the window's fitted picture.
    int cw = w * g, ch = h * g;
    hiw_capture_size(w * g, h * g, force_4_3, &cw, &ch);
    hold_ensure_tex(cw, ch);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hold_fbo);
    // Linear filtering is used when the copy changes size; at equal size nearest copies each pixel
    // unchanged.
    const bool exact = cw == w * g && ch == h * g;
    p_glBlitFramebuffer(x * g, y * g, (x + w) * g, (y + h) * g, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT,
                        !exact && linear ? GL_LINEAR : GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hold_kind = 2;
    s_hold_image = s_hold_tex;
    s_hold_w = cw;
    s_hold_h = ch;
    s_hold_force_4_3 = force_4_3 ? 1 : 0;
    s_hold_linear = linear ? 1 : 0;
}

int ov_needs_present() { return rth_overlay_needs_present(); }

// Shows the held picture again with fresh overlays, and returns 0 when there is nothing to show or
// nowhere to show it.
int gl_renderer_present_hold_last() {
    gl_renderer_render_thread_sync("present_hold_last");
    int W = 0, H = 0;
    if (!present_ready() || !s_win || !s_hold_kind || !s_hold_image || !window_size(&W, &H)) return 0;
    clear_window(W, H);
    // A window copy is drawn by its own shape, bottom line first and without gamma, which it
    // already contains. A source copy goes through the normal fit, gamma and scanlines.
    if (s_hold_kind == 1) {
        const GlFit f = gl_present_fit_own(W, H, s_hold_w, s_hold_h);
        present_target_quad(s_hold_image, static_cast<float>(s_hold_tw), static_cast<float>(s_hold_th), 0, 0,
                            static_cast<float>(s_hold_w), static_cast<float>(s_hold_h), 0, f.x, f.y, f.w, f.h, 0, 0,
                            1);
    } else {
        const GlFit f = gl_present_fit(W, H, s_aspect_num, s_aspect_den, s_hold_force_4_3);
        present_target_quad(s_hold_image, static_cast<float>(s_hold_tw), static_cast<float>(s_hold_th), 0, 0,
                            static_cast<float>(s_hold_w), static_cast<float>(s_hold_h), s_hold_linear, f.x, f.y, f.w,
                            f.h, 1, 1, 1);
        GlFit shown = f;
        local_pair_present_shared(&shown.x, &shown.y, &shown.w, &shown.h);
        // From now on the finished window is the held picture, so later holds take the first
        // branch.
        hold_capture_drawable();
    }
    gpu_timeline_note(6, 4, 0);
    debug_observers().latency_mark(2);
    gl_swap_with_osd();
    debug_observers().latency_mark(3);
    ++s_probe_swap;
    return 1;
}

// ---- The five entries ----

// Where the presented VRAM area lies against the display area the guest set.
static void note_present_crop(int x, int y, int w, int h) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // For example, presenting from x = 8 while the guest displays from x = 0 stores 8.
    s_present_crop_dx = x - info.display_x;
    s_present_crop_dy = y - info.display_y;
    s_present_crop_w = w;
    s_present_crop_h = h;
}

void present_vram_impl(int x, int y, int w, int h, int linear, int force_4_3) {
    // During replay the guest's display area may have moved on; gl_renderer_present_vram noted the
    // values when it recorded the call.
    if (!gl_on_render_thread()) note_present_crop(x, y, w, h);
    if (!present_ready()) return;
    // Queued draws and uploads must land in the surface before it is tested for changes and shown.
    gl_flush_batches(kSiteDiag);
    flush_pending_uploads();
    // Queued wide draws do not wait past a present of the 4:3 picture.
    hiw_flush_pending_queue(kSiteDiag);
    if (stereo_pair_usable(w, h)) {
        stereo_present(s_stereo_pair[s_stereo_current & 1], s_stereo_mode, xr_mirror_active());
        return;
    }
    // The tile tests need inclusive corners inside VRAM, while the picture itself keeps the values
    // it was given.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w - 1, kW - 1), y1 = std::min(y + h - 1, kH - 1);
    const bool dirty = tiles_dirty(x0, y0, x1, y1);
    // A present may be left out when the same rectangle was shown last by the same path, its tiles
    // are clean and nothing else needs a swap: no forced redraw, headset surface, overlay, vsync
    // pacing or interpolation.
    if (s_force_present_remaining <= 0 && !xr_native_surface_on() && s_last_present_path == 0 && x == s_last_dx &&
        y == s_last_dy && w == s_last_dw && h == s_last_dh && !dirty && !ov_needs_present() &&
        !frame_services().present_vsync_owns_cadence() && !interp_takes_every_vblank()) {
        ++s_probe_skip;
        gpu_timeline_note(7, 2, x | y << 16);
        // The timing calls run for a skipped present too, because they also close the frame's
        // counters and mark the start of the next one.
        gl_perf_present_enter();
        gl_perf_present_exit(0);
        return;
    }
    gl_perf_present_enter();
    int W = 0, H = 0;
    window_size(&W, &H);
    const GlFit f = gl_present_fit(W, H, s_aspect_num, s_aspect_den, force_4_3);
    GLuint tex = s_hr_tex, fbo = s_hr_fbo;
    float tex_w = static_cast<float>(kW), tex_h = static_cast<float>(kH);
    int sx = x, scale = s_out_scale;
    bool surface = true;
    if (s_hiw) {
        if (const GlHiwTile* t = hiw_tile(x, w)) {
            tex = t->tex;
            fbo = t->fbo;
            tex_w = static_cast<float>(t->w);
            // Inside a tile, columns count from the tile's own left edge: x = 320 in a tile that
            // starts at 300 becomes 20.
            sx = x - t->x0;
            surface = false;
            s_hiw_last_x0 = x;
            s_hiw_last_x1 = x + w;
        } else {
            // The whole surface at its own scale; without a framebuffer blending stands aside.
            fbo = 0;
            scale = s_hr_scale;
        }
    }
    if (interp_present_path(fbo, sx, y, w, h, linear, force_4_3, 0, x, y, dirty ? 1 : 0)) {
        // The blended presents of the interval stood in for this one.
        gl_perf_present_exit(0);
        if (s_force_present_remaining > 0) --s_force_present_remaining;
        s_last_present_path = 0;
        tiles_clear(x0, y0, x1, y1);
        s_last_dx = x;
        s_last_dy = y;
        s_last_dw = w;
        s_last_dh = h;
        return;
    }
    // The clear is needed for the bars alone; a picture that fills the window overwrites each
    // pixel anyway.
    if (!fit_covers(f, W, H)) {
        clear_window(W, H);
    } else {
        bind_window(W, H);
    }
    if (s_bezel_tex && W > 0 && H > 0 && !fit_covers(f, W, H)) present_bezel(W, H);
    // The surface may be allocated for a larger scale than the one in use, and the picture then
    // fills part of it. With 8 allocated and 4 in use the width counts as 2048, so VRAM's right
    // edge lands at 0.5.
    if (surface && s_hr_scale > 0 && s_hr_scale < s_hr_alloc) {
        const float ratio = static_cast<float>(s_hr_alloc) / static_cast<float>(s_hr_scale);
        tex_w *= ratio;
        tex_h *= ratio;
    }
    present_target_quad(tex, tex_w, tex_h, static_cast<float>(sx), static_cast<float>(y), static_cast<float>(w),
                        static_cast<float>(h), linear, f.x, f.y, f.w, f.h, 1, 1, std::max(1, scale));
    // The source has to be noted before pres_record, which runs the post-processing.
    postfx_note_source(fbo, tex, tex_w, tex_h, sx, y, w, h);
    pres_record(0, x, y, w, h, f.x, f.y, f.w, f.h);
    gpu_timeline_note(6, 2, x | y << 16);
    present_tail(0);
    gl_perf_present_exit(0);
    // Marked clean after the picture is shown, so draws from here on count as changes for the next
    // present.
    tiles_clear(x0, y0, x1, y1);
    s_last_dx = x;
    s_last_dy = y;
    s_last_dw = w;
    s_last_dh = h;
    coh_record(8, x, y, x + w - 1, y + h - 1);
}

// The native-wide surface of the displayed frame buffer, fitted at the display aspect; 0 when
// that base has no surface (the host frame then builds its wide frame on the CPU).
int present_wide_fbo_impl(int base_x, int y, int h, int linear) {
    if (!present_ready() || h <= 0) return 0;
    // Without a surface for this base, 0 leaves the picture to the caller.
    const int k = gl_wide_present_slot(base_x, y, h);
    if (k < 0) return 0;
    gl_flush_batches(kSiteDiag);
    flush_pending_uploads();
    hiw_flush_pending_queue(kSiteDiag);
    // Any column of the shown line bands counts: the margins lie beside the display's columns.
    const int ry = std::max(y, 0), ry1 = std::min(y + h - 1, kH - 1);
    const bool dirty = tiles_dirty(0, ry, kW - 1, ry1);
    // After a swap (the tail counted it) or a hand-over to blending.
    const auto shown = [&](bool blended) {
        tiles_clear(0, ry, kW - 1, ry1);
        if (blended && s_force_present_remaining > 0) --s_force_present_remaining;
        s_last_present_path = 1;
        s_last_dx = base_x;
        s_last_dy = y;
        s_last_dw = g_wide_w;
        s_last_dh = h;
    };
    // Same test as for VRAM presents, with the wide width in place of the display width, so a new
    // width forces a redraw.
    if (s_force_present_remaining <= 0 && !xr_native_surface_on() && s_last_present_path == 1 &&
        base_x == s_last_dx && y == s_last_dy && g_wide_w == s_last_dw && h == s_last_dh && !dirty &&
        !ov_needs_present() && !frame_services().present_vsync_owns_cadence() && !interp_takes_every_vblank()) {
        ++s_probe_skip;
        gpu_timeline_note(7, 1, base_x | y << 16);
        gl_perf_present_enter();
        gl_perf_present_exit(1);
        // A skipped present still answers 1: the window already shows this picture.
        return 1;
    }
    gl_perf_present_enter();
    int W = 0, H = 0;
    window_size(&W, &H);
    const GlFit f = gl_present_fit(W, H, s_aspect_num, s_aspect_den, 0);
    const GLuint fbo = s_wide_fbo[k], tex = s_wide_tex[k];
    wide_blit_center(fbo, base_x);
    // Rows beyond the end of VRAM are dropped: y = 300 with h = 240 leaves 212 rows.
    const int rows = std::max(0, ry1 - ry + 1);
    if (interp_present_path(fbo, 0, ry, g_wide_w, rows, linear, 0, 1, base_x, y, dirty ? 1 : 0)) {
        gl_perf_present_exit(1);
        shown(true);
        return 1;
    }
    if (!fit_covers(f, W, H)) {
        clear_window(W, H);
    } else {
        bind_window(W, H);
    }
    // A surface allocated above the scale in use holds the picture in its lower-left part.
    const float F = s_out_scale > 0 && s_out_scale < s_wide_as[k]
                        ? static_cast<float>(s_wide_as[k]) / static_cast<float>(s_out_scale)
                        : 1.0f;
    // With 8 allocated and 4 in use F is 2, so the picture's right edge falls at 0.5 of the
    // texture.
    const float tw = static_cast<float>(g_wide_w) * F, th = static_cast<float>(kH) * F;
    present_target_quad(tex, tw, th, 0, static_cast<float>(ry), static_cast<float>(g_wide_w),
                        static_cast<float>(rows), linear, f.x, f.y, f.w, f.h, 1, 1, std::max(1, s_out_scale));
    postfx_note_source(fbo, tex, tw, th, 0, ry, g_wide_w, rows);
    wide_note_center_mask(base_x, ry, rows);
    pres_record(1, base_x, y, g_wide_w, rows, f.x, f.y, f.w, f.h);
    gpu_timeline_note(6, 1, base_x | y << 16);
    present_tail(1);
    gl_perf_present_exit(1);
    shown(false);
    coh_record(8, 0, y, g_wide_w - 1, std::min(y + h - 1, kH - 1));
    return 1;
}

void gl_renderer_present_vram(int x, int y, int w, int h, int linear, int force_4_3) {
    gpu_fmv_hd_reset_tracking();  // a VRAM present ends any HD movie
    if (rth_recording()) {
        note_present_crop(x, y, w, h);
        const i32 args[6] = {x, y, w, h, linear, force_4_3};
        // When the recorder takes the present, the render thread carries it out later. Otherwise
        // the sync comes first and the present runs here.
        if (rth_record_present(RTOP_PRESENT_VRAM, 6, args)) return;
        gl_renderer_render_thread_sync("present_oversize");
    }
    present_vram_impl(x, y, w, h, linear, force_4_3);
    dyn_after_present();
}

int gl_renderer_present_wide_fbo(int base_x, int y, int h, int linear) {
    gpu_fmv_hd_reset_tracking();
    if (rth_recording()) {
        if (!s_ctx || !s_raster_ok || s_rthm_wide_w < 1) return 0;
        bool known = false;
        // The caller needs an answer at once, before the render thread has drawn. It is taken from
        // the recorder's own list of bases, and an unknown base gives 0 without recording.
        for (const i32 b : s_rthm_base) known = known || b == base_x;
        if (!known) return 0;
        const i32 args[4] = {base_x, y, h, linear};
        if (rth_record_present(RTOP_PRESENT_WIDE, 4, args)) return 1;
        gl_renderer_render_thread_sync("present_oversize");
    }
    const int shown = present_wide_fbo_impl(base_x, y, h, linear);
    dyn_after_present();
    return shown;
}

// Shows a finished picture from CPU memory, such as a movie frame. It is not recorded but drawn
// directly after the sync.
void gl_renderer_present(const u32* pixels, int width, int height, int linear, int force_4_3, int visible_w,
                         u64 cycles, u64 frame, u32 fmv_epoch, u32 stream_generation, u32 stream_start_lba,
                         u32 delivered_lba, u64 mdec_decodes) {
    gl_renderer_render_thread_sync("present");
    // Frames from before this picture must not be blended with those after it.
    interp_reset_history();
    if (!present_ready() || !pixels || width <= 0 || height <= 0) return;
    int W = 0, H = 0;
    window_size(&W, &H);
    if (s_present_d24) {
        const gpu_fmv_hd_timeline tl{cycles,
                                     frame,
                                     fmv_epoch,
                                     stream_generation,
                                     static_cast<i32>(stream_start_lba),
                                     static_cast<i32>(delivered_lba),
                                     static_cast<i32>(mdec_decodes),
                                     0};
        gpu_fmv_hd_frame hd{};
        // A matching HD movie frame replaces the given pixels and goes through the same record and
        // swap as path 2.
        if (W > 0 && H > 0 && gpu_fmv_hd_lookup(pixels, width, height, visible_w, &tl, &hd)) {
            int fit[4] = {0, 0, 0, 0};
            fmv_hd_draw_frame(hd, W, H, fit);
            pres_record(2, 0, 0, hd.width, hd.height, fit[0], fit[1], fit[2], fit[3]);
            present_tail(2);
            return;
        }
    } else {
        gpu_fmv_hd_reset_tracking();
    }
    clear_window(W, H);
    GlFit f = gl_present_fit_short(gl_present_fit(W, H, s_aspect_num, s_aspect_den, force_4_3), height);
    const bool crop = visible_w > 0 && visible_w < width;
    // Columns beyond visible_w are hidden and the width shrinks in proportion: 320 of 368 columns
    // turn a fit of 1440 into 1252.
    if (crop) f.w = std::max(1, static_cast<int>(static_cast<long long>(visible_w) * f.w / width));
    int mode = 0, filter_linear = 0;
    // A caller that asks for no filtering gets nearest sampling, whatever the movie filter setting
    // says.
    if (linear) {
        filter_linear = s_fmv_filter_cfg != 0;
        mode = s_fmv_filter_cfg == 2 ? 1 : s_fmv_filter_cfg == 3 ? 2 : 0;
    }
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_present_tex);
    // A bound unpack buffer would make GL read pixels as an offset into it.
    p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (width != s_present_w || height != s_present_h) {
        // This format pair reads each u32 as 0xAARRGGBB, whatever the byte order of the machine.
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        s_present_w = width;
        s_present_h = height;
    } else {
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    }
    const GLint filter = filter_linear ? GL_LINEAR : GL_NEAREST;
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    p_glViewport(f.x, f.y, f.w, f.h);
    p_glUseProgram(s_present_prog);
    if (s_present_uTex >= 0) p_glUniform1i(s_present_uTex, 0);
    if (s_present_uGamma >= 0) p_glUniform1f(s_present_uGamma, s_present_gamma);
    present_set_sharp(mode, width, height, f.w, f.h);
    present_set_scanline(s_present_uScanline, s_present_uScanlineStrength, s_present_uScanlineLines,
                         s_present_uScanlineScale, static_cast<float>(height), height, f.h);
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    // The last sample lies at the middle of the last visible column, so linear filtering does not
    // reach the hidden ones. With 320 of 368 shown it is 319.5 / 368.
    const float right = crop ? static_cast<float>(visible_w) / fw - 0.5f / fw : 1.0f - 0.5f / fw;
    p_glUniform4f(s_present_uUvRect, 0.5f / fw, 0.5f / fh, right, 1.0f - 0.5f / fh);
    // Chroma smoothing applies to 24-bit pictures alone, where the colour comes from movie data.
    const bool chroma = s_fmv_chroma && s_present_d24 && s_present_uChroma >= 0;
    if (chroma) {
        p_glUniform1i(s_present_uChroma, 1);
        if (s_present_uTexSize >= 0) p_glUniform2f(s_present_uTexSize, fw, fh);
        ++s_fmv_chroma_frames;
    } else if (s_present_uChroma >= 0) {
        p_glUniform1i(s_present_uChroma, 0);
    }
    p_glBindVertexArray(s_present_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    // Reset while the program is still bound, so the next picture does not inherit it.
    if (chroma) p_glUniform1i(s_present_uChroma, 0);
    p_glUseProgram(0);
    pres_record(2, 0, 0, width, height, f.x, f.y, f.w, f.h);
    present_tail(2);
}

// Shows black. Through present_tail the black frame also becomes the held picture.
void gl_renderer_present_blank() {
    gl_renderer_render_thread_sync("present_blank");
    interp_reset_history();
    if (!present_ready()) return;
    int W = 0, H = 0;
    window_size(&W, &H);
    clear_window(W, H);
    pres_record(3, 0, 0, 0, 0, 0, 0, W, H);
    present_tail(3);
}

// ---- Settings ----

void gl_renderer_set_display_aspect(int num, int den) {
    gl_renderer_render_thread_sync("set_display_aspect");
    if (num <= 0 || den <= 0) {
        num = 4;
        den = 3;
    }
    s_aspect_num = num;
    s_aspect_den = den;
}

int gl_renderer_set_scanlines(int on, float strength) {
    gl_renderer_render_thread_sync("set_scanlines");
    s_scanline_on = on ? 1 : 0;
    if (!(strength >= 0.0f)) strength = 0.0f;  // NaN too
    s_scanline_strength = std::min(strength, 1.0f);
    return s_scanline_on;
}

int gl_renderer_get_scanlines(float* strength) {
    if (strength) *strength = s_scanline_strength;
    return s_scanline_on;
}

// Makes a usable exponent of any input: not finite gives 1, 0.2 becomes 0.5 and 5 becomes 3.
// Values within 0.005 of 1 snap to exactly 1.
float gl_present_gamma_normalise(float gamma) {
    if (!std::isfinite(gamma)) return 1.0f;
    if (gamma < 0.5f) return 0.5f;
    if (gamma > 3.0f) return 3.0f;
    if (std::fabs(gamma - 1.0f) <= 0.005f) return 1.0f;
    return gamma;
}

void gl_renderer_set_post_gamma(float gamma) {
    gl_renderer_render_thread_sync("set_post_gamma");
    gamma = gl_present_gamma_normalise(gamma);
    if (gamma == s_present_gamma) return;
    // The old gamma is baked into what was shown, so the skip test must fail: no last path, two
    // forced presents and each tile dirty. The held picture is dropped for the same reason.
    s_last_present_path = -1;
    s_force_present_remaining = 2;
    hold_clear();
    for (u64& w : s_present_dirty) w = ~0ull;
    s_present_gamma = gamma;
}

float gl_renderer_get_post_gamma() { return s_present_gamma; }

void gl_renderer_set_fmv_filter(int filter) {
    gl_renderer_render_thread_sync("set_fmv_filter");
    // A value outside 0 to 3 leaves the setting as it was.
    if (filter >= 0 && filter <= 3) s_fmv_filter_cfg = filter;
}

int gl_renderer_set_fmv_chroma_smoothing(int on) {
    gl_renderer_render_thread_sync("fmv_chroma");
    return s_fmv_chroma = on ? 1 : 0;
}
int gl_renderer_fmv_chroma_smoothing() { return s_fmv_chroma; }
u64 gl_renderer_fmv_chroma_frames() {
    gl_renderer_render_thread_sync("fmv_chroma_stats");
    return s_fmv_chroma_frames;
}
int gl_renderer_note_present_depth24(int depth24) {
    gl_renderer_render_thread_sync("present_d24");
    return s_present_d24 = depth24 ? 1 : 0;
}

void gl_renderer_set_swap_interval(int interval) {
    gl_renderer_render_thread_sync("set_swap_interval");
    // The present thread applies the interval on its own context.
    __atomic_add_fetch(&s_pt_interval_gen, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&s_swap_interval, interval, __ATOMIC_RELAXED);
    if (!s_ctx) return;
    // A negative interval asks SDL for adaptive sync, which not each driver offers. On refusal
    // plain vsync is used and stored, so the getter reports what is in force.
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) {
        SDL_GL_SetSwapInterval(1);
        __atomic_store_n(&s_swap_interval, 1, __ATOMIC_RELAXED);
    }
}

int gl_renderer_get_swap_interval() {
    gl_renderer_render_thread_sync("get_swap_interval");
    // -2 says there is no context, which sets it apart from the adaptive interval -1.
    if (!s_ctx) return -2;
    // The present thread's own context swaps: it applies the stored interval.
    if (s_pt_on) return __atomic_load_n(&s_swap_interval, __ATOMIC_RELAXED);
    return SDL_GL_GetSwapInterval();
}

// Replaces the frame around the picture. A null image or an empty size removes it and counts as
// success.
int gl_renderer_set_bezel(const u8* rgba, int width, int height) {
    gl_renderer_render_thread_sync("set_bezel");
    // The old texture goes first, so after a failed load there is no bezel.
    if (s_bezel_tex && s_ctx) p_glDeleteTextures(1, &s_bezel_tex);
    s_bezel_tex = 0;
    if (!rgba || width <= 0 || height <= 0) return 1;
    if (!s_ctx || !s_raster_ok) return 0;
    p_glGenTextures(1, &s_bezel_tex);
    if (!s_bezel_tex) return 0;
    p_glBindTexture(GL_TEXTURE_2D, s_bezel_tex);
    // The caller's rows are packed bytes, so no row alignment is assumed; the usual 4 is put back
    // after the upload.
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return 1;
}

int gl_renderer_has_bezel() { return s_bezel_tex ? 1 : 0; }

void gl_renderer_present_probe_reset() {
    gl_renderer_render_thread_sync("present_probe_reset");
    s_probe_skip = s_probe_swap = s_probe_dirty_marks = 0;
}

// A counter is reset when its pointer is given and keeps counting otherwise. The forced-present
// count is reported without being changed.
void gl_renderer_present_probe_take(u64* skips, u64* swaps, u64* dirty_marks, int* force) {
    gl_renderer_render_thread_sync("present_probe_take");
    if (skips) {
        *skips = s_probe_skip;
        s_probe_skip = 0;
    }
    if (swaps) {
        *swaps = s_probe_swap;
        s_probe_swap = 0;
    }
    if (dirty_marks) {
        *dirty_marks = s_probe_dirty_marks;
        s_probe_dirty_marks = 0;
    }
    if (force) *force = s_force_present_remaining;
}

int gl_renderer_present_rect_dirty(int x, int y, int w, int h) {
    gl_renderer_render_thread_sync("present_rect_dirty");
    if (!s_raster_ok || w <= 0 || h <= 0) return 0;
    // The end is computed from the unclamped start, so a rectangle that begins left of VRAM loses
    // just the part outside.
    const int x1 = std::min(x + w - 1, kW - 1), y1 = std::min(y + h - 1, kH - 1);
    return tiles_dirty(std::max(x, 0), std::max(y, 0), x1, y1) ? 1 : 0;
}

// ---- Lifecycle ----

void gl_present_drop_hold() {
    hold_clear();
    s_stereo_valid = 0;
}

// Sets names and sizes back to zero together, so the next context creates its textures anew
// instead of using names from the old one.
void gl_present_shutdown() {
    hold_clear();
    s_hold_tex = s_hold_fbo = 0;  // the context takes them along
    s_hold_tw = s_hold_th = 0;
    s_osd_tex = 0;
    s_osd_tw = s_osd_th = 0;
    s_bezel_tex = 0;
    s_last_dx = s_last_dy = s_last_dw = s_last_dh = 0;
    s_probe_pixels = -1;  // the next context reads its switch again
    gl_renderer_stereo_shutdown();
}

GlPresentStateView gl_present_test_state() {
    GlPresentStateView v{};
    v.hold_kind = s_hold_kind;
    v.hold_w = s_hold_w;
    v.hold_h = s_hold_h;
    v.last_path = s_last_present_path;
    v.force = s_force_present_remaining;
    v.swaps = s_swaps_total.load(std::memory_order_relaxed);
    v.skips = s_probe_skip;
    v.aspect_num = s_aspect_num;
    v.aspect_den = s_aspect_den;
    v.scanline_on = s_scanline_on;
    v.scanline_strength = s_scanline_strength;
    v.fmv_filter = s_fmv_filter_cfg;
    v.swap_interval = s_swap_interval;
    return v;
}

// Puts the switches back to unread and drops a running burst without writing it; the next shot
// allocates its buffers again.
void gl_present_test_reset_shots() {
    s_probe_pixels = -1;
    gl_swap_timing_reset();
    s_shot_gen_only = s_shot_burst = -1;
    s_b.i = 0;
    s_b.px.clear();
    s_b.kind.clear();
}

void gl_present_crop(int* dx, int* dy, int* w, int* h) {
    *dx = s_present_crop_dx;
    *dy = s_present_crop_dy;
    *w = s_present_crop_w;
    *h = s_present_crop_h;
}
