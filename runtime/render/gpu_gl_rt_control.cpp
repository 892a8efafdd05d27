// OpenGL back end: control of the render thread and the present thread. Start and stop with the
// render thread's private VRAM image, the hand-off at each guest frame boundary, the present
// recorded with a snapshot of the overlays and replayed on the render thread, the swap (straight
// to the window or through a present slot), the present thread's GL callbacks and the
// statistics the debug server reads.
#include "runtime/render/gpu_gl_rt_control.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/common/text_out.h"
#include "runtime/enhance/frame_gen.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/host/debug_observers.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_fmv_hd.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/present_overlays.h"
#include "runtime/render/present_thread.h"
#include "runtime/render/render_thread.h"
#include "runtime/xr/openxr.h"

// Counts presents at the moment they are recorded, on the recording side. It rises only after
// rt_cmd_commit, so a present that found no room in the ring is not in it.
std::atomic<u64> s_rth_presents{0}, s_rth_presents_stale{0};
// Describes the overlays of the one present being replayed. Its pixel pointers lead into the ring
// record, so it counts only while valid is 1, which rth_present_payload sets on entry and clears
// before it returns.
RthOverlay s_rth_ov{};
// s_pt_want is the request and s_pt_on the actual state. They differ when sync objects, the shared
// context or pt_start fail, and swaps then go straight to the window.
i32 s_pt_want = 0, s_pt_slots = 3, s_pt_on = 0;
u32 s_pt_format = GL_RGBA8;
std::atomic<u64> s_swaps_total{0};
// Smoothed duration of a swap on the render thread, in seconds. Zero means that no sample has been
// taken yet.
double s_fg_swap_ema = 0.0;

namespace {

// One 16-bit word per VRAM pixel: 1024 * 512 * 2 = 1,048,576 bytes.
constexpr size_t kVramBytes = 1024 * 512 * 2;
// 32 MiB. The largest upload, a full VRAM image, takes 16 + 1,048,576 bytes of payload, so even
// that fills only about a thirtieth of the ring.
constexpr u64 kRingBytes = 0x2000000;
// Batch sites of the flush at start.
constexpr int kSiteRthStart = 12360;

// The present thread's shared context and the slot objects: the producer's (texture,
// depth-stencil, framebuffer, size and generation) and the present side's framebuffer around
// the shared texture with the generation it was built for.
void* s_pt_ctx = nullptr;
// Texture and renderbuffer names are shared between the two contexts, but framebuffer objects are
// not. That is why each slot has one framebuffer here and another in s_ptp_fbo, each to be deleted
// with its own context current.
GLuint s_pts_tex[k_pt_max_slots] = {}, s_pts_rb[k_pt_max_slots] = {}, s_pts_fbo[k_pt_max_slots] = {};
pt_slot_size s_pts_size[k_pt_max_slots] = {};
GLuint s_ptp_fbo[k_pt_max_slots] = {};
u32 s_ptp_gen[k_pt_max_slots] = {};
// The swap-interval generation last applied on the present thread. A value of -1 makes the next
// present apply the interval again, which a newly current context needs.
i32 s_ptp_interval_gen = -1;
// Loaded on first use by present_thread_begin and allowed to stay null. The slot format is then
// RGBA8.
PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC p_glGetFramebufferAttachmentParameteriv = nullptr;

// Swap timing: read by the debug server while the render or present thread swaps.
std::atomic<int> s_swap_timing{-1};
// Counter value of the previous swap. Zero means there was none, so the first swap after a reset
// starts the series without recording a gap.
std::atomic<u64> s_swap_last_tick{0};
// Histogram of the time between swaps, one bucket per whole millisecond. The last bucket, 63, also
// takes every longer gap.
std::atomic<u64> s_swap_gap_ms[64] = {};

void bind_image(u16* image) { rth_bind_vram(image); }

// ---- Present thread start ----

void present_thread_begin() {
    // A slot changes hands between two contexts through fences alone, so without all three sync
    // entry points the present thread cannot order drawing against the blit and is not started.
    if (!p_glFenceSync || !p_glWaitSync || !p_glDeleteSync) {
        std::printf("halcyne: present thread: no sync objects; swaps stay on the render thread\n");
        return;
    }
    // The slots take the window's format: with alpha bits (or when the query fails) RGBA8.
    if (!p_glGetFramebufferAttachmentParameteriv)
        p_glGetFramebufferAttachmentParameteriv = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
            SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
    s_pt_format = GL_RGBA8;
    if (p_glGetFramebufferAttachmentParameteriv) {
        // Errors left by earlier calls are cleared first. Otherwise the glGetError below could
        // report one of them and a good answer about the alpha bits would be thrown away.
        gl_drain_errors();
        GLint prev = 0;
        p_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prev);
        p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, 0);
        GLint alpha = -1;
        p_glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT,
                                                GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
        const bool failed = p_glGetError() != GL_NO_ERROR;
        p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prev));
        if (!failed && alpha == 0) s_pt_format = GL_RGB8;
    }
    // SDL shares objects with the context that is current at creation, so this must run while
    // s_ctx is current. The attribute is global to SDL and is put back to 0 at once, so that later
    // contexts are not shared by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    void* ctx = SDL_GL_CreateContext(s_win);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!ctx) {
        std::printf("halcyne: present thread: shared context failed (%s); swaps stay on the render thread\n",
                    SDL_GetError());
        SDL_GL_MakeCurrent(s_win, s_ctx);
        return;
    }
    // SDL_GL_CreateContext leaves the new context current on this thread. The main context has to
    // come back, because a context can be current on one thread only and the present thread is
    // about to take the new one.
    SDL_GL_MakeCurrent(s_win, s_ctx);
    s_pt_ctx = ctx;
    for (int i = 0; i < k_pt_max_slots; ++i) {
        s_pts_tex[i] = s_pts_rb[i] = s_pts_fbo[i] = s_ptp_fbo[i] = 0;
        s_pts_size[i] = pt_slot_size{};
        s_ptp_gen[i] = 0;
    }
    const pt_config cfg{s_pt_slots, pt_cb_ctx, pt_cb_present, pt_cb_dispose, nullptr};
    // s_pt_ctx and the cleared slot tables must be in place before this call, since the callbacks
    // handed over in cfg read them from the present thread.
    if (pt_start(&cfg)) {
        s_pt_on = 1;
        std::printf("halcyne: present thread on (%d slots)\n", s_pt_slots);
        return;
    }
    std::printf("halcyne: present thread: start failed; swaps stay on the render thread\n");
    SDL_GL_DeleteContext(s_pt_ctx);
    s_pt_ctx = nullptr;
    SDL_GL_MakeCurrent(s_win, s_ctx);
}

