// In-between pass generations on the GL renderer: the images of one guest frame interval (the
// real frame plus the pass images at rising phases), their reservation against a memory cap, the
// present of one slot from them, the loop that serves due slots while passes run, the planner's
// renderer half with its cost tracker, the PNG dump of generations and the pass statistics.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "psx_cycles.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/frame_interpolation.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_pass_plan.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/png_writer.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"

// s_pgen_cur is the slot that presents read. s_pgen_promote names a generation matched to a flip
// and waiting for pass_gen_promote, with -1 for none.
PassGeneration s_pgen[k_pass_gen_slots] = {};
i32 s_pgen_cur = 0, s_pgen_write = -1, s_pgen_promote = -1;
u64 s_pass_image_allocs = 0;

namespace {

// The cap is turned into an image count at 12 bytes per pixel, both in pass_gen_reserve and in
// gl_renderer_pass_plan. The two must use the same figure, or the planner asks for phases that the
// reservation then refuses.
constexpr double k_pass_mem_cap = 268435456.0;  // 256 MiB of pass images

// The textures behind the generation in the same slot of s_pgen. The first count names are live
// and all are w by h; tex[i] holds the picture for alphas[i], so the two arrays must be reordered
// together.
struct PassGenTextures {
    GLuint tex[k_pass_gen_images];
    u32 count;
    i32 w, h;
};
PassGenTextures s_pgen_tex[k_pass_gen_slots] = {};
GLuint s_pgen_fbo = 0;
u64 s_pgen_serial = 0;
i32 s_flip_shown = 0;

struct PassCounters {
    u64 promotions, pass_presents, blended_presents, expired, late_presents, unmatched_flips, early_presents;
    u64 cost_rewarms;
};
// Totals since start or the last test reset, handed out by gl_renderer_pass_diag.
PassCounters s_pc{};

// The planner's cost tracker with the interpolation size it was measured at.
RenderPassCost s_pass_cost{};
i32 s_pass_cost_w = 0, s_pass_cost_h = 0;
RenderPassPlanDiag s_pass_plan_diag{};
int s_budget_pct = 0;  // 0: PSX_RENDER_PASS_BUDGET not read yet
u64 s_pass_ticks = 0;  // pass ticks since the last plan (interpolation clock)
// Value of s_pass_image_allocs when the pass began. A different value when its cost is noted means
// the pass also paid for creating textures.
u64 s_pass_allocs_at_begin = 0;

// Generation dumps.
char s_dump_dir[401] = {};
int s_dump_left = 0;
u64 s_dump_serial = 0;

// Brings the GL context and renderer state back to the calling thread if the render thread is
// running and neither is the caller that thread nor is the state already held. Entries call it
// before they touch the shared state here.
void take_context(const char* name) {
    if (rt_running() && !rt_on_render_thread() && !rt_held()) rth_take_back(name);
}

u64 now_ticks() {
    const PsxHostClock* c = interp_clock();
    return c->now(c->ctx);
}

// Returns 0 when the clock has no frequency, so the diagnostics never divide by zero.
double ticks_to_ms(double ticks) {
    const double f = static_cast<double>(interp_clock()->freq);
    return f > 0.0 ? ticks * 1000.0 / f : 0.0;
}

// Ends the generation but keeps its textures, so the slot can be filled again at the same size
// without new allocations.
void clear_slot(int i) {
    s_pgen[i].valid = 0;
    s_pgen[i].complete = 0;
}

// Without a context the names are dropped with no GL call. The size is zeroed too, so the next
// reservation sees a mismatch and sets it again.
void free_slot_textures(int i) {
    PassGenTextures& t = s_pgen_tex[i];
    if (t.count && s_ctx) p_glDeleteTextures(static_cast<GLsizei>(t.count), t.tex);
    t = PassGenTextures{};
}

// The environment is read on first use and the result kept; gl_renderer_pass_gen_test_reset sets
// it back to 0 to force a new read.
int budget_percent() {
    if (s_budget_pct == 0) s_budget_pct = render_pass_budget_percent(psx_env_int("PSX_RENDER_PASS_BUDGET", 80));
    return s_budget_pct;
}

// False after the interpolation size changes, until the next noted cost restarts the tracker. The
// planner ignores the old measurement meanwhile.
bool cost_size_matches() { return s_pass_cost_w == s_interp_w && s_pass_cost_h == s_interp_h; }

// The texture's pixels as RGB rows, top row first.
void read_rgb(GLuint tex, int w, int h, std::vector<u8>* rgb) {
    std::vector<u8> rows(static_cast<size_t>(w) * h * 3);
    if (!s_pgen_fbo) p_glGenFramebuffers(1, &s_pgen_fbo);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_pgen_fbo);
    p_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    // RGB rows are tightly packed in the buffer. With the default alignment of 4, a row of 5
    // pixels would take 16 bytes instead of 15 and the read would run past the end of rows.
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    rgb->resize(rows.size());
    const size_t stride = static_cast<size_t>(w) * 3;
    // GL returns the bottom row first, so output row 0 comes from row h - 1.
    for (int y = 0; y < h; ++y)
        std::memcpy(rgb->data() + static_cast<size_t>(y) * stride, rows.data() + static_cast<size_t>(h - 1 - y) * stride,
                    stride);
}

