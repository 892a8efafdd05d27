// Frame generation's reprojection method: the finished image of a real frame warped in 3-D by
// the fitted camera motion, through a per-pixel depth, class and view buffer rasterised from
// the recorded triangles. Render thread only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/common/env.h"
#include "runtime/enhance/frame_gen_fit.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/render_thread.h"

// Draws an in-between image at time t from two recorded frames and their finished pictures.
// fg_reproject copies the picture nearer in time into the target and rasterises each frame's
// triangles into a double-size buffer of inverse depth, class and view. It then warps one or both
// pictures through those buffers and lastly fills back the screen elements, which must not move.
// The class drives everything: 1 and 4 are warped, 0 and 3 are filled, and 2 is left alone.
// Buffers, programs and scratch arrays persist between calls, are made by rp_resources or on
// demand, and are released by rp_free.
u8* s_rp_needle = nullptr;
// Number of primitives the flags cover, one byte each. Readers compare an index with it before
// they look at s_rp_needle, so pointer and count have to change together.
u32 s_rp_needle_n = 0;

namespace {

// One depth-class buffer: RGBA32F texels (inverse depth, class, view) with depth and stencil.
struct RpDepthBuffer {
    // The colour texture, the depth and stencil renderbuffer and the framebuffer joining them.
    // They are made and deleted as a set, so a nonzero fbo means that all three exist.
    GLuint tex, rb, fbo;
    i32 w, h;
    // Identifies the frame pair whose classes the texture holds. Zero marks contents that must be
    // drawn again, which is also what a freshly made buffer starts with.
    u64 key;
};
RpDepthBuffer s_rp_z{}, s_rp_z2{};  // the newer frame's and the older frame's
// Programs and the vertex array built once by rp_resources. A zero name means not built, and
// rp_free relies on that when it decides what to delete.
GLuint s_rp_depth_prog = 0, s_rp_warp_prog = 0, s_rp_fill_prog = 0, s_rp_vao = 0, s_rp_vbo = 0;
// The warped grid points of one frame and the grid's index buffer (with its vertex array).
GLuint s_rp_grid_prog = 0, s_rp_gtex = 0, s_rp_gfbo = 0, s_rp_ibo = 0, s_rp_grid_vao = 0;
// Grid points (w + 1 by h + 1) and cells (w by h) that the grid texture and index buffer were made
// for. They stay zero until both are complete, so a failed attempt is made again on the next call.
i32 s_rp_gw = 0, s_rp_gh = 0, s_rp_iw = 0, s_rp_ih = 0;
// Flat blocks: a block of k_rp_block x k_rp_block cells whose surface is one plane moved rigidly
// is drawn as one quad (its flags read back from a pass of one fragment per block); the cells of
// the other blocks come from a list of their own.
constexpr int k_rp_block = 16;
GLuint s_rp_flag_prog = 0, s_rp_block_prog = 0, s_rp_fillq_prog = 0, s_rp_ftex = 0, s_rp_ffbo = 0;
// The fill's flags per depth-class buffer (newer, older) from this frame's warps.
u8* s_rp_fill_bits[2] = {};
// Capacities in elements, and whether the current call's warp wrote the flags. The valid marks are
// cleared before the warps, so bits from an earlier frame are not taken for this one's.
size_t s_rp_fill_cap[2] = {};
i32 s_rp_fill_valid[2] = {};
GLuint s_rp_block_vao = 0, s_rp_block_vbo = 0, s_rp_cell_vao = 0, s_rp_cell_ibo = 0;
// Size of the flag texture in blocks, shared by both depth-class buffers because both are warped
// at the same display size.
i32 s_rp_fw = 0, s_rp_fh = 0, s_rp_blocks = 1;
u32 s_rp_flat_drawn = 0;  // flat blocks of the last warp
u8* s_rp_flags = nullptr;
float* s_rp_bq = nullptr;
u32* s_rp_cells = nullptr;
// Element capacities for rp_room. The arrays keep their largest size until rp_free.
size_t s_rp_flags_cap = 0, s_rp_bq_cap = 0, s_rp_cells_cap = 0;
// Whether the programs exist, followed by two switches read from the environment when they are
// built.
i32 s_rp_ready = 0, s_rp_debug = 0, s_rp_noprev = 0;
// Gathered vertices of five floats each: x, y, inverse depth, class, view. One array serves both
// frames in turn, so each frame's vertices have to be uploaded before the next are gathered.
float* s_rp_v = nullptr;
u32 s_rp_vn = 0, s_rp_vcap = 0;
// Scratch for the depth ratios that rp_pz_scale sorts.
float* s_rp_pzr = nullptr;
u32 s_rp_pzr_cap = 0;
// A vertex of the newer frame reduced to its source id, its verdict state and its view. The array
// is sorted by id so that the older frame's vertices can find what became of them.
struct RpVm {
    u32 id;
    u8 state;
    i8 view;
};
RpVm* s_rp_vm = nullptr;
u32 s_rp_vm_n = 0, s_rp_vm_cap = 0;

// Uniform locations.
struct {
    GLint size;
} s_rpu_depth{};
// The depth lookup and view transform the grid, flag and block programs share.
struct RpWarpUniforms {
    // warp_uniforms fills these by position, so this order and the order of its lookups must stay
    // the same.
    GLint z, zsize, zs, ox, view, M, dbias;
};
RpWarpUniforms s_rpu_grid{};
struct {
    GLint w, grid, size, src, srcorg, S, dbg;
} s_rpu_warp{};
struct RpFillUniforms {
    // The fill's two programs share one fragment shader, so a single layout serves both and
    // fg_reproject can pick either set through one reference.
    GLint z, src, prev, has_prev, org, srcorg, S, dbg;
};
RpFillUniforms s_rpu_fill{}, s_rpu_fillq{};  // the full-screen fill and the fill over blocks
struct {
    RpWarpUniforms warp;
    GLint grid, B, fS;
} s_rpu_flag{};

struct {
    RpWarpUniforms warp;
    GLint size, src, srcorg, S, dbg;
} s_rpu_block{};

constexpr const char* k_rp_depth_vs = R"(#version 330
layout(location = 0) in vec4 a_p;
layout(location = 1) in float a_view;
uniform vec2 u_size;
out vec3 v_t;
void main() {
    float d = a_p.z > 0.0 ? clamp((1.0 / a_p.z) / 262144.0, 0.0, 0.99999) : 0.0;
    gl_Position = vec4(a_p.x / u_size.x * 2.0 - 1.0, a_p.y / u_size.y * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    v_t = vec3(a_p.z, a_p.w, a_view);
}
)";
constexpr const char* k_rp_depth_fs = R"(#version 330
in vec3 v_t;
out vec4 o;
void main() { o = vec4(v_t, 1.0); }
)";
// The grid pass: one fragment per grid point warps it once (x, y, depth, view + 1; 0: unusable).
constexpr const char* k_rp_grid_fs = R"(#version 330
uniform sampler2D u_z;
uniform vec2 u_zsize;
uniform float u_zs;
uniform vec2 u_ox;
uniform vec4 u_view[4];
uniform vec4 u_M[12];
uniform float u_dbias;
out vec4 o;
void main() {
    vec2 g = floor(gl_FragCoord.xy);
    vec4 z = texelFetch(u_z, ivec2(clamp(g * u_zs, vec2(0.0), u_zsize - 1.0)), 0);
    bool usable = (abs(z.y - 1.0) < 0.5 || abs(z.y - 4.0) < 0.5) && z.x > 0.0;
    if (!usable) {
        o = vec4(0.0);
        return;
    }
    int view = int(z.z + 0.5);
    vec4 V = u_view[view];
    float Z = 1.0 / z.x;
    vec2 rel = g - u_ox;
    vec3 P = vec3((rel.x - V.x) * Z / V.z, (rel.y - V.y) * Z / V.z, Z);
    vec4 r0 = u_M[view * 3], r1 = u_M[view * 3 + 1], r2 = u_M[view * 3 + 2];
    vec3 Q = vec3(dot(r0.xyz, P) + r0.w, dot(r1.xyz, P) + r1.w, dot(r2.xyz, P) + r2.w);
    Q.z = max(Q.z, max(16.0, 0.25 * Z));
    vec2 s = vec2(V.z * Q.x / Q.z + V.x, V.z * Q.y / Q.z + V.y) + u_ox;
    o = vec4(s, clamp(Q.z * (1.0 + u_dbias) / 262144.0, 0.0, 0.99999), float(view + 1));
}
)";
// The warp: the grid drawn indexed, each grid point once at its warped place (an unusable one at
// its own); a fragment of a bad cell is discarded.
constexpr const char* k_rp_warp_vs = R"(#version 330
uniform sampler2D u_w;
uniform vec2 u_grid, u_size;
out vec2 v_g;
void main() {
    int cols = int(u_grid.x);
    ivec2 ij = ivec2(gl_VertexID % cols, gl_VertexID / cols);
    vec4 w = texelFetch(u_w, ij, 0);
    vec2 g = vec2(ij);
    vec2 s = w.w > 0.5 ? w.xy : g;
    float d = w.w > 0.5 ? w.z : 0.99999;
    gl_Position = vec4(s.x / u_size.x * 2.0 - 1.0, s.y / u_size.y * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    v_g = g;
}
)";
// A long cell edge marks a break in depth: if neighbours at 100 and 101 land at 103.0 and 107.2,
// the cell would smear one surface across 4.2 pixels, so it is dropped. The hole shows the other
// frame's warp or the copied picture. Clamping the cell to u_grid - 2 keeps its far corners inside
// the grid texture. Texels are fetched unfiltered, so colours are not blended.
constexpr const char* k_rp_warp_fs = R"(#version 330
uniform sampler2D u_src, u_w;
uniform vec2 u_srcorg, u_grid;
uniform float u_S;
uniform int u_dbg;
in vec2 v_g;
out vec4 o;
void main() {
    // The cell is bad unless its four corners warped in one view and stayed within 1.5 pixels.
    ivec2 c = clamp(ivec2(floor(v_g)), ivec2(0), ivec2(u_grid) - 2);
    vec4 a = texelFetch(u_w, c, 0), b = texelFetch(u_w, c + ivec2(1, 0), 0);
    vec4 d = texelFetch(u_w, c + ivec2(0, 1), 0), e = texelFetch(u_w, c + ivec2(1, 1), 0);
    if (a.w < 0.5 || b.w != a.w || d.w != a.w || e.w != a.w) discard;
    if (length(b.xy - a.xy) > 1.5 || length(d.xy - a.xy) > 1.5 || length(e.xy - b.xy) > 1.5 ||
        length(e.xy - d.xy) > 1.5)
        discard;
    if (u_dbg == 1) {
        o = vec4(fract(v_g / 32.0), 0.0, 1.0);
        return;
    }
    ivec2 sz = textureSize(u_src, 0);
    ivec2 t = clamp(ivec2(floor((u_srcorg + v_g) * u_S)), ivec2(0), sz - 1);
    o = texelFetch(u_src, t, 0);
}
)";
// A grid point warped in clip form: (x W, y W, depth W, W), x and y in the target's columns
// (the display's plus the wide offset), W = Q.z / Z. Over one plane moved rigidly every component is affine in the grid point, so a
// quad with these corners is drawn, perspective-corrected, exactly as its cells would be. The
// view comes back in view_id (-1: unusable, or its depth clamped).
constexpr const char* k_rp_clip_glsl = R"(
uniform sampler2D u_z;
uniform vec2 u_zsize;
uniform float u_zs;
uniform vec2 u_ox;
uniform vec4 u_view[4];
uniform vec4 u_M[12];
uniform float u_dbias;
vec4 rp_clip(vec2 g, out float view_id) {
    view_id = -1.0;
    vec4 z = texelFetch(u_z, ivec2(clamp(g * u_zs, vec2(0.0), u_zsize - 1.0)), 0);
    if (!((abs(z.y - 1.0) < 0.5 || abs(z.y - 4.0) < 0.5) && z.x > 0.0)) return vec4(0.0, 0.0, 0.0, 1.0);
    int view = int(z.z + 0.5);
    vec4 V = u_view[view];
    float Z = 1.0 / z.x;
    vec2 rel = g - u_ox;
    vec3 P = vec3((rel.x - V.x) * Z / V.z, (rel.y - V.y) * Z / V.z, Z);
    vec4 r0 = u_M[view * 3], r1 = u_M[view * 3 + 1], r2 = u_M[view * 3 + 2];
    vec3 Q = vec3(dot(r0.xyz, P) + r0.w, dot(r1.xyz, P) + r1.w, dot(r2.xyz, P) + r2.w);
    if (Q.z < max(16.0, 0.25 * Z)) return vec4(0.0, 0.0, 0.0, 1.0);
    view_id = float(view);
    float W = Q.z * z.x;
    vec2 s = vec2(V.z * Q.x / Q.z + V.x, V.z * Q.y / Q.z + V.y) + u_ox;
    return vec4(s, clamp(Q.z * (1.0 + u_dbias) / 262144.0, 0.0, 0.99999), 1.0) * W;
}
)";
// The block flags. x: 1 when every grid point of the block is usable in one view and sits within
// 0.05 pixels of where the block's quad puts it (its W within 0.1 %), and no cell edge is longer
// than 1.5 pixels. y: 1 when every class texel the fill reads for the block's pixels is one the
// fill leaves to the warp (1, 2 or 4).
constexpr const char* k_rp_flag_fs = R"(
uniform vec2 u_grid;
uniform int u_B, u_fS;
out vec4 o;
bool rp_flat(ivec2 g0, ivec2 g1) {
    float v00, v10, v01, v11;
    vec4 c00 = rp_clip(vec2(g0), v00), c10 = rp_clip(vec2(g1.x, g0.y), v10);
    vec4 c01 = rp_clip(vec2(g0.x, g1.y), v01), c11 = rp_clip(vec2(g1), v11);
    if (v00 < 0.0 || v10 != v00 || v01 != v00 || v11 != v00) return false;
    vec2 span = vec2(g1 - g0);
    vec2 below[17];
    for (int j = 0; j <= g1.y - g0.y; ++j) {
        vec2 left = vec2(0.0);
        for (int i = 0; i <= g1.x - g0.x; ++i) {
            float vw;
            vec4 c = rp_clip(vec2(g0 + ivec2(i, j)), vw);
            if (vw != v00) return false;
            vec2 uv = vec2(i, j) / span;
            vec4 q = uv.x + uv.y <= 1.0 ? c00 + uv.x * (c10 - c00) + uv.y * (c01 - c00)
                                        : c11 + (1.0 - uv.x) * (c01 - c11) + (1.0 - uv.y) * (c10 - c11);
            vec2 s = c.xy / c.w;
            if (length(q.xy / q.w - s) > 0.05 || abs(q.w - c.w) > 0.001 * abs(c.w)) return false;
            if ((i > 0 && length(s - left) > 1.5) || (j > 0 && length(s - below[i]) > 1.5)) return false;
            left = s;
            below[i] = s;
        }
    }
    return true;
}
bool rp_fill_open(ivec2 g0, ivec2 g1) {
    // At scale 1 the fill reads the odd texels; at higher scales both of each pair.
    int lo = u_fS == 1 ? 1 : 0;
    ivec2 zmax = ivec2(u_zsize) - 1;
    for (int y = g0.y; y < g1.y; ++y)
        for (int x = g0.x; x < g1.x; ++x)
            for (int dy = lo; dy <= 1; ++dy)
                for (int dx = lo; dx <= 1; ++dx) {
                    float cls = texelFetch(u_z, clamp(ivec2(2 * x + dx, 2 * y + dy), ivec2(0), zmax), 0).y;
                    if (cls <= 0.5 || abs(cls - 3.0) < 0.5) return false;
                }
    return true;
}
void main() {
    ivec2 g0 = ivec2(floor(gl_FragCoord.xy)) * u_B;
    ivec2 g1 = min(g0 + u_B, ivec2(u_grid) - 1);
    o = vec4(rp_flat(g0, g1) ? 1.0 : 0.0, rp_fill_open(g0, g1) ? 1.0 : 0.0, 0.0, 1.0);
}
)";
// The fill over the blocks it does not leave wholly to the warp: quads in normalised coordinates.
constexpr const char* k_rp_fillq_vs = R"(#version 330
layout(location = 0) in vec2 a_p;
void main() { gl_Position = vec4(a_p, 0.0, 1.0); }
)";
// A flat block's texel: every cell of the block is good, so nothing is discarded.
constexpr const char* k_rp_block_fs = R"(#version 330
uniform sampler2D u_src;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
in vec2 v_g;
out vec4 o;
void main() {
    if (u_dbg == 1) {
        o = vec4(fract(v_g / 32.0), 0.0, 1.0);
        return;
    }
    ivec2 sz = textureSize(u_src, 0);
    o = texelFetch(u_src, clamp(ivec2(floor((u_srcorg + v_g) * u_S)), ivec2(0), sz - 1), 0);
}
)";
// A flat block's quad: its corners in clip form, the grid point interpolated with perspective.
constexpr const char* k_rp_block_vs = R"(
layout(location = 0) in vec2 a_g;
uniform vec2 u_size;
out vec2 v_g;
void main() {
    float view;
    vec4 c = rp_clip(a_g, view);
    gl_Position = vec4(c.x / u_size.x * 2.0 - c.w, c.y / u_size.y * 2.0 - c.w, c.z * 2.0 - c.w, c.w);
    v_g = a_g;
}
)";
// One triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole viewport without a vertex
// buffer. The grid and flag passes use it as well, since they also need one fragment per pixel.
constexpr const char* k_rp_fill_vs = R"(#version 330
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
// Maps a target pixel to the double-size class buffer. At scale 1 the pixel centre 10.5 reads
// texel 21; at scale 2 it gives 5.25 and reads texel 10. Class 0 copies the source picture in
// place, class 3 takes the other picture when there is one, and the remaining classes are
// discarded so that the warp or the first copy stays visible. Debug mode 2 paints the classes as
// colours instead.
constexpr const char* k_rp_fill_fs = R"(#version 330
uniform sampler2D u_z, u_src, u_prev;
uniform int u_has_prev, u_dbg;
uniform vec2 u_org, u_srcorg;
uniform float u_S;
out vec4 o;
void main() {
    vec2 p = (gl_FragCoord.xy - u_org) / u_S;
    ivec2 zs = textureSize(u_z, 0);
    float cls = texelFetch(u_z, clamp(ivec2(2.0 * p), ivec2(0), zs - 1), 0).y;
    ivec2 ss = textureSize(u_src, 0);
    ivec2 st = clamp(ivec2(gl_FragCoord.xy - u_org + u_srcorg * u_S), ivec2(0), ss - 1);
    if (u_dbg == 2) {
        int c = int(cls + 0.5);
        o = c == 1 ? vec4(0, 1, 0, 1) : c == 2 ? vec4(1, 0, 0, 1) : c == 3 ? vec4(1, 1, 0, 1) :
            c == 4 ? vec4(0, 0, 1, 1) : vec4(0, 0, 0, 1);
        return;
    }
    if (abs(cls - 3.0) < 0.5) {
        o = u_has_prev == 1 ? texelFetch(u_prev, st, 0) : texelFetch(u_src, st, 0);
        return;
    }
    if (cls > 0.5) discard;
    o = texelFetch(u_src, st, 0);
}
)";