int window_size(int* w, int* h) {
    *w = *h = 0;
    if (s_win) SDL_GL_GetDrawableSize(s_win, w, h);
    return *w > 0 && *h > 0;
}

// Integers of a present payload (little-endian words).
i32 payload_word(const u8* p, int word) {
    i32 v;
    std::memcpy(&v, p + 4 * word, 4);
    return v;
}

}  // namespace

// ---- Eligibility and the context callback ----

bool gl_on_render_thread() { return rt_on_render_thread() != 0; }

// Tells whether the render thread may own the context now. An open CPU-to-VRAM transfer alone does
// not prevent it, only one combined with s_hd_native_authority. The frame boundary asks this in
// both directions: to give a held context back and to take it away when a condition no longer
// holds.
int gl_rth_eligible() {
    if (!s_raster_ok || !s_ctx) return 0;
    if (s_cpu_auth_dual || s_depth24_skip_up) return 0;
    if (s_rth_a0_open && s_hd_native_authority) return 0;
    if (g_frame_interpolation || s_pass_active || gpu_display_is_depth24()) return 0;
    if (psx_netplay_active() || psx_openxr_session_active()) return 0;
    return gr_backend() == 1 ? 1 : 0;
}

// Binds or unbinds the main context on the calling thread. Before letting go it flushes, so that
// commands already issued reach the GPU and the next owner sees their results. If the render
// thread gives the context away in the middle of a measured frame, that frame is marked tainted,
// because its time would no longer cover the whole work.
void gl_rth_ctx(void*, int make_current) {
    if (make_current) {
        SDL_GL_MakeCurrent(s_win, s_ctx);
        return;
    }
    // Generated frames in flight lose their history with the context; a run shows its held frame.
    if (rt_on_render_thread() && s_fg_on) {
        gl_rth_fg_give_away();
        s_fg_broken = 1;
    }
    if (p_glFlush) p_glFlush();
    SDL_GL_MakeCurrent(s_win, nullptr);
    if (rt_on_render_thread() && s_rthf_open) s_rthf_taint = 1;
}

// ---- Control ----

void gl_renderer_set_present_thread(int want, int slots) {
    s_pt_want = want ? 1 : 0;
    s_pt_slots = std::clamp(slots, k_pt_min_slots, k_pt_max_slots);
}

int gl_renderer_present_thread_active() { return s_pt_on; }
int gl_renderer_render_thread_active() { return s_rth_on; }