bool write_file(const char* path, const std::vector<u8>& bytes) {
    // The open fails if the last path component is a symbolic link. An existing file is truncated,
    // and a new one is readable by its owner only.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // A write may take only part of the data, so the loop goes on from done. An interrupted call
    // is retried, while a return of 0 counts as failure so that the loop can't spin.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a write error only at close, so its result decides success too.
    return ::close(fd) == 0;
}

}  // namespace

// ---- Generation images ----

int pass_gen_reserve(int slot, u32 count, int w, int h, const char** resource) {
    if (slot < 0 || slot >= k_pass_gen_slots || w <= 0 || h <= 0) return 0;
    const double b = static_cast<double>(w) * h * 12.0;
    // At 2560x1920 an image counts as 58982400 bytes, so 4 fit under the cap; at 1280x960 it is
    // 18, before the limit of k_pass_gen_images. Taking the minimum as a double keeps the cast to
    // u32 in range for tiny sizes.
    const double fit = std::floor(k_pass_mem_cap / b);
    if (count > static_cast<u32>(std::min(fit, static_cast<double>(k_pass_gen_images)))) {
        if (resource) *resource = "generation_slot_cap";
        return 0;
    }
    PassGenTextures& t = s_pgen_tex[slot];
    if (t.w == w && t.h == h && t.count >= count) return 1;
    // One slot never mixes sizes, so a new size deletes all its textures, including those of a
    // generation still held there.
    if (t.w != w || t.h != h) {
        free_slot_textures(slot);
        t.w = w;
        t.h = h;
    }
    while (t.count < count) {
        // Old GL errors are drained first, so that the check after glTexImage2D speaks for this
        // allocation alone.
        if (resource) *resource = "generation_texture";
        while (p_glGetError() != GL_NO_ERROR) {
        }
        GLuint id = 0;
        p_glGenTextures(1, &id);
        // Counts attempts, not successes: a failed allocation also costs time and should mark the
        // pass as one that allocated.
        ++s_pass_image_allocs;
        if (id == 0) return 0;
        p_glBindTexture(GL_TEXTURE_2D, id);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_texture_params(id);
        p_glBindTexture(GL_TEXTURE_2D, 0);
        if (p_glGetError() != GL_NO_ERROR) {
            p_glDeleteTextures(1, &id);
            return 0;
        }
        // The count rises only once the storage exists. After a failure the earlier textures stay
        // with the slot, and a later call goes on from there.
        t.tex[t.count++] = id;
    }
    if (resource) *resource = nullptr;
    return 1;
}

// Gives 0, which is no texture, for a bad slot or an image that was never reserved;
// pass_gen_present relies on this to refuse the pair.
GLuint pass_gen_texture(int slot, u32 image) {
    if (slot < 0 || slot >= k_pass_gen_slots || image >= s_pgen_tex[slot].count) return 0;
    return s_pgen_tex[slot].tex[image];
}

