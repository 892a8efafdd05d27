/*
 * Draws full-screen effects over the picture already in the window: bloom, a chain of shaders from
 * a file, and one of two anti-aliasing chains. Settings calls change plain globals, and
 * pfx_mask_wanted_update turns those into requests to the rest of the renderer for stencil marks,
 * depth and projection data. Before a present, postfx_note_source and then postfx_note_center
 * record which surfaces the picture came from; postfx_present builds a mask and a depth picture
 * from them when a chain needs one, runs each active stage through run_stage, and drops the notes.
 * Chains are parsed on first use and their programs compiled at the first draw, so both can fail
 * late, which turns that stage off. Apart from the live uniforms, which have their own spin lock,
 * the shared state has no lock; most outside calls go through gl_renderer_render_thread_sync
 * first. HD movie frames are drawn here too, on a separate path.
 */
#include "runtime/render/post_fx.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/gte/gte_precision.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_fmv_hd.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/post_fx_chain.h"

namespace {

// Location slots of a pass program.
enum {
    // The order gives the slot numbers: the samplers take 4 to 7, the chain uniforms 8 to 15, the
    // time 16 and the projection 17.
    kLocRcp = 0,
    kLocSize,
    kLocOrg,
    kLocUvRect,
    kLocSampler0,                         // 4 samplers
    kLocUniform0 = kLocSampler0 + 4,      // 8 chain uniforms
    kLocTime = kLocUniform0 + 8,
    kLocProj,
    kLocCount
};

// GL objects of one pass: its program, its output, its own scaled copy of the window and its
// previous result. Each texture keeps its size beside it, so run_stage can tell when to allocate
// again. The history flag is no GL object; it comes from the parsed chain and has to outlive a
// lost context.
struct PassGl {
    GLuint prog;
    GLint loc[kLocCount];
    GLuint out_tex, out_fbo;
    int out_w, out_h;
    GLuint down_tex, down_fbo;
    int down_w, down_h;
    GLuint hist_tex, hist_fbo;
    int hist_w, hist_h;
    int history;
};

// One effect chain with its state. While failed is set, postfx_present passes the stage over, so a
// broken chain is not parsed or compiled again for every picture. The start value is the
// performance counter at the first run and the zero point of u_time.
struct pfx_stage {
    pfx_chain chain;
    int loaded, failed;
    u64 start;
    PassGl pass[kPfxMaxPasses];
};

// A value set from outside that replaces a chain uniform of the same name. Four floats are held
// whatever the uniform's size; the uniform's own count decides how many are sent.
struct pfx_live_uniform {
    char name[32];
    float values[4];
};

// A texture derived from one surface, used for the glow masks and for the depth copies. The
// renderbuffer name is kept just to notice that the surface changed; it belongs to the surface and
// is not deleted here.
struct SurfMask {
    GLuint rb, tex, fbo;
    int w, h;
};

// Where a presented picture came from. The rectangle holds left, top, right and bottom edges in
// texels of the surface, not a width and height; tw and th are the size of the whole surface.
struct SourceNote {
    int valid;
    GLuint fbo, rb;
    int rect[4];
    int tw, th;
};

// The index is fixed throughout: 0 is bloom, 1 the chain from a file, 2 and 3 the anti-aliasing
// modes 1 and 2. Entry 1 has no built-in text or name, which is why pfx_stage_load treats it
// apart.
pfx_stage s_pfx[4];
const char* const k_stage_text[4] = {BLOOM_PFX, nullptr, FXAA_PFX, FXAA_HQ_PFX};
const char* const k_stage_name[4] = {"bloom", nullptr, "fxaa", "fxaa_hq"};

// The strength stays within 0 to 2, and 0 means the stage does not run.
float s_bloom = 0.0f, s_bloom_thr = 0.55f;
bool s_bloom_forced = false;
float s_bloom_forced_strength = 0.0f;
int s_post_aa = 0;
// An empty path means no file chain. The path stays set when loading fails, so the setting still
// counts as active.
char s_pfx_user_path[1024] = "";
int s_pfx_user_forced = 0;  // the chain the command line forces is the path
char s_pfx_user_status[192] = "";

// Filled from the front, with the first s_pfx_nlive entries in use. Reading or writing the table
// or its count needs a LiveLock.
pfx_live_uniform s_pfx_live[16];
int s_pfx_nlive = 0;
std::atomic_flag s_pfx_live_lock = ATOMIC_FLAG_INIT;

u64 s_pfx_reused = 0, s_bloom_passes = 0, s_paa_passes = 0;
u64 s_bloom_us_sum = 0, s_bloom_us_n = 0, s_bloom_gus_sum = 0, s_bloom_gus_n = 0;

// Copy of the window area being processed, shared by the stages and refilled in each run of a
// stage that reads its source.
GLuint s_post_copy_tex = 0, s_post_copy_fbo = 0;
int s_post_copy_w = 0, s_post_copy_h = 0;
GLuint s_mask_tex = 0, s_mask_fbo = 0;
// s_mask_ok says that the mask holds a finished picture. It lasts from call to call, so a present
// without a new scene can use the earlier mask.
int s_mask_w = 0, s_mask_h = 0, s_mask_ok = 0;
GLuint s_mask_prog = 0, s_mask_map_prog = 0;
// Entry 0 belongs to the main source surface, entry 1 to the centre surface.
SurfMask s_smask[2];
GLuint s_depth_tex = 0, s_depth_fbo = 0;
int s_depth_w = 0, s_depth_h = 0, s_depth_ok = 0;
GLuint s_depth_map_prog = 0;
SurfMask s_sdepth[2];

SourceNote s_mask_src{}, s_mask_ctr{};
// Left and right edge of the centre picture as shares of the target's width, from 0 to 1.
float s_mask_ctr_x0 = 0, s_mask_ctr_x1 = 0;
int s_notes_seen[4] = {};  // what the last run found noted (test support)
i32 s_pfx_depth_on = 0;

GLuint s_fmvhd_tex = 0;
// Size and serial of the movie frame in the texture, compared with the next frame to choose
// between allocating, updating and leaving it alone.
int s_fmvhd_w = 0, s_fmvhd_h = 0;
u64 s_fmvhd_serial = 0;

// Entry points only this module needs, fetched on first use.
PFNGLGETTEXLEVELPARAMETERIVPROC p_getTexLevelParameteriv = nullptr;
PFNGLGETFLOATVPROC p_getFloatv = nullptr;
// Cheap to call repeatedly, as a pointer already found is kept. Either may stay null, so the
// callers test before use.
void fetch_extra() {
    if (!p_getTexLevelParameteriv)
        p_getTexLevelParameteriv =
            reinterpret_cast<PFNGLGETTEXLEVELPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetTexLevelParameteriv"));
    if (!p_getFloatv) p_getFloatv = reinterpret_cast<PFNGLGETFLOATVPROC>(SDL_GL_GetProcAddress("glGetFloatv"));
}

// Holds the live uniform table for one scope. Waiting is a busy loop and the lock is not
// recursive: keep the scope short, and never take a second one inside it, which would spin
// forever.
struct LiveLock {
    LiveLock() {
        while (s_pfx_live_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~LiveLock() { s_pfx_live_lock.clear(std::memory_order_release); }
};

// Makes one triangle that covers the viewport without any vertex buffer: vertices 0, 1 and 2 give
// p = (0,0), (2,0) and (0,2), so the corners lie at (-1,-1), (3,-1) and (-1,3), and the parts
// outside are clipped.
const char kPassVs[] = R"(#version 330
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Put in front of each chain shader, so the shader's text can use these names without declaring
// them and must write its colour to o. The version line has to stay first.
const char kPassHeader[] =
    "#version 330\nin vec2 v_uv; out vec4 o;\nuniform vec2 u_rcp; uniform vec2 u_size; uniform ivec2 u_org;\n"
    "uniform float u_time; uniform vec4 u_proj;\n";

// Drawn twice by pfx_surf_mask, with 0 to clear and with 1 to mark.
const char kMaskFs[] = R"(#version 330
uniform float u_v;
out vec4 o;
void main() { o = vec4(u_v); }
)";

// Maps a surface rectangle (stored top row first) onto the window-sized mask, bottom row first.
const char kMaskMapFs[] = R"(#version 330
uniform sampler2D u_tex;
uniform vec4 u_src;
uniform vec4 u_dst;
out vec4 o;
void main() {
    vec2 f = gl_FragCoord.xy;
    float sx = u_src.x + floor((f.x - u_dst.x) * (u_src.z - u_src.x) / u_dst.y);
    float sy = u_src.y + floor((u_dst.z - f.y) * (u_src.w - u_src.y) / u_dst.z);
    o = vec4(texelFetch(u_tex, ivec2(int(sx), int(sy)), 0).r);
}
)";

// The same mapping for depth, turned back into the GTE's screen depth.
const char kDepthMapFs[] = R"(#version 330
uniform sampler2D u_tex;
uniform vec4 u_src;
uniform vec4 u_dst;
out vec4 o;
void main() {
    vec2 f = gl_FragCoord.xy;
    float sx = u_src.x + floor((f.x - u_dst.x) * (u_src.z - u_src.x) / u_dst.y);
    float sy = u_src.y + floor((u_dst.z - f.y) * (u_src.w - u_src.y) / u_dst.z);
    float d = texelFetch(u_tex, ivec2(int(sx), int(sy)), 0).r;
    float sz = 256.0 / max(1.0 - d, 1e-6) - 256.0;
    if (d >= 0.999999 || abs(d - 0.5) < 1e-6) sz = 0.0;
    o = vec4(sz, 0.0, 0.0, 1.0);
}
)";