// Returns 1 at once when already running and 0 when a precondition, the allocation or rt_start
// fails. After a failure the public image is bound again and the private one freed, so the caller
// continues on the direct path.
int gl_renderer_render_thread_start(int frames_ahead) {
    if (s_rth_on) return 1;
    if (!s_ctx || !s_raster_ok || !s_vram || !gl_rth_eligible()) return 0;
    u16* priv = static_cast<u16*>(std::malloc(kVramBytes));
    if (!priv) return 0;
    // On macOS, SDL passes context updates to the main thread. With this hint the GL thread does
    // not wait for them, which matters because the main thread may itself be waiting for the
    // render thread.
    SDL_SetHint("SDL_MAC_OPENGL_ASYNC_DISPATCH", "1");
    // Batched draws and pending uploads still refer to the public image. They are finished before
    // the copy and the switch, so that both images start out equal and nothing recorded earlier
    // reads the private one.
    gl_flush_batches(kSiteRthStart);
    flush_pending_uploads();
    std::memcpy(priv, s_vram, kVramBytes);
    s_rth_vram_pub = s_vram;
    s_rth_vram_priv = priv;
    rth_mirror_seed();
    bind_image(priv);
    s_rth_on = 1;
    rt_config cfg{};
    cfg.ring_size = kRingBytes;
    cfg.max_frames_ahead = std::clamp(frames_ahead, 1, 8);
    cfg.exec = gl_rth_exec;
    cfg.ctx = gl_rth_ctx;
    cfg.user = nullptr;
    cfg.tick = fg_tick;
    gl_rth_fg_reset();
    if (s_pt_want && !s_pt_on && s_win && s_ctx) present_thread_begin();
    std::fflush(stdout);
    if (!rt_start(&cfg)) {
        // Undoes the steps above: the present thread first, as it shares the context, then the
        // image binding, and only then the free. Freeing first would leave s_vram pointing at
        // released memory.
        if (s_pt_on) pt_end();
        s_rth_on = 0;
        bind_image(s_rth_vram_pub);
        s_rth_vram_priv = nullptr;
        std::free(priv);
        return 0;
    }
    gr_refresh_backend();
    return gl_rth_eligible();
}

void gl_renderer_render_thread_stop() {
    if (!s_rth_on) return;
    // Read before rt_stop, because the copy-back below depends on which side held the newest image
    // before the thread ended.
    const bool held = rt_held() != 0;
    rt_stop();
    if (s_pt_on) pt_end();
    // Work the render thread left batched drew from the private image: it goes out before the
    // public image takes its place.
    gl_flush_batches(kSiteRthStart + 1);
    flush_pending_uploads();
    // The render thread kept the guest's CPU copy (uploads, fills) in the private image; while
    // held, or while a CPU-to-VRAM transfer writes its words there, the public image is the newer.
    const bool transfer_open = s_rth_a0_open && !s_hd_native_authority;
    if (!held && !transfer_open && s_rth_vram_priv && s_rth_vram_pub)
        std::memcpy(s_rth_vram_pub, s_rth_vram_priv, kVramBytes);
    // The public image is bound before the private one is freed, since s_vram and the software
    // rasterizer follow this binding.
    bind_image(s_rth_vram_pub);
    s_rth_on = 0;
    std::free(s_rth_vram_priv);
    s_rth_vram_priv = nullptr;
    gr_refresh_backend();
}

// Three cases are settled here. A held context goes back to the render thread once conditions
// allow, a context the render thread owns is taken back once they do not, and otherwise nothing
// changes hands. rt_frame_end closes the frame in all three cases.
void gl_renderer_render_thread_frame_boundary() {
    // The presents and VRAM events after this belong to the next host frame.
    s_host_frame.fetch_add(1, std::memory_order_relaxed);
    if (!s_rth_on) return;
    // The guest's cadence is noted at every boundary, held or not, before any hand-off can wait.
    if (s_fg_on) fg_pace_frame(static_cast<double>(gl_rth_fg_now()) * 1e-9, s_fg_guest_hz.load());
    if (rt_held()) {
        if (gl_rth_eligible()) {
            // While the context was held, drawing and uploads went through the public image. The
            // steps run in order: finish that work, copy the image across, bind it, seed the
            // mirror, and release last, because from then on the render thread may read all of it.
            gl_flush_batches(kSiteRthStart + 2);
            std::memcpy(s_rth_vram_priv, s_rth_vram_pub, kVramBytes);
            bind_image(s_rth_vram_priv);
            rth_mirror_seed();
            rt_release();
        }
    } else if (!gl_rth_eligible()) {
        gl_renderer_render_thread_sync("ineligible");
    }
    // Checked again because the sync above may just have taken the context, and a held frame gets
    // no mark. The mark must come before rt_frame_end so that it closes the measurement inside its
    // own frame.
    if (!rt_held() && (s_rthf_want || s_fg_on)) {
        if (void* p = rt_cmd_begin(RTOP_FRAME_MARK, 0, 4)) {
            std::memset(p, 0, 4);
            rt_cmd_commit();
        }
    }
    rt_frame_end();
}

void gl_renderer_render_thread_sync(const char* reason) { rth_take_back(reason); }

int gl_renderer_render_thread_measure(int on) {
    const int prev = s_rthf_want;
    s_rthf_want = on ? 1 : 0;
    return prev;
}