// Copies the current picture of rect into the texture, scaled to fit. Mode 1 reads the wide
// surface whose base equals rect[0] and takes its full width, ignoring rect[2]; other modes read
// the scaled surface. Mode 1 with no such surface returns with the texture unchanged.
void pass_capture_into(GLuint texture, int texture_w, int texture_h, const i32 rect[4], int mode) {
    // Queued draws must reach the surfaces before the copy, or the image would lack the latest
    // primitives.
    gl_flush_batches(kSiteReadBack);
    hiw_flush_pending_queue(kSiteReadBack);
    GLuint source = s_hr_fbo;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    if (mode == 1) {
        int slot = -1;
        for (int i = 0; i < 4; ++i)
            if (s_wide_fbo[i] && s_wide_base[i] == rect[0]) slot = i;
        if (slot < 0) return;
        // The fast wide path leaves the 4:3 centre to the scaled surface: compose it as a present does.
        wide_blit_center(s_wide_fbo[slot], rect[0]);
        const int k = std::max(1, s_wide_as[slot]);
        source = s_wide_fbo[slot];
        sy = rect[1] * k;
        sw = g_wide_w * k;
        sh = rect[3] * k;
    } else {
        // Rect is in guest pixels. At scale 4, {0, 240, 320, 240} reads 1280x960 pixels from (0,
        // 960).
        const int g = std::max(1, s_out_scale);
        sx = rect[0] * g;
        sy = rect[1] * g;
        sw = rect[2] * g;
        sh = rect[3] * g;
    }
    if (!s_pgen_fbo) p_glGenFramebuffers(1, &s_pgen_fbo);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_pgen_fbo);
    p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The scissor test would clip the blit. It is left off afterwards, so later code that needs it
    // must enable it.
    p_glDisable(GL_SCISSOR_TEST);
    // Equal sizes are copied pixel for pixel; linear filtering is used only when the copy really
    // scales.
    const bool exact = sw == texture_w && sh == texture_h;
    p_glBlitFramebuffer(sx, sy, sx + sw, sy + sh, 0, 0, texture_w, texture_h, GL_COLOR_BUFFER_BIT,
                        exact ? GL_NEAREST : GL_LINEAR);
    // The framebuffer is shared by all captures and dumps, so it must not keep hold of a texture
    // that may be deleted later.
    p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// Captures the current picture as one more phase of a generation still being built. The slot must
// be valid, not complete and already hold image 0; a full slot or a failed reservation returns 0
// and leaves image_count as it was.
int pass_gen_add_image(int slot, u32 alpha) {
    if (slot < 0 || slot >= k_pass_gen_slots) return 0;
    PassGeneration& g = s_pgen[slot];
    const u32 n = g.image_count;
    if (!g.valid || g.complete || n == 0 || n >= k_pass_gen_images) return 0;
    if (!pass_gen_reserve(slot, n + 1, g.capture_w, g.capture_h)) return 0;
    PassGenTextures& t = s_pgen_tex[slot];
    pass_capture_into(t.tex[n], g.capture_w, g.capture_h, g.rect, g.capture_mode);
    // Keep the phases ascending; image 0 stays the real frame.
    const GLuint tex = t.tex[n];
    u32 at = n;
    // Insertion by moving texture names, not pixels. With phases 100 and 300 at places 1 and 2,
    // adding 200 moves 300 to place 3 and puts 200 at 2. Stopping at 1 protects the real frame,
    // and an equal phase lands after the existing one.
    while (at > 1 && g.alphas[at - 1] > alpha) {
        g.alphas[at] = g.alphas[at - 1];
        t.tex[at] = t.tex[at - 1];
        --at;
    }
    g.alphas[at] = alpha;
    t.tex[at] = tex;
    g.image_count = n + 1;
    return 1;
}

// The first serial is 1. Rising serials are what let pass_gen_match_flip pick the oldest of
// several matches.
u64 pass_gen_next_serial() { return ++s_pgen_serial; }

void pass_gen_clear_all() {
    for (int i = 0; i < k_pass_gen_slots; ++i) clear_slot(i);
    s_pgen_promote = -1;
}

// Drops the names without deleting them, for when the context that owned them is gone. With a live
// context this would leak them; gl_renderer_pass_gen_shutdown is the way to free them.
void pass_gen_forget_context() {
    for (PassGenTextures& t : s_pgen_tex) t = PassGenTextures{};
    s_pgen_fbo = 0;
    pass_gen_clear_all();
}