// Without a context the name is simply dropped, as there is nothing left to delete it from. Zero
// in the name is what makes the next user create the object anew.
void del_tex(GLuint* t) {
    if (*t && s_ctx) p_glDeleteTextures(1, t);
    *t = 0;
}
void del_fbo(GLuint* f) {
    if (*f && s_ctx) p_glDeleteFramebuffers(1, f);
    *f = 0;
}
void del_prog(GLuint* p) {
    if (*p && s_ctx && p_glDeleteProgram) p_glDeleteProgram(*p);
    *p = 0;
}

// Creates the texture or gives an existing one new storage; the contents are undefined afterwards.
// Format 1 is half float RGBA, -1 one byte, -2 one float, and anything else 8-bit RGBA. Filter 1
// is nearest, anything else linear. The texture stays bound on whichever unit is active.
void pfx_tex_alloc(GLuint* tex, int w, int h, int format, int filter) {
    if (!*tex) p_glGenTextures(1, tex);
    p_glBindTexture(GL_TEXTURE_2D, *tex);
    const GLint f = filter == 1 ? GL_NEAREST : GL_LINEAR;
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With a buffer bound here, the null pointer below would mean offset 0 in that buffer and GL
    // would read texels from it.
    p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (format == 1) p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    else if (format == -2) p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, h, 0, GL_RED, GL_FLOAT, nullptr);
    else if (format == -1) p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    else p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