// Fills out in this order: frames, total cost, CPU and GPU time in nanoseconds, frames with a GPU
// time, dropped frames. Each value is loaded separately, so a reader can see counters from two
// neighbouring frames.
void gl_renderer_render_thread_costs(u64 out[6]) {
    if (!out) return;
    out[0] = s_rthf_frames.load(std::memory_order_relaxed);
    out[1] = s_rthf_cost_ns.load(std::memory_order_relaxed);
    out[2] = s_rthf_cpu_ns.load(std::memory_order_relaxed);
    out[3] = s_rthf_gpu_ns.load(std::memory_order_relaxed);
    out[4] = s_rthf_gpu_frames.load(std::memory_order_relaxed);
    out[5] = s_rthf_dropped.load(std::memory_order_relaxed);
}

void rthf_pause() {
    if (!s_rthf_open || s_rthf_paused) return;
    s_rthf_paused = 1;
    s_rthf_pause_t0 = rthf_clock_ns();
    // The swap total is remembered because swaps made during the pause add to it. rthf_resume
    // excludes the whole pause, so those swaps would otherwise be subtracted twice. Example: the
    // total is 2 ms, an 8 ms pause contains a 3 ms swap and raises it to 5 ms; resuming adds 8 ms
    // to the excluded time and sets the total back to 2 ms.
    s_rthf_pause_swap = s_rthf_swap_ns;
    if (s_rthf_qok > 0 && s_rthf_has_q && p_glEndQuery) p_glEndQuery(GL_TIME_ELAPSED);
}

void rthf_resume() {
    if (!s_rthf_open || !s_rthf_paused) return;
    s_rthf_paused = 0;
    const u64 now = rthf_clock_ns();
    s_rthf_excl += now - s_rthf_pause_t0;
    s_rthf_swap_ns = s_rthf_pause_swap;
    if (s_rthf_qok > 0 && s_rthf_has_q && p_glBeginQuery) {
        // A time-elapsed query cannot be continued once ended, so each resume opens another
        // segment of the frame's slot. A slot has four. When they are used up, the last one is
        // reused and the frame is tainted, as the reused query loses its earlier result.
        const int slot = static_cast<int>(s_rthf_head & 7);
        int seg = s_rthf_nseg[slot];
        if (seg >= 4) {
            s_rthf_taint = 1;
            seg = 3;
        } else {
            s_rthf_nseg[slot] = seg + 1;
        }
        p_glBeginQuery(GL_TIME_ELAPSED, s_rthf_q[slot][seg]);
    }
}

// ---- The recorded present ----

int rth_overlay_image(int i, const u32** pixels, int* width, int* height) {
    *pixels = nullptr;
    *width = *height = 0;
    if (gl_on_render_thread() && s_rth_ov.valid) {
        if (!s_rth_ov.pixels[i] || s_rth_ov.width[i] <= 0 || s_rth_ov.height[i] <= 0) return 0;
        *pixels = s_rth_ov.pixels[i];
        *width = s_rth_ov.width[i];
        *height = s_rth_ov.height[i];
        return 1;
    }
    int ok = 0;
    switch (i) {
        case 0: ok = host_osd_image(pixels, width, height); break;
        case 1: ok = host_osd_volume_image(pixels, width, height); break;
        case 2: ok = psx_rewind_overlay_image(pixels, width, height); break;
        case 3: ok = psx_host_menu_overlay_image(pixels, width, height); break;
        default: break;
    }
    return ok && *pixels && *width > 0 && *height > 0 ? 1 : 0;
}

float rth_overlay_slide() {
    if (gl_on_render_thread() && s_rth_ov.valid) return s_rth_ov.slide;
    return psx_rewind_slide();
}

int rth_overlay_needs_present() {
    if (gl_on_render_thread() && s_rth_ov.valid) return s_rth_ov.needs_present;
    return host_osd_needs_present();
}

