#version 450
// Scaled VRAM back into 16-bit pixels: the top-left scaled pixel of each native one.
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = 0) uniform sampler2D u_vram;
layout(binding = 1, r16ui) uniform writeonly uimage2D u_raw;
layout(push_constant) uniform PackPush {
    int scale;
    int x0;
    int y0;
} pc;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(pc.x0, pc.y0);
    if (p.x >= 1024 || p.y >= 512) return;
    vec4 c = texelFetch(u_vram, p * pc.scale, 0);
    uvec3 q = uvec3(c.rgb * 255.0 + 0.5) >> 3u;
    uint a = c.a >= 0.5 ? 0x8000u : 0u;
    imageStore(u_raw, p, uvec4(q.r | (q.g << 5u) | (q.b << 10u) | a, 0u, 0u, 0u));
}
