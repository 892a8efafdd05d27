#version 450
// Untextured geometry: positions in native VRAM pixels, the mask bit in alpha.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
layout(location = 0) noperspective out vec4 v_col;
layout(push_constant) uniform GeoPush {
    float ofs;
    float xshift;
    float halfw;
} pc;
void main() {
    gl_Position = vec4((a_pos.x + pc.ofs + pc.xshift) / pc.halfw - 1.0, (a_pos.y + pc.ofs) / 256.0 - 1.0, 0.0, 1.0);
    v_col = a_col;
}
