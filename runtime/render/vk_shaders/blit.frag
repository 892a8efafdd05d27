#version 450
layout(location = 0) out vec4 o_col;
layout(binding = 0) uniform sampler2D u_src;
layout(push_constant) uniform BlitPush {
    float ofs;
    int mode;
    int setmask;
    int scale;
    ivec2 srcoff;
    int pad0;
    int pad1;
    ivec4 dst;
} pc;
void main() {
    vec4 t = texelFetch(u_src, ivec2(gl_FragCoord.xy) / pc.scale + pc.srcoff, 0);
    bool m = t.a >= 0.5;
    if (pc.mode == 1 && m) discard;
    if (pc.mode == 2 && !m) discard;
    o_col = vec4(t.rgb, (m || pc.setmask != 0) ? 1.0 : 0.0);
}