// Sizes the whole record first, then writes it in one piece. Returns 0 without touching the
// overlay state when the size exceeds 32 bits or the ring refuses the record. Example: one 100 x
// 20 overlay adds 4 * 100 * 20 = 8,000 bytes to the head.
int rth_record_present(int op, int count, const i32* ints) {
    count = std::clamp(count, 0, 8);
    const i32 needs = host_osd_needs_present() ? 1 : 0;
    const u32* px[kRthOverlayImages] = {};
    i32 w[kRthOverlayImages] = {}, h[kRthOverlayImages] = {};
    i32 mask = 0;
    u64 size = kRthPresentHead;
    for (int i = 0; i < kRthOverlayImages; ++i) {
        if (!rth_overlay_image(i, &px[i], &w[i], &h[i])) {
            px[i] = nullptr;
            w[i] = h[i] = 0;
            continue;
        }
        mask |= 1 << i;
        size += 4ull * static_cast<u64>(w[i]) * static_cast<u64>(h[i]);
    }
    const float slide = rth_overlay_slide();
    if (size > 0xFFFFFFFFull) return 0;
    u8* p = static_cast<u8*>(rt_cmd_begin(static_cast<u16>(op), 0, static_cast<u32>(size)));
    if (!p) return 0;
    // The memset clears argument words that this op does not use. The offsets below follow
    // RtpPresent: widths at byte 8, heights at 24, slide at 40, arguments at 44 (word 11) and
    // their number at 76.
    std::memset(p, 0, kRthPresentHead);
    std::memcpy(p, &needs, 4);
    std::memcpy(p + 4, &mask, 4);
    std::memcpy(p + 8, w, 16);
    std::memcpy(p + 24, h, 16);
    std::memcpy(p + 40, &slide, 4);
    if (count > 0) std::memcpy(p + 44, ints, 4 * static_cast<size_t>(count));
    std::memcpy(p + 76, &count, 4);
    u8* at = p + kRthPresentHead;
    for (int i = 0; i < kRthOverlayImages; ++i) {
        if (!(mask & (1 << i))) continue;
        const size_t bytes = 4ull * static_cast<size_t>(w[i]) * static_cast<size_t>(h[i]);
        std::memcpy(at, px[i], bytes);
        at += bytes;
    }
    rt_cmd_commit();
    // Told to the on-screen display only after the commit, so a refused present leaves its request
    // to be shown standing.
    host_osd_present_done();
    psx_ws_dbg_gate_frame_snapshot();
    s_rth_presents.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

// Replays a recorded present: it points s_rth_ov at the pixels inside the payload, without copying
// them, and then runs the same present functions as the direct path. Their overlay queries find
// the snapshot through rth_overlay_image. Images lie packed in mask order, so with mask 5 image 2
// starts right after image 0.
void rth_present_payload(int op, const void* payload) {
    const u8* p = static_cast<const u8*>(payload);
    s_rth_ov = RthOverlay{};
    s_rth_ov.valid = 1;
    s_rth_ov.needs_present = payload_word(p, 0);
    const i32 mask = payload_word(p, 1);
    std::memcpy(&s_rth_ov.slide, p + 40, 4);
    const u8* at = p + kRthPresentHead;
    for (int i = 0; i < kRthOverlayImages; ++i) {
        if (!(mask & (1 << i))) continue;
        const i32 w = payload_word(p, 2 + i), h = payload_word(p, 6 + i);
        s_rth_ov.pixels[i] = reinterpret_cast<const u32*>(at);
        s_rth_ov.width[i] = w;
        s_rth_ov.height[i] = h;
        at += 4ull * static_cast<u64>(w) * static_cast<u64>(h);
    }
    gpu_fmv_hd_reset_tracking();
    const int a = kRtpPresentArgWord;
    if (op == RTOP_PRESENT_VRAM) {
        present_vram_impl(payload_word(p, a), payload_word(p, a + 1), payload_word(p, a + 2), payload_word(p, a + 3),
                          payload_word(p, a + 4), payload_word(p, a + 5));
    } else {
        present_wide_fbo_impl(payload_word(p, a), payload_word(p, a + 1), payload_word(p, a + 2),
                              payload_word(p, a + 3));
    }
    // A scale step left for after the next present: with the thread on, this is that present.
    dyn_after_present();
    s_rth_ov.valid = 0;
}

// ---- Swaps ----

void gl_swap_gap_note(u64 now, u64 freq) {
    int timing = s_swap_timing.load(std::memory_order_relaxed);
    if (timing < 0) {
        const char* t = psx_env_str("PSX_PRESENT_TIMING");
        timing = t && t[0] == '1' ? 1 : 0;
        s_swap_timing.store(timing, std::memory_order_relaxed);
    }
    if (!timing) return;
    const u64 last = s_swap_last_tick.exchange(now, std::memory_order_relaxed);
    if (last && freq && now >= last) {
        const u64 gap = (now - last) * 1000 / freq;
        s_swap_gap_ms[std::min<u64>(gap, 63)].fetch_add(1, std::memory_order_relaxed);
    }
}

void gl_swap_timing_reset() {
    s_swap_timing.store(-1, std::memory_order_relaxed);
    s_swap_last_tick.store(0, std::memory_order_relaxed);
    for (auto& g : s_swap_gap_ms) g.store(0, std::memory_order_relaxed);
}

void gl_window_swap() {
    SDL_GL_SwapWindow(s_win);
    debug_observers().video_present(1);  // SDL2's swap reports nothing: taken as success
    // The tick is taken after the swap returns, so time spent waiting for vertical sync is part of
    // the gap.
    gl_swap_gap_note(SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency());
}

// Sends the finished frame off as a slot with a fence, or swaps directly when the present thread
// is off or refuses it. pt_submit may return a second fence, belonging to the slot handed out
// next; the GPU waits for it before drawing there, without blocking this thread.
void gl_present_swap() {
    if (!s_pt_on) {
        gl_window_swap();
        return;
    }
    // Makes sure that the current slot has its framebuffer and texture, even if nothing asked for
    // the target during this frame. The present thread needs a texture to attach.
    pt_target_fbo();
    GLsync fence = p_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    p_glFlush();
    void* handle = nullptr;
    u64 waited = 0;
    if (pt_submit(fence, &handle, &waited) < 0) {
        // A refused submit did not take the fence, so it is still owned here and must be deleted.
        if (fence) p_glDeleteSync(fence);
        gl_window_swap();
        return;
    }
    if (handle) {
        p_glWaitSync(static_cast<GLsync>(handle), 0, GL_TIMEOUT_IGNORED);
        p_glDeleteSync(static_cast<GLsync>(handle));
    }
    GLint draw = 0, read = 0;
    p_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    p_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    // The submitted slot now belongs to the present thread. Leaving its framebuffer bound would
    // let later drawing change a picture that is still waiting to be shown.
    if (pt_is_slot_fbo(static_cast<GLuint>(draw))) p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (pt_is_slot_fbo(static_cast<GLuint>(read))) p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void gl_swap_now() {
    s_swaps_total.fetch_add(1, std::memory_order_relaxed);
    const u64 t0 = s_dyn_on ? SDL_GetPerformanceCounter() : 0;
    if (gl_on_render_thread()) {
        const u64 n0 = rt_now_ns();
        gl_present_swap();
        const u64 took = rt_now_ns() - n0;
        s_rthf_swap_ns += took;
        const double s = static_cast<double>(took) * 1e-9;
        // The first sample sets the average, and later ones count for a tenth. With an average of
        // 4 ms, a 14 ms swap gives 0.1 * 14 + 0.9 * 4 = 5 ms.
        s_fg_swap_ema = s_fg_swap_ema > 0.0 ? 0.1 * s + 0.9 * s_fg_swap_ema : s;
    } else {
        gl_present_swap();
    }
    if (s_dyn_on) {
        const u64 took = SDL_GetPerformanceCounter() - t0;
        s_dyn_ledger[3].fetch_add(took, std::memory_order_relaxed);
        s_dyn_ledger[5].fetch_add(1, std::memory_order_relaxed);
    }
}

// ---- Present slots (producer side) ----

int pt_is_slot_fbo(u32 fbo) {
    // Slots that are not built hold 0, so without this test the window's own framebuffer would be
    // taken for a slot.
    if (!fbo) return 0;
    for (GLuint f : s_pts_fbo)
        if (f == fbo) return 1;
    return 0;
}

// Returns the framebuffer to draw the present into, 0 meaning the window. Objects are rebuilt only
// when pt_slot_fit reports a new size or none exist yet. A rebuild leaves the new framebuffer
// bound while the early return changes no binding, so callers go by the returned name.
u32 pt_target_fbo() {
    if (!s_pt_on) return 0;
    const int slot = pt_current();
    if (slot < 0 || slot >= k_pt_max_slots) return 0;
    int W = 0, H = 0;
    window_size(&W, &H);
    if (!pt_slot_fit(&s_pts_size[slot], W, H) && s_pts_fbo[slot]) return s_pts_fbo[slot];
    // The size is read back from the slot rather than kept from the window, because pt_cb_present
    // uses the slot's figures as the source rectangle of its blit.
    W = s_pts_size[slot].w;
    H = s_pts_size[slot].h;
    if (s_pts_fbo[slot]) p_glDeleteFramebuffers(1, &s_pts_fbo[slot]);
    if (s_pts_rb[slot]) p_glDeleteRenderbuffers(1, &s_pts_rb[slot]);
    if (s_pts_tex[slot]) p_glDeleteTextures(1, &s_pts_tex[slot]);
    s_pts_fbo[slot] = s_pts_rb[slot] = s_pts_tex[slot] = 0;
    GLint prev_tex = 0, prev_rb = 0;
    p_glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev_tex);
    p_glGetIntegerv(GL_RENDERBUFFER_BINDING, &prev_rb);
    p_glGenTextures(1, &s_pts_tex[slot]);
    p_glBindTexture(GL_TEXTURE_2D, s_pts_tex[slot]);
    p_glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(s_pt_format), W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    p_glGenRenderbuffers(1, &s_pts_rb[slot]);
    p_glBindRenderbuffer(GL_RENDERBUFFER, s_pts_rb[slot]);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, W, H);
    p_glGenFramebuffers(1, &s_pts_fbo[slot]);
    p_glBindFramebuffer_raw(GL_FRAMEBUFFER, s_pts_fbo[slot]);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_pts_tex[slot], 0);
    p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_pts_rb[slot]);
    if (p_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("halcyne: present thread: slot FBO incomplete\n");
        std::fflush(stdout);
    }
    p_glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev_tex));
    p_glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(prev_rb));
    return s_pts_fbo[slot];
}