// Leaves the framebuffer bound for reading and drawing. Callers depend on that: pfx_surf_mask adds
// its renderbuffer right after, and run_stage clears a new history texture.
void attach(GLuint* fbo, GLuint tex) {
    if (!*fbo) p_glGenFramebuffers(1, fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
}

// Pass false when the objects went away with their context. The history flag is wiped as well, so
// mark_history must run again before the pass is used; loading a chain does that.
void forget_pass_gl(PassGl& g, bool delete_objects) {
    if (delete_objects) {
        del_prog(&g.prog);
        del_fbo(&g.out_fbo);
        del_tex(&g.out_tex);
        del_fbo(&g.down_fbo);
        del_tex(&g.down_tex);
        del_fbo(&g.hist_fbo);
        del_tex(&g.hist_tex);
    }
    g = PassGl{};
}

// Notes which passes read their own previous result, so that run_stage keeps a history texture
// just for those.
void mark_history(pfx_stage& st) {
    for (int i = 0; i < st.chain.pass_count; ++i) {
        const pfx_pass& p = st.chain.passes[i];
        st.pass[i].history = 0;
        for (int k = 0; k < p.input_count; ++k)
            if (p.inputs[k].source == kPfxHistory) st.pass[i].history = 1;
    }
}

// Parses the chain and compiles nothing; programs are built in run_stage. Returns 1 when the stage
// can run. A failure sets failed, which stops further tries until the stage is reset or the
// context is lost.
int pfx_stage_load(int si) {
    pfx_stage& st = s_pfx[si];
    char err[256] = {0};
    // The file chain also keeps a status text, which gl_renderer_post_shader_debug reports.
    if (si == 1) {
        if (!pfx_chain_load_file(s_pfx_user_path, &st.chain, err, sizeof err)) {
            std::printf("halcyne: post effect '%s' not loaded: %s\n", s_pfx_user_path, err);
            std::fflush(stdout);
            std::snprintf(s_pfx_user_status, sizeof s_pfx_user_status, "not loaded: %s", err);
            st.failed = 1;
            return 0;
        }
        st.loaded = 1;
        mark_history(st);
        std::printf("halcyne: post shader '%s' (%d passes%s)\n", s_pfx_user_path, st.chain.pass_count,
                    st.chain.uses_mask ? ", mask" : "");
        std::fflush(stdout);
        std::snprintf(s_pfx_user_status, sizeof s_pfx_user_status, "parsed: %d passes", st.chain.pass_count);
        return 1;
    }
    if (!pfx_chain_parse(k_stage_text[si], k_stage_name[si], pfx_builtin_only, nullptr, &st.chain, err, sizeof err)) {
        std::printf("halcyne: post effect '%s' not loaded: %s\n", "built-in", err);
        std::fflush(stdout);
        st.failed = 1;
        return 0;
    }
    st.loaded = 1;
    mark_history(st);
    return 1;
}

// Clears failed too, so the next file gets its own chance, and start, so u_time begins at 0 again.
// Without a context the GL names are only forgotten.
void reset_user_stage() {
    pfx_stage& st = s_pfx[1];
    for (PassGl& g : st.pass) forget_pass_gl(g, s_ctx != nullptr);
    pfx_chain_free(&st.chain);
    st.loaded = st.failed = 0;
    st.start = 0;
}

// Tells the other parts of the renderer what the effects need from the drawing of a picture. Call
// it after a change of strength, path or loaded chain, since the answer depends on all three. A
// chain's flags count once it is loaded, because they are unknown before.
void pfx_mask_wanted_update() {
    const bool user = s_pfx_user_path[0] != 0;
    const bool active = s_bloom > 0 || user || s_post_aa == 1 || s_post_aa == 2;
    gte_postfx_projection_enable(active ? 1 : 0);
    auto uses = [](int si, bool depth) {
        const pfx_stage& s = s_pfx[si];
        return s.loaded && (depth ? s.chain.uses_depth : s.chain.uses_mask);
    };
    // Bloom asks for the mask by its strength alone, even before its chain is parsed.
    const bool mask = s_bloom > 0 || (user && s_pfx[1].loaded && (s_pfx[1].chain.uses_mask || s_bloom > 0)) ||
                      (s_post_aa == 1 && uses(2, false)) || (s_post_aa == 2 && uses(3, false));
    s_pfx_depth_on = ((s_bloom > 0 && uses(0, true)) || (user && uses(1, true)) || (s_post_aa == 1 && uses(2, true)) ||
                      (s_post_aa == 2 && uses(3, true)))
                         ? 1
                         : 0;
    // The primitive batches mark 3D and additive primitives in the surfaces' stencil while set;
    // the GPU tells 3D ones apart only while it prepares precise vertices.
    if ((mask ? 1 : 0) != s_bcls_on) {
        // The wish for precise vertices depends on this flag, so it is worked out again whenever
        // the flag flips.
        s_bcls_on = mask ? 1 : 0;
        s_pgxp_render_wanted = pgxp_wanted_now(0);
    }
}

int window_px(int* w, int* h) {
    *w = *h = 0;
    // Gives pixels rather than window units, which differ on high-density displays; the viewports
    // and blits here count pixels.
    if (s_win) SDL_GL_GetDrawableSize(s_win, w, h);
    return *w > 0 && *h > 0;
}

// Finds the depth and stencil renderbuffer that belongs to a surface's framebuffer. 0 means the
// framebuffer is none of the known surfaces, and postfx_note_source then records nothing.
GLuint find_rb(GLuint fbo) {
    if (fbo == s_hr_fbo) return s_hr_rb;
    for (int i = 0; i < s_hiw_n && i < 4; ++i)
        if (s_hiw_t[i].fbo == fbo) return s_hiw_t[i].rb;
    for (int i = 0; i < 4; ++i)
        if (s_wide_fbo[i] == fbo) return s_wide_rb[i];
    return 0;
}

// Either both programs exist afterwards or neither does: if one fails, the other is deleted and
// the next call builds both again.
bool ensure_aux_programs() {
    if (!s_mask_prog) s_mask_prog = build_program_ex(kPassVs, kMaskFs, 0);
    if (!s_mask_map_prog) s_mask_map_prog = build_program_ex(kPassVs, kMaskMapFs, 0);
    if (!s_mask_prog || !s_mask_map_prog) {
        del_prog(&s_mask_prog);
        del_prog(&s_mask_map_prog);
        return false;
    }
    return true;
}

// The vertex shader works from the vertex number alone, but a core profile still refuses to draw
// without a vertex array bound.
void draw3() {
    p_glBindVertexArray(s_present_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Makes a mask at the surface's own resolution, 1 where the stencil marks a primitive and 0
// elsewhere, inside the rectangle r. Expects the stencil test to be off on entry, as
// postfx_present leaves it, or the clearing draw would miss pixels.
void pfx_surf_mask(SurfMask& slot, GLuint rb, int tw, int th, const int r[4]) {
    if (slot.rb != rb || slot.w != tw || slot.h != th || !slot.tex) {
        pfx_tex_alloc(&slot.tex, tw, th, -1, 1);
        attach(&slot.fbo, slot.tex);
        // The surface's own stencil is attached to the mask's framebuffer, so it can be tested
        // directly without a copy. Both have the size tw by th.
        p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
        slot.rb = rb;
        slot.w = tw;
        slot.h = th;
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, slot.fbo);
    p_glViewport(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    p_glUseProgram(s_mask_prog);
    const GLint v = p_glGetUniformLocation(s_mask_prog, "u_v");
    // The first draw has no stencil test and sets the rectangle to 0, which removes the marks of
    // the picture before.
    p_glUniform1f(v, 0.0f);
    draw3();
    p_glEnable(GL_STENCIL_TEST);
    // No stencil bit may be written here, because the buffer still belongs to the surface.
    p_glStencilMask(0);
    // Passes where bit 1 is set, whatever the other bits hold: a stencil of 3 gives 3 & 2 = 2 and
    // is marked, a stencil of 1 gives 0 and is not.
    p_glStencilFunc(GL_EQUAL, 2, 2);
    p_glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    p_glUniform1f(v, 1.0f);
    draw3();
    p_glDisable(GL_STENCIL_TEST);
    // The write mask also governs stencil clears, so leaving it at 0 would make later clears do
    // nothing.
    p_glStencilMask(0xff);
}

// Stretches the texel rectangle r of a surface over columns x0 to x1 of a target and turns it
// upside down. With 240 source rows and a height of 480, the top target row (y 479.5) gives
// floor(0.5 * 240 / 480) = row 0 and the bottom one (y 0.5) gives floor(239.75) = row 239.
void pfx_map(GLuint prog, GLuint fbo, GLuint src_tex, const int r[4], int x0, int x1, int height) {
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glViewport(x0, 0, x1 - x0, height);
    p_glUseProgram(prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, src_tex);
    p_glUniform1i(p_glGetUniformLocation(prog, "u_tex"), 0);
    p_glUniform4f(p_glGetUniformLocation(prog, "u_src"), static_cast<float>(r[0]), static_cast<float>(r[1]),
                  static_cast<float>(r[2]), static_cast<float>(r[3]));
    // Fragment coordinates count from the target's corner and not from the viewport's, so the
    // shader needs x0 to subtract.
    p_glUniform4f(p_glGetUniformLocation(prog, "u_dst"), static_cast<float>(x0), static_cast<float>(x1 - x0),
                  static_cast<float>(height), 0.0f);
    draw3();
}

// Maps the noted source surface over the whole target, then the centre surface (when one was
// noted) over its share of the width.
void pfx_map_sources(GLuint prog, GLuint fbo, GLuint src_tex, GLuint ctr_tex, int w, int h) {
    // The order matters: the centre picture overwrites the middle of the wide one.
    pfx_map(prog, fbo, src_tex, s_mask_src.rect, 0, w, h);
    if (!s_mask_ctr.valid) return;
    // Both edges are rounded separately: shares of 0.125 and 0.875 at a width of 1280 give columns
    // 160 and 1120. A share that rounds to no columns is left out below.
    const int x0 = static_cast<int>(std::lround(s_mask_ctr_x0 * w));
    const int x1 = static_cast<int>(std::lround(s_mask_ctr_x1 * w));
    if (x1 > x0) pfx_map(prog, fbo, ctr_tex, s_mask_ctr.rect, x0, x1, h);
}

// The glow mask of this call; false skips the stage that needs it.
bool build_mask(int scene, int w, int h, bool* tried, bool* ok) {
    // One present may run several stages that need the mask; the first builds it and the others
    // take the same answer, a failure included.
    if (*tried) return *ok;
    *tried = true;
    *ok = false;
    if (!ensure_aux_programs()) return false;
    if (w != s_mask_w || h != s_mask_h || !s_mask_tex) {
        pfx_tex_alloc(&s_mask_tex, w, h, -1, 1);
        attach(&s_mask_fbo, s_mask_tex);
        s_mask_w = w;
        s_mask_h = h;
        // New storage has no picture in it, so the old mask no longer counts, and stages that need
        // one wait for the next scene with a note.
        s_mask_ok = 0;
    }
    // Without a new scene or a note this is skipped and the mask from an earlier call stays in
    // use.
    if (scene && s_mask_src.valid) {
        pfx_surf_mask(s_smask[0], s_mask_src.rb, s_mask_src.tw, s_mask_src.th, s_mask_src.rect);
        if (s_mask_ctr.valid) pfx_surf_mask(s_smask[1], s_mask_ctr.rb, s_mask_ctr.tw, s_mask_ctr.th, s_mask_ctr.rect);
        pfx_map_sources(s_mask_map_prog, s_mask_fbo, s_smask[0].tex, s_smask[1].tex, w, h);
        s_mask_ok = 1;
    }
    *ok = s_mask_ok != 0;
    return *ok;
}

// Copies a surface's depth into a texture, since a renderbuffer cannot be sampled by a shader. The
// texture is allocated again when the surface or its size changes.
void pfx_surf_depth(SurfMask& slot, const SourceNote& n) {
    if (slot.rb != n.rb || slot.w != n.tw || slot.h != n.th || !slot.tex) {
        if (!slot.tex) p_glGenTextures(1, &slot.tex);
        p_glBindTexture(GL_TEXTURE_2D, slot.tex);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A depth blit requires the same depth and stencil format on both sides, so this has to
        // match the surface's renderbuffer.
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, n.tw, n.th, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                       nullptr);
        if (!slot.fbo) p_glGenFramebuffers(1, &slot.fbo);
        p_glBindFramebuffer(GL_FRAMEBUFFER, slot.fbo);
        p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, slot.tex, 0);
        slot.rb = n.rb;
        slot.w = n.tw;
        slot.h = n.th;
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, n.fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, slot.fbo);
    // The whole surface is copied at the same size, so the noted rectangle fits the copy without
    // conversion. GL accepts no filter but nearest for depth.
    p_glBlitFramebuffer(0, 0, n.tw, n.th, 0, 0, n.tw, n.th, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

// Works like build_mask, with its own kept picture and flag, and stores one float for each pixel.
bool build_depth(int scene, int w, int h, bool* tried, bool* ok) {
    if (*tried) return *ok;
    *tried = true;
    *ok = false;
    // The shader turns a stored depth d into 256 / (1 - d) - 256, so 0.75 becomes 768. A d of
    // about 1 or 0.5 is written as 0.
    if (!s_depth_map_prog) s_depth_map_prog = build_program_ex(kPassVs, kDepthMapFs, 0);
    if (!s_depth_map_prog) return false;
    if (w != s_depth_w || h != s_depth_h || !s_depth_tex) {
        pfx_tex_alloc(&s_depth_tex, w, h, -2, 1);
        attach(&s_depth_fbo, s_depth_tex);
        s_depth_w = w;
        s_depth_h = h;
        s_depth_ok = 0;
    }
    if (scene && s_mask_src.valid) {
        pfx_surf_depth(s_sdepth[0], s_mask_src);
        if (s_mask_ctr.valid) pfx_surf_depth(s_sdepth[1], s_mask_ctr);
        pfx_map_sources(s_depth_map_prog, s_depth_fbo, s_sdepth[0].tex, s_sdepth[1].tex, w, h);
        s_depth_ok = 1;
    }
    *ok = s_depth_ok != 0;
    return *ok;
}

const char* const kTypes[4] = {"float", "vec2", "vec3", "vec4"};

// Puts the fragment shader together from the common header, the sampler declarations, the missing
// uniform declarations and the pass's own text, in that order, because GLSL needs a name declared
// before its use.
bool build_pass_program(const pfx_pass& p, PassGl& g) {
    std::string fs = kPassHeader;
    for (int k = 0; k < p.input_count; ++k) fs += std::string("uniform sampler2D ") + p.inputs[k].sampler + ";\n";
    for (int k = 0; k < p.uniform_count; ++k) {
        const pfx_uniform& u = p.uniforms[k];
        // A count of 1 to 4 picks float to vec4; anything outside that range is declared as vec4.
        const int t = u.count >= 1 && u.count <= 4 ? u.count - 1 : 3;
        const std::string decl = std::string(kTypes[t]) + " " + u.name + ";";
        // Declaring a uniform twice does not compile, so one is added only if the shader's text
        // does not contain the same declaration, for example "vec2 u_dir;".
        if (!std::strstr(p.shader, decl.c_str())) fs += "uniform " + decl + "\n";
    }
    fs += p.shader;
    g.prog = build_program_ex(kPassVs, fs.c_str(), 0);
    if (!g.prog) return false;
    // A uniform that the shader does not use has location -1, as have the unfilled slots below;
    // run_stage sends nothing for those.
    auto loc = [&](const char* n) { return p_glGetUniformLocation(g.prog, n); };
    g.loc[kLocRcp] = loc("u_rcp");
    g.loc[kLocSize] = loc("u_size");
    g.loc[kLocOrg] = loc("u_org");
    g.loc[kLocUvRect] = loc("u_uv_rect");
    g.loc[kLocTime] = loc("u_time");
    g.loc[kLocProj] = loc("u_proj");
    for (int k = 0; k < 4; ++k) g.loc[kLocSampler0 + k] = k < p.input_count ? loc(p.inputs[k].sampler) : -1;
    for (int k = 0; k < 8; ++k) g.loc[kLocUniform0 + k] = k < p.uniform_count ? loc(p.uniforms[k].name) : -1;
    return true;
}

// Runs one stage over the clipped rectangle; a pass that does not compile turns the stage off.
void run_stage(int si, int real, int x, int y, int cw, int ch, bool have_mask, bool have_depth) {
    pfx_stage& st = s_pfx[si];
    pfx_chain& c = st.chain;
    // Time counts from the first run and not from loading, so an animation starts at 0 when it is
    // first seen.
    if (!st.start) st.start = SDL_GetPerformanceCounter();
    bool copied = false;
    for (int i = 0; i < c.pass_count; ++i) {
        const pfx_pass& p = c.passes[i];
        PassGl& g = st.pass[i];
        const bool last = i == c.pass_count - 1;
        // Passes before the last draw into textures, so stopping here leaves the window as it was.
        if (!g.prog && !build_pass_program(p, g)) {
            std::printf("halcyne: post effect '%s' pass '%s' did not compile; effect off\n", c.name, p.name);
            std::fflush(stdout);
            if (si == 1) std::snprintf(s_pfx_user_status, sizeof s_pfx_user_status, "pass '%s' did not compile", p.name);
            st.failed = 1;
            return;
        }
        // The last pass fills the whole area whatever its scale. Others are cut to whole pixels,
        // so 1279 at scale 0.5 gives 639, and at least one pixel remains.
        const int pw = last ? cw : std::max(1, static_cast<int>(static_cast<float>(cw) * p.scale));
        const int ph = last ? ch : std::max(1, static_cast<int>(static_cast<float>(ch) * p.scale));
        if (!last) {
            // For a generated picture, a pass that allows it keeps the output of an earlier one,
            // provided the size still fits. The last pass cannot be reused this way because its
            // target is the window.
            if (real != 1 && p.generated && g.out_fbo && g.out_w == pw && g.out_h == ph) {
                ++s_pfx_reused;
                continue;
            }
            if (g.out_w != pw || g.out_h != ph || !g.out_tex) {
                pfx_tex_alloc(&g.out_tex, pw, ph, p.format, p.filter);
                attach(&g.out_fbo, g.out_tex);
                g.out_w = pw;
                g.out_h = ph;
            }
        }
        for (int k = 0; k < p.input_count; ++k) {
            const int src = p.inputs[k].source;
            // The last pass draws into the window and cannot read it at the same time, so it reads
            // a copy. One copy serves all passes of the stage; the next stage takes a new one and
            // so sees this stage's result.
            if (src == kPfxSource && !copied) {
                if (s_post_copy_w != cw || s_post_copy_h != ch || !s_post_copy_tex) {
                    pfx_tex_alloc(&s_post_copy_tex, cw, ch, 0, 0);
                    attach(&s_post_copy_fbo, s_post_copy_tex);
                    s_post_copy_w = cw;
                    s_post_copy_h = ch;
                }
                p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_post_copy_fbo);
                p_glBlitFramebuffer(x, y, x + cw, y + ch, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                copied = true;
            } else if (src == kPfxSourceDown) {
                // The window is shrunk straight to this pass's size by a linear blit, into a
                // texture of the pass's own, as sizes differ between passes.
                if (g.down_w != pw || g.down_h != ph || !g.down_tex) {
                    pfx_tex_alloc(&g.down_tex, pw, ph, 0, 0);
                    attach(&g.down_fbo, g.down_tex);
                    g.down_w = pw;
                    g.down_h = ph;
                }
                p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.down_fbo);
                p_glBlitFramebuffer(x, y, x + cw, y + ch, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            }
        }
        // A new or resized history is cleared, so the first picture reads zeros and not undefined
        // memory. The clear hits the history texture because attach has just bound its
        // framebuffer, and the previous clear colour is put back.
        if (g.history && (g.hist_w != pw || g.hist_h != ph || !g.hist_tex)) {
            pfx_tex_alloc(&g.hist_tex, pw, ph, p.format, p.filter);
            attach(&g.hist_fbo, g.hist_tex);
            g.hist_w = pw;
            g.hist_h = ph;
            float cc[4] = {0, 0, 0, 1};
            if (p_getFloatv) p_getFloatv(GL_COLOR_CLEAR_VALUE, cc);
            p_glClearColor(0, 0, 0, 0);
            p_glClear(GL_COLOR_BUFFER_BIT);
            p_glClearColor(cc[0], cc[1], cc[2], cc[3]);
        }
        if (last) {
            p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
            p_glViewport(x, y, cw, ch);
        } else {
            p_glBindFramebuffer(GL_FRAMEBUFFER, g.out_fbo);
            p_glViewport(0, 0, pw, ph);
        }
        p_glUseProgram(g.prog);
        for (int k = 0; k < p.input_count; ++k) {
            const int src = p.inputs[k].source;
            // Stays 0 if the source is not available. A pass number is accepted only for an
            // earlier pass, since reading the texture being drawn to is undefined; a pass reaches
            // its own past through the history instead.
            GLuint t = 0;
            if (src == kPfxSource) t = s_post_copy_tex;
            else if (src == kPfxMask) t = have_mask ? s_mask_tex : 0;
            else if (src == kPfxSourceDown) t = g.down_tex;
            else if (src == kPfxDepth) t = have_depth ? s_depth_tex : 0;
            else if (src == kPfxHistory) t = g.hist_tex;
            else if (src >= 0 && src < i) t = st.pass[src].out_tex;
            p_glActiveTexture(GL_TEXTURE0 + k);
            p_glBindTexture(GL_TEXTURE_2D, t);
            if (g.loc[kLocSampler0 + k] >= 0) p_glUniform1i(g.loc[kLocSampler0 + k], k);
        }
        if (g.loc[kLocRcp] >= 0) p_glUniform2f(g.loc[kLocRcp], 1.0f / static_cast<float>(pw), 1.0f / static_cast<float>(ph));
        if (g.loc[kLocSize] >= 0) p_glUniform2f(g.loc[kLocSize], static_cast<float>(pw), static_cast<float>(ph));
        // In the last pass gl_FragCoord counts from the window's corner, so the shader gets the
        // area's offset to subtract; the other passes begin at 0.
        if (g.loc[kLocOrg] >= 0) p_glUniform2i(g.loc[kLocOrg], last ? x : 0, last ? y : 0);
        if (g.loc[kLocProj] >= 0) {
            // Starts from a projection distance of 256 and a centre of 160, 120, with the centre
            // in 16.16 fixed point.
            GtePostfxProjection pr{256, 160 * 65536, 120 * 65536};
            gte_postfx_projection_read(&pr);
            const float aspect = static_cast<float>(cw) / static_cast<float>(ch);
            const float H = static_cast<float>(pr.h);
            // Holds 240 / H, the centre as fractions of the picture, and the aspect. H = 256 gives
            // 0.9375, the same as the fallback. At an aspect of 4/3, a centre x of 184 gives 0.5 +
            // 24 / 320 = 0.575. The centre y is subtracted from 1 because the window counts from
            // the bottom: 100 gives about 0.583.
            p_glUniform4f(g.loc[kLocProj], pr.h > 0 ? 240.0f / H : 0.9375f,
                          0.5f + (static_cast<float>(pr.ofx) / 65536.0f - 160.0f) / (240.0f * aspect),
                          pr.ofy > 0 ? 1.0f - (static_cast<float>(pr.ofy) / 65536.0f) / 240.0f : 0.5f, aspect);
        }
        if (g.loc[kLocTime] >= 0) {
            const double f = static_cast<double>(SDL_GetPerformanceFrequency());
            // The difference is taken in integers and divided as double; a raw counter turned into
            // float would lose the small steps.
            p_glUniform1f(g.loc[kLocTime], static_cast<float>(static_cast<double>(SDL_GetPerformanceCounter() - st.start) / f));
        }
        for (int k = 0; k < p.uniform_count; ++k) {
            const GLint l = g.loc[kLocUniform0 + k];
            if (l < 0) continue;
            const pfx_uniform& u = p.uniforms[k];
            // The chain's value is the default and a live value of the same name replaces it, in
            // built-in chains as well.
            float v[4] = {u.values[0], u.values[1], u.values[2], u.values[3]};
            {
                // Held for the lookup alone, so a thread that sets a uniform does not wait for GL
                // calls.
                LiveLock lock;
                for (int n = 0; n < s_pfx_nlive; ++n)
                    if (std::strcmp(s_pfx_live[n].name, u.name) == 0) {
                        std::memcpy(v, s_pfx_live[n].values, sizeof v);
                        break;
                    }
            }
            if (u.count == 1) p_glUniform1f(l, v[0]);
            else if (u.count == 2) p_glUniform2f(l, v[0], v[1]);
            else if (u.count == 3) p_glUniform3f(l, v[0], v[1], v[2]);
            else p_glUniform4f(l, v[0], v[1], v[2], v[3]);
        }
        // With this rectangle v_uv.y runs from 0 at the bottom to 1 at the top, the same way up as
        // the copies blitted from the window.
        if (g.loc[kLocUvRect] >= 0) p_glUniform4f(g.loc[kLocUvRect], 0.0f, 1.0f, 1.0f, 0.0f);
        if (p.blend == 1) {
            p_glEnable(GL_BLEND);
            p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // Screen blending: the result is src + dst * (1 - src), so 0.5 over 0.5 gives 0.75 and
            // values up to 1 never add up to more than 1. The target's alpha is kept.
            p_glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE);
        }
        draw3();
        if (p.blend == 1) p_glDisable(GL_BLEND);
        // Saved after the draw, so the shader has read the picture before this one. Generated
        // pictures are left out, which keeps the history a series of real ones.
        if (real == 1 && g.history) {
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, last ? 0 : g.out_fbo);
            p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.hist_fbo);
            if (last) p_glBlitFramebuffer(x, y, x + cw, y + ch, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            else p_glBlitFramebuffer(0, 0, pw, ph, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    // Counts completed runs of the stage, not its single passes.
    if (si == 0) ++s_bloom_passes;
    if (si == 2 || si == 3) ++s_paa_passes;
}

// Notes hold for one present. Dropping them keeps a later one from reading a surface that has
// since changed or gone.
void clear_notes() {
    s_mask_src = SourceNote{};
    s_mask_ctr = SourceNote{};
}

void json_escape(std::string& out, const char* s) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", *p);
            out += b;
        } else {
            out += static_cast<char>(*p);
        }
    }
}

}  // namespace

// ---- Settings ----

void gl_renderer_force_post_shader(const char* path) {
    // Only stores the path; loading waits for gl_renderer_set_post_shader or the first present. A
    // null path counts as empty, which forces the file chain off.
    reset_user_stage();
    std::snprintf(s_pfx_user_path, sizeof s_pfx_user_path, "%s", path ? path : "");
    s_pfx_user_forced = 1;
    pfx_mask_wanted_update();
}

void gl_renderer_set_post_shader(const char* path) {
    gl_renderer_render_thread_sync("post_shader");
    // With a forced path the argument is ignored and the chain is not reset, but the forced file
    // still gets loaded below.
    if (!s_pfx_user_forced) {
        reset_user_stage();
        std::snprintf(s_pfx_user_path, sizeof s_pfx_user_path, "%s", path ? path : "");
    }
    // Loading now rather than at the next present lets gl_renderer_post_shader_loaded answer at
    // once, and gives pfx_mask_wanted_update the chain's flags.
    if (s_pfx_user_path[0] && !s_pfx[1].loaded && !s_pfx[1].failed) pfx_stage_load(1);
    pfx_mask_wanted_update();
}

// Can go from 1 back to 0 later, because a pass that does not compile at its first draw sets
// failed.
int gl_renderer_post_shader_loaded() {
    gl_renderer_render_thread_sync("post_shader");
    return s_pfx[1].loaded && !s_pfx[1].failed ? 1 : 0;
}

// Writes the members of a JSON object without the outer braces and returns the length. If the text
// and its terminator do not fit, the buffer gets an empty string and the result is 0, never a cut
// text.
int gl_renderer_post_shader_debug(char* buffer, size_t size) {
    gl_renderer_render_thread_sync("post_shader_debug");
    if (!buffer || size < 1) return 0;
    pfx_live_uniform live[16];
    int n = 0;
    {
        // The table is copied under the lock and formatted afterwards, so the slow string work
        // does not hold up other threads.
        LiveLock lock;
        n = s_pfx_nlive;
        std::memcpy(live, s_pfx_live, sizeof live);
    }
    std::string s = "\"path\":\"";
    json_escape(s, s_pfx_user_path);
    s += "\",\"status\":\"";
    json_escape(s, s_pfx_user_status);
    s += "\",\"uniforms\":{";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += '"';
        json_escape(s, live[i].name);
        s += "\":[";
        for (int k = 0; k < 4; ++k) {
            char b[32];
            // Nine significant digits are enough to read any float back exactly.
            std::snprintf(b, sizeof b, "%s%.9g", k ? "," : "", static_cast<double>(live[i].values[k]));
            s += b;
        }
        s += ']';
    }
    s += '}';
    if (s.size() + 1 > size) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<int>(s.size());
}

