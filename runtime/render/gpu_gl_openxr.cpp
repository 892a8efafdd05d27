// OpenGL back end: the headset. The mod OpenXR entries over the OpenXR module, the two copies that
// fill the eye swapchain images (the current stereo pair with its posed surfaces, or the flat
// window picture), the colour pass between the renderer's sRGB-encoded images and the swapchain's
// format, the flat picture as a head-locked panel and whether the window mirrors the headset.
// Everything here runs on the thread that holds the GL context.
#include <SDL.h>

#include <cmath>
#include <cstring>

#include "psx_mod_plugin.h"
#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/enhance/frame_trace.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/render_thread.h"
#include "runtime/xr/psx_openxr.h"

// Holds -2 until xr_mirror_active() first reads the setting, then keeps the parsed mode. The
// environment is not looked at again while the value is anything else, and 0 means the window does
// not mirror.
i32 s_xr_mirror = -2;

namespace {

// The few GL calls only this file needs, fetched on first use.
struct XrGlExtra {
    // Set before the lookups, so an entry the driver lacks is not searched for again on each copy;
    // gl_openxr_shutdown() clears it.
    int tried = 0;
    PFNGLREADBUFFERPROC read_buffer = nullptr;
    PFNGLGETTEXPARAMETERIVPROC get_tex_parameter = nullptr;
} s_xr_gl;

// Both copies ask this before they save any state, because XrCopyState::restore() calls
// read_buffer without testing it. One missing entry makes the whole answer false, and the copy
// then returns 0 with nothing changed.
bool xr_gl_ready() {
    if (!s_xr_gl.tried) {
        s_xr_gl.tried = 1;
        s_xr_gl.read_buffer = reinterpret_cast<PFNGLREADBUFFERPROC>(SDL_GL_GetProcAddress("glReadBuffer"));
        s_xr_gl.get_tex_parameter =
            reinterpret_cast<PFNGLGETTEXPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetTexParameteriv"));
    }
    return s_xr_gl.read_buffer && s_xr_gl.get_tex_parameter;
}

// Compared with the swapchain format the OpenXR module reports. A match means sRGB-encoded values
// can be stored as they are; any other format is treated as linear and gets the decoding shader.
constexpr GLenum k_srgb8_alpha8 = 0x8C43;

// ---- Renderer state of the headset ----
int s_native_surface_enabled = 0, s_native_surface_pending = 0;
int s_native_surface_rect[4] = {};  // x, y, w, h in the window's GL pixels (origin bottom left)
double s_native_surface_distance = 0.0, s_native_surface_width = 0.0, s_native_surface_units = 0.0;
GLuint s_xr_color_prog = 0, s_xr_native_tex = 0;
// Size of the storage last given to s_xr_native_tex. It is 0 x 0 until the first allocation, so
// the first copy always allocates.
int s_xr_native_tw = 0, s_xr_native_th = 0;
GLint s_xr_color_uv = -1, s_xr_color_tex = -1, s_xr_color_gamma = -1, s_xr_color_linear = -1;
GLuint s_xr_surface_program = 0, s_xr_surface_vao = 0, s_xr_surface_vbo = 0, s_xr_surface_tex[2] = {};
GLint s_xr_surface_sampler = -1;
int s_xr_program_failed = 0, s_xr_surface_failed = 0;
// Id of the stereo pair that was current at begin, 0 if there was none. The end entry compares
// against it to tell a newly rendered pair from one already shown.
u64 s_xr_begin_pair = 0;

// ---- Programs ----
const char* const k_xr_color_vs = R"(#version 330 core
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));
}
)";
// The order matters: gamma is applied to the encoded value, and only then is the result decoded to
// linear. With gamma 1 and u_linear set, 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
// Values up to 0.04045 take the straight segment, since mix() picks `lo` where the comparison
// gives 1.
const char* const k_xr_color_fs = R"(#version 330 core
uniform sampler2D u_tex;
uniform float u_gamma;
uniform int u_linear;
in vec2 v_uv;
out vec4 o_color;
void main() {
    vec4 c = texture(u_tex, v_uv);
    if (u_gamma != 1.0) c.rgb = pow(max(c.rgb, vec3(0.0)), vec3(1.0 / u_gamma));
    if (u_linear != 0) {
        vec3 lo = c.rgb / 12.92;
        vec3 hi = pow((c.rgb + 0.055) / 1.055, vec3(2.4));
        c.rgb = mix(hi, lo, vec3(lessThanEqual(c.rgb, vec3(0.04045))));
    }
    o_color = c;
}
)";
// Y is negated because the eye images are stored upside down relative to the swapchain image:
// xr_copy_eye() flips them on the way out, which turns the surfaces upright again. The mirrored
// winding does no harm, as face culling is off during the draw.
const char* const k_xr_surface_vs = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
void main() {
    gl_Position = vec4(a_pos.x, -a_pos.y, a_pos.z, a_pos.w);
    v_uv = a_uv;
}
)";
// No colour conversion here: the surface's pixels are blended into the eye image as encoded
// values, and the later copy decodes picture and surface together when the swapchain is linear.
const char* const k_xr_surface_fs = R"(#version 330 core
uniform sampler2D u_tex;
in vec2 v_uv;
out vec4 o_color;
void main() { o_color = texture(u_tex, v_uv); }
)";

