#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_col;
layout(binding = 0) uniform sampler2D u_src;
layout(push_constant) uniform PresentPush {
    vec4 rect;  // left, top, right, bottom, normalised
    int steps;  // the source holds 5-bit steps of 8: 1 widened as (c << 3) | (c >> 2), 2 smoothly
} pc;
void main() {
    vec3 c = texture(u_src, mix(pc.rect.xy, pc.rect.zw, v_uv)).rgb;
    if (pc.steps == 1) {
        // Blending leaves half steps; the console's value is the step below.
        vec3 c5 = floor(c * 255.0 / 8.0 + 0.001);
        c = (c5 * 8.0 + floor(c5 / 4.0)) / 255.0;
    } else if (pc.steps == 2) {
        c = min(c * (255.0 / 248.0), 1.0);
    }
    o_col = vec4(c, 1.0);
}
