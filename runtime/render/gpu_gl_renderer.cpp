// OpenGL back end: the context, the entry points, the scale decision, the surfaces and the
// teardown.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/enhance/dynres_control.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gte/pgxp.h"
#include "runtime/host/host_overlay.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_fmv_hd.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/post_fx.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/xr/openxr.h"

// Brings up, measures and tears down the OpenGL back end and holds the state that the renderer's
// other sources share. Set-up runs on one thread: it creates the context, fetches the entry
// points, picks a scale from the GPU limit and the memory budget, then builds programs, surfaces
// and vertex arrays. s_raster_ok goes to 1 once all mandatory steps have passed; a failure after
// the context is current goes through fail_pipeline(), which leaves the software renderer in
// charge. Shutdown brings the CPU copy up to date while the context still exists, destroys the
// context, then zeroes the names and sizes so that a later set-up starts afresh.
#define GL_DEFINE_ENTRY_POINT(type, name) type p_##name = nullptr;
// Each list macro applies its argument to its (type, name) pairs, so defining, fetching, testing
// and clearing the pointers all work from the same lists.
GL_REQUIRED_ENTRY_POINTS(GL_DEFINE_ENTRY_POINT)
GL_OPTIONAL_ENTRY_POINTS(GL_DEFINE_ENTRY_POINT)
GL_BASE_ENTRY_POINTS(GL_DEFINE_ENTRY_POINT)
#undef GL_DEFINE_ENTRY_POINT
PFNGLBINDFRAMEBUFFERPROC p_glBindFramebuffer_raw = nullptr;

SDL_Window* s_win = nullptr;
void* s_ctx = nullptr;
int s_vendor_nvidia = 0;
// A negative value asks for adaptive sync; set-up replaces it with 1 when the driver refuses.
int s_swap_interval = 1;
// s_ctx_thread holds a meaningful id only while this is 1.
int s_ctx_thread_set = 0;

// s_hr_scale is the scale of the whole-VRAM surface and s_out_scale that of the picture. They are
// equal except in window mode, where VRAM stays at 1x and the output scale is the higher one.
// s_hr_alloc is the scale the surface was really allocated at, and s_alloc_scale stays 0 unless
// dynamic resolution is running.
i32 s_req_scale = 1, s_hr_scale = 1, s_out_scale = 1, s_hr_alloc = 0, s_alloc_scale = 0;
// 0 means that no limit is known, and the size tests then pass.
i32 s_gl_max_dim = 0;
// In bytes; 0 means no budget.
u64 s_vram_budget = 2048ull << 20;
// Clamp reason bits: 1 texture limit, 2 memory budget, 4 scale ceiling. In window mode the value
// is just 1 for lowered or 0 for met in full.
i32 s_scale_clamp_reason = 0, s_scale_alloc_retries = 0;
i32 s_hiw = 0;
// Half an output pixel less 1/64, in VRAM pixels, recomputed once the final scales are known.
float s_shift_hr = 0.5f - 1.0f / 64.0f, s_shift_hi = 0.5f - 1.0f / 64.0f;
GlHiwTile s_hiw_t[4] = {};
i32 s_hiw_n = 0, s_hiw_last_x0 = 0, s_hiw_last_x1 = 0, s_hiw_grows = 0, s_hiw_refused_logged = 0,
    s_hiw_scratch_refused_logged = 0;

GLuint s_hr_tex = 0, s_hr_rb = 0, s_hr_fbo = 0;
GLuint s_scratch_tex = 0, s_scratch_fbo = 0;
i32 s_scratch_w = 0, s_scratch_h = 0;
GLuint s_raw_tex = 0, s_raw_fbo = 0;
GLuint s_up_tex = 0;
// Host memory of 1024 x 512 x 4 bytes from malloc. It does not go away with the context, so both
// the failure path and shutdown free it.
u8* s_conv = nullptr;
GLuint s_present_tex = 0;
i32 s_present_w = 0, s_present_h = 0;
GLuint s_interp_tex[3] = {};
GLuint s_hiw_scratch_tex = 0, s_hiw_scratch_fbo = 0;
i32 s_hiw_scratch_w = 0, s_hiw_scratch_h = 0;

GLuint s_geo_vao = 0, s_geo_vbo = 0, s_tex_vao = 0, s_tex_vbo = 0, s_blit_vao = 0, s_blit_vbo = 0, s_empty_vao = 0,
       s_present_vao = 0;

GLuint s_pf_scene_q[4] = {}, s_pf_present_q[4] = {};
// A calloc'd array of 4 x 2048 query names. The names must be deleted while the context is
// current; the array itself is freed afterwards.
GLuint* s_mq_q = nullptr;
i32 s_mq_ok = 0, s_mq_open = 0, s_pf_on = 0, s_pf_b = 0, s_pf_scene_active = 0, s_pf_count = 0;
u64 s_pf_freq = 1, s_pf_last_enter = 0;
i32 s_mq_ring_used[4] = {};

i32 s_raster_ok = 0;
i32 s_cpu_auth_dual = 0, s_hd_native_authority = 0;
i32 s_dyn_on = 0;
GLenum s_last_fbo_status = 0;

GlDirtyRect s_pack_dirty{}, s_cpu_dirty{}, s_stencil_stale{}, s_d24_skip_fb{};
i32 s_gpu_dirty = 0, s_stencil_valid = 1, s_last_present_path = -1;
i32 s_up_nrects = 0;
GlDirtyRect s_up_rects[16] = {};
// One bit per piece of the picture still to be presented; a new context starts with all bits set.
u64 s_present_dirty[32] = {};
u64 s_readback_count = 0;
GlDirtyRect s_last_readback{};
i32 s_wide_base[4] = {-1, -1, -1, -1};