// Finds the pending generation that belongs to a guest flip and marks it for pass_gen_promote.
// Nothing becomes visible here.
void pass_gen_match_flip(int origin_x, int origin_y, int path, int capture_w, int capture_h) {
    const u64 window = static_cast<u64>(g_psx_vblank_cycles);
    u32 mask = 0;
    u64 serials[k_pass_gen_slots] = {};
    for (int i = 0; i < k_pass_gen_slots; ++i) {
        PassGeneration& g = s_pgen[i];
        serials[i] = g.serial;
        if (!g.valid || g.complete) continue;
        // A pending generation is dropped once it is older than 4 times its period in vblanks, so
        // 8 vblanks for a period of 2. The first test catches a cycle counter that went backwards,
        // where the unsigned difference would wrap.
        if (psx_cycle_count < g.guest_cycle ||
            psx_cycle_count - g.guest_cycle > 4ull * static_cast<u64>(std::max(1, g.plan_period)) * window) {
            clear_slot(i);
            continue;
        }
        if (render_pass_gen_flip_matches(g.flip_shown, g.rect[0], g.rect[1], g.source_path, g.capture_w, g.capture_h,
                                         origin_x, origin_y, path, capture_w, capture_h))
            mask |= 1u << i;
    }
    const int oldest = render_pass_generation_oldest(mask, serials, k_pass_gen_slots);
    if (oldest >= 0) {
        s_pgen_promote = oldest;
        return;
    }
    // No pending generation fits this flip, so the shown one is ended too: its images belong to
    // the interval before the flip.
    if (s_pgen[s_pgen_cur].valid) ++s_pc.unmatched_flips;
    clear_slot(s_pgen_cur);
}

// Makes the matched generation the shown one and fixes its place in time. Does nothing when no
// match is waiting.
void pass_gen_promote(double interval_start, double interval_end) {
    if (s_pgen_promote < 0) return;
    clear_slot(s_pgen_cur);
    s_pgen_cur = s_pgen_promote;
    s_pgen_promote = -1;
    PassGeneration& g = s_pgen[s_pgen_cur];
    g.complete = 1;
    g.interval_start = interval_start;
    // The given interval is one source frame and the generation may span several. With period 2
    // and an interval from 100 to 600 the length is 1000, so tick 600 is phase 0.5.
    g.interval_length = static_cast<double>(std::max(1, g.plan_period)) * (interval_end - interval_start);
    // Unless the flip itself is shown, image 0 is the real frame as the guest finished it.
    if (!g.flip_shown && s_ctx)
        pass_capture_into(pass_gen_texture(s_pgen_cur, 0), g.capture_w, g.capture_h, g.rect, g.capture_mode);
    ++s_pc.promotions;
    // Dumped only now, because image 0 may just have been captured again.
    if (s_dump_left > 0) pass_dump_generation(s_pgen_cur);
}

// Shows the image or blended pair for the given tick and returns 1. A return of 0 means nothing
// was presented from the generation.
int pass_gen_present(u64 tick) {
    PassGeneration& g = s_pgen[s_pgen_cur];
    // Images captured at another size or from another source path can't stand in for the current
    // interpolation source. The negated comparison also rejects a length that is not a number.
    if (!g.valid || !g.complete || !(g.interval_length > 0.0) || g.source_path != s_interp_source_path ||
        g.capture_w != s_interp_w || g.capture_h != s_interp_h)
        return 0;
    const double phase = (static_cast<double>(tick) - g.interval_start) / g.interval_length;
    u32 lo = 0, hi = 0;
    float weight = 0.0f;
    // This runs before the checks on context and suspension, so a generation past its use also
    // expires while presents are held off. Clearing it makes later calls return at the first
    // check.
    if (!render_pass_gen_select_mode(g.alphas, g.image_count, phase, interp_hold(), &lo, &hi, &weight)) {
        ++s_pc.expired;
        clear_slot(s_pgen_cur);
        return 0;
    }
    if (!s_ctx || !s_interp_enabled) return 0;
    if (interp_xr_changed()) return 0;  // the whole interpolation state was reset
    if (interp_xr_active() || s_interp_suspended || s_interp_valid <= 0) return 0;
    const GLuint older = pass_gen_texture(s_pgen_cur, lo), newer = pass_gen_texture(s_pgen_cur, hi);
    if (!older || !newer || !interp_present_pair(older, newer, weight, interp_blend_mode())) return 0;
    ++s_pc.pass_presents;
    if (lo != hi) ++s_pc.blended_presents;
    // Late means more than 1/64 past the end of the interval: with a length of 1000, tick 1020
    // counts and tick 1015 does not.
    if (phase > 65.0 / 64.0) ++s_pc.late_presents;
    return 1;
}

