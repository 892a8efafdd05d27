#version 450
#extension GL_GOOGLE_include_directive : require
layout(location = 0) noperspective in vec2 v_uv;
layout(location = 7) in vec2 v_uvp;
layout(location = 1) noperspective in vec4 v_col;
layout(location = 2) flat in ivec2 v_page;
layout(location = 3) flat in ivec2 v_clut;
layout(location = 4) flat in int v_mode;
layout(location = 5) flat in int v_raw;
layout(location = 6) flat in ivec4 v_clamp;
layout(location = 8) flat in int v_persp;
layout(location = 9) flat in ivec4 v_w01;
layout(location = 10) flat in ivec3 v_w2m;
layout(location = 11) flat in vec3 v_c0;
layout(location = 12) flat in vec3 v_c1;
layout(location = 13) flat in vec3 v_c2;
layout(location = 14) flat in vec4 v_t01;
layout(location = 15) flat in vec2 v_t2;
layout(location = 0) out vec4 o_col;
layout(binding = 0) uniform usampler2D u_raw;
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

uint word_at(int x, int y) { return texelFetch(u_raw, ivec2(x & 1023, y & 511), 0).r; }

uint texel_at(ivec2 c, bool clamped) {
    int u = c.x & 255, v = c.y & 255;
    if (pc.twin.x != 0 || pc.twin.y != 0) {
        u = (u & ~(pc.twin.x * 8)) | ((pc.twin.z & pc.twin.x) * 8);
        v = (v & ~(pc.twin.y * 8)) | ((pc.twin.w & pc.twin.y) * 8);
    } else if (clamped) {
        u = clamp(u, v_clamp.x, v_clamp.z);
        v = clamp(v, v_clamp.y, v_clamp.w);
    }
    // One fetch from the page and, for 4- and 8-bit pages, one from the CLUT: the same code for
    // every mode, so that a SIMD fragment stage runs a single chain of fetches.
    int sh = 2 - min(v_mode, 2);
    uint w = word_at(v_page.x + (u >> sh), v_page.y + v);
    if (v_mode < 2) {
        int bits = 16 >> sh;
        uint idx = (w >> uint((u & ((1 << sh) - 1)) * bits)) & ((1u << uint(bits)) - 1u);
        w = word_at(v_clut.x + int(idx), v_clut.y);
    }
    return w;
}

uint texel(ivec2 c) { return texel_at(c, true); }

vec3 rgb(uint t) { return vec3(float(t & 31u), float((t >> 5) & 31u), float((t >> 10) & 31u)) / 31.0; }

#include "walk.glsl"

void main() {
    vec2 uv = v_persp == 1 ? v_uvp : v_uv;
    vec3 col;
    bool stp;
    vec3 m8 = floor(v_col.rgb * 255.0 + 0.5);  // modulation: the 8-bit colour
    // The walk (texel coordinates truncated, no clamp; never with filtering) only chooses the
    // coordinate, so the fetch below is shared.
    ivec2 tc;
    bool clamped = true;
    if ((v_w2m.z & 3) == 1) {
        ivec2 p = ivec2(floor(gl_FragCoord.xy)) - ivec2(int(round(pc.xshift * float(pc.scale))), 0);
        if (!tri_walk(p, pc.scale, v_w01.xy, v_w01.zw, v_w2m.xy, v_w2m.z >> 2, v_c0, v_c1, v_c2, v_t01.xy, v_t01.zw,
                      v_t2, m8, uv))
            discard;
        tc = ivec2(uv);
        clamped = false;
    } else {
        tc = ivec2(floor(uv));
    }
    if (pc.filt == 0) {
        uint t = texel_at(tc, clamped);
        if (t == 0u) discard;
        col = rgb(t);
        stp = (t & 0x8000u) != 0u;
    } else {
        vec2 c = uv + vec2(pc.ofs);
        ivec2 b = ivec2(floor(c));
        vec2 f = fract(c) - 0.5;
        ivec2 s = ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);
        uint t0 = texel(b);
        if (t0 == 0u) discard;
        uint t1 = texel(b + ivec2(s.x, 0));
        uint t2 = texel(b + ivec2(0, s.y));
        uint t3 = texel(b + s);
        vec2 a = abs(f);
        float w0 = (1.0 - a.x) * (1.0 - a.y);
        float w1 = t1 == 0u ? 0.0 : a.x * (1.0 - a.y);
        float w2 = t2 == 0u ? 0.0 : (1.0 - a.x) * a.y;
        float w3 = t3 == 0u ? 0.0 : a.x * a.y;
        float ws = w0 + w1 + w2 + w3;
        col = (rgb(t0) * w0 + rgb(t1) * w1 + rgb(t2) * w2 + rgb(t3) * w3) / ws;
        float m = (float(t0 >> 15) * w0 + float(t1 >> 15) * w1 + float(t2 >> 15) * w2 + float(t3 >> 15) * w3) / ws;
        stp = m >= 0.5;
    }
    if (pc.semipass == 1 && stp) discard;
    if (pc.semipass == 2 && !stp) discard;
    // Modulation in the console's steps: 5-bit texel times 8-bit colour over 128; colours are
    // stored in steps of 8 so that blending works on 5-bit values.
    vec3 c5 = floor(col * 31.0 + 0.5);
    if (v_raw == 0) c5 = min(floor(c5 * m8 / 128.0), 31.0);
    o_col = vec4(c5 * 8.0 / 255.0, (stp || pc.setmask == 1) ? 1.0 : 0.0);
}