// ---- Present thread callbacks (present thread, with the shared context) ----

int pt_cb_ctx(void*, int make_current) {
    if (make_current) {
        if (SDL_GL_MakeCurrent(s_win, s_pt_ctx) != 0) return 0;
        s_ptp_interval_gen = -1;
        return 1;
    }
    // These framebuffers belong to the shared context, so they are deleted here while it is still
    // current on this thread.
    for (int i = 0; i < k_pt_max_slots; ++i) {
        if (s_ptp_fbo[i]) p_glDeleteFramebuffers(1, &s_ptp_fbo[i]);
        s_ptp_fbo[i] = 0;
        s_ptp_gen[i] = 0;
    }
    p_glFinish();
    SDL_GL_MakeCurrent(s_win, nullptr);
    return 1;
}

// Takes ownership of the producer's fence and returns a new one that signals once the blit has
// finished reading the slot. Until then the producer must not draw into that texture again.
void* pt_cb_present(void*, int slot, void* producer_fence) {
    if (slot < 0 || slot >= k_pt_max_slots) return nullptr;
    const i32 gen = __atomic_load_n(&s_pt_interval_gen, __ATOMIC_RELAXED);
    if (gen != s_ptp_interval_gen) {
        s_ptp_interval_gen = gen;
        const int interval = __atomic_load_n(&s_swap_interval, __ATOMIC_RELAXED);
        // A negative interval asks for adaptive vertical sync, which some drivers refuse; plain
        // vertical sync is used then.
        if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);
    }
    if (producer_fence) {
        p_glWaitSync(static_cast<GLsync>(producer_fence), 0, GL_TIMEOUT_IGNORED);
        p_glDeleteSync(static_cast<GLsync>(producer_fence));
    }
    bool fresh = false;
    if (!s_ptp_fbo[slot]) {
        p_glGenFramebuffers(1, &s_ptp_fbo[slot]);
        fresh = true;
    }
    // The generation is compared rather than the texture name, because GL may give a deleted name
    // to a new texture. The old attachment would then go unnoticed.
    if (fresh || s_ptp_gen[slot] != s_pts_size[slot].gen) {
        p_glBindFramebuffer_raw(GL_FRAMEBUFFER, s_ptp_fbo[slot]);
        p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_pts_tex[slot], 0);
        s_ptp_gen[slot] = s_pts_size[slot].gen;
    }
    p_glBindFramebuffer_raw(GL_READ_FRAMEBUFFER, s_ptp_fbo[slot]);
    p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, 0);
    // Both the clear and the blit are cut by the scissor rectangle.
    p_glDisable(GL_SCISSOR_TEST);
    int W = 0, H = 0;
    window_size(&W, &H);
    const int sw = s_pts_size[slot].w, sh = s_pts_size[slot].h;
    // A size mismatch means that the window was resized after the frame was drawn. The frame is
    // stretched to fit until slots of the new size arrive.
    if (sw == W && sh == H) {
        p_glBlitFramebuffer(0, 0, sw, sh, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        p_glClearColor(0, 0, 0, 1);
        p_glClear(GL_COLOR_BUFFER_BIT);
        p_glBlitFramebuffer(0, 0, sw, sh, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    GLsync done = p_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl_window_swap();
    return done;
}

void pt_cb_dispose(void*, void* handle) {
    if (handle) p_glDeleteSync(static_cast<GLsync>(handle));
}

// Must run with the main context's objects reachable. The present thread is stopped first, since
// it uses the slot textures and s_pt_ctx that are deleted afterwards.
void pt_end() {
    if (p_glFlush) p_glFlush();
    pt_stop();
    s_pt_on = 0;
    for (int i = 0; i < k_pt_max_slots; ++i) {
        if (s_pts_fbo[i]) p_glDeleteFramebuffers(1, &s_pts_fbo[i]);
        if (s_pts_rb[i]) p_glDeleteRenderbuffers(1, &s_pts_rb[i]);
        if (s_pts_tex[i]) p_glDeleteTextures(1, &s_pts_tex[i]);
        s_pts_fbo[i] = s_pts_rb[i] = s_pts_tex[i] = 0;
        s_pts_size[i].w = s_pts_size[i].h = 0;
    }
    if (s_pt_ctx) SDL_GL_DeleteContext(s_pt_ctx);
    s_pt_ctx = nullptr;
    SDL_GL_MakeCurrent(s_win, s_ctx);
    p_glBindFramebuffer_raw(GL_FRAMEBUFFER, 0);
}

// ---- Statistics for the debug server ----

int gl_renderer_present_thread_json(char* buffer, size_t size) {
    pt_stats st{};
    pt_get_stats(&st);
    const double avg = st.presents ? static_cast<double>(st.present_ns) / static_cast<double>(st.presents) / 1e6 : 0.0;
    return std::snprintf(buffer, size,
                         "\"present_thread\":{\"active\":%d,\"slots\":%u,\"submits\":%llu,\"presents\":%llu,"
                         "\"waits\":%llu,\"wait_ms\":%.3f,\"swap_ms_avg\":%.3f,\"swap_ms_max\":%.3f,"
                         "\"queued_high\":%u}",
                         s_pt_on, st.slots, static_cast<unsigned long long>(st.submits),
                         static_cast<unsigned long long>(st.presents), static_cast<unsigned long long>(st.waits),
                         static_cast<double>(st.wait_ns) / 1e6, avg, static_cast<double>(st.present_max_ns) / 1e6,
                         st.queued_high);
}

int gl_renderer_render_thread_json(char* buffer, size_t size) {
    rt_stats st{};
    rt_get_stats(&st);
    char tmp[8192];
    TextOut o{tmp, static_cast<int>(sizeof tmp)};
    auto ms = [](u64 ns) { return static_cast<double>(ns) / 1e6; };
    o.put("\"active\":%d,\"held\":%d,\"max_frames\":%d,\"records\":%llu,\"bytes\":%llu,\"frames_produced\":%llu,"
          "\"frames_consumed\":%llu,\"presents\":%llu,\"presents_stale\":%llu,\"acquires\":%llu,\"releases\":%llu,"
          "\"oversize\":%llu,\"backpressure_waits\":%llu,\"backpressure_ms\":%.3f,\"ring_full_waits\":%llu,"
          "\"ring_full_ms\":%.3f,\"acquire_ms\":%.3f,\"render_busy_ms\":%.3f,\"render_idle_ms\":%.3f,"
          "\"ring_high_water\":%llu,\"recent_acquires\":[",
          s_rth_on, st.held, st.max_frames_ahead, static_cast<unsigned long long>(st.records),
          static_cast<unsigned long long>(st.bytes), static_cast<unsigned long long>(st.frames_produced),
          static_cast<unsigned long long>(st.frames_consumed),
          static_cast<unsigned long long>(s_rth_presents.load(std::memory_order_relaxed)),
          static_cast<unsigned long long>(s_rth_presents_stale.load(std::memory_order_relaxed)),
          static_cast<unsigned long long>(st.acquires), static_cast<unsigned long long>(st.releases),
          static_cast<unsigned long long>(st.oversize), static_cast<unsigned long long>(st.frames_ahead_waits),
          ms(st.frames_ahead_wait_ns), static_cast<unsigned long long>(st.ring_full_waits), ms(st.ring_full_wait_ns),
          ms(st.acquire_wait_ns), ms(st.render_busy_ns), ms(st.render_idle_ns),
          static_cast<unsigned long long>(st.high_water));
    rt_acquire_event ev[16];
    const int n = rt_acquire_events(ev, 16);
    for (int i = 0; i < n; ++i) {
        // Each character may need a backslash in front, so the buffer has twice the reason's
        // length plus the terminator. Control characters become a question mark, which keeps the
        // JSON string valid.
        char reason[k_rt_reason_max * 2 + 1];
        int r = 0;
        for (int k = 0; ev[i].reason[k] && k < k_rt_reason_max; ++k) {
            const char c = ev[i].reason[k];
            if (c == '"' || c == '\\') reason[r++] = '\\';
            reason[r++] = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
        reason[r] = 0;
        o.put("%s{\"frame\":%llu,\"wait_us\":%.1f,\"reason\":\"%s\"}", i ? "," : "",
              static_cast<unsigned long long>(ev[i].frame), static_cast<double>(ev[i].wait_ns) / 1e3, reason);
    }
    o.put("],");
    char pt[512];
    gl_renderer_present_thread_json(pt, sizeof pt);
    o.put("%s", pt);
    return std::snprintf(buffer, size, "%s", tmp);
}

int gl_renderer_swap_timing_json(char* buffer, size_t size) {
    char tmp[1024];
    TextOut o{tmp, static_cast<int>(sizeof tmp)};
    // The "measured" member is 0 both when timing is off and when no swap has read the setting
    // yet.
    o.put("\"measured\":%d,\"gap_ms\":[", s_swap_timing.load(std::memory_order_relaxed) > 0 ? 1 : 0);
    for (int i = 0; i < 64; ++i)
        o.put("%s%llu", i ? "," : "",
              static_cast<unsigned long long>(s_swap_gap_ms[i].load(std::memory_order_relaxed)));
    o.put("]");
    return std::snprintf(buffer, size, "%s", tmp);
}
