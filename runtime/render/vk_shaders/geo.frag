#version 450
#extension GL_GOOGLE_include_directive : require
layout(location = 0) noperspective in vec4 v_col;
layout(location = 1) flat in ivec4 v_w01;
layout(location = 2) flat in ivec3 v_w2m;
layout(location = 3) flat in vec3 v_c0;
layout(location = 4) flat in vec3 v_c1;
layout(location = 5) flat in vec3 v_c2;
layout(location = 0) out vec4 o_col;
layout(push_constant) uniform GeoPush {
    float ofs;
    float xshift;
    float halfw;
    int scale;
} pc;
#include "walk.glsl"
void main() {
    vec3 c5;
    ivec2 p = ivec2(floor(gl_FragCoord.xy)) - ivec2(int(round(pc.xshift * float(pc.scale))), 0);
    if ((v_w2m.z & 3) == 1) {
        vec2 uv;
        if (!tri_walk(p, pc.scale, v_w01.xy, v_w01.zw, v_w2m.xy, v_w2m.z >> 2, v_c0, v_c1, v_c2, vec2(0), vec2(0),
                      vec2(0), c5, uv))
            discard;
        c5 = floor(c5 / 8.0);
    } else if (v_w2m.z == 2) {
        if (!line_walk(p, pc.scale, v_w01.xy, v_w01.zw, v_c0, v_c1, c5)) discard;
    } else {
        c5 = floor(v_col.rgb * 31.0 + 0.5);
    }
    // Colours are stored in steps of 8 so that blending works on the console's 5-bit values.
    o_col = vec4(c5 * 8.0 / 255.0, v_col.a);
}