// Without a context the GL names are just forgotten. Resetting the whole struct also clears the
// size and the key, so a buffer made afterwards cannot pass for one already drawn.
void rp_delete_buffer(RpDepthBuffer* b) {
    if (s_ctx) {
        if (b->fbo) p_glDeleteFramebuffers(1, &b->fbo);
        if (b->tex) p_glDeleteTextures(1, &b->tex);
        if (b->rb) p_glDeleteRenderbuffers(1, &b->rb);
    }
    *b = RpDepthBuffer{};
}

// The buffer at w x h: true when it exists (made again on a size change).
bool rp_buffer_ensure(RpDepthBuffer* b, int w, int h) {
    // An early return keeps the key and the contents, which is what lets a caller reuse the buffer
    // for several in-between frames.
    if (b->fbo && b->w == w && b->h == h) return true;
    rp_delete_buffer(b);
    // Older errors are emptied first, so that the check below speaks for this allocation alone.
    gl_drain_errors();
    p_glGenTextures(1, &b->tex);
    p_glBindTexture(GL_TEXTURE_2D, b->tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    gl_texture_params(b->tex);
    p_glGenRenderbuffers(1, &b->rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, b->rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (p_glGetError() != GL_NO_ERROR || !make_fbo(&b->fbo, b->tex, b->rb)) {
        rp_delete_buffer(b);
        return false;
    }
    // The size is recorded last. A failed attempt therefore leaves an empty struct, and the next
    // call starts afresh.
    b->w = w, b->h = h;
    gl_rth_fg_cost_cold(3);
    return true;
}

// Makes room for more vertices, starting at 65536 and doubling. On failure the old array and its
// contents stay valid, and the callers give up on the frame.
bool rp_grow_vertices(u32 more) {
    if (s_rp_vn + more <= s_rp_vcap) return true;
    u32 cap = s_rp_vcap ? s_rp_vcap : 65536;
    while (s_rp_vn + more > cap) cap *= 2;
    float* p = static_cast<float*>(std::realloc(s_rp_v, sizeof(float) * 5 * cap));
    if (!p) return false;
    s_rp_v = p;
    s_rp_vcap = cap;
    return true;
}

// Appends one vertex. The five floats must match the 20-byte stride set up in rp_resources and the
// index that rp_depth_pass uses to read the class.
bool rp_push(float x, float y, float invd, float cls, float view) {
    if (!rp_grow_vertices(1)) return false;
    float* v = s_rp_v + 5 * s_rp_vn++;
    v[0] = x, v[1] = y, v[2] = invd, v[3] = cls, v[4] = view;
    return true;
}

GLint loc(GLuint prog, const char* name) { return p_glGetUniformLocation(prog, name); }

// A name the program does not use comes back as -1, and GL ignores writes to that location, so one
// set of lookups can serve programs that differ.
RpWarpUniforms warp_uniforms(GLuint prog) {
    return {loc(prog, "u_z"),    loc(prog, "u_zsize"), loc(prog, "u_zs"),   loc(prog, "u_ox"),
            loc(prog, "u_view"), loc(prog, "u_M"),     loc(prog, "u_dbias")};
}

// Depth from texture unit `unit` (a depth buffer of `zw` x `zh`), the eye's horizontal offset
// and the four views with their transforms.
void set_warp_uniforms(const RpWarpUniforms& u, GLint unit, int zw, int zh, float wo, const float* views,
                       const float* M12) {
    // These calls act on the program in use, so the caller must have selected the one that u
    // belongs to.
    p_glUniform1i(u.z, unit);
    p_glUniform2f(u.zsize, static_cast<float>(zw), static_cast<float>(zh));
    // The depth-class buffers are twice the display size each way, so grid point 100 reads texel
    // 200. The last grid point lands one past the edge and is clamped by the shader.
    p_glUniform1f(u.zs, 2.0f);
    p_glUniform2f(u.ox, wo, 0.0f);
    p_glUniform4fv(u.view, 4, views);
    // Twelve rows of four floats, three rows for each of four views, in the layout that
    // rp_motion_rows writes.
    p_glUniform4fv(u.M, 12, M12);
    p_glUniform1f(u.dbias, 0.0f);
}

int rp_float_cmp(const void* a, const void* b) {
    const float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
// Orders by id alone. The same function serves the sort and the lookup, so the lookup key can
// leave state and view at zero.
int rp_vm_cmp(const void* a, const void* b) {
    const u32 x = static_cast<const RpVm*>(a)->id, y = static_cast<const RpVm*>(b)->id;
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

void rp_blocks_for_tests(int on) { s_rp_blocks = on ? 1 : 0; }
u32 rp_flat_blocks_drawn_for_tests() { return s_rp_flat_drawn; }

// Adds a rectangle as two triangles of class 0 with no depth, which means a screen element. Room
// for all six vertices is taken first, so the pushes cannot fail halfway and break the groups of
// three that rp_depth_pass steps through.
int rp_push_quad(float x0, float y0, float x1, float y1) {
    if (!rp_grow_vertices(6)) return 0;
    const float q[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& p : q) rp_push(p[0], p[1], 0, 0, 0);
    return 1;
}

// Builds the programs and vertex arrays on first use and returns 1 at once afterwards. The depth,
// warp, fill and grid programs are required: without one of them everything is released and
// s_fg_reproject is switched off, so the method is not left half set up.
int rp_resources() {
    if (s_rp_ready) return 1;
    s_rp_debug = static_cast<i32>(psx_env_int("PSX_RP_DEBUG", 0));
    const char* np = psx_env_str("PSX_RP_NOPREV");
    // Set by a value that is not empty and does not begin with 0. It keeps the fill from reading
    // the other picture for class 3.
    s_rp_noprev = np && *np && np[0] != '0' ? 1 : 0;
    s_rp_depth_prog = build_program(k_rp_depth_vs, k_rp_depth_fs);
    s_rp_warp_prog = build_program(k_rp_warp_vs, k_rp_warp_fs);
    s_rp_fill_prog = build_program(k_rp_fill_vs, k_rp_fill_fs);
    s_rp_grid_prog = build_program(k_rp_fill_vs, k_rp_grid_fs);
    // GLSL wants the version line before anything else, so it is put in front of the shared
    // function rather than being part of it. The strings have to outlive the build calls, which
    // take plain pointers.
    const std::string head = "#version 330\n";
    const std::string flag_fs = head + k_rp_clip_glsl + k_rp_flag_fs, block_vs = head + k_rp_clip_glsl + k_rp_block_vs;
    s_rp_flag_prog = build_program(k_rp_fill_vs, flag_fs.c_str());
    s_rp_block_prog = build_program(block_vs.c_str(), k_rp_block_fs);
    s_rp_fillq_prog = build_program(k_rp_fillq_vs, k_rp_fill_fs);
    if (!s_rp_depth_prog || !s_rp_warp_prog || !s_rp_fill_prog || !s_rp_grid_prog || !p_glUniform4fv ||
        !p_glDrawElements) {
        std::printf("halcyne: frame generation: the reprojection programs are unavailable; back to redraw\n");
        rp_free();
        s_fg_reproject = 0;
        return 0;
    }
    s_rpu_depth.size = loc(s_rp_depth_prog, "u_size");
    s_rpu_grid = warp_uniforms(s_rp_grid_prog);
    const GLuint w = s_rp_warp_prog;
    s_rpu_warp = {loc(w, "u_w"),      loc(w, "u_grid"),  loc(w, "u_size"), loc(w, "u_src"),
                  loc(w, "u_srcorg"), loc(w, "u_S"),     loc(w, "u_dbg")};
    const GLuint f = s_rp_fill_prog;
    s_rpu_fill = {loc(f, "u_z"),   loc(f, "u_src"),    loc(f, "u_prev"), loc(f, "u_has_prev"),
                  loc(f, "u_org"), loc(f, "u_srcorg"), loc(f, "u_S"),    loc(f, "u_dbg")};
    // Without the flat-block programs every cell is drawn on its own.
    if (s_rp_flag_prog && s_rp_block_prog && s_rp_fillq_prog) {
        const GLuint fl = s_rp_flag_prog;
        s_rpu_flag = {warp_uniforms(fl), loc(fl, "u_grid"), loc(fl, "u_B"), loc(fl, "u_fS")};
        const GLuint fq = s_rp_fillq_prog;
        s_rpu_fillq = {loc(fq, "u_z"),   loc(fq, "u_src"),    loc(fq, "u_prev"), loc(fq, "u_has_prev"),
                       loc(fq, "u_org"), loc(fq, "u_srcorg"), loc(fq, "u_S"),    loc(fq, "u_dbg")};
        const GLuint b = s_rp_block_prog;
        s_rpu_block = {warp_uniforms(b),  loc(b, "u_size"), loc(b, "u_src"),
                       loc(b, "u_srcorg"), loc(b, "u_S"),   loc(b, "u_dbg")};
        p_glGenVertexArrays(1, &s_rp_block_vao);
        p_glGenBuffers(1, &s_rp_block_vbo);
        p_glBindVertexArray(s_rp_block_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_rp_block_vbo);
        p_glEnableVertexAttribArray(0);
        // Two floats per vertex, the grid point. The fill's quads use the same layout for
        // normalised coordinates, so both draws can share this vertex array.
        p_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void*>(0));
        p_glGenVertexArrays(1, &s_rp_cell_vao);
        p_glGenBuffers(1, &s_rp_cell_ibo);
        p_glBindVertexArray(s_rp_cell_vao);
        // The element buffer binding belongs to the vertex array, so it is made while the array is
        // bound. Later, binding the array alone selects this buffer for both upload and drawing.
        p_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_rp_cell_ibo);
        p_glBindVertexArray(0);
        p_glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    p_glGenVertexArrays(1, &s_rp_vao);
    p_glGenBuffers(1, &s_rp_vbo);
    p_glBindVertexArray(s_rp_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_rp_vbo);
    p_glEnableVertexAttribArray(0);
    // Position, inverse depth and class fill the first 16 bytes of a vertex and the view follows
    // at byte 16, making 20 bytes in all.
    p_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
    p_glEnableVertexAttribArray(1);
    p_glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(16));
    p_glBindVertexArray(0);
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_rth_fg_cost_cold(4);
    s_rp_ready = 1;
    return 1;
}

// Releases everything and returns the state to "not built", so that rp_resources can start again.
// GL objects are deleted only while a context exists, but the names are zeroed either way. It is
// also the clean-up after a failed build, so it has to cope with a partly filled set.
void rp_free() {
    for (int i = 0; i < 2; ++i) {
        if (s_ctx) {
            if (s_rp_ls_fbo[i]) p_glDeleteFramebuffers(1, &s_rp_ls_fbo[i]);
            if (s_rp_ls_tex[i]) p_glDeleteTextures(1, &s_rp_ls_tex[i]);
        }
        s_rp_ls_tex[i] = s_rp_ls_fbo[i] = 0;
        // The kept pictures go too. With no framebuffer and no list index, neither slot can match
        // in fg_reproject until it is filled again.
        s_rp_ls_li[i] = -1;
        s_rp_ls_scale[i] = s_rp_ls_w[i] = s_rp_ls_h[i] = 0;
    }
    s_rp_ls_newest = -1;
    rp_delete_buffer(&s_rp_z);
    rp_delete_buffer(&s_rp_z2);
    std::free(s_rp_v);
    s_rp_v = nullptr;
    s_rp_vn = s_rp_vcap = 0;
    std::free(s_rp_vm);
    s_rp_vm = nullptr;
    s_rp_vm_n = s_rp_vm_cap = 0;
    std::free(s_rp_pzr);
    s_rp_pzr = nullptr;
    s_rp_pzr_cap = 0;
    std::free(s_rp_needle);
    s_rp_needle = nullptr;
    s_rp_needle_n = 0;
    if (s_ctx) {
        if (s_rp_vbo) p_glDeleteBuffers(1, &s_rp_vbo);
        if (s_rp_vao) p_glDeleteVertexArrays(1, &s_rp_vao);
        for (GLuint p : {s_rp_depth_prog, s_rp_warp_prog, s_rp_fill_prog, s_rp_grid_prog})
            if (p) p_glDeleteProgram(p);
        if (s_rp_gfbo) p_glDeleteFramebuffers(1, &s_rp_gfbo);
        if (s_rp_gtex) p_glDeleteTextures(1, &s_rp_gtex);
        if (s_rp_ibo) p_glDeleteBuffers(1, &s_rp_ibo);
        if (s_rp_grid_vao) p_glDeleteVertexArrays(1, &s_rp_grid_vao);
        for (GLuint p : {s_rp_flag_prog, s_rp_block_prog, s_rp_fillq_prog})
            if (p) p_glDeleteProgram(p);
        if (s_rp_ffbo) p_glDeleteFramebuffers(1, &s_rp_ffbo);
        if (s_rp_ftex) p_glDeleteTextures(1, &s_rp_ftex);
        for (GLuint b : {s_rp_block_vbo, s_rp_cell_ibo})
            if (b) p_glDeleteBuffers(1, &b);
        for (GLuint a : {s_rp_block_vao, s_rp_cell_vao})
            if (a) p_glDeleteVertexArrays(1, &a);
    }
    s_rp_flag_prog = s_rp_block_prog = s_rp_fillq_prog = s_rp_ftex = s_rp_ffbo = 0;
    for (int i = 0; i < 2; ++i) {
        std::free(s_rp_fill_bits[i]);
        s_rp_fill_bits[i] = nullptr;
        s_rp_fill_cap[i] = 0;
        s_rp_fill_valid[i] = 0;
    }
    s_rp_block_vao = s_rp_block_vbo = s_rp_cell_vao = s_rp_cell_ibo = 0;
    s_rp_fw = s_rp_fh = 0;
    std::free(s_rp_flags);
    std::free(s_rp_bq);
    std::free(s_rp_cells);
    s_rp_flags = nullptr, s_rp_bq = nullptr, s_rp_cells = nullptr;
    s_rp_flags_cap = s_rp_bq_cap = s_rp_cells_cap = 0;
    s_rp_vbo = s_rp_vao = s_rp_depth_prog = s_rp_warp_prog = s_rp_fill_prog = s_rp_grid_prog = 0;
    s_rp_gfbo = s_rp_gtex = s_rp_ibo = s_rp_grid_vao = 0;
    s_rp_gw = s_rp_gh = s_rp_iw = s_rp_ih = 0;
    s_rp_ready = 0;
}

// Finds the factor between a primitive's own depths and the source depths, as the median of their
// ratio over vertices that have both. With source depth 4000 against 1000 the ratio is 4, and a
// vertex without a source at depth 500 is then placed at 2000. The median keeps a few odd vertices
// from shifting the result.
float rp_pz_scale(const FgPrimSet* prims) {
    u32 n = 0;
    for (u32 i = 0; i < prims->count; ++i) {
        const FgPrim& p = prims->items[i];
        for (int k = 0; k < 3; ++k) {
            if (!p.src_id[k] || p.src[k][2] < 1 || p.z[k] < 1) continue;
            if (n == s_rp_pzr_cap) {
                const u32 cap = s_rp_pzr_cap ? 2 * s_rp_pzr_cap : 4096;
                float* r = static_cast<float*>(std::realloc(s_rp_pzr, sizeof(float) * cap));
                // Out of memory gives the neutral scale rather than a failure, the same answer as
                // for too few samples.
                if (!r) return 1.0f;
                s_rp_pzr = r;
                s_rp_pzr_cap = cap;
            }
            s_rp_pzr[n++] = p.src[k][2] / p.z[k];
        }
    }
    // With fewer than 16 ratios the median is not relied on and the depths are used as they are.
    if (n <= 15) return 1.0f;
    std::qsort(s_rp_pzr, n, sizeof(float), rp_float_cmp);
    return s_rp_pzr[n / 2];
}

// Tells whether an object triangle moves on its own. Each source vertex is carried by the fitted
// camera motion at time 0 and compared with the position in its verdict, and one vertex that is
// too far off settles it. A vertex that is not an object, or whose view has no fit, ends the test
// with 0.
int rp_is_car(const FgPrim& p, const FgVertexVerdict* v) {
    for (int k = 0; k < 3; ++k) {
        if (v[k].state != k_fg_v_object || v[k].view < 0) return 0;
        float M[9], o[3];
        if (!fg_view_affine(&s_fg_fit, v[k].view, 0.0, M, o)) return 0;
        const float* s = p.src[k];
        const float q[3] = {M[0] * s[0] + M[1] * s[1] + M[2] * s[2] + o[0], M[3] * s[0] + M[4] * s[1] + M[5] * s[2] + o[1],
                            M[6] * s[0] + M[7] * s[1] + M[8] * s[2] + o[2]};
        const float d = std::sqrt((q[0] - v[k].x) * (q[0] - v[k].x) + (q[1] - v[k].y) * (q[1] - v[k].y) +
                                  (q[2] - v[k].z) * (q[2] - v[k].z));
        // The tolerance grows with distance: at depth 999 a vertex may be off by 40 units, at
        // depth 99 by 4.
        if (d > (std::fabs(s[2]) + 1.0f) * 0.04f) return 1;
    }
    return 0;
}

namespace {

bool rp_is_tri(int op) { return (op >= 9 && op <= 12) || op == RTOP_DRAW_PROJECTED_TRIANGLE; }
bool rp_is_rect(int op) { return op >= 13 && op <= 15; }

struct RpViews {
    // Four floats per view, uploaded as they stand. The flag in the fourth is read on this side
    // through rp_centred.
    float view[16];  // u_view: centre x, centre y, distance, centred flag per view
    double largest;
    // True for a view whose area is under 15 % of the largest. Triangles in such a view are
    // treated as screen elements and not warped.
    bool small[k_fg_max_views];
};

// The range is checked before the array is read, so -1 for "no view" may be passed in.
bool rp_fitted(int v) { return v >= 0 && v < static_cast<int>(s_fg_fit.views) && s_fg_fit.view[v].ok; }
bool rp_centred(const RpViews& rv, int v) { return v >= 0 && v < k_fg_max_views && rv.view[4 * v + 3] != 0; }
// The first fitted view whose key equals the primitive's area hash, or -1. It gives a view to
// primitives that have no vertex verdicts to name one.
int rp_area_view(u32 area_hash) {
    for (u32 v = 0; v < s_fg_fit.views; ++v)
        if (s_fg_fit.view[v].ok && s_fg_fit.view[v].key == area_hash) return static_cast<int>(v);
    return -1;
}
void rp_box(const FgPrim& p, float* bw, float* bh) {
    *bw = std::max({p.x[0], p.x[1], p.x[2]}) - std::min({p.x[0], p.x[1], p.x[2]});
    *bh = std::max({p.y[0], p.y[1], p.y[2]}) - std::min({p.y[0], p.y[1], p.y[2]});
}
bool rp_has_source(const FgPrim& p) { return p.src_id[0] || p.src_id[1] || p.src_id[2]; }

// Pushes one triangle, shifted by the wide offset and doubled to buffer pixels. All three corners
// get the same class and view, so interpolation leaves both constant and the shaders can test them
// within half a unit. False means out of memory.
bool rp_tri(const FgPrim& p, float wo, float cls, const float invd[3], float view) {
    for (int k = 0; k < 3; ++k)
        if (!rp_push((p.x[k] + wo) * 2, p.y[k] * 2, invd[k], cls, view)) return false;
    return true;
}

// The quad of a recorded sprite or rectangle, relative to the list's display origin.
bool rp_rect_quad(const RpList& l, const u8* payload, u32 len, float wo, float max_w, float max_h) {
    // A short payload or an oversized rectangle is skipped and still counts as success, because
    // false makes the whole frame fall back.
    if (len < 16) return true;
    i32 r[4];
    std::memcpy(r, payload, 16);
    if (r[2] > max_w || r[3] > max_h) return true;
    // Worked through: a rectangle 8 wide at x 20, with display origin 0 and a wide offset of 10,
    // starts at (20 + 10) * 2 = 60 and ends at 76.
    const float x0 = (static_cast<float>(r[0] - l.disp_x) + wo) * 2, y0 = static_cast<float>(r[1] - l.disp_y) * 2;
    return rp_push_quad(x0, y0, x0 + 2.0f * r[2], y0 + 2.0f * r[3]) != 0;
}

// The newer frame's vertices (step 5).
bool rp_newer_vertices(const RpList& pb, const RpList& pa, const RpViews& rv, float pzs) {
    // Two passes over the records. The first gives each triangle a class in drawing order. The
    // second puts small screen elements on top, and it has to come last because class 0 writes no
    // depth and a world triangle drawn later could cover it.
    const float wo = static_cast<float>(pb.wide_off);
    const FgVertexVerdict* vd = pb.verdicts;
    for (u32 i = 0; i < pb.noff; ++i) {
        u32 head[2];
        // A record starts with eight bytes: the operation in the low 16 bits of the first word and
        // the payload length in the second. They are copied out, so the record need not be
        // aligned.
        std::memcpy(head, pb.bytes + pb.off[i], 8);
        const int op = static_cast<int>(head[0] & 0xFFFF);
        const u8* payload = pb.bytes + pb.off[i] + 8;
        if (rp_is_rect(op)) {
            if (!rp_rect_quad(pb, payload, head[1], wo, 1e9f, 1e9f)) return false;
            continue;
        }
        if (!rp_is_tri(op)) continue;
        // The map leads from a recorded command to its primitive. Commands without one are passed
        // over and leave the texels below as they are.
        const i32 pi = pb.map && i < pb.mapcap ? pb.map[i] : -1;
        if (pi < 0 || static_cast<u32>(pi) >= pb.prims->count) continue;
        const FgPrim& p = pb.prims->items[pi];
        const FgVertexVerdict* v = vd ? vd + 3 * pi : nullptr;
        const int car = v ? rp_is_car(p, v) : 0;
        bool q[3];
        int first = -1;
        for (int k = 0; k < 3; ++k) {
            // A vertex qualifies if it follows the camera, or is an object that proved to stand
            // still, and its source depth is at least 1. The depth limit also keeps the reciprocal
            // below finite.
            q[k] = v && (v[k].state == k_fg_v_camera || (v[k].state == k_fg_v_object && !car)) && p.src[k][2] >= 1;
            if (q[k] && first < 0) first = k;
        }
        float invd[3] = {0, 0, 0};
        const int qv = first >= 0 ? v[first].view : -1;
        // The strictest case comes first: all three vertices in the same fitted, centred and not
        // small view. These triangles have their own source depths and can be warped exactly.
        if (q[0] && q[1] && q[2] && v[1].view == qv && v[2].view == qv && rp_fitted(qv) && rp_centred(rv, qv) &&
            !rv.small[qv]) {
            for (int k = 0; k < 3; ++k) invd[k] = 1.0f / p.src[k][2];
            if (!rp_tri(p, wo, 1, invd, static_cast<float>(qv))) return false;
            continue;
        }
        int cls = -1, view = 0;
        if (rp_has_source(p)) {
            if (!(qv >= 0 && qv < k_fg_max_views && rv.small[qv])) {
                // Any vertex with a view will do here, because the triangle is not placed by its
                // own depths but as a far surface.
                int bv = qv;
                for (int k = 0; k < 3 && bv < 0 && v; ++k) bv = v[k].view;
                float bw, bh;
                rp_box(p, &bw, &bh);
                // A large triangle, wider than 96 or taller than 64 pixels, becomes class 4 at a
                // distance of 1000000, so the camera's rotation moves it and its shift hardly
                // does. Smaller ones become class 2 and are neither warped nor filled.
                if ((bw > 96 || bh > 64) && rp_fitted(bv) && rp_centred(rv, bv)) {
                    cls = 4, view = bv;
                    invd[0] = invd[1] = invd[2] = 0.000001f;
                } else {
                    cls = 2;
                }
            }
        } else {
            const int av = rp_area_view(p.area_hash);
            // Without source vertices the triangle can still be warped from its own depths,
            // brought to source units by the median ratio. At depth 500 and ratio 4 the inverse
            // depth is 1 / 2000.
            if (p.z[0] >= 1 && p.z[1] >= 1 && p.z[2] >= 1 && av >= 0 && rp_centred(rv, av) && !rv.small[av]) {
                cls = 1, view = av;
                for (int k = 0; k < 3; ++k) invd[k] = 1.0f / (p.z[k] * pzs);
            }
        }
        // What is left is a screen element: class 3 if fg_hud_match flagged it as moved, otherwise
        // 0. Triangles with a source in a small view end up here too.
        if (cls < 0) cls = s_rp_needle && static_cast<u32>(pi) < s_rp_needle_n && s_rp_needle[pi] ? 3 : 0;
        if (!rp_tri(p, wo, static_cast<float>(cls), invd, static_cast<float>(view))) return false;
    }
    // The overlay stamp: small screen elements over whatever lies under them, in both frames.
    const float zero[3] = {0, 0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        const RpList& l = pass == 0 ? pb : pa;
        if (pass == 1 && !pa.valid) break;
        // This works out to the older list's own wide offset, so its elements land where they were
        // drawn in that frame.
        const float lwo = pass == 0 ? wo : wo + static_cast<float>(pa.wide_off - pb.wide_off);
        for (u32 i = 0; i < l.noff; ++i) {
            u32 head[2];
            std::memcpy(head, l.bytes + l.off[i], 8);
            const int op = static_cast<int>(head[0] & 0xFFFF);
            const u8* payload = l.bytes + l.off[i] + 8;
            if (rp_is_rect(op)) {
                if (!rp_rect_quad(l, payload, head[1], lwo, 160, 120)) return false;
                continue;
            }
            if (!rp_is_tri(op)) continue;
            const i32 pi = l.map && i < l.mapcap ? l.map[i] : -1;
            if (pi < 0 || static_cast<u32>(pi) >= l.prims->count) continue;
            const FgPrim& p = l.prims->items[pi];
            const bool sourceless = !rp_has_source(p);
            // A moved element of the newer frame must keep its class 3. Stamping it here would
            // turn it into class 0 and lose the mark.
            if (pass == 0 && sourceless && s_rp_needle && static_cast<u32>(pi) < s_rp_needle_n && s_rp_needle[pi])
                continue;
            const double aw = double(p.area[2]) - p.area[0], ah = double(p.area[3]) - p.area[1];
            float bw, bh;
            rp_box(p, &bw, &bh);
            const bool small_area = s_fg_fit.views >= 1 && aw > 0 && ah > 0 && aw * ah < 0.15 * rv.largest;
            const bool small_overlay = sourceless && bw <= 160 && bh <= 120;
            // Triangles in a small view are stamped whatever their size; those without a source
            // must fit in 160 by 120 pixels.
            if ((small_area || small_overlay) && !rp_tri(p, lwo, 0, zero, 0)) return false;
        }
    }
    return true;
}

// The older frame's vertices (step 7): classes from pb's vertex verdicts through the map.
bool rp_older_vertices(const RpList& pa, const RpViews& rv, float pzs) {
    const float wo = static_cast<float>(pa.wide_off);
    const float zero[3] = {0, 0, 0};
    for (u32 i = 0; i < pa.noff; ++i) {
        u32 head[2];
        std::memcpy(head, pa.bytes + pa.off[i], 8);
        const int op = static_cast<int>(head[0] & 0xFFFF);
        const u8* payload = pa.bytes + pa.off[i] + 8;
        if (rp_is_rect(op)) {
            if (!rp_rect_quad(pa, payload, head[1], wo, 1e9f, 1e9f)) return false;
            continue;
        }
        if (!rp_is_tri(op)) continue;
        const i32 pi = pa.map && i < pa.mapcap ? pa.map[i] : -1;
        if (pi < 0 || static_cast<u32>(pi) >= pa.prims->count) continue;
        const FgPrim& p = pa.prims->items[pi];
        const int av = rp_area_view(p.area_hash);
        float invd[3] = {0, 0, 0};
        if (!rp_has_source(p)) {
            // Like the newer frame's case without sources, but with no test that the view is
            // centred. Whatever fails becomes a screen element of class 0.
            const bool one = p.z[0] >= 1 && p.z[1] >= 1 && p.z[2] >= 1 && av >= 0 && !rv.small[av];
            if (one)
                for (int k = 0; k < 3; ++k) invd[k] = 1.0f / (p.z[k] * pzs);
            if (!rp_tri(p, wo, one ? 1.0f : 0.0f, one ? invd : zero, one ? static_cast<float>(av) : 0)) return false;
            continue;
        }
        int cls = 0, view = -1, passed = 0, out_view = 0;
        bool decided = false;
        // Each corner is looked up among the newer frame's vertices. The first one judged an
        // object settles the triangle as class 2, or class 4 if it is large and its area has a
        // view. Otherwise the corners must agree on one view, and an id not found takes the view
        // of the area. A corner without a source or with a depth below 1 ends the search, leaving
        // class 0.
        for (int k = 0; k < 3; ++k) {
            if (!p.src_id[k] || p.src[k][2] < 1) break;
            const RpVm key{p.src_id[k], 0, 0};
            const auto* m = static_cast<const RpVm*>(std::bsearch(&key, s_rp_vm, s_rp_vm_n, sizeof(RpVm), rp_vm_cmp));
            if (m && m->state == k_fg_v_object) {
                float bw, bh;
                rp_box(p, &bw, &bh);
                if (bw <= 96 && bh <= 64) {
                    cls = 2;
                } else if (av >= 0) {
                    cls = 4, out_view = av;
                    invd[0] = invd[1] = invd[2] = 0.000001f;
                } else {
                    cls = 2;
                }
                decided = true;
                break;
            }
            const int kv = m ? m->view : av;
            if (kv < 0 || (k > 0 && kv != view)) break;
            view = kv;
            ++passed;
        }
        // Three agreeing corners are needed before the triangle is warped; two would leave a
        // corner without a known motion.
        if (!decided && passed == 3 && rp_fitted(view) && !rv.small[view]) {
            cls = 1, out_view = view;
            for (int k = 0; k < 3; ++k) invd[k] = 1.0f / p.src[k][2];
        }
        if (!rp_tri(p, wo, static_cast<float>(cls), invd, static_cast<float>(out_view))) return false;
    }
    return true;
}

// Step 6: the depth-class pass into a buffer from the vertices gathered.
void rp_depth_pass(const RpDepthBuffer& b) {
    p_glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    p_glViewport(0, 0, b.w, b.h);
    // A texel that no triangle covers keeps inverse depth 0 and class 0, so the warp skips it and
    // the fill copies it from the picture.
    p_glClearColor(0, 0, 0, 0);
    p_glClearDepth(1.0);
    // Clearing obeys the depth mask, so writing has to be switched on first.
    p_glDepthMask(GL_TRUE);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    p_glUseProgram(s_rp_depth_prog);
    p_glUniform2f(s_rpu_depth.size, static_cast<float>(b.w), static_cast<float>(b.h));
    p_glBindVertexArray(s_rp_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_rp_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(float) * 5 * s_rp_vn), s_rp_v, GL_STREAM_DRAW);
    p_glEnable(GL_DEPTH_TEST);
    u32 at = 0;
    // Draws runs of like triangles so that drawing order is kept with few state changes. Classes
    // 1, 1, 0, 4 make three draws of 6, 3 and 3 vertices. World classes test and write depth; the
    // others overwrite whatever is there but leave the depth alone, so a later world triangle is
    // compared with world surfaces only.
    while (at < s_rp_vn) {
        const auto world = [](u32 i) {
            const float c = s_rp_v[5 * i + 3];
            return c == 1.0f || c == 4.0f;
        };
        const bool w = world(at);
        u32 end = at;
        while (end < s_rp_vn && world(end) == w) end += 3;
        end = std::min(end, s_rp_vn);
        p_glDepthFunc(w ? GL_LESS : GL_ALWAYS);
        p_glDepthMask(w ? GL_TRUE : GL_FALSE);
        p_glDrawArrays(GL_TRIANGLES, static_cast<GLint>(at), static_cast<GLsizei>(end - at));
        at = end;
    }
    p_glDepthMask(GL_TRUE);
    p_glDisable(GL_DEPTH_TEST);
    p_glBindVertexArray(0);
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Writes each view's motion to time t as three rows of rotation and offset, 48 floats for four
// views. A view without a fit keeps zero rows, which send its points to depth 0; the block test
// rejects those as too near.
void rp_motion_rows(bool older, double t, float* M12) {
    std::memset(M12, 0, sizeof(float) * 48);
    for (int v = 0; v < k_fg_max_views; ++v) {
        float M[9], o[3];
        const bool ok = older ? fg_view_affine_older(&s_fg_fit, v, t, M, o) : fg_view_affine(&s_fg_fit, v, t, M, o);
        if (!ok) continue;
        for (int r = 0; r < 3; ++r) {
            float* row = M12 + 4 * (3 * v + r);
            row[0] = M[3 * r], row[1] = M[3 * r + 1], row[2] = M[3 * r + 2], row[3] = o[r];
        }
    }
}

// The grid texture and the index buffer for a w x h display; false when they cannot be had.
bool rp_grid_ensure(int w, int h) {
    if (s_rp_gfbo && s_rp_gw == w + 1 && s_rp_gh == h + 1 && s_rp_iw == w && s_rp_ih == h) return true;
    if (s_rp_gfbo) p_glDeleteFramebuffers(1, &s_rp_gfbo);
    if (s_rp_gtex) p_glDeleteTextures(1, &s_rp_gtex);
    s_rp_gfbo = s_rp_gtex = 0;
    // Cleared before the work and set again at the very end, so any failure in between forces a
    // rebuild on the next call.
    s_rp_gw = s_rp_gh = s_rp_iw = s_rp_ih = 0;
    gl_drain_errors();
    p_glGenTextures(1, &s_rp_gtex);
    p_glBindTexture(GL_TEXTURE_2D, s_rp_gtex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w + 1, h + 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    gl_texture_params(s_rp_gtex);
    if (p_glGetError() != GL_NO_ERROR || !make_fbo(&s_rp_gfbo, s_rp_gtex, 0)) return false;
    const size_t n = static_cast<size_t>(w) * h * 6;
    u32* idx = static_cast<u32*>(std::malloc(sizeof(u32) * n));
    if (!idx) return false;
    const u32 cols = static_cast<u32>(w + 1);
    size_t at = 0;
    for (u32 j = 0; j < static_cast<u32>(h); ++j)
        for (u32 i = 0; i < static_cast<u32>(w); ++i) {
            // With w = 320 a row has 321 points, so the cell at column 1, row 1 has corners 322,
            // 323, 643 and 644. The diagonal runs from b to c, the same way as in the flat blocks'
            // quads and in the test that approves them, so all three split a square alike.
            const u32 a = j * cols + i, b = a + 1, c = a + cols, d = c + 1;
            const u32 q[6] = {a, b, c, b, d, c};
            for (u32 v : q) idx[at++] = v;
        }
    if (!s_rp_grid_vao) p_glGenVertexArrays(1, &s_rp_grid_vao);
    if (!s_rp_ibo) p_glGenBuffers(1, &s_rp_ibo);
    p_glBindVertexArray(s_rp_grid_vao);
    p_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_rp_ibo);
    p_glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(u32) * n), idx, GL_STATIC_DRAW);
    p_glBindVertexArray(0);
    std::free(idx);
    s_rp_gw = w + 1, s_rp_gh = h + 1, s_rp_iw = w, s_rp_ih = h;
    return true;
}

template <class T>
bool rp_room(T** p, size_t* cap, size_t n) {
    if (n <= *cap) return true;
    T* q = static_cast<T*>(std::realloc(*p, sizeof(T) * n));
    if (!q) return false;
    *p = q;
    *cap = n;
    return true;
}

// The block flags of one frame's warp (its grid pass done) read back into s_rp_flags; the number
// of flat blocks, 0 when there are none or they cannot be had (every cell drawn on its own).
u32 rp_flat_blocks(const RpDepthBuffer& b, const float* views, const float* M12, int w, int h, float wo, int S) {
    if (!s_rp_blocks || !s_rp_flag_prog || !s_rp_block_prog || w <= 0 || h <= 0) return 0;
    // Rounded up, so a partial block at the right or bottom edge is counted: 320 by 240 gives 20
    // by 15 blocks, and a width of 321 gives 21.
    const int bw = (w + k_rp_block - 1) / k_rp_block, bh = (h + k_rp_block - 1) / k_rp_block;
    if (s_rp_fw != bw || s_rp_fh != bh) {
        if (s_rp_ffbo) p_glDeleteFramebuffers(1, &s_rp_ffbo);
        if (s_rp_ftex) p_glDeleteTextures(1, &s_rp_ftex);
        s_rp_ffbo = s_rp_ftex = 0;
        s_rp_fw = s_rp_fh = 0;
        gl_drain_errors();
        p_glGenTextures(1, &s_rp_ftex);
        p_glBindTexture(GL_TEXTURE_2D, s_rp_ftex);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bw, bh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_texture_params(s_rp_ftex);
        if (p_glGetError() != GL_NO_ERROR || !make_fbo(&s_rp_ffbo, s_rp_ftex, 0)) return 0;
        s_rp_fw = bw, s_rp_fh = bh;
    }
    // Four bytes for each block, as the flags are read back in RGBA.
    if (!rp_room(&s_rp_flags, &s_rp_flags_cap, 4 * static_cast<size_t>(bw) * bh)) return 0;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_rp_ffbo);
    p_glViewport(0, 0, bw, bh);
    p_glUseProgram(s_rp_flag_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, b.tex);
    set_warp_uniforms(s_rpu_flag.warp, 0, b.w, b.h, wo, views, M12);
    p_glUniform2f(s_rpu_flag.grid, static_cast<float>(w + 1), static_cast<float>(h + 1));
    p_glUniform1i(s_rpu_flag.B, k_rp_block);
    p_glUniform1i(s_rpu_flag.fS, S);
    p_glBindVertexArray(s_empty_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    // Waits for the GPU to finish the flag pass, since the lists built next depend on the result.
    // Four-byte texels keep the rows packed under GL's default alignment.
    p_glReadPixels(0, 0, bw, bh, GL_RGBA, GL_UNSIGNED_BYTE, s_rp_flags);
    u32 flat = 0;
    // The shader writes 0 or 1, which arrive as 0 or 255; the middle is used as the dividing line.
    for (int i = 0; i < bw * bh; ++i) flat += s_rp_flags[4 * i] > 127 ? 1u : 0u;
    // The buffer is recognised by its address, so b has to be one of the two global buffers and
    // not a copy.
    const int k = &b == &s_rp_z2 ? 1 : 0;
    // The fill flags are kept even when no block is flat. If there is no room for them the valid
    // mark stays off and the fill covers the whole display.
    if (rp_room(&s_rp_fill_bits[k], &s_rp_fill_cap[k], static_cast<size_t>(bw) * bh)) {
        for (int i = 0; i < bw * bh; ++i) s_rp_fill_bits[k][i] = s_rp_flags[4 * i + 1] > 127 ? 1 : 0;
        s_rp_fill_valid[k] = 1;
    }
    return flat;
}

// From the flags: the flat blocks' quads (six grid points each) into s_rp_bq and the indices of
// every cell of the other blocks into s_rp_cells (*n indices); false when the room cannot be had.
bool rp_block_lists(int w, int h, size_t* n) {
    // Uses the block counts and flags left by rp_flat_blocks, which must have run just before with
    // the same size.
    const int bw = s_rp_fw, bh = s_rp_fh;
    const u32 cols = static_cast<u32>(w + 1);
    size_t quads = 0, cells = 0;
    for (int i = 0; i < bw * bh; ++i) {
        const bool flat = s_rp_flags[4 * i] > 127;
        const int bx = i % bw, by = i / bw;
        const int i0 = bx * k_rp_block, j0 = by * k_rp_block;
        // Edge blocks are cut to the display: at width 330 the last block runs from 320 to 330,
        // ten cells wide.
        const int i1 = std::min(i0 + k_rp_block, w), j1 = std::min(j0 + k_rp_block, h);
        if (flat) {
            if (!rp_room(&s_rp_bq, &s_rp_bq_cap, 12 * (quads + 1))) return false;
            const float x0 = static_cast<float>(i0), y0 = static_cast<float>(j0);
            const float x1 = static_cast<float>(i1), y1 = static_cast<float>(j1);
            const float q[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
            std::memcpy(s_rp_bq + 12 * quads++, q, sizeof q);
            continue;
        }
        // Room for the whole block is taken before its cells are written. A full block needs 16 *
        // 16 * 6 = 1536 indices.
        if (!rp_room(&s_rp_cells, &s_rp_cells_cap, cells + 6 * static_cast<size_t>(i1 - i0) * (j1 - j0)))
            return false;
        for (int j = j0; j < j1; ++j)
            for (int c = i0; c < i1; ++c) {
                // The indices number points across the full grid, not within the block, because
                // the warp's vertex shader recovers column and row by dividing by the grid width.
                const u32 a = static_cast<u32>(j) * cols + static_cast<u32>(c), b = a + 1, d = a + cols, e = d + 1;
                const u32 q[6] = {a, b, d, b, e, d};
                std::memcpy(s_rp_cells + cells, q, sizeof q);
                cells += 6;
            }
    }
    *n = cells;
    return true;
}

// The fill's quads (normalised coordinates of the display rectangle) over the blocks of buffer
// k (0 newer, 1 older) the fill does not leave to the warp, into s_rp_bq; their number, or -1
// when this frame's warp left no flags for that buffer (the fill covers everything).
int rp_fill_quads(int k, int w, int h) {
    // Zero and -1 differ: 0 means that nothing needs filling, while -1 sends the caller to the
    // full-screen fill. Reusing s_rp_bq is fine at this stage, because the warps have already
    // uploaded their quads from it.
    if (!s_rp_fill_valid[k] || !s_rp_fillq_prog || s_rp_fw <= 0 || s_rp_fh <= 0) return -1;
    int quads = 0;
    for (int i = 0; i < s_rp_fw * s_rp_fh; ++i) {
        if (s_rp_fill_bits[k][i]) continue;
        if (!rp_room(&s_rp_bq, &s_rp_bq_cap, 12 * static_cast<size_t>(quads + 1))) return -1;
        const int bx = i % s_rp_fw, by = i / s_rp_fw;
        // At width 320, block 1 runs from 16 / 320 * 2 - 1 = -0.9 to -0.8. These coordinates are
        // relative to the viewport, which must still be the display rectangle when they are drawn.
        const float x0 = static_cast<float>(bx * k_rp_block) / w * 2 - 1;
        const float y0 = static_cast<float>(by * k_rp_block) / h * 2 - 1;
        const float x1 = static_cast<float>(std::min((bx + 1) * k_rp_block, w)) / w * 2 - 1;
        const float y1 = static_cast<float>(std::min((by + 1) * k_rp_block, h)) / h * 2 - 1;
        const float q[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
        std::memcpy(s_rp_bq + 12 * quads++, q, sizeof q);
    }
    return quads;
}

// One frame warped into the target (bound, with its viewport, depth and stencil state set): the
// flat blocks are found first; unless every block is flat the grid points are warped once into
// the grid texture and the other blocks' cells (or the whole grid) drawn; then the flat blocks.
void rp_warp(const RpDepthBuffer& b, GLuint src_tex, const float* views, const float* M12, int w, int h, float wo,
             int S, GLuint target, int vx, int vy) {
    // The flag and grid passes draw into textures of their own, where the target's depth, stencil
    // and scissor settings would reject fragments. Depth and stencil are remembered and put back;
    // the scissor is switched on again in any case, since the caller draws with it.
    GLint depth_on = 0, stencil_on = 0;
    p_glGetIntegerv(GL_DEPTH_TEST, &depth_on);
    p_glGetIntegerv(GL_STENCIL_TEST, &stencil_on);
    p_glDisable(GL_DEPTH_TEST);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    u32 flat = rp_flat_blocks(b, views, M12, w, h, wo, S);
    size_t cells = 0;
    // Without room for the lists, setting flat to 0 falls back to drawing the complete grid, which
    // gives the picture without the shortcut.
    if (flat && !rp_block_lists(w, h, &cells)) flat = 0;
    s_rp_flat_drawn = flat;
    // If all blocks are flat there are no cells left, and the pass that warps each grid point can
    // be left out.
    const bool grid = !flat || cells;
    if (grid) {
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_rp_gfbo);
        p_glViewport(0, 0, w + 1, h + 1);
        p_glUseProgram(s_rp_grid_prog);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, b.tex);
        set_warp_uniforms(s_rpu_grid, 0, b.w, b.h, wo, views, M12);
        p_glBindVertexArray(s_empty_vao);
        p_glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // The flag and grid passes changed the framebuffer and viewport, so the target's are set again
    // before any colour is drawn.
    p_glBindFramebuffer(GL_FRAMEBUFFER, target);
    p_glViewport(vx, vy, w * S, h * S);
    p_glEnable(GL_SCISSOR_TEST);
    if (depth_on) p_glEnable(GL_DEPTH_TEST);
    if (stencil_on) p_glEnable(GL_STENCIL_TEST);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, src_tex);
    if (grid) {
        p_glUseProgram(s_rp_warp_prog);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, s_rp_gtex);
        p_glUniform1i(s_rpu_warp.w, 0);
        p_glUniform1i(s_rpu_warp.src, 1);
        p_glUniform2f(s_rpu_warp.grid, static_cast<float>(w + 1), static_cast<float>(h + 1));
        p_glUniform2f(s_rpu_warp.size, static_cast<float>(w), static_cast<float>(h));
        p_glUniform2f(s_rpu_warp.srcorg, 0.0f, 0.0f);
        p_glUniform1f(s_rpu_warp.S, static_cast<float>(S));
        p_glUniform1i(s_rpu_warp.dbg, s_rp_debug);
        if (!flat) {
            p_glBindVertexArray(s_rp_grid_vao);
            p_glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(w) * h * 6, GL_UNSIGNED_INT, nullptr);
            p_glBindVertexArray(0);
            // With no flat blocks the whole grid has been drawn, so the quads below are not
            // needed. The textures still bound are released by fg_reproject.
            return;
        }
        // Bound before the upload, because the element buffer that glBufferData fills is the one
        // recorded in this vertex array.
        p_glBindVertexArray(s_rp_cell_vao);
        p_glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(u32) * cells), s_rp_cells,
                       GL_STREAM_DRAW);
        p_glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cells), GL_UNSIGNED_INT, nullptr);
    }
    p_glUseProgram(s_rp_block_prog);
    // Depth goes on unit 2, as unit 0 may still hold the grid texture and unit 1 holds the
    // picture. The block shader warps its corners itself and so needs the depth directly.
    p_glActiveTexture(GL_TEXTURE2);
    p_glBindTexture(GL_TEXTURE_2D, b.tex);
    set_warp_uniforms(s_rpu_block.warp, 2, b.w, b.h, wo, views, M12);
    p_glUniform2f(s_rpu_block.size, static_cast<float>(w), static_cast<float>(h));
    p_glUniform1i(s_rpu_block.src, 1);
    p_glUniform2f(s_rpu_block.srcorg, 0.0f, 0.0f);
    p_glUniform1f(s_rpu_block.S, static_cast<float>(S));
    p_glUniform1i(s_rpu_block.dbg, s_rp_debug);
    p_glBindVertexArray(s_rp_block_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_rp_block_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(float) * 12 * flat), s_rp_bq, GL_STREAM_DRAW);
    // Blocks are drawn in the same depth and stencil state as the cells, so the order of the two
    // draws does not decide which surface is in front.
    p_glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(6 * flat));
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
    p_glBindVertexArray(0);
    p_glActiveTexture(GL_TEXTURE2);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
}

}  // namespace