// Builds `program` on first use and hands it to `on_built` then; a failed build is not tried again
// (`failed` stays set until shutdown).
bool xr_program_once(GLuint& program, int& failed, const char* vs, const char* fs, void (*on_built)(GLuint)) {
    // An existing program wins over the failure flag, so the usual path costs one test. `on_built`
    // runs exactly once per successful build, which is why uniform lookups and object creation can
    // live there without guards of their own.
    if (program) return true;
    if (failed) return false;
    program = build_program_ex(vs, fs, 0);
    if (!program) {
        failed = 1;
        return false;
    }
    on_built(program);
    return true;
}

void xr_color_uniforms(GLuint program) {
    s_xr_color_uv = p_glGetUniformLocation(program, "u_uv_rect");
    s_xr_color_tex = p_glGetUniformLocation(program, "u_tex");
    s_xr_color_gamma = p_glGetUniformLocation(program, "u_gamma");
    s_xr_color_linear = p_glGetUniformLocation(program, "u_linear");
}
bool xr_color_program() {
    return xr_program_once(s_xr_color_prog, s_xr_program_failed, k_xr_color_vs, k_xr_color_fs, xr_color_uniforms);
}

// The surface program's sampler, vertex array, buffer and the two eye textures.
void xr_surface_setup(GLuint program) {
    // Creates everything the posed surfaces need in one go, so a nonzero program implies that the
    // other objects were generated too. The buffer binding is left changed; the caller has already
    // saved it and puts it back.
    s_xr_surface_sampler = p_glGetUniformLocation(program, "u_tex");
    p_glGenVertexArrays(1, &s_xr_surface_vao);
    p_glGenBuffers(1, &s_xr_surface_vbo);
    p_glGenTextures(2, s_xr_surface_tex);
    p_glBindVertexArray(s_xr_surface_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_xr_surface_vbo);
    p_glEnableVertexAttribArray(0);
    p_glEnableVertexAttribArray(1);
    // A vertex is 24 bytes: four floats of clip position, then two of texture coordinate at byte
    // 16. This must match the six floats per corner that xr_surface_corners() writes.
    p_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
    p_glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
    p_glBindVertexArray(0);
}
bool xr_surface_objects() {
    return xr_program_once(s_xr_surface_program, s_xr_surface_failed, k_xr_surface_vs, k_xr_surface_fs,
                           xr_surface_setup);
}

// ---- Saved GL state ----
GLboolean xr_enabled(GLenum cap) { return p_glIsEnabled(cap); }
void xr_set_enabled(GLenum cap, GLboolean on) {
    if (on)
        p_glEnable(cap);
    else
        p_glDisable(cap);
}
GLuint xr_get(GLenum what) {
    GLint v = 0;
    p_glGetIntegerv(what, &v);
    return static_cast<GLuint>(v);
}

// The framebuffer bindings, scissor and sRGB enables the copies touch.
struct XrCopyState {
    // Narrower than XrDrawState on purpose of scope: xr_color_draw() saves the program, texture
    // and viewport state it changes itself, so a copy only has to cover what it touches around
    // that call.
    GLboolean scissor, srgb;
    GLuint read_fbo, draw_fbo;
    GLint read_buffer;
    void save() {
        scissor = xr_enabled(GL_SCISSOR_TEST);
        srgb = xr_enabled(GL_FRAMEBUFFER_SRGB);
        read_fbo = xr_get(GL_READ_FRAMEBUFFER_BINDING);
        draw_fbo = xr_get(GL_DRAW_FRAMEBUFFER_BINDING);
        read_buffer = static_cast<GLint>(xr_get(GL_READ_BUFFER));
    }
    void restore() const {
        // The driver's own bind: the saved names are real ones, not the window's stand-in.
        p_glBindFramebuffer_raw(GL_READ_FRAMEBUFFER, read_fbo);
        // The read buffer is a property of the framebuffer bound for reading, so this has to
        // follow the bind above. In the other order the saved value would be written to the copy's
        // source framebuffer.
        s_xr_gl.read_buffer(static_cast<GLenum>(read_buffer));
        p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, draw_fbo);
        xr_set_enabled(GL_SCISSOR_TEST, scissor);
        xr_set_enabled(GL_FRAMEBUFFER_SRGB, srgb);
    }
};

// A framebuffer on `texture` bound for drawing; 0 (nothing left bound) when incomplete.
GLuint xr_target_fbo(GLuint texture) {
    // The caller owns the returned framebuffer and deletes it once the copy is done. The draw
    // binding is changed on success and on failure alike, so callers save it first and restore it
    // even when they get 0.
    GLuint fbo = 0;
    p_glGenFramebuffers(1, &fbo);
    p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, fbo);
    p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (p_glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        p_glDeleteFramebuffers(1, &fbo);
        return 0;
    }
    return fbo;
}

// Empties the error queue before a copy, so errors left by earlier drawing are not counted against
// it. The limit of 64 keeps a context that reports errors without end from hanging the thread.
void xr_drain_errors() {
    for (int i = 0; i < 64 && p_glGetError() != GL_NO_ERROR; ++i) {
    }
}
// Keeps reading after the first error, so that none of the copy's errors remain for whoever calls
// glGetError next.
bool xr_no_errors() {
    bool clean = true;
    for (int i = 0; i < 64; ++i) {
        if (p_glGetError() == GL_NO_ERROR) break;
        clean = false;
    }
    return clean;
}