// Writes one PNG per image, named by dump serial, place and phase: serial 0, image 2, phase 300
// gives g000_02_a00300.png. A path that doesn't fit ends dumping altogether; a failed write is
// only reported, and the generation still uses up one of the armed count.
void pass_dump_generation(int slot) {
    if (slot < 0 || slot >= k_pass_gen_slots || s_dump_left <= 0 || !s_ctx) return;
    const PassGeneration& g = s_pgen[slot];
    const PassGenTextures& t = s_pgen_tex[slot];
    std::vector<u8> rgb;
    for (u32 i = 0; i < g.image_count && i < t.count; ++i) {
        char path[512];
        const int n = std::snprintf(path, sizeof path, "%s/g%03llu_%02u_a%05u.png", s_dump_dir,
                                    static_cast<unsigned long long>(s_dump_serial), i, g.alphas[i]);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
            std::fprintf(stderr, "halcyne: render pass dump path does not fit; dumping stopped\n");
            s_dump_left = 0;
            return;
        }
        read_rgb(t.tex[i], t.w, t.h, &rgb);
        if (!write_file(path, psx_png_encode_rgb(rgb.data(), t.w, t.h)))
            std::fprintf(stderr, "halcyne: render pass dump could not write %s (%s)\n", path, std::strerror(errno));
    }
    ++s_dump_serial;
    --s_dump_left;
}

// ---- Entries ----

void gl_renderer_pass_service_presents() {
    if (gl_renderer_pass_unavailable() != 0 || s_pass_active) return;
    FrameInterpolationSchedule* sched = interp_schedule();
    const double hz = interp_source_hz();
    if (!(hz > 0.0)) return;
    // One source frame in clock ticks: 1000000 ticks per second at 50 Hz gives 20000.
    const double frame = static_cast<double>(interp_clock()->freq) / hz;
    // The clock is read again on each turn because a present takes time and may make the next slot
    // due.
    for (;;) {
        const double limit = sched->interval_end + frame;
        u64 due = 0;
        if (!frame_interpolation_schedule_due(sched, now_ticks(), limit, &due)) return;
        debug_observers().latency_mark(2);
        const int shown = pass_gen_present(due);
        debug_observers().latency_mark(3);
        // The slot is consumed only after a successful present. One that could not be shown stays
        // in the schedule.
        if (!shown) return;
        frame_interpolation_schedule_consume(sched);
        ++s_pc.early_presents;
    }
}

int gl_renderer_pass_set_flip_shown(int on) {
    take_context("pass_set_flip_shown");
    s_flip_shown = on ? 1 : 0;
    return s_flip_shown;
}

void gl_renderer_pass_diag(GlPassDiag* out) {
    if (!out) return;
    take_context("pass_diag");
    out->promotions = s_pc.promotions;
    out->pass_presents = s_pc.pass_presents;
    out->blended_presents = s_pc.blended_presents;
    out->expired = s_pc.expired;
    out->late_presents = s_pc.late_presents;
    out->unmatched_flips = s_pc.unmatched_flips;
    out->early_presents = s_pc.early_presents;
    const double est = render_pass_cost_estimate(&s_pass_cost);
    // A negative double has no defined conversion to u64, hence the clamp before the cast.
    out->cost_us = static_cast<u64>(std::max(0.0, ticks_to_ms(est) * 1000.0));
    out->cost_rewarms = s_pc.cost_rewarms;
    const PassGeneration& g = s_pgen[s_pgen_cur];
    out->frame_images = g.valid ? g.image_count : 0;
}

