#version 450
#extension GL_GOOGLE_include_directive : require
// Textured primitives: the texel is decoded from the 16-bit raw mirror in the fragment stage.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_page;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_mode;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_clamp;
layout(location = 8) in float a_w;
// The console's triangle walk: the three positions and mode, colours (5-bit) and texel
// coordinates of the triangle drawn as its bounding rectangle.
layout(location = 9) in vec4 a_w01;
layout(location = 10) in vec3 a_w2m;
layout(location = 11) in vec3 a_c0;
layout(location = 12) in vec3 a_c1;
layout(location = 13) in vec3 a_c2;
layout(location = 14) in vec4 a_t01;
layout(location = 15) in vec2 a_t2;
layout(location = 0) noperspective out vec2 v_uv;
layout(location = 7) out vec2 v_uvp;
layout(location = 1) noperspective out vec4 v_col;
layout(location = 2) flat out ivec2 v_page;
layout(location = 3) flat out ivec2 v_clut;
layout(location = 4) flat out int v_mode;
layout(location = 5) flat out int v_raw;
layout(location = 6) flat out ivec4 v_clamp;
layout(location = 8) flat out int v_persp;
layout(location = 9) flat out ivec4 v_w01;
layout(location = 10) flat out ivec3 v_w2m;
layout(location = 11) flat out vec3 v_c0;
layout(location = 12) flat out vec3 v_c1;
layout(location = 13) flat out vec3 v_c2;
layout(location = 14) flat out vec4 v_t01;
layout(location = 15) flat out vec2 v_t2;
layout(push_constant) uniform TexPush {
    float ofs;
    float xshift;
    float halfw;
    int semipass;
    int setmask;
    int filt;
    int scale;
    int pad1;
    ivec4 twin;
} pc;
#include "walk.glsl"
void main() {
    vec4 p = vec4((a_pos.x + pc.ofs + pc.xshift) / pc.halfw - 1.0, (a_pos.y + pc.ofs) / 256.0 - 1.0, 0.0, 1.0);
    if (a_w > 0.0) {
        float iw = 1.0 / a_w;
        p = vec4(p.xy * iw, 0.0, iw);
    }
    gl_Position = p;
    v_uv = a_uv;
    v_uvp = a_uv;
    v_col = a_col;
    v_page = ivec2(a_page + 0.5);
    v_clut = ivec2(a_clut + 0.5);
    v_mode = int(a_mode + 0.5);
    v_raw = int(a_raw + 0.5);
    v_clamp = ivec4(floor(a_clamp + 0.5));
    v_persp = a_w > 0.0 ? 1 : 0;
    ivec2 w0 = ivec2(a_w01.xy), w1 = ivec2(a_w01.zw), w2 = ivec2(a_w2m.xy);
    vec3 c0 = a_c0, c1 = a_c1, c2 = a_c2;
    vec2 t0 = a_t01.xy, t1 = a_t01.zw, t2 = a_t2;
    int mode = int(a_w2m.z);
    if (mode == 1) mode += 4 * walk_sort(w0, w1, w2, c0, c1, c2, t0, t1, t2);
    v_w01 = ivec4(w0, w1);
    v_w2m = ivec3(w2, mode);
    v_c0 = c0;
    v_c1 = c1;
    v_c2 = c2;
    v_t01 = vec4(t0, t1);
    v_t2 = t2;
}