// Draws `texture` over the whole bound draw framebuffer at width x height.
bool xr_color_draw(GLuint texture, int width, int height, int flip, float gamma, int linear) {
    // Fails before any state is touched, so a false result needs no cleanup here. The vertex array
    // carries no data for this shader, but a core profile refuses to draw without one bound.
    if (!xr_color_program() || !s_present_vao) return false;
    const GLuint program = xr_get(GL_CURRENT_PROGRAM), vao = xr_get(GL_VERTEX_ARRAY_BINDING);
    GLint viewport[4] = {};
    p_glGetIntegerv(GL_VIEWPORT, viewport);
    // The active unit is recorded before switching to unit 0, and the texture binding is queried
    // after it, because that query answers for the active unit only.
    const GLenum active = xr_get(GL_ACTIVE_TEXTURE);
    p_glActiveTexture(GL_TEXTURE0);
    const GLuint bound = xr_get(GL_TEXTURE_BINDING_2D);
    GLint min_filter = GL_NEAREST, mag_filter = GL_NEAREST;
    if (bound) {
        s_xr_gl.get_tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
        s_xr_gl.get_tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    }
    GLint mask[4] = {1, 1, 1, 1};
    p_glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    const GLboolean blend = xr_enabled(GL_BLEND), depth = xr_enabled(GL_DEPTH_TEST),
                    stencil = xr_enabled(GL_STENCIL_TEST), cull = xr_enabled(GL_CULL_FACE);

    p_glBindTexture(GL_TEXTURE_2D, texture);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_DEPTH_TEST);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_CULL_FACE);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glViewport(0, 0, width, height);
    p_glUseProgram(s_xr_color_prog);
    // The vertex shader hands the rectangle's w to the bottom edge and its y to the top. With flip
    // the bottom samples v = 1, which reverses the rows; without it the swapped rectangle cancels
    // the shader's own 1 - p.y and the bottom samples v = 0.
    if (flip)
        p_glUniform4f(s_xr_color_uv, 0.0f, 0.0f, 1.0f, 1.0f);
    else
        p_glUniform4f(s_xr_color_uv, 0.0f, 1.0f, 1.0f, 0.0f);
    p_glUniform1i(s_xr_color_tex, 0);
    p_glUniform1f(s_xr_color_gamma, gamma);
    p_glUniform1i(s_xr_color_linear, linear ? 1 : 0);
    p_glBindVertexArray(s_present_vao);
    // Vertex ids 0, 1 and 2 give p = (0,0), (2,0) and (0,2), so the corners lie at clip (-1,-1),
    // (3,-1) and (-1,3). The single triangle covers the whole viewport, with no diagonal seam, and
    // the excess is clipped away.
    p_glDrawArrays(GL_TRIANGLES, 0, 3);

    p_glBindVertexArray(vao);
    p_glUseProgram(program);
    // Still on unit 0 here; the caller's active unit comes back only after this, or the old
    // texture would be bound to the wrong unit.
    p_glBindTexture(GL_TEXTURE_2D, bound);
    if (bound) {
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    }
    p_glActiveTexture(active);
    p_glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    p_glColorMask(mask[0] != 0, mask[1] != 0, mask[2] != 0, mask[3] != 0);
    xr_set_enabled(GL_BLEND, blend);
    xr_set_enabled(GL_DEPTH_TEST, depth);
    xr_set_enabled(GL_STENCIL_TEST, stencil);
    xr_set_enabled(GL_CULL_FACE, cull);
    return true;
}

// ---- Posed surfaces ----
void xr_quat_rotate(const double q[4], const double v[3], double out[3]) {
    // v + 2 w (u x v) + 2 u x (u x v), u the vector part.
    const double ux = q[0], uy = q[1], uz = q[2], w = q[3];
    // (tx, ty, tz) is 2 (u x v), shared by both remaining terms. The quaternion must have unit
    // length, otherwise the result is scaled as well. For q = (0, 0.7071, 0, 0.7071), a quarter
    // turn about y, v = (0, 0, -1) gives tx = -1.4142 and the result (-1, 0, 0).
    const double tx = 2.0 * (uy * v[2] - uz * v[1]);
    const double ty = 2.0 * (uz * v[0] - ux * v[2]);
    const double tz = 2.0 * (ux * v[1] - uy * v[0]);
    out[0] = v[0] + w * tx + (uy * tz - uz * ty);
    out[1] = v[1] + w * ty + (uz * tx - ux * tz);
    out[2] = v[2] + w * tz + (ux * ty - uy * tx);
}