// Takes effect at the next gl_renderer_set_bloom, which then uses this strength in place of its
// argument.
void gl_renderer_force_bloom(float strength) {
    s_bloom_forced = true;
    s_bloom_forced_strength = strength;
}

void gl_renderer_set_bloom(float strength) {
    gl_renderer_render_thread_sync("set_bloom");
    if (s_bloom_forced) strength = s_bloom_forced_strength;
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
    if (!(strength > 0.0f)) strength = 0.0f;
    if (strength > 2.0f) strength = 2.0f;
    s_bloom = strength;
    pfx_mask_wanted_update();
}

float gl_renderer_get_bloom() { return s_bloom; }

void gl_renderer_bloom_debug(float strength, float threshold, int, gl_bloom_debug* out) {
    gl_renderer_render_thread_sync("bloom_debug");
    // A strength outside 0 to 2, such as -1, leaves the setting alone and just reads the figures.
    // This path does not look at the forced strength.
    if (strength >= 0.0f && strength <= 2.0f) {
        s_bloom = strength;
        pfx_mask_wanted_update();
    }
    if (threshold > 0.0f) s_bloom_thr = threshold;
    if (out) {
        out->strength = s_bloom;
        out->threshold = s_bloom_thr;
        out->passes = s_bloom_passes;
        out->timed = s_bloom_us_n;
        out->us_mean = s_bloom_us_n ? static_cast<double>(s_bloom_us_sum) / static_cast<double>(s_bloom_us_n) : 0.0;
        out->gen_us_mean =
            s_bloom_gus_n ? static_cast<double>(s_bloom_gus_sum) / static_cast<double>(s_bloom_gus_n) : 0.0;
        out->gen_timed = s_bloom_gus_n;
        out->reused = s_pfx_reused;
    }
    // Each call starts a new measuring period for the mean times; the pass counts go on.
    s_bloom_us_sum = s_bloom_us_n = s_bloom_gus_sum = s_bloom_gus_n = 0;
}