int fg_reproject(const RpList& pb, const RpList& pa, double t, unsigned target, int x, int y, int w, int h, float wo,
                 int S, u64 flips) {
    // Returns 1 when the image was drawn. On failure it returns 0 and counts a fallback, with the
    // saved state restored; a late failure may already have copied a picture into the target, so
    // the caller has to draw over it.
    GLint vp[4], sc[4];
    p_glGetIntegerv(GL_VIEWPORT, vp);
    p_glGetIntegerv(GL_SCISSOR_BOX, sc);
    const auto enabled = [](GLenum cap) {
        GLint v = 0;
        p_glGetIntegerv(cap, &v);
        return v != 0;
    };
    const bool had_scissor = enabled(GL_SCISSOR_TEST), had_blend = enabled(GL_BLEND), had_stencil = enabled(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    // Viewport, scissor, blend and stencil switches return to their saved values. The framebuffer
    // goes to 0 and the depth test to off, whatever they were before.
    const auto restore = [&] {
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        p_glViewport(vp[0], vp[1], vp[2], vp[3]);
        p_glScissor(sc[0], sc[1], sc[2], sc[3]);
        if (had_scissor) p_glEnable(GL_SCISSOR_TEST);
        if (had_blend) p_glEnable(GL_BLEND);
        if (had_stencil) p_glEnable(GL_STENCIL_TEST);
        p_glDisable(GL_DEPTH_TEST);
        p_glActiveTexture(GL_TEXTURE0);
    };
    const auto fallback = [&] {
        restore();
        ++s_rp_fallback;
        return 0;
    };
    // Resources are checked first, since a failed build also switches the method off. Zero sizes
    // would otherwise divide by zero in the block coordinates.
    if (!rp_resources() || w <= 0 || h <= 0 || S < 1) return fallback();
    // 1. View centres and the largest view.
    RpViews rv{};
    double sums[k_fg_max_views][4] = {};
    for (u32 i = 0; pb.verdicts && i < pb.prims->count; ++i) {
        const FgPrim& p = pb.prims->items[i];
        for (int k = 0; k < 3; ++k) {
            const FgVertexVerdict& v = pb.verdicts[3 * i + k];
            if (v.state != k_fg_v_camera || v.view < 0 || v.view >= k_fg_max_views) continue;
            const double z = p.src[k][2], H = p.h[k];
            if (z < 1 || !(H > 0)) continue;
            double* s = sums[v.view];
            // Solves the projection x = X * H / Z + centre for the centre. A vertex at X = 200, Z
            // = 1000 with H = 320 drawn at x = 224 gives 224 - 64 = 160. Averaging over the
            // camera's vertices evens out rounding in the recorded positions.
            s[0] += p.x[k] - p.src[k][0] * H / z, s[1] += p.y[k] - p.src[k][1] * H / z, s[2] += H, s[3] += 1;
        }
    }
    for (int v = 0; v < k_fg_max_views; ++v) {
        float* o = rv.view + 4 * v;
        if (sums[v][3] > 0) {
            o[0] = static_cast<float>(sums[v][0] / sums[v][3]), o[1] = static_cast<float>(sums[v][1] / sums[v][3]);
            o[2] = static_cast<float>(sums[v][2] / sums[v][3]), o[3] = 1;
        } else {
            // A view without samples gets distance 1, so a division by it stays finite, and a zero
            // flag so that rp_centred rejects it.
            o[0] = o[1] = 0, o[2] = 1, o[3] = 0;
        }
    }
    double areas[k_fg_max_views] = {};
    for (u32 v = 0; v < s_fg_fit.views && v < static_cast<u32>(k_fg_max_views); ++v) {
        const float* a = s_fg_fit.view[v].area;
        areas[v] = std::max(0.0, double(a[2]) - a[0]) * std::max(0.0, double(a[3]) - a[1]);
        rv.largest = std::max(rv.largest, areas[v]);
    }
    // If the largest view is 320 by 240, or 76800, the limit is 11520: a 120 by 90 view is small
    // and a 160 by 90 view is not.
    for (int v = 0; v < k_fg_max_views; ++v) rv.small[v] = static_cast<u32>(v) < s_fg_fit.views && areas[v] < 0.15 * rv.largest;
    // 3. Sources.
    int sb = -1;
    // Looks for the kept picture of the newer list at exactly this scale and size. Without it
    // there is nothing to warp, and the call falls back before the target is touched.
    for (int s = 0; s < 2; ++s)
        if (s_rp_ls_li[s] == pb.li && s_rp_ls_fbo[s] && s_rp_ls_scale[s] == S && s_rp_ls_w[s] == w * S &&
            s_rp_ls_h[s] == h * S)
            sb = s;
    if (sb < 0) return fallback();
    const int sa = sb ^ 1;
    // The other slot counts only if it really holds the older list at the same size and scale. If
    // not, the image is made from the newer frame alone.
    const bool pa_usable = s_rp_ls_fbo[sa] && s_rp_ls_li[sa] == pa.li && s_rp_ls_w[sa] == w * S &&
                           s_rp_ls_h[sa] == h * S && s_rp_ls_scale[sa] == S;
    // The nearer picture in time is laid down first, unwarped. It shows through wherever the warps
    // leave holes and for class 2, which neither the warp nor the fill draws.
    const int base = pa_usable && t < 0.5 ? sa : sb;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_rp_ls_fbo[base]);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    p_glBlitFramebuffer(0, 0, w * S, h * S, x * S, y * S, (x + w) * S, (y + h) * S, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The moved-overlay flags of the newer list.
    if (s_rp_needle_n < pb.prims->count || !s_rp_needle) {
        // At least one byte is requested, so an empty list does not turn realloc into a zero-size
        // call.
        u8* f = static_cast<u8*>(std::realloc(s_rp_needle, std::max<u32>(pb.prims->count, 1)));
        if (!f) return fallback();
        s_rp_needle = f;
    }
    s_rp_needle_n = pb.prims->count;
    // Flags start at zero, so without a valid older list no element counts as moved.
    std::memset(s_rp_needle, 0, std::max<u32>(s_rp_needle_n, 1));
    if (pa.valid) fg_hud_match(pb.prims, pa.prims, 24.0f, s_rp_needle);
    // 4 to 6. The newer depth-class buffer, kept across the in-between frames of one pair.
    const u64 key = (static_cast<u64>(pb.li) + 4 * flips) * 1024 + static_cast<u64>(w);
    if (!(s_rp_z.fbo && s_rp_z.key == key && s_rp_z.w == 2 * w && s_rp_z.h == 2 * h)) {
        if (!rp_buffer_ensure(&s_rp_z, 2 * w, 2 * h)) return fallback();
        const u64 t0 = rt_now_ns();
        s_rp_vn = 0;
        const float pzs = rp_pz_scale(pb.prims);
        s_rp_pzs_last = pzs;
        // A failure here keeps the old key, which still describes the buffer, as nothing has been
        // drawn into it yet.
        if (!rp_newer_vertices(pb, pa, rv, pzs)) return fallback();
        rp_depth_pass(s_rp_z);
        s_rp_zn = s_rp_vn;
        s_rp_z.key = key;
        s_rp_t_z = static_cast<double>(rt_now_ns() - t0) * 1e-6;
    }
    // 7. The older depth-class buffer.
    bool older = false;
    // Close to t = 1 the newer frame suffices. Both warps share one set of view centres and one
    // wide offset, so the older frame can take part only if its offset is the same.
    if (t < 0.999 && pa_usable && pa.valid && pa.wide_off == pb.wide_off) {
        // Includes the newer buffer's key because the older classes come from the newer frame's
        // verdicts. The added 1 keeps it from ever being 0 in normal use, the value that marks the
        // buffer as not drawn.
        const u64 key2 = static_cast<u64>(pa.li) + 8 * key + 1;
        older = s_rp_z2.fbo && s_rp_z2.key == key2 && s_rp_z2.w == 2 * w && s_rp_z2.h == 2 * h;
        if (!older) {
            s_rp_z2.key = 0;
            bool ok = rp_buffer_ensure(&s_rp_z2, 2 * w, 2 * h);
            // pb's vertices by source id, for the older frame's classes.
            const u32 need = 3 * pb.prims->count;
            if (ok && need > s_rp_vm_cap) {
                RpVm* m = static_cast<RpVm*>(std::realloc(s_rp_vm, sizeof(RpVm) * need));
                ok = m != nullptr;
                if (m) s_rp_vm = m, s_rp_vm_cap = need;
            }
            if (ok) {
                s_rp_vm_n = 0;
                // Vertices without a source id are left out, so zero never enters the table. Room
                // for three entries per primitive is therefore enough.
                for (u32 i = 0; pb.verdicts && i < pb.prims->count; ++i)
                    for (int k = 0; k < 3; ++k)
                        if (pb.prims->items[i].src_id[k])
                            s_rp_vm[s_rp_vm_n++] = RpVm{pb.prims->items[i].src_id[k], pb.verdicts[3 * i + k].state,
                                                        pb.verdicts[3 * i + k].view};
                std::qsort(s_rp_vm, s_rp_vm_n, sizeof(RpVm), rp_vm_cmp);
                s_rp_vn = 0;
                ok = rp_older_vertices(pa, rv, rp_pz_scale(pa.prims));
            }
            // Trouble with the older buffer is not fatal: older stays false and the newer frame is
            // warped on its own.
            if (ok) {
                rp_depth_pass(s_rp_z2);
                s_rp_z2.key = key2;
                older = true;
            } else {
                s_rp_z2.key = 0;
            }
        }
    }
    // 8. The warps into the target.
    if (!rp_grid_ensure(w, h)) return fallback();
    s_rp_fill_valid[0] = s_rp_fill_valid[1] = 0;
    const u64 w0 = rt_now_ns();
    float Mb[48], Ma[48];
    // Both sets of rows aim at the same moment t, one from the newer frame and one from the older,
    // so the two warped pictures line up.
    rp_motion_rows(false, t, Mb);
    rp_motion_rows(true, t, Ma);
    p_glBindFramebuffer(GL_FRAMEBUFFER, target);
    p_glViewport(x * S, y * S, w * S, h * S);
    p_glScissor(x * S, y * S, w * S, h * S);
    p_glEnable(GL_SCISSOR_TEST);
    p_glClearDepth(1.0);
    p_glClearStencil(0);
    p_glDepthMask(GL_TRUE);
    p_glStencilMask(0xFF);
    // The scissor limits this clear to the display rectangle, and the masks set just before let it
    // reach all depth and stencil bits.
    p_glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glEnable(GL_DEPTH_TEST);
    p_glDepthFunc(GL_LESS);
    p_glEnable(GL_STENCIL_TEST);
    const GLuint tb = s_rp_ls_tex[sb], ta = s_rp_ls_tex[sa];
    const float wof = wo;
    // At t near 0 with the older frame available no warp is needed, because the copy already in
    // the target is the older picture itself.
    if (!older || t > 0.001) {
        const bool newer_first = !older || t >= 0.5;
        // The first warp marks each pixel it draws with stencil 1. Discarded fragments leave the
        // 0, and those pixels are the ones the second warp may draw.
        p_glStencilFunc(GL_ALWAYS, 1, 0xFF);
        p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        if (newer_first)
            rp_warp(s_rp_z, tb, rv.view, Mb, w, h, wof, S, target, x * S, y * S);
        else
            rp_warp(s_rp_z2, ta, rv.view, Ma, w, h, wof, S, target, x * S, y * S);
        if (older) {
            // The second frame's depths are compared only among themselves. Which frame wins a
            // pixel is decided by the stencil, not by depth, so the picture nearer in time has
            // priority.
            p_glClear(GL_DEPTH_BUFFER_BIT);
            p_glStencilFunc(GL_EQUAL, 0, 0xFF);
            p_glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            if (newer_first)
                rp_warp(s_rp_z2, ta, rv.view, Ma, w, h, wof, S, target, x * S, y * S);
            else
                rp_warp(s_rp_z, tb, rv.view, Mb, w, h, wof, S, target, x * S, y * S);
        }
    }
    if (older) ++s_rp_older_frames;
    // 9. The fill.
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_DEPTH_TEST);
    const bool older_fill = older && t < 0.5;
    // Over the blocks whose every fill texel is left to the warp the fill has nothing to do.
    const int quads = s_rp_debug == 2 ? -1 : rp_fill_quads(older_fill ? 1 : 0, w, h);
    const bool by_quads = quads >= 0;
    const auto& fu = by_quads ? s_rpu_fillq : s_rpu_fill;
    p_glUseProgram(by_quads ? s_rp_fillq_prog : s_rp_fill_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, older_fill ? s_rp_z2.tex : s_rp_z.tex);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, older_fill ? ta : tb);
    p_glActiveTexture(GL_TEXTURE2);
    // With no other picture the main one is bound instead, so the sampler has a texture in either
    // case; u_has_prev tells the shader whether to read it.
    p_glBindTexture(GL_TEXTURE_2D, s_rp_ls_fbo[sa] ? ta : tb);
    p_glUniform1i(fu.z, 0);
    p_glUniform1i(fu.src, 1);
    p_glUniform1i(fu.prev, 2);
    // The other picture is offered only while filling from the newer frame. When the older one is
    // already the source, class 3 takes its texels from there.
    p_glUniform1i(fu.has_prev, s_rp_ls_fbo[sa] && !older_fill && !s_rp_noprev ? 1 : 0);
    p_glUniform2f(fu.org, static_cast<float>(x * S), static_cast<float>(y * S));
    p_glUniform2f(fu.srcorg, 0.0f, 0.0f);
    p_glUniform1f(fu.S, static_cast<float>(S));
    p_glUniform1i(fu.dbg, s_rp_debug);
    if (!by_quads) {
        p_glBindVertexArray(s_empty_vao);
        // Also the path when the warps were skipped at t near 0, since no flags were written then.
        p_glDrawArrays(GL_TRIANGLES, 0, 3);
    } else if (quads > 0) {
        p_glBindVertexArray(s_rp_block_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_rp_block_vbo);
        p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(float) * 12 * quads), s_rp_bq,
                       GL_STREAM_DRAW);
        p_glDrawArrays(GL_TRIANGLES, 0, 6 * quads);
        p_glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // 10.
    s_rp_t_w = static_cast<double>(rt_now_ns() - w0) * 1e-6;
    // The textures are unbound from all three units so that later passes do not find them there,
    // for instance while one of them is being drawn into.
    p_glActiveTexture(GL_TEXTURE2);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glUseProgram(0);
    p_glBindVertexArray(0);
    restore();
    ++s_rp_frames;
    return 1;
}