// Everything the surface draw changes, as it found it.
struct XrDrawState {
    // The array buffer binding is stored apart from the vertex array, because GL does not keep it
    // as part of the vertex array object.
    GLuint program, vao, array_buffer, tex0, draw_fbo, unpack_buffer;
    GLenum active;
    GLint viewport[4], mask[4];
    GLint blend_src_rgb, blend_dst_rgb, blend_src_alpha, blend_dst_alpha, blend_eq_rgb, blend_eq_alpha;
    GLint unpack_alignment, unpack_row_length, unpack_skip_rows, unpack_skip_pixels;
    GLboolean enables[6];
    static constexpr GLenum k_caps[6] = {GL_BLEND,        GL_DEPTH_TEST,   GL_STENCIL_TEST,
                                         GL_CULL_FACE,    GL_SCISSOR_TEST, GL_FRAMEBUFFER_SRGB};
    // Does more than record: it leaves texture unit 0 active and all six capabilities disabled.
    // The surface draw relies on both, since it binds textures without choosing a unit and only
    // turns blending back on. Each save() therefore needs its restore() on every way out.
    void save() {
        program = xr_get(GL_CURRENT_PROGRAM);
        vao = xr_get(GL_VERTEX_ARRAY_BINDING);
        array_buffer = xr_get(GL_ARRAY_BUFFER_BINDING);
        active = xr_get(GL_ACTIVE_TEXTURE);
        p_glActiveTexture(GL_TEXTURE0);
        tex0 = xr_get(GL_TEXTURE_BINDING_2D);
        draw_fbo = xr_get(GL_DRAW_FRAMEBUFFER_BINDING);
        p_glGetIntegerv(GL_VIEWPORT, viewport);
        p_glGetIntegerv(GL_COLOR_WRITEMASK, mask);
        p_glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb);
        p_glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb);
        p_glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_alpha);
        p_glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_alpha);
        p_glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_eq_rgb);
        p_glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_eq_alpha);
        p_glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_alignment);
        p_glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpack_row_length);
        p_glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpack_skip_rows);
        p_glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpack_skip_pixels);
        unpack_buffer = xr_get(GL_PIXEL_UNPACK_BUFFER_BINDING);
        for (int i = 0; i < 6; ++i) {
            enables[i] = xr_enabled(k_caps[i]);
            p_glDisable(k_caps[i]);
        }
    }
    void restore() const {
        p_glUseProgram(program);
        p_glBindVertexArray(vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, array_buffer);
        // The saved texture belongs to unit 0, so that unit is selected for the rebind before the
        // caller's active unit returns.
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, tex0);
        p_glActiveTexture(active);
        p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, draw_fbo);
        p_glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        p_glColorMask(mask[0] != 0, mask[1] != 0, mask[2] != 0, mask[3] != 0);
        p_glBlendFuncSeparate(static_cast<GLenum>(blend_src_rgb), static_cast<GLenum>(blend_dst_rgb),
                              static_cast<GLenum>(blend_src_alpha), static_cast<GLenum>(blend_dst_alpha));
        p_glBlendEquationSeparate(static_cast<GLenum>(blend_eq_rgb), static_cast<GLenum>(blend_eq_alpha));
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_alignment);
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, unpack_row_length);
        p_glPixelStorei(GL_UNPACK_SKIP_ROWS, unpack_skip_rows);
        p_glPixelStorei(GL_UNPACK_SKIP_PIXELS, unpack_skip_pixels);
        p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack_buffer);
        for (int i = 0; i < 6; ++i) xr_set_enabled(k_caps[i], enables[i]);
    }
};

// The six corners of a slot in the eye's clip space (x, y, z, w, u, v each); false to skip it.
bool xr_surface_corners(const PsxOpenXrSurface& s, const PsxOpenXrView& eye, const PsxOpenXrView& other,
                        float out[6][6]) {
    // The four angles are ordered left, right, up, down, and their tangents are the edges of the
    // view at distance 1. Left and down are normally negative, and the two pairs need not be
    // symmetric.
    const double tl = std::tan(static_cast<double>(eye.fov_lrud[0])), tr = std::tan(static_cast<double>(eye.fov_lrud[1]));
    const double tu = std::tan(static_cast<double>(eye.fov_lrud[2])), td = std::tan(static_cast<double>(eye.fov_lrud[3]));
    // Written as negated comparisons so that NaN fails too. All-zero angles give equal tangents
    // and are refused here, which also keeps the divisions by tr - tl and tu - td below away from
    // zero.
    if (!(tl < tr) || !(td < tu)) return false;
    const double centre[3] = {s.position_m[0], s.position_m[1], s.position_m[2]};
    double right[3] = {}, up[3] = {};
    const double q[4] = {s.orientation_xyzw[0], s.orientation_xyzw[1], s.orientation_xyzw[2], s.orientation_xyzw[3]};
    // A billboard ignores its own orientation and turns towards the midpoint between the eyes.
    // Using the midpoint rather than this eye gives both eyes the same panel in space, so the
    // stereo images agree.
    if (s.billboard) {
        double d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = (static_cast<double>(eye.position_m[i]) + static_cast<double>(other.position_m[i])) / 2.0 - centre[i];
        const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // The threshold is a squared length: 0.0004 is 2 cm. Any closer and the direction to the
        // viewer is too short to normalise sensibly.
        if (!std::isfinite(len2) || len2 < 0.0004) return false;
        const double len = std::sqrt(len2);
        for (double& v : d) v /= len;
        // Splits the facing direction into a turn about the vertical axis and a tilt. Straight
        // above or below the panel there is no horizontal part to divide by, so the turn stays at
        // zero and `right` is the x axis.
        const double h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        double c = 1.0, sn = 0.0;
        if (h > 0.0001) {
            c = d[2] / h;
            sn = -d[0] / h;
        }
        right[0] = c;
        right[1] = 0.0;
        right[2] = sn;
        // `up` is the cross product of the facing direction and `right`. As `right` has no
        // vertical part, the panel can tilt but never rolls. A viewer along +x, d = (1, 0, 0),
        // gives right = (0, 0, -1) and up = (0, 1, 0).
        up[0] = d[1] * sn;
        up[1] = d[2] * c - d[0] * sn;
        up[2] = -d[1] * c;
    }
    // The conjugate is the inverse for a unit quaternion, so this turns world directions into the
    // eye's own axes.
    const double eq_inv[4] = {-eye.orientation_xyzw[0], -eye.orientation_xyzw[1], -eye.orientation_xyzw[2],
                              eye.orientation_xyzw[3]};
    static constexpr float k_uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i) {
        const double u = k_uv[i][0], v = k_uv[i][1];
        // The quad is centred on the surface position, and v = 0 is its lower edge. The first row
        // of the uploaded pixels therefore appears at the bottom.
        const double local[3] = {(u - 0.5) * s.width_m, (v - 0.5) * s.height_m, 0.0};
        double world[3];
        if (s.billboard) {
            for (int k = 0; k < 3; ++k) world[k] = local[0] * right[k] + local[1] * up[k];
        } else {
            xr_quat_rotate(q, local, world);
        }
        double rel[3];
        for (int k = 0; k < 3; ++k) rel[k] = world[k] + centre[k] - static_cast<double>(eye.position_m[k]);
        double e[3];
        xr_quat_rotate(eq_inv, rel, e);
        // The eye looks along -z, so a corner has to be more than 2 cm in front. One corner that
        // is not drops the whole surface for this eye; nothing is clipped to the near side.
        if (!std::isfinite(e[2]) || !(e[2] < -0.02)) return false;
        // Off-centre projection, left undivided so that w = -z gives perspective-correct
        // texturing. With tl = -1.2, tr = 0.8 and a corner at x = 0.8, z = -1, this is (1.6 + 0.4)
        // / 2 = 1, exactly the right edge. Depth is a constant 0, which always lies within the
        // clip range.
        out[i][0] = static_cast<float>((2.0 * e[0] + (tl + tr) * e[2]) / (tr - tl));
        out[i][1] = static_cast<float>((2.0 * e[1] + (tu + td) * e[2]) / (tu - td));
        out[i][2] = 0.0f;
        out[i][3] = static_cast<float>(-e[2]);
        out[i][4] = k_uv[i][0];
        out[i][5] = k_uv[i][1];
    }
    return true;
}