void gl_renderer_set_post_aa(int mode) {
    gl_renderer_render_thread_sync("post_aa");
    // An unknown mode means off.
    s_post_aa = mode >= 0 && mode <= 2 ? mode : 0;
}
int gl_renderer_post_aa() {
    gl_renderer_render_thread_sync("post_aa");
    return s_post_aa;
}
u64 gl_renderer_post_aa_passes() {
    gl_renderer_render_thread_sync("post_aa_stats");
    return s_paa_passes;
}
double gl_renderer_post_aa_gpu_us() { return 0.0; }

// Sets or replaces one live value. A name that would not fit with its terminator, or a value that
// is not finite, rejects the whole call, so no half-written entry or NaN reaches a shader. The
// lock is enough here, so there is no render thread sync.
void psx_host_set_post_uniform(const char* name, float a, float b, float c, float d) {
    if (!name || !name[0] || std::strlen(name) >= 32) return;
    for (float v : {a, b, c, d})
        if (!std::isfinite(v)) return;
    LiveLock lock;
    for (int i = 0; i < s_pfx_nlive; ++i)
        if (std::strcmp(s_pfx_live[i].name, name) == 0) {
            s_pfx_live[i].values[0] = a;
            s_pfx_live[i].values[1] = b;
            s_pfx_live[i].values[2] = c;
            s_pfx_live[i].values[3] = d;
            return;
        }
    // With 16 names in use a new one is dropped without notice, while known names can still be
    // changed.
    if (s_pfx_nlive >= 16) return;
    pfx_live_uniform& u = s_pfx_live[s_pfx_nlive++];
    std::snprintf(u.name, sizeof u.name, "%s", name);
    u.values[0] = a;
    u.values[1] = b;
    u.values[2] = c;
    u.values[3] = d;
}