u32 gl_renderer_pass_image_textures(u64* bytes) {
    take_context("pass_image_textures");
    u32 n = 0;
    u64 b = 0;
    for (const PassGenTextures& t : s_pgen_tex) {
        n += t.count;
        // Counts RGBA8 storage at 4 bytes per pixel, for every texture held, whether or not its
        // generation is still valid.
        b += static_cast<u64>(t.count) * static_cast<u64>(t.w) * static_cast<u64>(t.h) * 4u;
    }
    if (bytes) *bytes = b;
    return n;
}

// Arms the dump of the next count generations. A missing, empty or too long directory, or a count
// below 1, disarms it instead. The dump serial is not reset, so arming again goes on numbering
// where it stopped.
void gl_renderer_pass_dump_arm(const char* dir, int count) {
    take_context("pass_dump_arm");
    const size_t n = dir ? std::strlen(dir) : 0;
    // s_dump_dir has 401 bytes, so 400 characters and the terminator just fit.
    if (n == 0 || n > 400 || count <= 0) {
        s_dump_left = 0;
        return;
    }
    std::memcpy(s_dump_dir, dir, n + 1);
    s_dump_left = count;
}

// Adds one pass duration to the tracker. gl_renderer_pass_note_begin must have run when the pass
// began, or the allocation flag compares with an older pass.
int gl_renderer_pass_note_cost(u64 ticks) {
    if (!cost_size_matches()) {
        // Costs measured at another size no longer apply, so the tracker starts over and keeps
        // only its reference.
        const double reference = s_pass_cost.reference;
        s_pass_cost = RenderPassCost{};
        s_pass_cost.reference = reference;
        s_pass_cost_w = s_interp_w;
        s_pass_cost_h = s_interp_h;
    }
    // Transactions time themselves on the performance counter; the planner works in clock ticks.
    const double perf = static_cast<double>(SDL_GetPerformanceFrequency());
    // For example, 5000 ticks of a 10 MHz counter become 500 ticks of a 1 MHz clock. The ledger
    // below takes the unconverted count.
    const double t = perf > 0.0 ? static_cast<double>(ticks) * static_cast<double>(interp_clock()->freq) / perf : 0.0;
    render_pass_cost_add(&s_pass_cost, t, s_pass_image_allocs != s_pass_allocs_at_begin);
    s_pass_ticks += static_cast<u64>(t);
    if (s_dyn_on) s_dyn_ledger[1].fetch_add(ticks, std::memory_order_relaxed);
    return s_dyn_on ? 1 : 0;
}

void gl_renderer_pass_note_begin() { s_pass_allocs_at_begin = s_pass_image_allocs; }