// Draws the posed surfaces of this frame into the eye's image of `pair`.
bool xr_surface_draw(int eye, const GlStereoEye& target) {
    PsxOpenXrSurface slot[2] = {};
    bool present[2] = {};
    // A frame without surfaces is a success, not a failure: the eye copy stops when this function
    // returns false.
    for (int i = 0; i < 2; ++i) present[i] = psx_openxr_surface_get(i, &slot[i]) != 0;
    if (!present[0] && !present[1]) return true;
    PsxOpenXrStats st{};
    psx_openxr_stats(&st);
    XrDrawState saved{};
    // Saved before the objects are requested, because their first-use setup changes the vertex
    // array and buffer bindings.
    saved.save();
    if (!xr_surface_objects()) {
        saved.restore();
        return false;
    }
    p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, target.fbo);
    {
        p_glViewport(0, 0, target.w, target.h);
        p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        p_glEnable(GL_BLEND);
        // Colour is mixed by the surface's alpha, while alpha accumulates coverage. A
        // half-transparent texel over an opaque pixel leaves alpha at 0.5 + 1 * 0.5 = 1, so the
        // eye image stays opaque.
        p_glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        // With an unpack buffer bound, glTexImage2D would take the pixel pointer as an offset into
        // that buffer. The unpack settings below describe tightly packed rows for the same upload.
        p_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        p_glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        p_glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        p_glUseProgram(s_xr_surface_program);
        p_glUniform1i(s_xr_surface_sampler, 0);
        p_glBindVertexArray(s_xr_surface_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_xr_surface_vbo);
        for (int i = 0; i < 2; ++i) {
            // A surface without pixels, or one that cannot be projected for this eye, is passed
            // over without failing the other slot or the copy. The second view is needed only for
            // the billboard midpoint.
            if (!present[i] || !slot[i].pixels) continue;
            float v[6][6];
            if (!xr_surface_corners(slot[i], st.views[eye & 1], st.views[(eye & 1) ^ 1], v)) continue;
            p_glBindTexture(GL_TEXTURE_2D, s_xr_surface_tex[i]);
            p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(slot[i].width),
                           static_cast<GLsizei>(slot[i].height), 0, GL_RGBA, GL_UNSIGNED_BYTE, slot[i].pixels);
            p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Gives the buffer fresh storage for each surface, 6 corners of 24 bytes, so the
            // second slot does not have to wait for the first draw to finish reading.
            p_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
            p_glDrawArrays(GL_TRIANGLES, 0, 6);
        }
    }
    saved.restore();
    return true;
}