// Writes into the chain itself, in every pass that has the name, and returns how many were
// changed; 0 also stands for bad arguments. Use the count the shader declares, because run_stage
// picks its glUniform call by it.
int pfx_chain_set_uniform(pfx_chain* chain, const char* name, int count, const float values[4]) {
    if (!chain || !name || !values || count < 1) return 0;
    if (count > 4) count = 4;
    int matched = 0;
    for (int i = 0; i < chain->pass_count; ++i)
        for (int k = 0; k < chain->passes[i].uniform_count; ++k) {
            pfx_uniform& u = chain->passes[i].uniforms[k];
            if (std::strcmp(u.name, name) != 0) continue;
            u.count = count;
            for (int j = 0; j < count; ++j) u.values[j] = values[j];
            ++matched;
        }
    return matched;
}

int postfx_active() { return s_bloom > 0 || s_pfx_user_path[0] || s_post_aa == 1 || s_post_aa == 2; }

// ---- The source note ----

void pfx_rect_px(unsigned tex, float gw, float gh, int x, int y, int w, int h, int out[4], int* tex_w, int* tex_h) {
    // Converts a rectangle from the caller's units, gw by gh for the whole surface, to texels.
    // With a 2048 wide texture for gw = 1024 the factor is 2, so x = 10 and w = 320 give the edges
    // 20 and 660. Both gw and gh must be above 0, which the callers check.
    fetch_extra();
    GLint tw = 0, th = 0;
    if (p_getTexLevelParameteriv) {
        p_glBindTexture(GL_TEXTURE_2D, tex);
        p_getTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        p_getTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    }
    const float sx = static_cast<float>(tw) / gw, sy = static_cast<float>(th) / gh;
    out[0] = static_cast<int>(std::lround(static_cast<float>(x) * sx));
    out[1] = static_cast<int>(std::lround(static_cast<float>(y) * sy));
    // The far edge is rounded as a position, not as a rounded width added on, so neighbouring
    // rectangles meet without a gap.
    out[2] = static_cast<int>(std::lround(static_cast<float>(x + w) * sx));
    out[3] = static_cast<int>(std::lround(static_cast<float>(y + h) * sy));
    *tex_w = tw;
    *tex_h = th;
}