namespace {

// At 32x the sampling shift 0.5/32 - 1/64 is exactly 0; a higher ceiling would turn it negative.
constexpr int kMaxScale = 32;
constexpr u64 kMiB = 1ull << 20;

std::thread::id s_ctx_thread;
const char* s_drop_entry_point = nullptr;

// The surface of the whole VRAM at scale s: colour and depth-stencil, 8 bytes a pixel.
u64 surface_bytes(int s) { return static_cast<u64>(s) * s * 4 * kMiB; }
// A limit of 0 or less counts as unknown and lets any size through.
bool fits_limit(int max_dim, int w, int h) { return max_dim <= 0 || (w <= max_dim && h <= max_dim); }
bool fits_budget(u64 budget, u64 bytes) { return budget == 0 || bytes <= budget; }
// A 320-column window tile at scale w (colour and depth-stencil).
bool window_fits(int w, int max_dim, u64 budget) {
    // 320 x 512 pixels at 8 bytes make 1310720 bytes at 1x. At 8x the tile is 2560 x 4096 and
    // takes 80 MiB.
    return fits_limit(max_dim, 320 * w, 512 * w) && fits_budget(budget, static_cast<u64>(w) * w * 1310720ull);
}

// The attribute lets the compiler check the arguments against the format string.
std::string format_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, not overrun.
std::string format_line(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Flushed at once, so the line is out even if a driver call crashes right after it.
void log_out(const std::string& s) {
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

// Never returns null, so the result can go straight to printf or strstr, even when glGetString
// itself was not found.
const char* gl_text(GLenum name) {
    const GLubyte* s = p_glGetString ? p_glGetString(name) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "?";
}

// Test hook: the one name set in s_drop_entry_point is reported as missing, which exercises the
// failure path on a driver that has everything.
void* fetch(const char* name) {
    if (s_drop_entry_point && std::strcmp(s_drop_entry_point, name) == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

// Every entry point is fetched before any is tested; false when a required one is missing.
bool fetch_entry_points() {
// The context must already be current, since some platforms return pointers that belong to the
// current context.
#define GL_FETCH(type, name) p_##name = reinterpret_cast<type>(fetch(#name));
    GL_BASE_ENTRY_POINTS(GL_FETCH)
    GL_REQUIRED_ENTRY_POINTS(GL_FETCH)
    GL_OPTIONAL_ENTRY_POINTS(GL_FETCH)
#undef GL_FETCH
    bool ok = true;
// The optional list is left out here, so code that uses one of those pointers has to test it for
// null first, as gpu_timing_setup() does.
#define GL_TEST(type, name) \
    if (!p_##name) ok = false;
    GL_BASE_ENTRY_POINTS(GL_TEST)
    GL_REQUIRED_ENTRY_POINTS(GL_TEST)
#undef GL_TEST
    return ok;
}

// Pointers may be tied to the context they were fetched for, so none is kept past it. Helpers such
// as gl_drain_errors() and gl_text() take null as "no GL".
void clear_entry_points() {
#define EP_CLEAR(type, name) p_##name = nullptr;
    GL_BASE_ENTRY_POINTS(EP_CLEAR)
    GL_REQUIRED_ENTRY_POINTS(EP_CLEAR)
    GL_OPTIONAL_ENTRY_POINTS(EP_CLEAR)
#undef EP_CLEAR
    p_glBindFramebuffer_raw = nullptr;
}

// The context is released from the thread before it is deleted. Clearing the thread flag makes
// gl_on_context_thread() answer true again, as it does when there is no context.
void destroy_context() {
    if (s_ctx) {
        SDL_GL_MakeCurrent(s_win, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(s_ctx));
    }
    s_ctx = nullptr;
    s_ctx_thread_set = 0;
}

// Common exit for a set-up step that fails with the context current. It returns 0 so that the
// caller can pass it on as its own false. The timing queries are created after the last step that
// can fail, so their array needs no freeing here.
int fail_pipeline() {
    log_out("halcyne: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n");
    std::free(s_conv);  // the context takes the GL objects with it, but not host memory
    s_conv = nullptr;
    destroy_context();
    clear_entry_points();
    s_raster_ok = 0;
    s_hr_alloc = 0;
    s_alloc_scale = 0;
    return 0;
}

// Returns 0 for unset, empty, zero, negative, trailing text or anything above 2^30: "4096" gives
// 4096 and "4096px" gives 0. A value too large for strtol comes back as its maximum and is caught
// by the upper bound.
int env_positive_int(const char* name) {
    const char* v = psx_env_str(name);
    if (!v || !*v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n <= 0 || n > 1 << 30) return 0;
    return static_cast<int>(n);
}

// Three answers: 1 forces the window, 0 forbids it, -1 leaves the choice to gl_scale_decide().
// Only the first character is looked at.
int window_switch() {
    const char* v = psx_env_str("PSX_GL_HIRES_WINDOW");
    if (v && v[0] == '1') return 1;
    if (v && v[0] == '0') return 0;
    return -1;
}

// Takes the smallest positive answer of the texture, renderbuffer and viewport limits, since a
// scaled surface has to satisfy all of them. If none answers, the limit stays 0 for unknown.
void read_gpu_limit() {
    GLint tex = 0, rb = 0, vp[2] = {0, 0};
    p_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    p_glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    p_glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
    gl_drain_errors();
    int lim = 0;
    for (GLint v : {tex, rb, vp[0], vp[1]})
        if (v > 0) lim = lim == 0 ? v : std::min<int>(lim, v);
    // The override can lower the driver's limit or supply an unknown one, but not raise it: with
    // 16384 from the driver, 4096 is taken and 32768 is ignored.
    const int forced = env_positive_int("PSX_GL_MAX_DIM");
    if (forced > 0 && (lim == 0 || forced < lim)) lim = forced;
    s_gl_max_dim = lim;
}

// Leaves the new texture bound, so the caller can specify its storage straight away. Without
// params the filters keep GL's defaults, whose minifying filter expects mipmaps, so a filter must
// be set before such a texture is sampled.
GLuint new_texture(bool params) {
    GLuint t = 0;
    p_glGenTextures(1, &t);
    p_glBindTexture(GL_TEXTURE_2D, t);
    if (params) {
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// Only level 0 is given storage, which is why the non-mipmap filters from new_texture(true)
// matter: with the default filter the texture would be incomplete. The contents are undefined
// until written.
GLuint new_rgba8(int w, int h) {
    const GLuint t = new_texture(true);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return t;
}

// These three helpers zero the name after deleting it and skip a zero name, so clean-up code can
// call them for objects that were never created.
void delete_tex(GLuint* t) {
    if (*t) p_glDeleteTextures(1, t);
    *t = 0;
}
void delete_fbo(GLuint* f) {
    if (*f) p_glDeleteFramebuffers(1, f);
    *f = 0;
}
void delete_rb(GLuint* r) {
    if (*r) p_glDeleteRenderbuffers(1, r);
    *r = 0;
}

// Follows the surface up to 2x, then stays 2048 wide and at most 2048 high: 1x gives 1024 x 512,
// 3x gives 2048 x 1536, and 4x and above give 2048 x 2048. The scratch thus stops growing at 16
// MiB.
void scratch_size(int s, i32* w, i32* h) {
    if (s <= 2) {
        *w = 1024 * s;
        *h = 512 * s;
    } else {
        *w = 2048;
        *h = std::min(2048, 512 * s);
    }
}

// Test hook: a driver that refuses surfaces above a scale.
int s_refuse_above = 0;

// Step 16: the scaled surface at S, one scale lower after each failure.
bool alloc_scaled_surface() {
    // Each round either returns or lowers the scale by one, so the loop ends at 1x at the latest.
    for (;;) {
        const int S = s_hr_scale;
        // Errors left by earlier calls would otherwise be read as a failure of this allocation.
        gl_drain_errors();
        s_hr_tex = new_rgba8(1024 * S, 512 * S);
        scratch_size(S, &s_scratch_w, &s_scratch_h);
        s_scratch_tex = new_rgba8(s_scratch_w, s_scratch_h);
        p_glGenRenderbuffers(1, &s_hr_rb);
        p_glBindRenderbuffer(GL_RENDERBUFFER, s_hr_rb);
        p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1024 * S, 512 * S);
        p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
        // A refused allocation shows up as a GL error, not as a zero name, so the error flag
        // decides. The test hook fails the round at the same point.
        bool ok = p_glGetError() == GL_NO_ERROR && !(s_refuse_above > 0 && S > s_refuse_above);
        if (ok) ok = make_fbo(&s_hr_fbo, s_hr_tex, s_hr_rb) && make_fbo(&s_scratch_fbo, s_scratch_tex, 0);
        if (ok && p_glGetError() == GL_NO_ERROR) return true;
        // make_fbo() leaves its framebuffer name behind when it fails, and the second one may not
        // have been tried at all; deleting by name and skipping zeros covers both cases.
        delete_fbo(&s_hr_fbo);
        delete_fbo(&s_scratch_fbo);
        delete_rb(&s_hr_rb);
        delete_tex(&s_hr_tex);
        delete_tex(&s_scratch_tex);
        s_scratch_w = s_scratch_h = 0;
        s_hr_alloc = 0;
        // Nothing is left to lower. Window mode ends here too, because its VRAM surface is already
        // at 1x.
        if (S <= 1) return false;
        log_out(format_line("halcyne: GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n", 1024 * S,
                            512 * S, S, S - 1));
        ++s_scale_alloc_retries;
        // Both scales may drop together because this line is not reached in window mode, where
        // they differ.
        s_hr_scale = s_out_scale = S - 1;
    }
}

void create_vertex_arrays() {
    struct Attr {
        int size, offset;
    };
    // The position in the list becomes the attribute location, so inserting an entry moves all
    // later ones and the shader inputs must follow. All attributes are floats and the offsets are
    // in bytes.
    auto make = [](GLuint* vao, GLuint* vbo, int stride, std::initializer_list<Attr> attrs) {
        p_glGenVertexArrays(1, vao);
        p_glBindVertexArray(*vao);
        p_glGenBuffers(1, vbo);
        p_glBindBuffer(GL_ARRAY_BUFFER, *vbo);
        GLuint loc = 0;
        for (const Attr& a : attrs) {
            p_glEnableVertexAttribArray(loc);
            // The call records the buffer bound to GL_ARRAY_BUFFER in the vertex array, so the
            // buffer must be bound before it and can be unbound afterwards.
            p_glVertexAttribPointer(loc, a.size, GL_FLOAT, GL_FALSE, stride,
                                    reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset)));
            ++loc;
        }
    };
    // Two floats and four floats: 8 + 16 = 24 bytes a vertex.
    make(&s_geo_vao, &s_geo_vbo, 24, {{2, 0}, {4, 8}});
    // 27 floats, 108 bytes a vertex, packed without gaps. A change to the vertex layout has to
    // change the stride and the offsets together.
    make(&s_tex_vao, &s_tex_vbo, 108,
         {{2, 0}, {2, 8}, {4, 16}, {2, 32}, {2, 40}, {1, 48}, {1, 52}, {4, 56}, {1, 72}, {1, 76}, {1, 80}, {4, 84},
          {1, 100}, {1, 104}});
    make(&s_blit_vao, &s_blit_vbo, 8, {{2, 0}});
    // A core context does not draw without a vertex array bound, even when the shader reads no
    // attributes.
    p_glGenVertexArrays(1, &s_empty_vao);
    p_glBindVertexArray(0);
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Puts the bookkeeping in step with surfaces that have just been created and cleared. It zeroes
// s_alloc_scale, so dynamic resolution must be set up after it.
void reset_tracking() {
    s_pack_dirty = s_stencil_stale = s_cpu_dirty = s_d24_skip_fb = GlDirtyRect{};
    s_up_nrects = 0;
    // The new surface holds nothing of VRAM yet, so the whole 1024 x 512 area is queued for
    // upload; the corners are inclusive.
    up_add(0, 0, 1023, 511);
    s_gpu_dirty = 0;
    s_depth24_skip_up = 0;
    s_scratch_refused_logged = 0;
    for (u64& w : s_present_dirty) w = ~0ull;
    wide_forget_context();
    s_stencil_valid = 1;
    s_last_present_path = -1;
    s_alloc_scale = 0;
    s_hiw_n = s_hiw_last_x0 = s_hiw_last_x1 = s_hiw_grows = 0;
    s_hiw_refused_logged = s_hiw_scratch_refused_logged = 0;
    // Blanked before hiw_free_tiles() runs, so that it finds no tile records of an earlier
    // context.
    for (GlHiwTile& t : s_hiw_t) t = GlHiwTile{};
    // Queued draws name objects of the context before: dropped, not replayed.
    hiw_free_tiles();
    s_hq_cmds = s_hq_flushes = 0;
}

// Timing needs PSX_FRAME_TRACE set to something not starting with 0, and PSX_GL_PERF=0 still turns
// it off. The query functions are optional entry points; if one is missing, timing stays off and
// set-up goes on.
void gpu_timing_setup() {
    const char* trace = psx_env_str("PSX_FRAME_TRACE");
    const char* perf = psx_env_str("PSX_GL_PERF");
    const bool wanted = trace && *trace && trace[0] != '0' && !(perf && perf[0] == '0');
    s_pf_on = 0;
    // A new context starts a new trace: frames of the one before would blur its averages.
    s_pf_ring_seq.store(0, std::memory_order_relaxed);
    std::memset(s_pf_ring, 0, sizeof s_pf_ring);
    if (!wanted || !p_glGenQueries || !p_glBeginQuery || !p_glEndQuery || !p_glGetQueryObjectui64v) return;
    p_glGenQueries(4, s_pf_scene_q);
    p_glGenQueries(4, s_pf_present_q);
    // Timestamps need one more optional function. Without it, or without memory for the names, the
    // scene and present queries still work.
    s_mq_ok = p_glQueryCounter ? 1 : 0;
    if (s_mq_ok) {
        s_mq_q = static_cast<GLuint*>(std::calloc(4 * 2048, sizeof(GLuint)));
        if (s_mq_q) {
            p_glGenQueries(4 * 2048, s_mq_q);
        } else {
            s_mq_ok = 0;
        }
        for (i32& u : s_mq_ring_used) u = 0;
    }
    s_mq_open = 0;
    s_pf_freq = SDL_GetPerformanceFrequency();
    // Keeps the frequency usable as a divisor.
    if (s_pf_freq == 0) s_pf_freq = 1;
    s_pf_on = 1;
    s_pf_b = s_pf_scene_active = s_pf_count = 0;
    s_pf_last_enter = 0;
}

// The window's context at the version its attributes ask, else 4.5 and then 3.3 core: Mesa's
// llvmpipe offers 4.5 at most, so the 4.6 that VR asks for would leave the window without one.
// The attributes keep the version that worked, which the present thread's shared context uses.
SDL_GLContext gl_create_context_with_fallback(SDL_Window* window) {
    int major = 0, minor = 0;
    // Read before anything is changed: the values decide which fallbacks are lower than the
    // request, and they are restored if all fail.
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (ctx) return ctx;
    // Copied, because the next attempt overwrites SDL's error text.
    const std::string first_error = SDL_GetError();
    constexpr int k_fallbacks[2][2] = {{4, 5}, {3, 3}};
    for (const auto& v : k_fallbacks) {
        // Only versions below the request are tried: 4.6 leads to 4.5 and then 3.3, 4.5 leads
        // straight to 3.3, and 3.3 has no fallback.
        if (major * 10 + minor <= v[0] * 10 + v[1]) continue;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
        ctx = SDL_GL_CreateContext(window);
        if (ctx) {
            log_out(format_line("halcyne: OpenGL %d.%d core context refused (%s); using %d.%d core\n", major, minor,
                                first_error.c_str(), v[0], v[1]));
            return ctx;
        }
    }
    // Nothing worked: the attributes go back to what was asked, and the first refusal is the error.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    // Passed through "%s" so that a percent sign in the driver's message is not taken as a format.
    SDL_SetError("%s", first_error.c_str());
    return nullptr;
}

}  // namespace

// ---- Helpers ----

bool gl_on_context_thread() { return !s_ctx || !s_ctx_thread_set || std::this_thread::get_id() == s_ctx_thread; }

// glReadPixels must wait for the rendering into its source; on llvmpipe (Mesa 22) a read from a
// surface that was drawn and then unbound could copy it while its rasterizer threads still wrote
// it (read-backs after window replays lost their draws now and then). Bound for drawing as well,
// the source is waited for by every driver, and nothing else is.
void gl_read_source(GLuint fbo) { p_glBindFramebuffer(GL_FRAMEBUFFER, fbo); }

// Returns blending, stencil, scissor, vertex array and program to a plain state. Masks, viewport,
// textures and the framebuffer binding stay as they were.
void gl_reset_draw_state() {
    p_glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
}

void gl_drain_errors() {
    if (!p_glGetError) return;
    // glGetError returns one flag per call, hence the loop. It is bounded because a lost context
    // can keep returning an error for ever.
    for (int i = 0; i < 64 && p_glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Leaves the texture bound on whichever unit is active.
void gl_texture_params(GLuint tex) {
    p_glBindTexture(GL_TEXTURE_2D, tex);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// With rb 0 the framebuffer has colour only. Framebuffer 0 is bound on return. On failure the new
// name stays in *fbo, so the caller must delete it or drop the context.
int make_fbo(GLuint* fbo, GLuint tex, GLuint rb) {
    p_glGenFramebuffers(1, fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    if (rb) p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    s_last_fbo_status = p_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (s_last_fbo_status == GL_FRAMEBUFFER_COMPLETE) return 1;
    log_out(format_line("halcyne: GL FBO incomplete (0x%X)\n", static_cast<unsigned>(s_last_fbo_status)));
    return 0;
}

int hr_surface_refused(int scale) { return s_refuse_above > 0 && scale > s_refuse_above ? 1 : 0; }

// One attempt at one scale, without the retries of alloc_scaled_surface(). The outputs are
// overwritten at the start, so the caller must have saved or freed what they held. Depth and
// stencil are cleared but colour is left undefined. On failure all three names are 0 again.
int hr_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo) {
    *tex = *rb = *fbo = 0;
    if (hr_surface_refused(scale)) return 0;
    gl_drain_errors();
    *tex = new_rgba8(1024 * scale, 512 * scale);
    p_glGenRenderbuffers(1, rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, *rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1024 * scale, 512 * scale);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    bool ok = p_glGetError() == GL_NO_ERROR && make_fbo(fbo, *tex, *rb);
    if (ok) {
        p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
        // glClear obeys the scissor box and the stencil mask, so either one left over from drawing
        // would leave part of the surface uncleared.
        p_glDisable(GL_SCISSOR_TEST);
        p_glStencilMask(0xFF);
        p_glClearStencil(0);
        p_glClearDepth(1.0);
        p_glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Storage may be committed only on first use, so an error from the clear counts as a
        // failed allocation too.
        ok = p_glGetError() == GL_NO_ERROR;
    }
    if (ok) return 1;
    delete_fbo(fbo);
    delete_tex(tex);
    delete_rb(rb);
    return 0;
}

// Makes the texture at least the wanted size and returns 1, or returns 0 with *w and *h unchanged.
// Growing discards the contents. A reallocation leaves the texture bound on unit 0.
int stage_tex_grow(GLuint tex, int* w, int* h, int want_w, int want_h, const char* name, int* refused_logged) {
    if (*w >= want_w && *h >= want_h) return 1;
    // Neither side shrinks: a 64 x 64 texture asked for 320 x 32 becomes 320 x 64.
    const int nw = std::max(*w, want_w), nh = std::max(*h, want_h);
    if ((s_gl_max_dim < 1 || s_gl_max_dim >= std::max(nw, nh)) && nw > 0 && nh > 0) {
        gl_drain_errors();
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, tex);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (p_glGetError() == GL_NO_ERROR) {
            *w = nw;
            *h = nh;
            return 1;
        }
        // The failed call may have left the texture without usable storage, so the old size is
        // specified again; its contents are lost.
        if (*w > 0 && *h > 0)
            p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, *w, *h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_drain_errors();
    }
    // The caller's flag limits the message to one until it is reset; with a null flag nothing is
    // logged.
    if (refused_logged && !*refused_logged) {
        *refused_logged = 1;
        log_out(format_line("halcyne: GL %s %dx%d refused (GPU limit %d); kept at %dx%d\n", name, nw, nh,
                            s_gl_max_dim, *w, *h));
    }
    return 0;
}

// Directs drawing to the scaled surface. The viewport covers all of VRAM and the scissor does the
// clipping: the drawing area, cut down to the pass rectangle while a pass is active.
void hr_begin() {
    const int S = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glViewport(0, 0, 1024 * S, 512 * S);
    p_glEnable(GL_SCISSOR_TEST);
    int x1 = s_area_x1, y1 = s_area_y1, x2 = s_area_x2, y2 = s_area_y2;
    if (s_pass_active) {
        x1 = std::max(x1, s_pass_x);
        y1 = std::max(y1, s_pass_y);
        x2 = std::min(x2, s_pass_x + s_pass_w - 1);
        y2 = std::min(y2, s_pass_y + s_pass_h - 1);
    }
    // The corners are inclusive, hence the + 1: 0 to 319 at 4x gives a width of 1280. An empty
    // intersection becomes 0, since glScissor rejects a negative size and would keep the previous
    // box.
    const int w = std::max(0, x2 - x1 + 1), h = std::max(0, y2 - y1 + 1);
    p_glScissor(x1 * S, y1 * S, w * S, h * S);
}

// ---- The scale decision ----

u64 gl_vram_budget_parse(const char* text) {
    // Null, empty or malformed text gives 2048 MiB. "512" gives 512 MiB, "0" gives 0, meaning no
    // budget, and "2G" falls back.
    const u64 fallback = 2048 * kMiB;
    if (!text || !*text) return fallback;
    u64 v = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9' && v <= 16777216ull) v = v * 10 + static_cast<u64>(*p++ - '0');
    // The digit loop also stops once the value passes 16777216, so that it cannot overflow. A
    // number that still has digits left then ends here as malformed.
    if (*p != '\0') return fallback;
    return v * kMiB;
}

// Uses nothing but its arguments. For 32x with a limit of 16384 and 2048 MiB, the full surface
// stops at 16x (16384 x 8192, 1024 MiB), while a window tile at 32x is 10240 x 16384 and 1280 MiB.
// With the switch at -1 the result is window mode: VRAM at 1x, output at 32x. With the switch at 0
// it is 16x for both.
GlScaleDecision gl_scale_decide(int requested, int max_dim, u64 budget, int window_switch) {
    GlScaleDecision d{1, 1, 0, 0, {}};
    const u64 budget_mib = budget >> 20;
    int s = requested, reason = 0;
    if (s > kMaxScale) {
        s = kMaxScale;
        reason |= 4;
    }
    if (s <= 1) {
        s = 1;
    } else {
        while (s > 1) {
            int bad = 0;
            if (!fits_limit(max_dim, 1024 * s, 512 * s)) bad |= 1;
            if (!fits_budget(budget, surface_bytes(s))) bad |= 2;
            if (!bad) break;
            // Reasons pile up over all rejected scales. In the 32x example the first steps break
            // both limits and the later ones only the texture limit, so the result is 3.
            reason |= bad;
            --s;
        }
    }
    d.hr_scale = d.out_scale = s;
    d.clamp_reason = reason;
    if (requested > 1) {
        int w = std::min(requested, kMaxScale);
        while (w > 1 && !window_fits(w, max_dim, budget)) --w;
        // Unless it is forced, the window has to beat the full surface. With the switch at 1 it is
        // taken for any scale above 1x, even if the full surface would fit.
        if (w > 1 && window_switch != 0 && (window_switch == 1 || w > s)) {
            d.lines += format_line(
                "halcyne: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max texture %d, "
                "budget %llu MiB); keeping VRAM at 1x and the displayed area at %dx (high-resolution window)\n",
                requested, s, max_dim, static_cast<unsigned long long>(budget_mib), w);
            d.hiw = 1;
            d.out_scale = w;
            d.hr_scale = 1;
            d.clamp_reason = requested > w ? 1 : 0;
        }
    }
    if (!d.hiw && d.out_scale != requested && requested > 1) {
        d.lines += format_line("halcyne: GL internal scale %dx clamped to %dx (%s%s%s; GPU max texture %d, budget %llu MiB)\n",
                               requested, d.out_scale, (reason & 1) ? "texture limit " : "",
                               (reason & 2) ? "memory budget " : "", (reason & 4) ? "ceiling " : "", max_dim,
                               static_cast<unsigned long long>(budget_mib));
    }
    return d;
}

// The highest scale this GPU and budget can offer, whatever was requested; scale_info reports it.
int gl_scale_reachable(int max_dim, u64 budget) {
    if (max_dim > 0) {
        int best = 1;
        for (int s = kMaxScale; s >= 2; --s) {
            if (fits_limit(max_dim, 1024 * s, 512 * s) && fits_budget(budget, surface_bytes(s))) {
                best = s;
                break;
            }
        }
        // A window tile is 512 lines high, so its scale is bounded by the limit over 512: 8192
        // allows 8x for the full surface but 16x for a window.
        if (max_dim / 512 > best) best = std::min(kMaxScale, max_dim / 512);
        return best;
    }
    if (budget == 0) return kMaxScale;
    // With no known texture limit the budget decides alone: 2048 MiB gives 22x, which needs 1936
    // MiB, where 23x would need 2116.
    for (int s = kMaxScale; s >= 2; --s)
        if (fits_budget(budget, surface_bytes(s))) return s;
    return 1;
}

// ---- Set-up ----

bool gl_renderer_init_context(SDL_Window* window) {
    // 1, 2: the context.
    s_present_w = s_present_h = 0;
    s_win = window;
    // These attributes affect only contexts created after they are set.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GLContext ctx = gl_create_context_with_fallback(window);
    if (!ctx) {
        log_out(format_line("halcyne: GL context creation failed (%s)\n", SDL_GetError()));
        return false;
    }
    s_ctx = ctx;
    // 3, 4: current on this thread, the swap interval.
    if (SDL_GL_MakeCurrent(window, ctx) != 0) {
        log_out(format_line("halcyne: MakeCurrent failed (%s)\n", SDL_GetError()));
        SDL_GL_DeleteContext(ctx);
        s_ctx = nullptr;
        return false;
    }
    s_ctx_thread = std::this_thread::get_id();
    s_ctx_thread_set = 1;
    // Adaptive sync is the one refusal that is acted on, and the stored interval changes with it
    // so that it matches what is in force.
    if (SDL_GL_SetSwapInterval(s_swap_interval) != 0 && s_swap_interval < 0) {
        SDL_GL_SetSwapInterval(1);
        s_swap_interval = 1;
    }
    // 5 to 8: base state, the context line, the entry points and the redirect.
    p_glGetString = reinterpret_cast<PFNGLGETSTRINGPROC>(fetch("glGetString"));
    // The result is kept and tested after the context line, so the log still names the driver when
    // an entry point is missing.
    const bool ok = fetch_entry_points();
    if (p_glDisable) {
        p_glDisable(GL_DEPTH_TEST);
        p_glDisable(GL_CULL_FACE);
    }
    log_out(format_line("halcyne: OpenGL context created (%s; %s)\n", gl_text(GL_VERSION), gl_text(GL_RENDERER)));
    s_vendor_nvidia = std::strstr(gl_text(GL_VENDOR), "NVIDIA") ? 1 : 0;
    // The raw pointer keeps the driver's function. The second test stops it from ever holding the
    // redirect itself.
    if (p_glBindFramebuffer && p_glBindFramebuffer != gl_bind_fb_redirect) {
        p_glBindFramebuffer_raw = p_glBindFramebuffer;
        p_glBindFramebuffer = gl_bind_fb_redirect;
    }
    // 9: all required entry points.
    if (!ok) return fail_pipeline();
    // 10, 11: presentation.
    s_present_tex = new_texture(false);
    if (!gl_build_present_programs()) return fail_pipeline();
    p_glGenVertexArrays(1, &s_present_vao);
    for (GLuint& t : s_interp_tex) t = new_texture(false);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    // 12: the scale.
    read_gpu_limit();
    s_vram_budget = gl_vram_budget_parse(psx_env_str("PSX_GL_VRAM_BUDGET_MB"));
    const GlScaleDecision d = gl_scale_decide(s_req_scale, s_gl_max_dim, s_vram_budget, window_switch());
    log_out(d.lines);
    s_hr_scale = d.hr_scale;
    s_out_scale = d.out_scale;
    s_scale_clamp_reason = d.clamp_reason;
    s_hiw = d.hiw;
    // 13: the drawing programs.
    s_scale_alloc_retries = 0;
    if (!gl_build_draw_programs()) return fail_pipeline();
    // 14, 15: upload buffer, staging and raw textures.
    s_conv = static_cast<u8*>(std::malloc(1024 * 512 * 4));
    if (!s_conv) return fail_pipeline();
    s_up_tex = new_rgba8(1024, 512);
    s_raw_tex = new_texture(true);
    // Integer texels need the GL_RED_INTEGER format and nearest filtering, which new_texture(true)
    // has set.
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, 1024, 512, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
    // Four bytes serve both uploads: one RGBA8 texel, and one 16-bit texel that reads just the
    // first two.
    const u32 zero = 0;
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    p_glBindTexture(GL_TEXTURE_2D, s_up_tex);
    p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &zero);
    p_glBindTexture(GL_TEXTURE_2D, s_raw_tex);
    p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    // Waits until the driver has carried out the work on both textures, before the large surface
    // is requested.
    p_glFinish();
    gl_drain_errors();
    // 16, 17: the scaled surface and the raw framebuffer.
    if (!alloc_scaled_surface()) return fail_pipeline();
    // Read after the allocation, which may have lowered the scale; the shifts below depend on the
    // final value as well.
    s_hr_alloc = s_hr_scale;
    // 1x gives 0.484375 and 4x gives 0.109375.
    s_shift_hr = 0.5f / static_cast<float>(s_hr_scale) - 1.0f / 64.0f;
    s_shift_hi = 0.5f / static_cast<float>(std::max(1, s_out_scale)) - 1.0f / 64.0f;
    if (!make_fbo(&s_raw_fbo, s_raw_tex, 0)) return fail_pipeline();
    // 18: the window scratch.
    if (s_hiw) {
        // A small start size. Failure here does not end set-up: the names and sizes go back to 0.
        s_hiw_scratch_tex = new_rgba8(64, 64);
        s_hiw_scratch_w = s_hiw_scratch_h = 64;
        if (!make_fbo(&s_hiw_scratch_fbo, s_hiw_scratch_tex, 0)) {
            delete_fbo(&s_hiw_scratch_fbo);
            delete_tex(&s_hiw_scratch_tex);
            s_hiw_scratch_w = s_hiw_scratch_h = 0;
        }
    }
    // 19, 20: uniforms.
    gl_lookup_draw_uniforms();
    lod_apply_uniforms();
    accurate_apply_uniforms();
    dither_apply_uniforms();
    // Gives both programs a neutral horizontal mapping: scale 1, centre and offset 0, and half of
    // the 1024 VRAM columns. Uniforms belong to a program and glUniform writes to the one in use,
    // so each is made current in turn.
    for (GLuint prog : {s_geo_prog, s_tex_prog}) {
        p_glUseProgram(prog);
        const bool geo = prog == s_geo_prog;
        p_glUniform1f(geo ? s_geo_uXscale : s_tex_uXscale, 1.0f);
        p_glUniform1f(geo ? s_geo_uXcenter : s_tex_uXcenter, 0.0f);
        p_glUniform1f(geo ? s_geo_uShift : s_tex_uShift, s_shift_hr);
        p_glUniform1f(geo ? s_geo_uXoff : s_tex_uXoff, 0.0f);
        p_glUniform1f(geo ? s_geo_uXhalf : s_tex_uXhalf, 512.0f);
    }
    p_glUseProgram(s_blit_prog);
    p_glUniform1f(s_uBlitShift, s_shift_hr);
    p_glUseProgram(0);
    // 21, 22: vertex arrays; the scaled surface cleared.
    create_vertex_arrays();
    // New storage has undefined contents. The scissor is off and the stencil mask is full so that
    // the clear reaches every pixel.
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glDisable(GL_SCISSOR_TEST);
    p_glClearColor(0, 0, 0, 0);
    p_glStencilMask(0xFF);
    p_glClearStencil(0);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // 23: tracking.
    reset_tracking();
    gl_page_cache_reset();
    // Set after all the mandatory steps; what follows is optional and cannot make set-up fail.
    s_raster_ok = 1;
    // 24: dynamic resolution.
    if (s_dyn_on && s_ctx && !s_hiw && !s_cpu_auth_dual && s_hr_scale > 1) {
        if (dyn_resources()) {
            s_alloc_scale = s_hr_scale;
            log_out(format_line("halcyne: GL dynamic resolution: levels 1x..%dx (surfaces allocated at the level, "
                                "ceiling %dx)\n",
                                s_hr_scale, s_hr_scale));
        } else {
            log_out(format_line(
                "halcyne: GL dynamic resolution unavailable (step resources failed); the scale stays %dx\n",
                s_hr_scale));
        }
    }
    // 25, 26: timing and the ready lines.
    gpu_timing_setup();
    if (s_cpu_auth_dual) {
        log_out(format_line("halcyne: GL GPU pipeline ready (dual-raster, internal scale %dx%s, SW@1x authority, no "
                            "FBO readback)\n",
                            s_out_scale, s_hiw ? " windowed" : ""));
    } else {
        log_out(format_line("halcyne: GL GPU pipeline ready (internal scale %dx%s, mask-bit stencil, texture window, "
                            "GPU copy/upload)\n",
                            s_out_scale, s_hiw ? " windowed" : ""));
    }
    log_out(format_line("halcyne: GL textured batching = %s\n", gl_batch_policy_name()));
    // Called with s_raster_ok already changed, here and again at the end of shutdown.
    gr_refresh_backend();
    return true;
}

// ---- Teardown ----

void gl_renderer_shutdown() {
    // 1: the render thread stops and the context comes back to this thread.
    gl_renderer_render_thread_stop();
    // 2 to 7: the neighbours' objects.
    gpu_fmv_hd_shutdown();
    fmv_hd_gl_shutdown();  // its texture (when a context exists), size and serial
    // The HUD draws with this context: nothing may call it once the context is gone.
    psx_host_set_hud_draw_cb(nullptr, nullptr);
    psx_openxr_shutdown();
    gl_openxr_shutdown();
    gl_renderer_clear_hd_texture_cache();
    gl_texture_banks_shutdown();
    // 8: the CPU copy made current; the context takes the surfaces, programs and vertex arrays
    // with it.
    ensure_cpu();
    s_fb_n = s_tb_n = s_fbl_n = 0;
    s_tb_needs = 0;
    wide_free_all();
    hiw_free_tiles();
    gl_rth_fg_free_surfaces();
    gl_renderer_pass_shutdown();
    rthf_forget_context();
    if (s_ctx) {
        // Has to come before destroy_context(), because deleting queries needs the context that
        // owns them.
        if (s_mq_q && p_glDeleteQueries) p_glDeleteQueries(4 * 2048, s_mq_q);
        destroy_context();
    }
    // The context is gone from here on, so the rest may only drop names, flags and host memory.
    // Freeing is outside the test above so that the array goes even without a context.
    std::free(s_mq_q);
    s_mq_q = nullptr;
    s_mq_ok = s_pf_on = 0;
    // 9: host memory and flags.
    std::free(s_conv);
    s_conv = nullptr;
    s_raster_ok = 0;
    s_present_w = s_present_h = 0;
    postfx_forget_gl();  // also turns the projection publication off
    // The names are zeroed because a later context can hand out the same numbers for other
    // objects.
    s_hr_tex = s_hr_rb = s_hr_fbo = s_scratch_tex = s_scratch_fbo = s_raw_tex = s_raw_fbo = s_up_tex = 0;
    s_present_tex = s_hiw_scratch_tex = s_hiw_scratch_fbo = s_raw_pbo = 0;
    gl_present_shutdown();
    s_up_nrects = 0;
    s_gpu_dirty = 0;
    s_pack_dirty = s_cpu_dirty = GlDirtyRect{};
    s_depth24_skip_up = 0;
    s_d24_skip_fb = GlDirtyRect{};
    for (GLuint& t : s_interp_tex) t = 0;
    s_scratch_w = s_scratch_h = s_hiw_scratch_w = s_hiw_scratch_h = 0;
    s_geo_vao = s_geo_vbo = s_tex_vao = s_tex_vbo = s_blit_vao = s_blit_vbo = s_empty_vao = s_present_vao = 0;
    s_hr_alloc = s_alloc_scale = 0;
    // s_req_scale is left alone, so the next set-up decides again from the same request.
    s_hr_scale = s_out_scale = 1;
    s_hiw = 0;
    gl_program_sources_reset();
    gl_page_cache_reset();
    dyn_forget_context();
    interp_forget_context();
    clear_entry_points();
    // The window is only forgotten; destroying it is left to the caller that passed it in.
    s_win = nullptr;
    gr_refresh_backend();
}

int gl_renderer_vendor_is_nvidia() { return s_vendor_nvidia; }

// Syncs with the render thread before reading the shared state. A null out just asks whether the
// pipeline is up. The scale and surface sizes read 0 while it is down.
int gl_renderer_scale_info(GlScaleInfo* out) {
    gl_renderer_render_thread_sync("scale_info");
    if (!out) return s_raster_ok;
    GlScaleInfo r{};
    r.requested = s_req_scale;
    r.output = s_raster_ok ? s_out_scale : 0;
    r.reachable = gl_scale_reachable(s_gl_max_dim, s_vram_budget);
    r.gl_max_dim = s_gl_max_dim;
    r.clamp_reason = s_scale_clamp_reason;
    r.alloc_retries = s_scale_alloc_retries;
    r.budget_mib = static_cast<i32>(s_vram_budget >> 20);
    r.surface_w = s_raster_ok ? 1024 * s_hr_alloc : 0;
    r.surface_h = s_raster_ok ? 512 * s_hr_alloc : 0;
    // The size in pixels, which differs from the window size on high-density displays.
    if (s_ctx && s_win) SDL_GL_GetDrawableSize(s_win, &r.window_w, &r.window_h);
    r.hr_scale = s_raster_ok ? s_hr_scale : 0;
    r.hiw = s_hiw;
    const int n = std::min(s_hiw_n, 4);
    if (n > 0) {
        int pick = 0;
        for (int i = 0; i < n; ++i) {
            // Reports the tile that contains the whole last span, or the first tile if none does.
            // With tiles at 0 to 320 and 320 to 640, a last span of 320 to 640 picks the second.
            if (s_hiw_t[i].x0 <= s_hiw_last_x0 && s_hiw_last_x1 <= s_hiw_t[i].x0 + s_hiw_t[i].w) {
                pick = i;
                break;
            }
        }
        r.tile_x0 = s_hiw_t[pick].x0;
        r.tile_w = s_hiw_t[pick].w;
        r.tile_out_w = s_hiw_t[pick].w * s_out_scale;
        r.tile_out_h = 512 * s_out_scale;
        u64 bytes = 0;
        const u64 o = static_cast<u64>(std::max(s_out_scale, 1));
        // 512 lines at 8 bytes make 4096 bytes per column at 1x. A 320-column tile at 4x is 320 x
        // 16 x 4096 bytes, or 20 MiB.
        for (int i = 0; i < n; ++i) bytes += static_cast<u64>(s_hiw_t[i].w) * o * o * 4096;
        r.tiles = n;
        r.tiles_mib = static_cast<i32>(bytes >> 20);
    }
    r.hiw_grows = s_hiw_grows;
    r.alloc_scale = s_raster_ok ? s_alloc_scale : 0;
    *out = r;
    return s_raster_ok;
}

// ---- Test support ----

void gl_renderer_test_drop_entry_point(const char* name) { s_drop_entry_point = name; }
// Applies to alloc_scaled_surface() and hr_alloc_surface(); 0 turns the hook off.
void gl_renderer_test_refuse_surfaces_above(int scale) { s_refuse_above = scale; }
// Lets a test confirm that the failure path has freed the host buffer.
int gl_renderer_test_conv_allocated() { return s_conv ? 1 : 0; }
void gl_renderer_test_objects(GlTestObjects* o) {
    *o = GlTestObjects{s_geo_prog, s_tex_prog,  s_blit_prog, s_blit_hi_prog, s_pack_prog, s_stencil_prog,
                       s_present_prog, s_interp_prog, s_geo_vao, s_geo_vbo, s_tex_vao, s_tex_vbo, s_blit_vao,
                       s_blit_vbo, s_empty_vao, s_hr_fbo, s_hr_tex, s_raw_tex, s_raw_fbo, s_up_tex, s_hr_scale};
}