// ---- The copies into the swapchain images ----
int xr_copy_eye(int eye, unsigned swapchain_texture, int width, int height) {
    // Runs as the callback given to psx_openxr_end(), and returns 1 only if the image was filled
    // without a GL error. The current pair is looked up again here, so it must still be the one
    // the caller described in the pair metadata.
    const GlStereoPair* cur = gl_renderer_stereo_current();
    if (eye < 0 || eye > 1 || !xr_gl_ready() || !cur) return 0;
    const GlStereoEye& e = cur->eye[eye];
    if (!e.tex || !e.fbo || e.w <= 0 || e.h <= 0) return 0;
    // Surfaces go into the eye image before it is read, so they pass through the same flip,
    // scaling and colour step as the picture. This call restores its own state, hence the copy's
    // save comes after it.
    if (!xr_surface_draw(eye, e)) return 0;
    XrCopyState saved{};
    saved.save();
    PsxOpenXrStats st{};
    psx_openxr_stats(&st);
    const GLuint target = xr_target_fbo(swapchain_texture);
    if (!target) {
        saved.restore();
        return 0;
    }
    // A scissor box would cut the blit, and sRGB conversion on write would encode values that are
    // already encoded.
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_FRAMEBUFFER_SRGB);
    p_glBindFramebuffer_raw(GL_READ_FRAMEBUFFER, e.fbo);
    s_xr_gl.read_buffer(GL_COLOR_ATTACHMENT0);
    xr_drain_errors();
    const bool srgb = st.swapchain_format == k_srgb8_alpha8;
    bool ok = true;
    // The blit can only move and scale values, so it serves just the case of an sRGB swapchain
    // with no extra gamma. Its source rows run from e.h down to 0, the same vertical flip the
    // shader path asks for.
    if (srgb && gl_renderer_get_post_gamma() == 1.0f) {
        p_glBlitFramebuffer(0, e.h, e.w, 0, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
        ok = xr_color_draw(e.tex, width, height, 1, gl_renderer_get_post_gamma(), srgb ? 0 : 1);
    }
    p_glFlush();
    // The error check stands first so that it runs, and empties the queue, even when the draw has
    // already failed.
    ok = xr_no_errors() && ok;
    saved.restore();
    p_glDeleteFramebuffers(1, &target);
    return ok ? 1 : 0;
}

// The eye index is ignored because the source is one flat window rectangle. The rectangle is not
// checked here; xr_native_surface_to_headset() has tested it against the window before it passes
// this callback.
int xr_copy_native(int, unsigned swapchain_texture, int width, int height) {
    if (!xr_gl_ready()) return 0;
    XrCopyState saved{};
    saved.save();
    PsxOpenXrStats st{};
    psx_openxr_stats(&st);
    const GLuint target = xr_target_fbo(swapchain_texture);
    if (!target) {
        saved.restore();
        return 0;
    }
    const int x = s_native_surface_rect[0], y = s_native_surface_rect[1];
    const int w = s_native_surface_rect[2], h = s_native_surface_rect[3];
    p_glDisable(GL_SCISSOR_TEST);
    // The window: with the present thread on, the redirected bind lands on its slot.
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // A nonzero binding means the redirect put a framebuffer object in place of the window. Such
    // an object has colour attachments but no back buffer, and the real window the reverse, so the
    // wrong choice would be a GL error.
    s_xr_gl.read_buffer(xr_get(GL_READ_FRAMEBUFFER_BINDING) ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    p_glDisable(GL_FRAMEBUFFER_SRGB);
    xr_drain_errors();
    bool ok = true;
    // Window and swapchain image both count rows from the bottom here, so no flip is needed,
    // unlike in the eye copy.
    if (st.swapchain_format == k_srgb8_alpha8) {
        p_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
        const GLuint bound = xr_get(GL_TEXTURE_BINDING_2D);
        if (!s_xr_native_tex) p_glGenTextures(1, &s_xr_native_tex);
        p_glBindTexture(GL_TEXTURE_2D, s_xr_native_tex);
        // Storage is replaced only when the window rectangle changes size; otherwise the texture
        // is reused from frame to frame.
        if (w != s_xr_native_tw || h != s_xr_native_th) {
            p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            s_xr_native_tw = w;
            s_xr_native_th = h;
        }
        p_glBindTexture(GL_TEXTURE_2D, bound);
        // The window picture into the texture, then decoded into the linear image.
        GLuint staging = 0;
        p_glGenFramebuffers(1, &staging);
        p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, staging);
        p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_xr_native_tex, 0);
        // Same size on both sides, so nearest filtering copies texel for texel. Scaling to the
        // swapchain size happens once, in the draw that follows.
        p_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The target has to replace the staging framebuffer before the draw, or the shader would
        // sample the very texture it is writing.
        p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, target);
        ok = xr_color_draw(s_xr_native_tex, width, height, 0, 1.0f, 1);
        p_glDeleteFramebuffers(1, &staging);
    }
    p_glFlush();
    ok = xr_no_errors() && ok;
    saved.restore();
    p_glDeleteFramebuffers(1, &target);
    return ok ? 1 : 0;
}

// Every mod entry first takes the context back from the render thread.
void xr_take_context(const char* name) {
    // Does nothing if no render thread runs, if the caller is that thread, or if the context is
    // already held. It comes first in each entry, since even the checks that follow read state the
    // render thread may be using.
    if (rt_running() && !rt_on_render_thread() && !rt_held()) rth_take_back(name);
}

bool xr_frame_open() {
    PsxOpenXrStats st{};
    psx_openxr_stats(&st);
    return st.frame_open != 0;
}

}  // namespace

// ---- The mod OpenXR entries ----

int psx_mod_openxr_enable(int on) {
    xr_take_context("openxr_enable");
    // Refused between begin and end, and during an active pass, so the session cannot change under
    // a frame in progress. The caller gets 0 and may try again later.
    if (xr_frame_open() || s_pass_active) return 0;
    return psx_openxr_enable(on);
}