// Records the surface behind the next present. It clears the centre note as well, so
// postfx_note_center has to come after it.
void postfx_note_source(unsigned fbo, unsigned tex, float gw, float gh, int x, int y, int w, int h) {
    clear_notes();
    // When no effect wants a mask or depth, the size query is saved. The negated comparisons also
    // turn away NaN.
    if (!(s_bcls_on || s_pfx_depth_on) || !fbo || !tex || !(gw > 0) || !(gh > 0) || !s_ctx) return;
    const GLuint rb = find_rb(fbo);
    if (!rb) return;
    SourceNote n{};
    pfx_rect_px(tex, gw, gh, x, y, w, h, n.rect, &n.tw, &n.th);
    if (n.tw <= 0 || n.th <= 0) return;
    n.fbo = fbo;
    n.rb = rb;
    n.valid = 1;
    s_mask_src = n;
}

// Records a second surface for the middle of a wide picture; x0 and x1 are shares of the width. It
// has an effect only together with a valid main source, since build_mask and build_depth look at
// that one first.
void postfx_note_center(unsigned fbo, unsigned rb, unsigned tex, float gw, float gh, int x, int y, int w, int h,
                        float x0, float x1) {
    s_mask_ctr = SourceNote{};
    if (!(s_bcls_on || s_pfx_depth_on) || !fbo || !rb || !tex || !(gw > 0) || !(gh > 0) || !s_ctx) return;
    SourceNote n{};
    pfx_rect_px(tex, gw, gh, x, y, w, h, n.rect, &n.tw, &n.th);
    if (n.tw <= 0 || n.th <= 0) return;
    n.fbo = fbo;
    n.rb = rb;
    n.valid = 1;
    s_mask_ctr = n;
    s_mask_ctr_x0 = x0;
    s_mask_ctr_x1 = x1;
}

// ---- Running the effects ----

void postfx_present(int scene, int real, int x, int y, int w, int h) {
    // Kept for postfx_test_state, as the notes themselves are gone once this call returns. The
    // shares are stored in thousandths.
    s_notes_seen[0] = s_mask_src.valid;
    s_notes_seen[1] = s_mask_ctr.valid;
    s_notes_seen[2] = static_cast<int>(std::lround(s_mask_ctr_x0 * 1000.0f));
    s_notes_seen[3] = static_cast<int>(std::lround(s_mask_ctr_x1 * 1000.0f));
    int W = 0, H = 0;
    if (!s_ctx || !window_px(&W, &H)) {
        clear_notes();
        return;
    }
    fetch_extra();
    // Clips the area to the window: x = -10 with w = 330 becomes cx = 0 and cw = 320. An area
    // wholly outside ends up negative and is caught by the size test below.
    const int cx = std::max(x, 0), cy = std::max(y, 0);
    int cw = x < 0 ? w + x : w, ch = y < 0 ? h + y : h;
    if (cx + cw > W) cw = W - cx;
    if (cy + ch > H) ch = H - cy;
    if (cw < 8 || ch < 8) {
        clear_notes();
        return;
    }
    GLint saved_vp[4] = {0, 0, 0, 0};
    GLint blend = 0, depth = 0, scissor = 0, stencil = 0;
    p_glGetIntegerv(GL_VIEWPORT, saved_vp);
    p_glGetIntegerv(GL_BLEND, &blend);
    p_glGetIntegerv(GL_DEPTH_TEST, &depth);
    p_glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    p_glGetIntegerv(GL_STENCIL_TEST, &stencil);
    // The passes and blits expect these off. A scissor rectangle, for one, would also cut the
    // blits and the clear of a new history.
    p_glDisable(GL_BLEND);
    p_glDisable(GL_DEPTH_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_STENCIL_TEST);

    // Three places suffice because the two anti-aliasing modes exclude each other. Anti-aliasing
    // comes last, so it also smooths what the other stages drew, and it is left out for generated
    // pictures.
    int order[3], n = 0;
    if (s_bloom > 0) order[n++] = 0;
    if (s_pfx_user_path[0]) order[n++] = 1;
    if (s_post_aa == 1 && real) order[n++] = 2;
    else if (s_post_aa == 2 && real) order[n++] = 3;
    bool mask_tried = false, mask_ok = false, depth_tried = false, depth_ok = false;
    for (int k = 0; k < n; ++k) {
        const int si = order[k];
        pfx_stage& st = s_pfx[si];
        // A failed stage stays off, while one that merely lacks its mask or depth is skipped for
        // this call and tried again at the next.
        if (st.failed) continue;
        if (!st.loaded && !pfx_stage_load(si)) continue;
        if (st.chain.uses_mask && !build_mask(scene, cw, ch, &mask_tried, &mask_ok)) continue;
        if (st.chain.uses_depth && !build_depth(scene, cw, ch, &depth_tried, &depth_ok)) continue;
        // Written before every run, so a changed setting shows at once without loading the chain
        // again.
        if (si == 0) {
            const float sv[4] = {s_bloom, 0, 0, 0}, tv[4] = {s_bloom_thr, 0, 0, 0};
            pfx_chain_set_uniform(&st.chain, "u_strength", 1, sv);
            pfx_chain_set_uniform(&st.chain, "u_thr", 1, tv);
        }
        run_stage(si, real, cx, cy, cw, ch, mask_ok, depth_ok);
        // Counts down so that unit 0 is the active one at the end.
        for (int u = 3; u >= 0; --u) {
            p_glActiveTexture(GL_TEXTURE0 + u);
            p_glBindTexture(GL_TEXTURE_2D, 0);
        }
        p_glBindVertexArray(0);
        p_glUseProgram(0);
    }

    // Switching on is enough, as the stages leave all four off.
    if (blend) p_glEnable(GL_BLEND);
    if (depth) p_glEnable(GL_DEPTH_TEST);
    if (scissor) p_glEnable(GL_SCISSOR_TEST);
    if (stencil) p_glEnable(GL_STENCIL_TEST);
    p_glViewport(saved_vp[0], saved_vp[1], saved_vp[2], saved_vp[3]);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glActiveTexture(GL_TEXTURE0);
    clear_notes();
}

