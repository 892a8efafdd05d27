#version 450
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
void main() {
    gl_Position = vec4((a_pos.x + pc.ofs + pc.xshift) / pc.halfw - 1.0, (a_pos.y + pc.ofs) / 256.0 - 1.0, 0.0, 1.0);
    v_col = a_col;
    v_w01 = ivec4(a_w01);
    v_w2m = ivec3(a_w2m);
    v_c0 = a_c0;
    v_c1 = a_c1;
    v_c2 = a_c2;
}