// The VR mode's own flat-panel geometry: 2 m ahead, 2 m wide, at its default world scale.
constexpr double k_request_panel_distance_m = 2.0, k_request_panel_width_m = 2.0;
constexpr double k_request_panel_units_per_meter = 716.4179104477612;
int s_request_panel = 0;  // the panel was turned on by gl_openxr_request

int gl_openxr_request(int on) {
    if (!psx_mod_openxr_enable(on)) return 0;
    if (!on) {
        // Goes through the normal entry with distance 0, which switches the panel off. The flag
        // limits this to a panel that an earlier request turned on.
        if (s_request_panel && s_native_surface_enabled) psx_mod_openxr_native_surface(0.0, 0.0, 0.0);
        s_request_panel = 0;
        return 1;
    }
    // The headset is already enabled at this point and 1 is still returned, so a caller learns of
    // the wrong renderer from the log and not from the result.
    if (gr_backend() != 1 || !s_ctx) {
        psx_log_error("VR cannot start: it needs the OpenGL renderer (--renderer opengl); the game plays flat in the window");
        return 1;
    }
    // Nothing else draws for the headset (no panel, no stereo pairs): the flat picture goes to it
    // as a head-locked panel, so the first present creates and begins the session.
    if (!s_native_surface_enabled && gl_renderer_stereo_presentation() == 0 &&
        psx_mod_openxr_native_surface(k_request_panel_distance_m, k_request_panel_width_m,
                                      k_request_panel_units_per_meter))
        s_request_panel = 1;
    return 1;
}

void psx_mod_openxr_recenter() {
    xr_take_context("openxr_recenter");
    psx_openxr_recenter();
}

int psx_mod_openxr_quad(double distance, double width, double height) {
    xr_take_context("openxr_quad");
    // Unlike enabling, this is allowed while a frame is open: a quad is placed between begin and
    // end, as xr_native_surface_to_headset() does.
    if (s_pass_active) return 0;
    return psx_openxr_quad(distance, width, height);
}

int psx_mod_openxr_surface(const PsxOpenXrSurface* surface) {
    xr_take_context("openxr_surface");
    if (s_pass_active) return 0;
    return psx_openxr_surface(surface);
}

int psx_mod_openxr_native_surface(double distance, double width_m, double units_per_meter) {
    xr_take_context("openxr_native_surface");
    if (xr_frame_open() || s_pass_active) return 0;
    if (!std::isfinite(distance) || !std::isfinite(width_m) || !std::isfinite(units_per_meter)) return 0;
    // Distance 0 is the off switch and skips the range checks, so the other two arguments may be 0
    // as well.
    if (distance == 0.0) {
        s_native_surface_distance = distance;
        s_native_surface_width = width_m;
        s_native_surface_units = units_per_meter;
        s_native_surface_enabled = 0;
        return 1;
    }
    // Refused values leave the previous panel as it was, because nothing is stored before this
    // test passes. A distance of 0.1 or -1 is refused, for instance, while 0.25 is accepted.
    if (!(distance >= 0.25 && distance <= 20.0) || !(width_m > 0.0 && width_m <= 10.0) ||
        !(units_per_meter >= 1.0 && units_per_meter <= 65536.0))
        return 0;
    s_native_surface_distance = distance;
    s_native_surface_width = width_m;
    s_native_surface_units = units_per_meter;
    // Drops a rectangle noted for an earlier panel, so the first hand-off waits for a new present.
    s_native_surface_pending = 0;
    s_native_surface_enabled = 1;
    return 1;
}

int psx_mod_openxr_begin(int width, int height, double units_per_meter) {
    xr_take_context("openxr_begin");
    // The panel and a mod's stereo frames exclude each other, because the panel opens and closes a
    // frame of its own for each present.
    if (s_native_surface_enabled || s_pass_active) return 0;
    if (width < 1 || width > 1024 || height < 1 || height > 512) return 0;
    if (gl_renderer_stereo_unavailable() != 0) return 0;
    const GlStereoPair* cur = gl_renderer_stereo_current();
    // Recorded before the mod renders, so that the end entry can recognise whether a newer pair
    // has appeared since.
    s_xr_begin_pair = cur ? cur->pair_id : 0;
    return psx_openxr_begin(width, height, units_per_meter);
}

int psx_mod_openxr_view(int eye, gte_render_pose* out) {
    xr_take_context("openxr_view");
    return psx_openxr_view(eye, out);
}

int psx_mod_openxr_input(PsxOpenXrInput* inout) {
    xr_take_context("openxr_input");
    if (s_pass_active) return 0;
    return psx_openxr_input(inout);
}

int psx_mod_openxr_hands(PsxOpenXrHands* out) {
    xr_take_context("openxr_hands");
    return psx_openxr_hands(out);
}

int psx_mod_openxr_end(int rendered) {
    xr_take_context("openxr_end");
    // During an active pass the current pair is not consulted at all, and the frame ends empty.
    const GlStereoPair* cur = s_pass_active ? nullptr : gl_renderer_stereo_current();
    // `rendered` alone is not enough; the id must have changed too. If begin saw pair 7, then pair
    // 8 at the end is new, while 7 again falls through to the repeat below.
    if (cur && rendered && cur->pair_id != s_xr_begin_pair) {
        psx_openxr_pair_metadata(cur->pair_id, cur->guest_cycle);
        return psx_openxr_end(1, xr_copy_eye);
    }
    // No new pair (shed or failed): the last one stays on view while it is fresh, marked stale,
    // rather than a frame that shows the headset nothing.
    if (cur && gl_renderer_stereo_current_fresh()) {
        psx_frame_trace_flag(k_ft_stale | k_ft_xr_repeat);
        psx_openxr_pair_metadata(cur->pair_id, cur->guest_cycle);
        return psx_openxr_end(1, xr_copy_eye);
    }
    // The frame is still closed when there is nothing to show, so that an opened frame does not
    // stay open and block enabling or the panel.
    return psx_openxr_end(0, xr_copy_eye);
}