// Fills alphas with the phases to render for a frame that starts offset source frames after the
// chain end and lasts period of them, and returns how many. *wanted tells how many the planner
// asked for, which may be more.
u32 gl_renderer_pass_plan(u32 period, u32 offset, i32* alphas, u32 capacity, u32* wanted) {
    take_context("pass_plan");
    u32 want = 0;
    // 1. Roll the accumulators.
    const double idle_last = static_cast<double>(s_interp_idle_ticks);
    const double present_last = static_cast<double>(s_interp_present_ticks);
    const double pass_last = static_cast<double>(s_pass_ticks);
    // Reset before any early return, so that each plan sees only the time gathered since the
    // previous call.
    s_interp_idle_ticks = s_interp_present_ticks = s_pass_ticks = 0;
    const u64 intervals = s_interp_intervals;
    s_interp_intervals = 0;
    if (wanted) *wanted = 0;
    // 2.
    const FrameInterpolationSchedule* sched = interp_schedule();
    const double hz = interp_source_hz();
    if (gl_renderer_pass_unavailable() != 0 || intervals == 0 || !alphas || capacity == 0 ||
        !(sched->present_step > 0.0) || !(sched->chain_end > 0.0) || !(hz > 0.0))
        return 0;
    // 3, 4.
    const int pct = budget_percent();
    u32 cap = k_render_pass_max_phases;
    const double bytes = static_cast<double>(s_interp_w) * s_interp_h * 4.0 * 3.0;
    if (bytes > 0.0) {
        const double n = std::floor(k_pass_mem_cap / bytes);
        // One image is kept for the real frame. Room for 4 leaves 3 passes, and room for only 1
        // leaves none.
        if (n <= 1.0) return 0;
        cap = static_cast<u32>(std::min(n, 17.0)) - 1;
    }
    // 5.
    const double freq = static_cast<double>(interp_clock()->freq);
    const double per_frame = freq / hz;
    RenderPassPlanInput in{};
    in.next_present = sched->next_due;
    in.present_period = sched->present_step;
    in.frame_start = sched->chain_end + offset * per_frame;
    in.frame_period = period * per_frame;
    in.pass_cost = cost_size_matches() ? render_pass_cost_estimate(&s_pass_cost) : 0.0;
    in.max_passes = std::min(capacity, cap);
    // 6.
    const double reserve = 2.0 * gl_renderer_interpolation_present_cost();
    const double spare = std::max(0.0, idle_last + present_last - reserve);
    in.budget = render_pass_budget(spare, pass_last, in.frame_period, pct / 100.0);
    // 7.
    int planned = render_pass_plan_phases(&in, alphas, &want);
    // Replans with a cost of 0 when the tracker calls for it, so that passes can run and be
    // measured again. The second call gets no want pointer, so the first count stands.
    if (want > 0 && cost_size_matches() && render_pass_cost_note_plan(&s_pass_cost)) {
        ++s_pc.cost_rewarms;
        in.pass_cost = 0.0;
        planned = render_pass_plan_phases(&in, alphas, nullptr);
    }
    // 8.
    RenderPassPlanDiag& d = s_pass_plan_diag;
    // Plans that returned early don't get here, so the diagnostics keep the values of the last
    // full plan.
    ++d.plans;
    d.frame = s_frame_count;
    d.idle_ms = ticks_to_ms(idle_last);
    d.present_ms = ticks_to_ms(present_last);
    d.prior_pass_ms = ticks_to_ms(pass_last);
    d.present_reserve_ms = ticks_to_ms(reserve);
    d.spare_ms = ticks_to_ms(spare);
    d.frame_ms = ticks_to_ms(in.frame_period);
    d.cost_ms = ticks_to_ms(in.pass_cost);
    d.budget_ms = ticks_to_ms(in.budget);
    d.wanted = want;
    d.planned = static_cast<u32>(planned);
    // Counts plans where phases were wanted but there was no budget at all, as opposed to one too
    // small for a pass.
    if (planned == 0 && want > 0 && !(in.budget > 0.0)) ++d.zero_credit_refusals;
    if (wanted) *wanted = want;
    return static_cast<u32>(planned);
}

void gl_renderer_pass_plan_diag(GlPassPlanDiag* out) {
    if (!out) return;
    take_context("pass_plan_diag");
    const RenderPassPlanDiag& d = s_pass_plan_diag;
    *out = GlPassPlanDiag{d.plans,      d.frame,         d.zero_credit_refusals, d.idle_ms,  d.present_ms,
                          d.prior_pass_ms, d.present_reserve_ms, d.spare_ms,  d.frame_ms, d.cost_ms,
                          d.budget_ms,  d.wanted,        d.planned};
}

// Must run while the context still exists, since the deletes are skipped without one.
void gl_renderer_pass_gen_shutdown() {
    for (int i = 0; i < k_pass_gen_slots; ++i) free_slot_textures(i);
    if (s_pgen_fbo && s_ctx) p_glDeleteFramebuffers(1, &s_pgen_fbo);
    s_pgen_fbo = 0;
    pass_gen_clear_all();
}

// Resets counters, cost and plan state but keeps the textures, the allocation count and the
// generation serial. Unlike a size change in gl_renderer_pass_note_cost, this clears the cost
// reference too.
void gl_renderer_pass_gen_test_reset() {
    s_pc = PassCounters{};
    s_pass_cost = RenderPassCost{};
    s_pass_cost_w = s_pass_cost_h = 0;
    s_pass_plan_diag = RenderPassPlanDiag{};
    s_pass_ticks = 0;
    s_budget_pct = 0;
    s_dump_left = 0;
    s_dump_serial = 0;
    s_flip_shown = 0;
    s_pgen_cur = 0;
    s_pgen_write = -1;
    pass_gen_clear_all();
}

int gl_renderer_pass_flip_shown() { return s_flip_shown; }
