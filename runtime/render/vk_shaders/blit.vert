#version 450
// A rectangle of native VRAM pixels from six corners; no vertex input.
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
const vec2 k_corner[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(0, 1), vec2(1, 1));
void main() {
    vec2 c = k_corner[gl_VertexIndex];
    float x = mix(float(pc.dst.x), float(pc.dst.z), c.x);
    float y = mix(float(pc.dst.y), float(pc.dst.w), c.y);
    gl_Position = vec4((x + pc.ofs) / 512.0 - 1.0, (y + pc.ofs) / 256.0 - 1.0, 0.0, 1.0);
}