// ---- The presenter's side ----

int xr_native_surface_on() { return s_native_surface_enabled; }

void xr_native_surface_note_present(int x, int y, int w, int h) {
    if (!s_native_surface_enabled) return;
    int W = 0, H = 0;
    // Without a window H stays 0, the flipped row below becomes negative for any visible
    // rectangle, and the hand-off rejects it.
    if (s_win) SDL_GL_GetDrawableSize(s_win, &W, &H);
    s_native_surface_rect[0] = x;
    // With a window 720 pixels high, a picture 600 high that starts 20 from the top has its GL
    // origin at 720 - 20 - 600 = 100.
    s_native_surface_rect[1] = H - y - h;  // the window's rows count from the bottom in GL
    s_native_surface_rect[2] = w;
    s_native_surface_rect[3] = h;
    s_native_surface_pending = 1;
}

void xr_native_surface_to_headset() {
    // One present hands off once at most, whether it goes now or not at all.
    const bool pending = s_native_surface_pending != 0;
    s_native_surface_pending = 0;
    if (!s_native_surface_enabled || !pending || s_pass_active) return;
    // The size is asked for again because the window may have changed since the rectangle was
    // noted. Pixels read from outside the window would be undefined, so such a present is skipped.
    int W = 0, H = 0;
    if (s_win) SDL_GL_GetDrawableSize(s_win, &W, &H);
    const int x = s_native_surface_rect[0], y = s_native_surface_rect[1];
    const int w = s_native_surface_rect[2], h = s_native_surface_rect[3];
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > W || y + h > H) return;
    if (!psx_openxr_begin(512, 240, s_native_surface_units)) return;
    const double width_m = s_native_surface_width;
    // The panel keeps the picture's shape: 2 m wide for 960 x 720 pixels makes it 2 * 720 / 960 =
    // 1.5 m high. The test above has already ruled out w = 0.
    if (psx_openxr_quad(s_native_surface_distance, width_m, width_m * h / w)) {
        psx_openxr_native_metadata(s_host_frame);
        psx_openxr_end(1, xr_copy_native);
    } else {
        // Begin has succeeded, so the frame must be ended even though the quad was refused. No
        // image is to be filled, hence no copy callback.
        psx_openxr_end(0, nullptr);
    }
}

int xr_mirror_active() {
    // The mode is resolved on the first call and kept. The session state below is asked for each
    // time, so mirroring starts and stops with the running session.
    if (s_xr_mirror == -2) s_xr_mirror = gl_xr_mirror_mode(psx_env_str("PSX_VR_DESKTOP_MIRROR"));
    if (s_xr_mirror == 0) return 0;
    PsxOpenXrStats st{};
    psx_openxr_stats(&st);
    return st.running ? 1 : 0;
}

void gl_openxr_shutdown() {
    s_native_surface_enabled = s_native_surface_pending = 0;
    // GL objects can only be deleted while the context exists. Without one the names are just
    // forgotten below, which keeps a later context from using names it never created.
    if (s_ctx) {
        if (s_xr_color_prog && p_glDeleteProgram) p_glDeleteProgram(s_xr_color_prog);
        if (s_xr_surface_program && p_glDeleteProgram) p_glDeleteProgram(s_xr_surface_program);
        if (s_xr_native_tex) p_glDeleteTextures(1, &s_xr_native_tex);
        // The two eye textures are generated together, so the first name stands for both.
        if (s_xr_surface_tex[0]) p_glDeleteTextures(2, s_xr_surface_tex);
        if (s_xr_surface_vbo) p_glDeleteBuffers(1, &s_xr_surface_vbo);
        if (s_xr_surface_vao) p_glDeleteVertexArrays(1, &s_xr_surface_vao);
    }
    s_xr_color_prog = s_xr_surface_program = s_xr_native_tex = s_xr_surface_vbo = s_xr_surface_vao = 0;
    s_xr_surface_tex[0] = s_xr_surface_tex[1] = 0;
    s_xr_native_tw = s_xr_native_th = 0;
    // Clearing the failure flags lets a new context try the builds again, and the reset of s_xr_gl
    // makes it fetch its own entry points.
    s_xr_program_failed = s_xr_surface_failed = 0;
    s_xr_color_uv = s_xr_color_tex = s_xr_color_gamma = s_xr_color_linear = s_xr_surface_sampler = -1;
    s_xr_gl = XrGlExtra{};
}

// Copies the state out without changing it or touching GL; a null pointer is ignored.
void gl_openxr_test_state(GlOpenXrTestState* out) {
    if (!out) return;
    out->native_enabled = s_native_surface_enabled;
    out->native_pending = s_native_surface_pending;
    for (int i = 0; i < 4; ++i) out->native_rect[i] = s_native_surface_rect[i];
    out->begin_pair = s_xr_begin_pair;
    out->color_program = s_xr_color_prog != 0 ? 1 : 0;
}