// For a context that is already gone: names are dropped without delete calls. The parsed chains
// stay loaded, and their programs and textures are made again at the next run.
void postfx_forget_gl() {
    for (pfx_stage& st : s_pfx) {
        for (PassGl& g : st.pass) {
            // Saved across the wipe because the chain is not parsed again, so mark_history would
            // not run to set it.
            const int history = g.history;
            g = PassGl{};
            g.history = history;
        }
        // A pass that did not compile may do so in a new context, so each stage gets another try.
        st.failed = 0;
    }
    s_post_copy_tex = s_post_copy_fbo = 0;
    s_post_copy_w = s_post_copy_h = 0;
    s_mask_tex = s_mask_fbo = 0;
    s_mask_w = s_mask_h = s_mask_ok = 0;
    s_mask_prog = s_mask_map_prog = s_depth_map_prog = 0;
    s_depth_tex = s_depth_fbo = 0;
    s_depth_w = s_depth_h = s_depth_ok = 0;
    for (SurfMask& m : s_smask) m = SurfMask{};
    for (SurfMask& m : s_sdepth) m = SurfMask{};
    clear_notes();
    gte_postfx_projection_enable(0);
    // Entry points can differ between contexts, so fetch_extra has to look them up again.
    p_getTexLevelParameteriv = nullptr;
    p_getFloatv = nullptr;
}

// ---- HD movie frames ----

void fmv_hd_draw_frame(const gpu_fmv_hd_frame& f, int W, int H, int fit[4]) {
    // Fits the frame into the window with its shape kept. A 640 by 480 frame in 1920 by 1080 would
    // be 1440 high at full width, so the height becomes 1080 and the width 640 * 1080 / 480 =
    // 1440, with 240 pixels free on each side. The frame's width and height must not be 0.
    int fw = W, fh = static_cast<int>(static_cast<long long>(f.height) * W / f.width);
    if (fh > H) {
        fh = H;
        fw = static_cast<int>(static_cast<long long>(f.width) * H / f.height);
    }
    const int fx = (W - fw) / 2, fy = (H - fh) / 2;
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_DEPTH_TEST);
    // The whole window is cleared first, so the bars beside the frame are black and hold nothing
    // of the last picture.
    p_glViewport(0, 0, W, H);
    p_glClearColor(0, 0, 0, 1);
    p_glClear(GL_COLOR_BUFFER_BIT);
    p_glActiveTexture(GL_TEXTURE0);
    // The frame's pixels come from plain memory; a bound unpack buffer would make GL take the
    // pointer for an offset.
    p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!s_fmvhd_tex) {
        p_glGenTextures(1, &s_fmvhd_tex);
        p_glBindTexture(GL_TEXTURE_2D, s_fmvhd_tex);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    p_glBindTexture(GL_TEXTURE_2D, s_fmvhd_tex);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A new size needs new storage; at the same size a new serial replaces the texels, and an
    // unchanged serial uploads nothing, so showing a frame repeatedly costs just the draw.
    if (f.width != s_fmvhd_w || f.height != s_fmvhd_h) {
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, f.width, f.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, f.pixels);
        s_fmvhd_w = f.width;
        s_fmvhd_h = f.height;
        s_fmvhd_serial = f.serial;
    } else if (f.serial != s_fmvhd_serial) {
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.pixels);
        s_fmvhd_serial = f.serial;
    }
    p_glViewport(fx, fy, fw, fh);
    p_glUseProgram(s_present_prog);
    if (s_present_uTex >= 0) p_glUniform1i(s_present_uTex, 0);
    if (s_present_uGamma >= 0) p_glUniform1f(s_present_uGamma, gl_renderer_get_post_gamma());
    if (s_present_uSharp >= 0) p_glUniform1i(s_present_uSharp, 0);
    if (s_present_uChroma >= 0) p_glUniform1i(s_present_uChroma, 0);
    present_set_scanline(s_present_uScanline, s_present_uScanlineStrength, s_present_uScanlineLines,
                         s_present_uScanlineScale, static_cast<float>(f.height), f.height, fh);
    // The rectangle is drawn in by half a texel, which puts its edges on the centres of the
    // outermost texels: a width of 640 runs from about 0.00078 to 0.99922.
    const float w = static_cast<float>(f.width), h = static_cast<float>(f.height);
    // Rows are top first: the top of the texture goes to the top of the window.
    p_glUniform4f(s_present_uUvRect, 0.5f / w, 0.5f / h, 1.0f - 0.5f / w, 1.0f - 0.5f / h);
    p_glBindVertexArray(s_present_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    // Reports where the frame landed, in window pixels, as position and size.
    fit[0] = fx;
    fit[1] = fy;
    fit[2] = fw;
    fit[3] = fh;
}

void fmv_hd_gl_shutdown() {
    del_tex(&s_fmvhd_tex);
    // A size of 0 matches no frame, so the next one allocates its texture again.
    s_fmvhd_w = s_fmvhd_h = 0;
    s_fmvhd_serial = 0;
}

int gl_renderer_fmv_hd_debug_json(char* buffer, size_t size) {
    gl_renderer_render_thread_sync("fmv_hd_debug_json");
    return gpu_fmv_hd_debug_json(buffer, size);
}

// ---- Test support ----

PfxTestState postfx_test_state() {
    // Reads the state as it stands, without a render thread sync; only the live count is taken
    // under its lock.
    PfxTestState s{};
    s.reused = s_pfx_reused;
    s.bloom_passes = s_bloom_passes;
    s.paa_passes = s_paa_passes;
    s.bcls_on = s_bcls_on;
    s.depth_on = s_pfx_depth_on;
    s.source_valid = s_mask_src.valid;
    for (int i = 0; i < 4; ++i) s.notes_seen[i] = s_notes_seen[i];
    s.mask_ok = s_mask_ok;
    s.depth_ok = s_depth_ok;
    for (int i = 0; i < 4; ++i) {
        s.loaded[i] = s_pfx[i].loaded;
        s.failed[i] = s_pfx[i].failed;
    }
    s.bloom = s_bloom;
    s.post_aa = s_post_aa;
    s.user_path = s_pfx_user_path;
    s.user_status = s_pfx_user_status;
    {
        LiveLock lock;
        s.live_count = s_pfx_nlive;
    }
    return s;
}

// Returns the settings and counters to their starting values. The built-in chains stay loaded with
// their programs; only the file chain is freed.
void postfx_test_reset() {
    {
        LiveLock lock;
        s_pfx_nlive = 0;
    }
    s_pfx_user_forced = 0;
    s_bloom_forced = false;
    reset_user_stage();
    s_pfx_user_path[0] = 0;
    s_pfx_user_status[0] = 0;
    s_bloom = 0;
    s_bloom_thr = 0.55f;
    s_post_aa = 0;
    s_pfx_reused = s_bloom_passes = s_paa_passes = 0;
    // Comes last, so the requests for mask, depth and projection are worked out from the cleared
    // settings.
    pfx_mask_wanted_update();
}
