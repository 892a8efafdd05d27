#version 450
#extension GL_GOOGLE_include_directive : require
// Untextured geometry: positions in native VRAM pixels, the mask bit in alpha. A primitive the
// console's rules draw arrives as its bounding rectangle with the primitive itself flat.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
layout(location = 2) in vec4 a_w01;
layout(location = 3) in vec3 a_w2m;
layout(location = 4) in vec3 a_c0;
layout(location = 5) in vec3 a_c1;
layout(location = 6) in vec3 a_c2;
layout(location = 0) noperspective out vec4 v_col;
layout(location = 1) flat out ivec4 v_w01;
layout(location = 2) flat out ivec3 v_w2m;
layout(location = 3) flat out vec3 v_c0;
layout(location = 4) flat out vec3 v_c1;
layout(location = 5) flat out vec3 v_c2;
layout(push_constant) uniform GeoPush {
    float ofs;
    float xshift;
    float halfw;
    int scale;
} pc;
#include "walk.glsl"
void main() {
    gl_Position = vec4((a_pos.x + pc.ofs + pc.xshift) / pc.halfw - 1.0, (a_pos.y + pc.ofs) / 256.0 - 1.0, 0.0, 1.0);
    v_col = a_col;
    ivec2 w0 = ivec2(a_w01.xy), w1 = ivec2(a_w01.zw), w2 = ivec2(a_w2m.xy);
    vec3 c0 = a_c0, c1 = a_c1, c2 = a_c2;
    vec2 t0 = vec2(0), t1 = vec2(0), t2 = vec2(0);
    int mode = int(a_w2m.z);
    if (mode == 1) mode += 4 * walk_sort(w0, w1, w2, c0, c1, c2, t0, t1, t2);
    v_w01 = ivec4(w0, w1);
    v_w2m = ivec3(w2, mode);
    v_c0 = c0;
    v_c1 = c1;
    v_c2 = c2;
}
