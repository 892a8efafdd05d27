// OpenGL back end: the eight programs, their compile and link helpers, the blend states of the
// semi-transparency modes and the appliers of the option-driven uniforms.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"

// Assembles GLSL source from shared text fragments, compiles and links it, and hands out the
// programs and uniform locations that drawing, blitting and presenting use. The build calls fill
// the program handles first, and the location lookup for the draw programs must follow them. The
// nearest-texel variants and the separate line program are compiled when first requested and
// remembered, failures included. Binding a draw program uploads the options it needs and selects
// the location set that the texture binding then writes through, so the binding comes second.
// State is held in file-wide handles, where 0 means no program, and one reset call forgets them
// all.
GLuint s_geo_line_prog = 0, s_tex_plain_prog = 0, s_tex_plain_nd_prog = 0;
// Slot 0 belongs to the full textured program, slot 1 to the nearest-texel program with dithering
// and slot 2 to the one without. The variants with fewer paths carry their own set inside their
// table entry.
GlTexLocs s_tex_locs[3] = {};
// Follows the textured program bound last through use_draw_program; binding an untextured program
// leaves it as it was. bind_textured_resources writes its sampler units through it, so a stale
// value would send them to another program's locations.
const GlTexLocs* s_tex_cur = &s_tex_locs[0];
// A handle of 0 means not built or failed to build. The build functions test for it, and the
// uniform appliers return or skip a program while its handle is 0.
GLuint s_present_prog = 0, s_interp_prog = 0, s_geo_prog = 0, s_tex_prog = 0, s_blit_prog = 0, s_blit_hi_prog = 0,
       s_pack_prog = 0, s_stencil_prog = 0;
// GL ignores a uniform call on location -1, so a name that the linker dropped or that has not been
// looked up yet costs nothing and raises no error. gl_lookup_draw_uniforms fills these after the
// programs are linked.
GLint s_uVram = -1, s_uPalette = -1, s_uHdTexture = -1, s_uSemipass = -1, s_uSemimode = -1, s_uMaskset = -1,
      s_tex_uBcls = -1, s_geo_uBcls = -1, s_geo_uBadd = -1, s_uBlitSrc = -1, s_uBlitPass = -1, s_uBlitMaskset = -1,
      s_uBlitSrcDiv = -1, s_uBlitSrcOff = -1, s_uPackHr = -1, s_uPackScale = -1, s_uStencilSrc = -1,
      s_uStencilOff = -1, s_uBhSrc = -1, s_uBhPass = -1, s_uBhMaskset = -1, s_uBhSrcDiv = -1, s_uBhSrcOff = -1,
      s_uBhShift = -1, s_uBhXoff = -1, s_uBhXhalf = -1, s_geo_uXoff = -1, s_geo_uXhalf = -1, s_tex_uXoff = -1,
      s_tex_uXhalf = -1, s_geo_uXscale = -1, s_geo_uXcenter = -1, s_tex_uXscale = -1, s_tex_uXcenter = -1,
      s_geo_uShift = -1, s_tex_uShift = -1, s_geo_uZbias = -1, s_tex_uZbias = -1, s_uBlitShift = -1;
// Resolved in the same call that links the present program, so they are valid as soon as
// gl_build_present_programs returns 1.
GLint s_present_uTex = -1, s_present_uUvRect = -1, s_present_uTexSize = -1, s_present_uSharpScale = -1,
      s_present_uSharp = -1, s_present_uGamma = -1, s_present_uChroma = -1, s_present_uScanline = -1,
      s_present_uScanlineStrength = -1, s_present_uScanlineLines = -1, s_present_uScanlineScale = -1;
GLint s_interp_uPrev = -1, s_interp_uCurr = -1, s_interp_uAlpha = -1, s_interp_uUvRect = -1,
      s_interp_uBlendMode = -1, s_interp_uGamma = -1, s_interp_uScanline = -1, s_interp_uScanlineStrength = -1,
      s_interp_uScanlineLines = -1, s_interp_uScanlineScale = -1;
// Looked up on the first use by the option appliers, which take a negative value as not looked up
// yet. A location is only good for the program it came from, so the reset puts these back to -1
// together with the handles.
GLint s_uAniso = -1, s_uAccurate = -1, s_geo_uAccurate = -1, s_tex_uDither = -1, s_geo_uDither = -1;

namespace {

// Holds the caller's pointer and not a copy, so the string must live until the builds under test
// are over. The name is compared in build_named: "tex" also hits the nearest-texel variants and
// "geo" the line program, as they are built under those names.
const char* s_broken = nullptr;  // test hook: the program whose fragment stage fails

// ---- Shared pieces ----

// The primitive transform: the wide remap, the clip position, precision depth and perspective.
const char* kTransform = R"(
uniform float u_shift, u_xoff, u_xhalf, u_xscale, u_xcenter, u_zbias;
float remap_x(float x) {
    float c = u_xcenter;
    if (u_xscale >= 0.0) return (x - c) * u_xscale + c;
    float s = -u_xscale, h = u_xhalf / s, l = c - h, r = c + h;
    if (x < l) return l + (x - l) * s;
    if (x > r) return r + (x - r) * s;
    return x;
}
float depth_of(float sz) {
    float b = max(sz * (1.0 - u_zbias) - (u_zbias > 0.0 ? 48.0 : 0.0), 1.0);
    return 1.0 - 512.0 / (b + 256.0);
}
// Packed codes: flags in the low three bits of the float's pattern, SZ + 2 in the rest.
void unpack_code(float code, out uint flags, out float sz) {
    uint bits = floatBitsToUint(code);
    flags = bits & 7u;
    sz = uintBitsToFloat(bits & ~7u) - 2.0;
}
)";

// Takes a colour to five bits a channel after adding the offset of its place in the pattern. The
// place comes from the target pixel when u_dither is 2, else from the native coordinate, so that
// the pattern grows with the scale. For example the 8-bit value 101 with offset 3 gives 104 / 8 =
// 13, with offset -4 it gives 97 / 8, so 12. The clamp catches both ends: 0 - 4 would give -1 and
// 255 + 3 would give 32. The result is 13 * 8 / 255 or 13 / 31, as u_accurate selects.
const char* kDither = R"(
uniform int u_dither, u_accurate;
// The 4 x 4 offsets (-4, 0, -3, 1), (2, -2, 3, -1), (-3, 1, -4, 0), (3, -1, 2, -2), each plus 4 in
// a nibble (rows 0 and 1 in the first word, 2 and 3 in the second): shifts, where a table would
// be read lane by lane.
vec3 dither(vec3 c, vec2 native) {
    ivec2 p = (u_dither == 2 ? ivec2(gl_FragCoord.xy) : ivec2(floor(native))) & 3;
    uint rows = (p.y & 2) != 0 ? 0x26374051u : 0x37265140u;
    float m = float(int((rows >> uint((p.y & 1) * 16 + p.x * 4)) & 15u) - 4);
    vec3 k = clamp(floor((c * 255.0 + m) / 8.0), 0.0, 31.0);
    return u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
}
)";

// The console's triangle walk at the surface's scale, so that GPU triangles cover the pixels
// and take the colours and texel coordinates the software rasterizer gives them: rows from the
// top vertex to the bottom one (exclusive), each row's span from the edges' x rounded up, the
// 8-bit colours and texel coordinates from the first vertex's values, half a step up, plus the
// plane's steps with 12 fraction bits, truncated.
const char* kConsoleRaster = R"(
uniform int u_escale;
uniform float u_xoff;
flat in ivec4 e_xy01;
flat in ivec2 e_xy2;
flat in int e_on, e_first;
flat in vec3 e_c0, e_c1, e_c2;
flat in vec4 e_uv01;
flat in vec2 e_uv2;
// ceil(n / d) for d > 0, from a float estimate put right with integer products: vector units
// have no integer division, so a software rasterizer driver would divide lane by lane.
int ceil_div(int n, int d) {
    int q = int(ceil(float(n) / float(d)));
    if (q * d < n) return q + 1;
    if ((q - 1) * d >= n) return q - 1;
    return q;
}
// p / s for p >= 0 and s > 0, likewise.
ivec2 div_pos(ivec2 p, int s) { return ivec2(floor((vec2(p) + 0.5) / float(s))); }
// n / d truncated toward zero whatever the signs; n / d rounded down for d > 0.
int tdiv(int n, int d) { int q = abs(n) / abs(d); return (n < 0) != (d < 0) ? -q : q; }
int fdiv(int n, int d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
// The console's value of an attribute (values aT, aM, aB at the sorted vertices, aO at the
// first one) at doubled offset dp from the first vertex on a surface of scale S: its steps have
// 12 fraction bits, truncated; m moves the position back by m / 2 surface pixels. Products that
// pass 32 bits wrap and come back, as the value itself is small.
int console_attr(int aT, int aM, int aB, int aO, ivec2 dm, ivec2 db, int area, ivec2 dp, int m, int S) {
    if (area == 0) return aO;
    int gx = tdiv(((aM - aT) * db.y - (aB - aT) * dm.y) * 4096, area);
    int gy = tdiv(((aB - aT) * dm.x - (aM - aT) * db.x) * 4096, area);
    return fdiv(2 * S * (aO * 4096 + 2048) + gx * (dp.x - m) + gy * (dp.y - m), 2 * S * 4096);
}
// The console's line walk: false when it does not reach the pixel, else its colour there. A
// software rasterizer driver runs both sides of a branch, so the walk along the major axis is one
// path with the axes chosen by selection.
bool console_line(ivec2 p, out ivec3 colour) {
    int S = max(u_escale, 1);
    // A wide target's pixels are VRAM columns shifted by u_xoff; the bias keeps them positive.
    p.x += (2048 - int(u_xoff)) * S;
    ivec2 q = div_pos(p, S) - ivec2(2048, 0), a = e_xy01.xy, b = e_xy01.zw;
    // The walk runs from the left end: max(|dx|, |dy|) steps, each position that end's plus
    // k d / n in 32.32 fixed point (d / n rounded away from zero) from half a pixel less 2^-22
    // (y from half a pixel when it steps downwards): the minor position at step k is
    // floor((n + 2 k d - bias) / (2 n)) with bias 1 for x and for y stepping upwards.
    bool flip = a.x > b.x;
    ivec2 l = flip ? b : a, d = (flip ? a : b) - l;
    int n = max(abs(d.x), abs(d.y));
    bool xmajor = abs(d.x) >= abs(d.y);
    int k = xmajor ? q.x - l.x : (q.y - l.y) * (d.y < 0 ? -1 : 1);
    if (k < 0 || k > n) return false;
    int nn = max(n, 1);
    int md = xmajor ? d.y : d.x, bias = xmajor ? (d.y < 0 ? 1 : 0) : 1;
    int step = n > 0 ? fdiv(n + 2 * k * md - bias, 2 * nn) : 0;
    if ((xmajor ? q.y : q.x) != (xmajor ? l.y : l.x) + step) return false;
    // 8-bit colours from the walk's first point, steps of 12 fraction bits truncated, from half.
    ivec3 ca = ivec3(flip ? e_c1 : e_c0), cb = ivec3(flip ? e_c0 : e_c1);
    ivec3 g = ivec3(tdiv((cb.x - ca.x) * 4096, nn), tdiv((cb.y - ca.y) * 4096, nn), tdiv((cb.z - ca.z) * 4096, nn));
    colour = clamp((ca * 4096 + 2048 + g * k) >> 12, 0, 255) >> 3;
    return true;
}
// The console's triangle walk (vertices sorted top to bottom and moved 2048 right by the geometry
// stage): false when it leaves the pixel alone, else the colour (5-bit channels) and texel
// coordinates there. One straight path with a single test at the end: a software rasterizer
// driver runs every branch and pays for each early return in masking.
// The walked pixel's 8-bit colour, which modulates texels.
ivec3 g_walk_c8 = ivec3(0);
bool console_walk(ivec2 p, out ivec3 col, out vec2 uv) {
    int S = max(u_escale, 1);
    // A wide target's pixels are VRAM columns shifted by u_xoff; the bias keeps them positive.
    p.x += (2048 - int(u_xoff)) * S;
    // A block's first pixel is what the native read-back takes: it is walked at 1x.
    ivec2 block = div_pos(p, S);
    bool first = S > 1 && block * S == p;
    p = first ? block : p;
    S = first ? 1 : S;
    ivec2 T = e_xy01.xy * S, M = e_xy01.zw * S, B = e_xy2 * S;
    int y = p.y;
    // The short edge above the middle vertex or below it. Rows the walk takes have a height on
    // both edges; the others are thrown out by the test at the end.
    bool upper = y < M.y;
    ivec2 sa = upper ? T : M, sb = upper ? M : B;
    int hl = max(B.y - T.y, 1), hs = max(sb.y - sa.y, 1);
    int xl = T.x + ceil_div((B.x - T.x) * (y - T.y), hl);
    int xs = sa.x + ceil_div((sb.x - sa.x) * (y - sa.y), hs);
    int left = min(xl, xs), right = max(xl, xs);
    // Attributes from the first vertex (e_first among the sorted ones), positions doubled to
    // stay integers. Texel coordinates of a block's other pixels are taken (S - 1) / 2 pixels up
    // and left of them, about the native pixel's position, and stay inside the vertices' range;
    // the block's first pixel, walked at 1x, takes the native value.
    ivec2 t1 = e_xy01.xy, m1 = e_xy01.zw, b1 = e_xy2, dm = m1 - t1, db = b1 - t1;
    int area = dm.x * db.y - db.x * dm.y;
    ivec2 o1 = e_first == 0 ? t1 : (e_first == 1 ? m1 : b1);
    ivec2 dp = 2 * (ivec2(p.x, y) - o1 * S);
    ivec3 cT = ivec3(e_c0), cM = ivec3(e_c1), cB = ivec3(e_c2);
    ivec3 cO = e_first == 0 ? cT : (e_first == 1 ? cM : cB);
    for (int k = 0; k < 3; ++k) g_walk_c8[k] = clamp(console_attr(cT[k], cM[k], cB[k], cO[k], dm, db, area, dp, 0, S), 0, 255);
    col = g_walk_c8 >> 3;
    ivec2 uT = ivec2(e_uv01.xy), uM = ivec2(e_uv01.zw), uB = ivec2(e_uv2);
    ivec2 uO = e_first == 0 ? uT : (e_first == 1 ? uM : uB);
    ivec2 iuv;
    for (int k = 0; k < 2; ++k) iuv[k] = console_attr(uT[k], uM[k], uB[k], uO[k], dm, db, area, dp, S - 1, S);
    if (S > 1) iuv = clamp(iuv, min(min(uT, uM), uB), max(max(uT, uM), uB));
    uv = vec2(iuv) + vec2(0.5);
    return y >= T.y && y < B.y && p.x >= left && p.x < right;
}
)";

// A line's quad for the geometry stage: one and a half pixels wider on every side, and the
// fragment stage keeps the pixels of the console's line walk (vertices 0 and 1 are its ends).
const char* kLineQuad = R"(
void line_quad() {
    vec2 a = vs_native[0], b = vs_native[1];
    bool on = u_escale > 0 && fract(u_xoff) == 0.0 && u_xscale == 1.0 && fract(a) == vec2(0.0) &&
              fract(b) == vec2(0.0) && vs_emul[0] != 0;
    vec2 d = b - a;
    float len = length(d);
    vec2 dir = len > 0.0 ? d / len : vec2(1.0, 0.0), across = vec2(-dir.y, dir.x);
    float w = on ? 1.5 : 0.5;
    vec2 ca = a + vec2(0.5) - dir * w, cb = b + vec2(0.5) + dir * w;
    vec2 corner[4] = vec2[4](ca - across * w, ca + across * w, cb - across * w, cb + across * w);
    for (int k = 0; k < 4; ++k) {
        pass(k < 2 ? 0 : 1);
        e_xy01 = ivec4(ivec2(a), ivec2(b)); e_xy2 = ivec2(0); e_on = on ? 2 : 0; e_first = 0;
        e_c0 = vec3(ivec3(floor(vs_col_a[0] * 255.0 + 0.5)));
        e_c1 = vec3(ivec3(floor(vs_col_a[1] * 255.0 + 0.5)));
        e_c2 = vec3(0.0); e_uv01 = vec4(0.0); e_uv2 = vec2(0.0);
        vec2 c = corner[k] - vec2(0.5);
        gl_Position = vec4((c.x + u_shift + u_xoff) / u_xhalf - 1.0, (c.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
)";

// The geometry stage of the two triangle programs: passes the vertex stage's outputs on and,
// for a triangle the console walk can draw (integer positions, no depth or perspective, the
// scaled surface as target, its scale set in u_escale), emits a cover of it for the fragment
// stage's walk (the triangle slightly grown, or its bounding rectangle), with the three vertices.
std::string geometry_stage(const char* vars, bool textured) {
    // Three texts grow side by side from the list: the input arrays, the outputs, and the body of
    // pass(), which copies one vertex. Making all three from one list keeps them in step.
    std::string decl_in, decl_out, copy;
    const std::string list = vars;
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = list.find(';', at);
        // An item counts only with its closing semicolon, so a last item without one would be
        // dropped silently and the link would then miss a varying.
        if (end == std::string::npos) break;
        std::string item = list.substr(at, end - at);
        // The blank after a semicolon belongs to the next item and is stripped below; left in, it
        // would end up in the qualifier.
        at = end + 1;
        while (!item.empty() && item[0] == ' ') item.erase(0, 1);
        if (item.empty()) continue;
        // Splits from the right, name first and then type, so that whatever stands before the type
        // is kept whole as the qualifier.
        const size_t name_at = item.rfind(' ');
        const std::string head = item.substr(0, name_at), name = item.substr(name_at + 1);
        const size_t type_at = head.rfind(' ');
        const std::string qual = head.substr(0, type_at), type = head.substr(type_at + 1);
        // For "noperspective vec2 uv_a" this gives "noperspective in vec2 vs_uv_a[];", the next
        // line "noperspective out vec2 v_uv_a;" and the copy "v_uv_a = vs_uv_a[i];". The vs_
        // prefix is the one build_named gives the vertex stage's outputs. The qualifier is
        // repeated on both sides, as it decides how the fragment stage's value is interpolated.
        decl_in += qual + " in " + type + " vs_" + name + "[];\n";
        decl_out += qual + " out " + type + " v_" + name + ";\n";
        copy += "    v_" + name + " = vs_" + name + "[i];\n";
    }
    // These must agree in name, type and flat qualifier with the inputs that kConsoleRaster
    // declares, or the fragment stage will not link or will read interpolated vertices. The walk
    // needs exact integers, which is why they are flat and written alike for every emitted vertex.
    const std::string extra_out =
        "flat out ivec4 e_xy01;\nflat out ivec2 e_xy2;\nflat out int e_on, e_first;\nflat out vec3 e_c0, e_c1, e_c2;\n"
        "flat out vec4 e_uv01;\nflat out vec2 e_uv2;\n";
    // The three vertices sorted by y (ties keep the console's order), as the walk takes them.
    std::string extra_set =
        "        int ia = 0, ib = 1, ic = 2, tt;\n"
        "        ivec2 q[3] = ivec2[3](q0, q1, q2);\n"
        "        if (q[ib].y < q[ia].y) { tt = ia; ia = ib; ib = tt; }\n"
        "        if (q[ic].y < q[ib].y) { tt = ib; ib = ic; ic = tt; }\n"
        "        if (q[ib].y < q[ia].y) { tt = ia; ia = ib; ib = tt; }\n"
        "        ivec2 o = ivec2(2048, 0);\n"
        "        e_xy01 = ivec4(q[ia] + o, q[ib] + o); e_xy2 = q[ic] + o; e_on = 1;\n"
        "        e_first = ia == 0 ? 0 : (ib == 0 ? 1 : 2);\n"
        "        e_c0 = vec3(ivec3(floor(vs_col_a[ia] * 255.0 + 0.5)));\n"
        "        e_c1 = vec3(ivec3(floor(vs_col_a[ib] * 255.0 + 0.5)));\n"
        "        e_c2 = vec3(ivec3(floor(vs_col_a[ic] * 255.0 + 0.5)));\n";
    // The untextured list has no uv_a input to read, so zeros stand in. They still have to be
    // written, because the shared walk computes coordinates whether or not its caller uses them.
    extra_set += textured ? "        e_uv01 = vec4(vs_uv_a[ia], vs_uv_a[ib]); e_uv2 = vs_uv_a[ic];\n"
                          : "        e_uv01 = vec4(0.0); e_uv2 = vec2(0.0);\n";
    // Used where GL's own rasterization is kept: e_on at 0 tells the fragment stage not to walk.
    // It is emitted inside the vertex loop, since GLSL leaves a geometry stage's outputs undefined
    // after EmitVertex and each vertex needs them set again.
    const std::string none_set = "            e_xy01 = ivec4(0); e_xy2 = ivec2(0); e_on = 0; e_first = 0;\n"
                                 "            e_c0 = e_c1 = e_c2 = vec3(0.0);\n"
                                 "            e_uv01 = vec4(0.0); e_uv2 = vec2(0.0);\n";
    // Emits the original triangle when a condition of the walk fails or its area is 0. Otherwise
    // every corner carries vertex 0's varyings and the fragment stage computes the real values
    // from the e_ outputs. Each corner moves by (na + nb) * 0.0625 / k1, which puts both its edges
    // 1/16 pixel outward. The length of that move is 0.0625 * sqrt(2 / k1), so the limit k1 =
    // 1/128 allows exactly one pixel, and a sharper corner falls back to the rectangle. In the
    // textured version a triangle with texel depth 4 is a line whose ends are its vertices 0 and
    // 1.
    return std::string("#version 330 core\n"
                       "layout(triangles) in;\n"
                       "layout(triangle_strip, max_vertices = 4) out;\n"
                       "uniform float u_shift, u_xoff, u_xhalf, u_xscale;\n"
                       "uniform int u_escale;\n") +
           decl_in + decl_out + extra_out +
           "void pass(int i) {\n" + copy + "}\n"
           "void line_quad();\n"
           "void main() {\n" +
           (textured ? "    if (vs_depth[0] == 4) {\n        line_quad();\n        return;\n    }\n" : "") +
           "    bool on = u_escale > 0 && fract(u_xoff) == 0.0 && u_xscale == 1.0;\n"
           "    vec2 p[3];\n"
           "    for (int i = 0; i < 3; ++i) {\n"
           "        p[i] = vs_native[i];\n"
           "        vec4 c = gl_in[i].gl_Position;\n"
           "        if (c.w != 1.0 || c.z != 0.0 || vs_emul[i] == 0 || fract(p[i]) != vec2(0.0)) on = false;\n"
           "    }\n"
           "    ivec2 q0 = ivec2(p[0]), q1 = ivec2(p[1]), q2 = ivec2(p[2]);\n"
           "    if ((q1.x - q0.x) * (q2.y - q0.y) == (q1.y - q0.y) * (q2.x - q0.x)) on = false;\n"
           "    if (!on) {\n"
           "        for (int i = 0; i < 3; ++i) {\n"
           "            pass(i);\n" +
           none_set +
           "            gl_Position = gl_in[i].gl_Position;\n"
           "            EmitVertex();\n"
           "        }\n"
           "        EndPrimitive();\n"
           "        return;\n"
           "    }\n"
           "    vec2 lo = min(min(p[0], p[1]), p[2]), hi = max(max(p[0], p[1]), p[2]);\n"
           "    vec2 corner[4] = vec2[4](lo, vec2(hi.x, lo.y), vec2(lo.x, hi.y), hi);\n"
           // The triangle grown by a sixteenth of a pixel holds every pixel the walk takes (GL
           // samples 1/64 right of and below the corner the walk tests) with far fewer pixels
           // to walk than the rectangle; a needle, whose grown corners would reach far, keeps
           // the rectangle.
           "    int count = 4;\n"
           "    float a2 = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);\n"
           "    vec2 nrm[3];\n"
           "    for (int i = 0; i < 3; ++i) {\n"
           "        vec2 d = p[(i + 1) % 3] - p[i];\n"
           "        nrm[i] = normalize(vec2(d.y, -d.x)) * (a2 > 0.0 ? 1.0 : -1.0);\n"
           "    }\n"
           "    bool grow = true;\n"
           "    vec2 g[3];\n"
           "    for (int i = 0; i < 3; ++i) {\n"
           "        vec2 na = nrm[(i + 2) % 3], nb = nrm[i];\n"
           "        float k1 = 1.0 + dot(na, nb);\n"
           "        if (k1 < 1.0 / 128.0) grow = false;\n"
           "        g[i] = p[i] + (na + nb) * (0.0625 / max(k1, 1.0 / 128.0));\n"
           "    }\n"
           "    if (grow) {\n"
           "        corner[0] = g[0];\n"
           "        corner[1] = g[1];\n"
           "        corner[2] = g[2];\n"
           "        count = 3;\n"
           "    }\n"
           "    for (int k = 0; k < count; ++k) {\n"
           "        pass(0);\n" +
           extra_set +
           "        vec2 c = corner[k];\n"
           "        gl_Position = vec4((c.x + u_shift + u_xoff) / u_xhalf - 1.0, (c.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);\n"
           "        EmitVertex();\n"
           "    }\n"
           "    EndPrimitive();\n"
           "}\n" +
           (textured ? kLineQuad : "");
}

// The geometry stage of the line program.
std::string line_geometry_stage(const char* vars) {
    // Reuses the text up to the forward declaration of line_quad: version, layouts, uniforms,
    // varyings and pass(). The triangle main after it is cut off and the input layout is swapped.
    // Both search strings must stay letter for letter as geometry_stage writes them; if the layout
    // text were not found, the replace would throw std::out_of_range.
    std::string gs = geometry_stage(vars, false);
    const size_t main_at = gs.find("void line_quad();");
    gs = gs.substr(0, main_at);
    // The count 21 is the length of the text searched for, so the whole layout statement is
    // exchanged.
    gs.replace(gs.find("layout(triangles) in;"), 21, "layout(lines) in;");
    // line_quad reads vertices 0 and 1 only, which is why the same text serves line input here and
    // triangle input in the textured program. It is placed before main, as the forward declaration
    // was cut away.
    return gs + kLineQuad + "void main() { line_quad(); }\n";
}

// The vertex stage's outputs with their qualifiers, as the geometry stage passes them on.
const char* kGeoVars =
    "smooth vec3 col_p; noperspective vec3 col_a; noperspective vec2 native; flat float mask; flat int cp;"
    "flat int dither; flat float 3d; flat int emul;";
// Each name here must exist as a v_ output in kTexVs and, where the fragment stage reads it, as a
// v_ input in kTexFs, with the same qualifier and type. A new varying therefore means changes in
// all three texts. geometry_stage and kLineQuad also refer directly to uv_a, col_a, native, depth
// and emul. The _p and _a pairs hold the same value, interpolated with and without perspective,
// and the fragment stage picks one by primitive.
const char* kTexVars =
    "smooth vec2 uv_p; noperspective vec2 uv_a; smooth vec3 col_p; noperspective vec3 col_a;"
    "noperspective vec2 native; flat float 3d; flat ivec2 tpage; flat ivec2 clut; flat int depth; flat int raw;"
    "flat ivec4 limits; flat int semi; flat int dither; flat int twin; flat vec4 hd_source; flat int hd_mode;"
    "flat int filter; flat int cp; flat int persp; flat int emul;";

// The colour's alpha carries mask, flags and depth. From 0 up it is a whole number: 263145 has
// mask 1, the rest is 131572, of which 131072 is the dither flag, leaving depth 500. Below -1.5 it
// is a packed code; the sign is flipped before unpacking, which leaves the low bits alone. Values
// between mark a clearing vertex, put at the far end z = 1. Depth up to 0.5 means none: z 0 and w
// 1. v_emul turns the walk off for vertices with depth, clearing ones and those really dithered.
const char* kGeoVs = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
smooth out vec3 v_col_p;
noperspective out vec3 v_col_a;
noperspective out vec2 v_native;
flat out float v_mask;
flat out int v_cp;
flat out int v_dither;
flat out float v_3d;
flat out int v_emul;
uniform int u_dither;
void main() {
    float a = a_col.a, mask = 0.0, sz = 0.0;
    int cp = 0, dith = 0;
    bool clear_vertex = false;
    if (a >= 0.0) {
        float n = floor(a + 0.5);
        mask = mod(n, 2.0);
        float rest = (n - mask) * 0.5;
        if (rest >= 131072.0) { dith = 1; rest -= 131072.0; }
        if (rest >= 65536.0) { cp = 1; rest -= 65536.0; }
        sz = rest;
    } else if (a < -1.5) {
        uint f;
        unpack_code(-a, f, sz);
        mask = float(f & 1u);
        cp = int((f >> 1) & 1u);
        dith = int((f >> 2) & 1u);
    } else {
        clear_vertex = true;
    }
    float x = remap_x(a_pos.x);
    float xn = (x + u_shift + u_xoff) / u_xhalf - 1.0;
    float yn = (a_pos.y + u_shift) / 256.0 - 1.0;
    float z = 0.0, w = 1.0;
    if (clear_vertex) {
        z = 1.0;
    } else if (sz > 0.5) {
        z = depth_of(sz);
        if (cp == 1) w = sz / 1024.0;
    }
    gl_Position = vec4(xn * w, yn * w, z * w, w);
    v_col_p = a_col.rgb;
    v_col_a = a_col.rgb;
    v_native = vec2(x, a_pos.y);
    v_mask = mask;
    v_cp = cp;
    v_dither = dith;
    v_3d = (!clear_vertex && sz > 0.5) ? 1.0 : 0.0;
    v_emul = (clear_vertex || sz > 0.5 || (dith != 0 && u_dither != 0)) ? 0 : 1;
}
)";

// Coverage is decided first, so the passes with u_bcls set touch the same pixels as the colour
// pass. Here e_on selects the line walk (2), the triangle walk (1) or GL's own coverage (0). With
// u_bcls at 1, pixels without depth are dropped unless u_badd is set, and what remains writes
// zeros. A walked pixel has five-bit channels and needs only scaling; the others take the
// interpolated colour and may be dithered. The output alpha is the mask bit.
const char* kGeoFs = R"(
smooth in vec3 v_col_p;
noperspective in vec3 v_col_a;
noperspective in vec2 v_native;
flat in float v_mask;
flat in int v_cp;
flat in int v_dither;
flat in float v_3d;
uniform int u_bcls, u_badd;
out vec4 frag;
void main() {
    ivec3 walk;
    if (e_on == 2) {
        if (!console_line(ivec2(gl_FragCoord.xy), walk)) discard;
    } else if (e_on != 0) {
        vec2 unused;
        if (!console_walk(ivec2(gl_FragCoord.xy), walk, unused)) discard;
    }
    if (u_bcls != 0) {
        if (u_bcls == 1 && !(v_3d > 0.999 || u_badd != 0)) discard;
        frag = vec4(0.0);
        return;
    }
    if (e_on != 0) {
        frag = vec4(vec3(walk) * (u_accurate != 0 ? 8.0 / 255.0 : 1.0 / 31.0), v_mask);
        return;
    }
    vec3 c = v_cp != 0 ? v_col_p : v_col_a;
    if (u_dither != 0 && v_dither != 0) c = dither(c, v_native);
    frag = vec4(c, v_mask);
}
)";

// Alpha is coded differently from the untextured program: below 0 it is minus the depth, plus
// 65536 for perspective colour, above 1.5 it is a packed code, and between them there is no depth.
// So -66036 gives depth 500 with the flag, and w = 500 / 1024. A positive a_q overrides that w
// with 1 / a_q and asks for perspective coordinates. Whole numbers arrive as floats and are
// rounded by adding 0.5. a_semi holds the blend kind in three bits and the dither flag above: 9 is
// kind 1, dithered.
const char* kTexVs = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_tpage;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_depth;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_limits;
layout(location = 8) in float a_semi;
layout(location = 9) in float a_q;
layout(location = 10) in float a_twin;
layout(location = 11) in vec4 a_hd_source;
layout(location = 12) in float a_hd_mode;
layout(location = 13) in float a_filter;
smooth out vec2 v_uv_p;
noperspective out vec2 v_uv_a;
smooth out vec3 v_col_p;
noperspective out vec3 v_col_a;
noperspective out vec2 v_native;
flat out float v_3d;
flat out ivec2 v_tpage;
flat out ivec2 v_clut;
flat out int v_depth;
flat out int v_raw;
flat out ivec4 v_limits;
flat out int v_semi;
flat out int v_dither;
flat out int v_twin;
flat out vec4 v_hd_source;
flat out int v_hd_mode;
flat out int v_filter;
flat out int v_cp;
flat out int v_persp;
flat out int v_emul;
uniform int u_dither;
void main() {
    float a = a_col.a, sz = 0.0;
    int cp = 0;
    if (a < 0.0) {
        float n = -a;
        if (n >= 65536.0) { cp = 1; n -= 65536.0; }
        sz = n;
    } else if (a > 1.5) {
        uint f;
        unpack_code(a, f, sz);
        cp = int((f >> 1) & 1u);
    }
    float x = remap_x(a_pos.x);
    float xn = (x + u_shift + u_xoff) / u_xhalf - 1.0;
    float yn = (a_pos.y + u_shift) / 256.0 - 1.0;
    float z = sz > 0.5 ? depth_of(sz) : 0.0;
    float w = 1.0;
    if (a_q > 0.0) w = 1.0 / a_q;
    else if (sz > 0.5 && cp == 1) w = sz / 1024.0;
    gl_Position = vec4(xn * w, yn * w, z * w, w);
    v_uv_p = a_uv;
    v_uv_a = a_uv;
    v_col_p = a_col.rgb;
    v_col_a = a_col.rgb;
    v_native = vec2(x, a_pos.y);
    v_3d = sz > 0.5 ? 1.0 : 0.0;
    v_tpage = ivec2(floor(a_tpage + 0.5));
    v_clut = ivec2(floor(a_clut + 0.5));
    v_depth = int(floor(a_depth + 0.5));
    v_raw = int(floor(a_raw + 0.5));
    v_limits = ivec4(floor(a_limits + 0.5));
    int semi = int(floor(a_semi + 0.5));
    v_semi = semi & 7;
    v_dither = (semi >> 3) & 1;
    v_twin = int(floor(a_twin + 0.5));
    v_hd_source = a_hd_source;
    v_hd_mode = int(floor(a_hd_mode + 0.5));
    v_filter = int(floor(a_filter + 0.5));
    v_cp = cp;
    v_persp = a_q > 0.0 ? 1 : 0;
    // Sprites keep their own texel rule (one texel a pixel from the corner).
    v_emul = (v_filter & 32) != 0 || v_hd_mode != 0 ? 0 : 1;
    // Untextured primitives (texel depth 3, lines 4) take dithered colours interpolated, as the
    // untextured program does.
    if (v_depth >= 3 && v_dither != 0 && u_dither != 0) v_emul = 0;
}
)";

// Coverage and coordinates come first; the derivatives are taken before any discard and outside
// branches, where GLSL leaves them undefined. Untextured primitives take a path of their own, then
// one filter or replacement mode yields a colour and stp, the texel's bit 15. A texel word of 0 is
// transparent. u_semipass 1 keeps pixels with stp 0, 2 those with stp 1. Nearest texels are
// modulated in integers, (k * m8) >> 7 capped at 31: texel 16 with colour 128 stays 16, 31 with
// 255 gives 61, so 31. Dithering comes after modulation, and dual-source scaling comes last.
const char* kTexFs = R"(
smooth in vec2 v_uv_p;
noperspective in vec2 v_uv_a;
smooth in vec3 v_col_p;
noperspective in vec3 v_col_a;
noperspective in vec2 v_native;
flat in float v_3d;
flat in ivec2 v_tpage;
flat in ivec2 v_clut;
flat in int v_depth;
flat in int v_raw;
flat in ivec4 v_limits;
flat in int v_semi;
flat in int v_dither;
flat in int v_twin;
flat in vec4 v_hd_source;
flat in int v_hd_mode;
flat in int v_filter;
flat in int v_cp;
flat in int v_persp;
uniform usampler2D u_vram;
uniform usampler2D u_palette;
uniform sampler2D u_hd_texture;
uniform int u_semipass, u_semimode, u_maskset, u_bcls, u_aniso, u_plain;
uniform float u_shift;
out vec4 frag;
out vec4 blend_factor;

uint vram_at(usampler2D s, ivec2 p) {
    p.x &= 1023;
    p.y &= 511;
#ifndef NO_SIZE_CHECK
    ivec2 size = textureSize(s, 0);
    if (p.x >= size.x || p.y >= size.y) return 0u;
#endif
    return texelFetch(s, p, 0).r;
}
bool has_window() { return (v_twin & 1023) != 0; }
// Walked pixels take the walk's own coordinates, which stay inside the vertices' range.
bool g_walked = false;
ivec2 window_or_clamp(ivec2 t) {
#ifdef NO_WINDOW
    return g_walked ? t & 255 : clamp(t & 255, v_limits.xy, v_limits.zw);
#endif
    int u = t.x & 255, v = t.y & 255;
    int mx = v_twin & 31, my = (v_twin >> 5) & 31, ox = (v_twin >> 10) & 31, oy = (v_twin >> 15) & 31;
    if (mx != 0 || my != 0) {
        u = (u & ~(mx * 8)) | ((ox & mx) * 8);
        v = (v & ~(my * 8)) | ((oy & my) * 8);
    } else if (!g_walked) {
        u = clamp(u, v_limits.x, v_limits.z);
        v = clamp(v, v_limits.y, v_limits.w);
    }
    return ivec2(u, v);
}
uint fetch_at(ivec2 t) {
    ivec2 uv = window_or_clamp(t);
    // One page read at every texel depth (4 texels a word at depth 0, 2 at depth 1, 1 at 2), the
    // CLUT read for the indexed ones: a software rasterizer driver reads every branch's texels.
#if defined(PAGE_CACHE)
    // The page decoded through its CLUT, at the origin the source rectangle carries.
    return texelFetch(u_vram, ivec2(v_hd_source.xy) + uv, 0).r;
#elif defined(NO_INDEXED)
    return vram_at(u_vram, ivec2(v_tpage.x + uv.x, v_tpage.y + uv.y));
#else
    int sh = v_depth == 0 ? 2 : (v_depth == 1 ? 1 : 0);
    uint word = vram_at(u_vram, ivec2(v_tpage.x + (uv.x >> sh), v_tpage.y + uv.y));
    if (sh == 0) return word;
    uint bits = uint(16 >> sh);
    uint index = (word >> (uint(uv.x & ((1 << sh) - 1)) * bits)) & ((1u << bits) - 1u);
    return vram_at(u_palette, ivec2(v_clut.x + int(index), v_clut.y));
#endif
}
uint fetch_texel(ivec2 t) { return fetch_at(t); }
// Clamped to the limits before wrapping, so a footprint left of u 0 cannot reach u 255.
uint fetch_stable(ivec2 t) {
    if (!has_window()) t = clamp(t, v_limits.xy, v_limits.zw);
    return fetch_at(t);
}
vec3 basis(uint w) {
    vec3 k = vec3(float(w & 31u), float((w >> 5) & 31u), float((w >> 10) & 31u));
    return u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
}
float stp_of(uint w) { return (w & 0x8000u) != 0u ? 1.0 : 0.0; }

// Weighted bilinear of the base texel and its three neighbours toward the sub-texel offset;
// transparent neighbours drop out and the rest is renormalised.
vec4 bilinear(vec2 uv, uint base, bool stable, float want_stp) {
    vec2 f = fract(uv) - 0.5;
    ivec2 b = ivec2(floor(uv));
    ivec2 s = ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);
    vec2 a = abs(f);
    ivec2 p[4] = ivec2[4](b, b + ivec2(s.x, 0), b + ivec2(0, s.y), b + s);
    float wt[4] = float[4]((1.0 - a.x) * (1.0 - a.y), a.x * (1.0 - a.y), (1.0 - a.x) * a.y, a.x * a.y);
    vec3 sum = vec3(0.0);
    float ws = 0.0, stp = 0.0;
    for (int i = 0; i < 4; ++i) {
        uint t = i == 0 ? base : (stable ? fetch_stable(p[i]) : fetch_texel(p[i]));
        if (t == 0u) continue;
        if (want_stp >= 0.0 && stp_of(t) != want_stp) continue;
        sum += basis(t) * wt[i];
        stp += stp_of(t) * wt[i];
        ws += wt[i];
    }
    if (ws <= 0.0) return vec4(basis(base), stp_of(base));
    return vec4(sum / ws, stp / ws >= 0.5 ? 1.0 : 0.0);
}

float yuv_dist(vec4 a, vec4 b) {
    vec3 d = a.rgb - b.rgb;
    float y = dot(d, vec3(0.299, 0.587, 0.114));
    float u = dot(d, vec3(-0.169, -0.331, 0.5));
    float v = dot(d, vec3(0.5, -0.419, -0.081));
    return 48.0 * abs(y) + 7.0 * abs(u) + 6.0 * abs(v) + ((a.a > 0.5) != (b.a > 0.5) ? 64.0 : 0.0);
}
// A texel as colour with alpha 1 when opaque, 0 when transparent.
vec4 tx(ivec2 p) {
    uint t = fetch_stable(p);
    return t == 0u ? vec4(0.0) : vec4(basis(t), 1.0);
}
vec3 edge_directed(vec2 uv, uint base, vec2 dx, vec2 dy) {
    vec3 e_col = basis(base);
    if (abs(dx.x) + abs(dy.x) >= 0.5 || abs(dx.y) + abs(dy.y) >= 0.5) return e_col;
    vec2 f = fract(uv) - 0.5;
    ivec2 b = ivec2(floor(uv));
    ivec2 s = ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);
    vec4 E = vec4(e_col, 1.0);
    vec4 F = tx(b + ivec2(s.x, 0)), H = tx(b + ivec2(0, s.y));
    if (E == F || E == H) return e_col;
    vec4 I = tx(b + s);
    vec4 B = tx(b + ivec2(0, -s.y)), C = tx(b + ivec2(s.x, -s.y)), D = tx(b + ivec2(-s.x, 0));
    vec4 G = tx(b + ivec2(-s.x, s.y)), F4 = tx(b + ivec2(2 * s.x, 0)), I4 = tx(b + ivec2(2 * s.x, s.y));
    vec4 H5 = tx(b + ivec2(0, 2 * s.y)), I5 = tx(b + ivec2(s.x, 2 * s.y));
    float we = yuv_dist(E, C) + yuv_dist(E, G) + yuv_dist(I, H5) + yuv_dist(I, F4) + 4.0 * yuv_dist(H, F);
    float wi = yuv_dist(H, D) + yuv_dist(H, I5) + yuv_dist(F, I4) + yuv_dist(F, B) + 4.0 * yuv_dist(E, I);
    if (!(we < wi)) return e_col;
    vec4 pick = yuv_dist(E, F) <= yuv_dist(E, H) ? F : H;
    if (pick.a < 0.5) return e_col;
    vec2 l = vec2(s.x > 0 ? fract(uv.x) : 1.0 - fract(uv.x), s.y > 0 ? fract(uv.y) : 1.0 - fract(uv.y));
    vec2 fw = vec2(length(vec2(dx.x, dy.x)), length(vec2(dx.y, dy.y)));
    float m = clamp((l.x + l.y - 1.5) / max(fw.x + fw.y, 0.001) + 0.5, 0.0, 1.0);
    return mix(e_col, pick.rgb, m);
}

vec3 lod_sample(vec2 uv, vec2 dx, vec2 dy, vec3 c, float stp) {
    float lx = length(dx), ly = length(dy);
    float major = max(lx, ly), minor = max(min(lx, ly), 1.0);
    if (major <= 1.0) return c;
    vec2 axis = lx >= ly ? dx : dy;
    int n = int(clamp(ceil(major / minor), 1.0, float(max(u_aniso, 1))));
    int k = int(clamp(ceil(max(minor, major / float(n))), 1.0, 8.0));
    while (k > 1 && n * k * k > 64) --k;
    vec3 sum = vec3(0.0);
    float cnt = 0.0;
    for (int i = 0; i < n; ++i) {
        vec2 centre = uv + axis * ((float(i) + 0.5) / float(n) - 0.5);
        for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x) {
                ivec2 p = ivec2(floor(centre + (vec2(x, y) + 0.5) - float(k) * 0.5));
                uint t = fetch_stable(p);
                if (t == 0u || stp_of(t) != stp) continue;
                sum += basis(t);
                cnt += 1.0;
            }
    }
    return cnt > 0.0 ? sum / cnt : c;
}

// Replacement lookup in page space.
vec4 hd_texel(vec2 uv, bool filtered, vec2 dx, vec2 dy) {
    ivec2 p = ivec2(floor(uv)) & 255;
    vec2 f = fract(uv);
    if (has_window()) {
        p = window_or_clamp(p);
    } else {
        ivec2 q = clamp(p, v_limits.xy, v_limits.zw);
        f = mix(f, vec2(0.0), vec2(greaterThan(q, p)));
        f = mix(f, vec2(0.999), vec2(lessThan(q, p)));
        p = q;
    }
    vec2 ext = max(v_hd_source.zw, vec2(1.0));
    vec2 t = (vec2(p) + f - v_hd_source.xy) / ext;
    vec2 size = vec2(textureSize(u_hd_texture, 0));
    if (filtered && !has_window() && uv.x >= 0.0 && uv.y >= 0.0 && uv.x <= 256.0 && uv.y <= 256.0) {
        vec2 lo = (vec2(v_limits.xy) - v_hd_source.xy) / ext + 0.5 / size;
        vec2 hi = (vec2(v_limits.zw + 1) - v_hd_source.xy) / ext - 0.5 / size;
        return textureGrad(u_hd_texture, clamp(t, lo, max(lo, hi)), dx / ext, dy / ext);
    }
    ivec2 q = clamp(ivec2(floor(t * size)), ivec2(0), ivec2(size) - 1);
    return texelFetch(u_hd_texture, q, 0);
}

// The vertex colour, perspective-correct where the primitive asks for it.
vec3 vertex_colour() {
#ifdef NO_PERSP
    return v_col_a;
#else
    return v_cp != 0 ? v_col_p : v_col_a;
#endif
}
// An untextured primitive's colour: the walk's 5-bit channels, else the interpolated colour.
vec3 untextured_colour(bool walked, ivec3 c5) {
    return walked ? vec3(c5) * (u_accurate != 0 ? 8.0 / 255.0 : 1.0 / 31.0) : vertex_colour();
}

// The dual-source class's destination weight of a pixel, its colour scaled to match: B/2 + F/2
// halves it, B + F/4 quarters it, opaque pixels weigh nothing.
float dual_source(inout vec3 c, bool blended) {
#ifdef NO_DUAL_SOURCE
    return 0.0;
#endif
    if (u_semimode != 4 || !blended) return 0.0;
    if (v_semi == 1) {
        c *= 0.5;
        return 0.5;
    }
    if (v_semi == 4) c *= 0.25;
    return 1.0;
}

void main() {
#ifdef NO_PERSP
    vec2 uv = v_uv_a;
#else
    vec2 uv = v_persp != 0 ? v_uv_p : v_uv_a;
#endif
    bool walked = false, outside = false;
    ivec3 c5 = ivec3(0);
#ifndef NO_LINES
    if (e_on == 2) {
        outside = !console_line(ivec2(gl_FragCoord.xy), c5);
        walked = !outside;
    }
#endif
#ifndef NO_WALK
    if (e_on == 1) {
        vec2 t;
        outside = !console_walk(ivec2(gl_FragCoord.xy), c5, t);
        if (!outside) {
            uv = t;
            walked = true;
            g_walked = true;
        }
    }
#endif
    vec2 dx = dFdx(uv), dy = dFdy(uv);
    if (outside) discard;
    // An untextured primitive (texel depth 3, lines 4) takes its colour as the untextured program
    // gives it, every pixel blended by the primitive's mode.
#ifdef NO_UNTEXTURED
    const bool untextured = false;
#else
    bool untextured = v_depth >= 3;
#endif
#ifndef PLAIN_ONLY
    if (untextured) {
        bool semi = v_semi != 0;
        if (u_bcls != 0) {
            bool additive = semi && (v_semi == 2 || v_semi == 4);
            if (u_bcls == 1 && !(v_3d > 0.999 || additive)) discard;
            if (u_bcls == 2 && semi) discard;
            frag = vec4(0.0);
            blend_factor = vec4(0.0);
            return;
        }
        if (u_semipass == 1 && semi) discard;
        if (u_semipass == 2 && !semi) discard;
        vec3 c = untextured_colour(walked, c5);
#ifndef NO_DITHER
        if (!walked && u_dither != 0 && v_dither != 0) c = dither(c, v_native);
#endif
        float dst = dual_source(c, semi);
        frag = vec4(c, u_maskset == 1 ? 1.0 : 0.0);
        blend_factor = vec4(0.0, 0.0, 0.0, dst);
        return;
    }
#endif
    int mode = v_filter & 15;  // plus 16 for texture LOD, 32 for a sprite
    bool lod = (v_filter & 16) != 0;
    vec3 col;
    float stp;
    uint native = fetch_texel(ivec2(floor(uv)));
    if (u_plain != 0) {
        // Nearest texels only in this batch: the wide filters stay out of the way.
        if (native == 0u && !untextured) discard;
        col = basis(native);
        stp = stp_of(native);
    }
#ifndef PLAIN_ONLY
    else if (v_hd_mode == 5) {
        vec2 size = vec2(textureSize(u_hd_texture, 0));
        vec2 ext = max(v_hd_source.zw, vec2(1.0));
        vec2 fx = abs(dx) * size / ext, fy = abs(dy) * size / ext;
        int n = int(clamp(ceil(max(max(fx.x + fy.x, fx.y + fy.y), 1.0)), 1.0, 4.0));
        vec3 sum = vec3(0.0);
        float cnt = 0.0;
        stp = -1.0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                vec2 o = (vec2(i, j) + 0.5) / float(n) - 0.5;
                vec4 r = hd_texel(uv + dx * o.x + dy * o.y, false, dx, dy);
                if (r.a < 0.5) continue;
                uint idx = uint(floor(r.r * 255.0 + 0.5));
                uint t = vram_at(u_palette, ivec2(v_clut.x + int(idx), v_clut.y));
                if (t == 0u) continue;
                sum += basis(t);
                cnt += 1.0;
                if (stp < 0.0) stp = stp_of(t);
            }
        if (cnt < float(n * n) * 0.5) discard;
        col = sum / cnt;
    } else if (v_hd_mode >= 1 && v_hd_mode <= 4) {
        vec4 r = hd_texel(uv, mode != 0, dx, dy);
        col = r.rgb;
        if (v_hd_mode == 1) {
            if (r.a == 0.0 || native == 0u) discard;
            stp = stp_of(native);
        } else if (v_hd_mode == 2) {
            if (r.a < 128.0 / 255.0) discard;
            stp = 0.0;
        } else if (v_hd_mode == 4) {
            if (r.a == 0.0) discard;
            stp = r.a < 1.0 ? 1.0 : 0.0;
        } else {
            stp = r.a <= 242.0 / 255.0 ? 1.0 : 0.0;
            if (r == vec4(0.0)) discard;
            if (stp == 0.0 && r.rgb == vec3(0.0)) discard;
        }
    } else if (mode == 1) {
        vec2 s = uv + u_shift;
        uint base = fetch_texel(ivec2(floor(s)));
        if (base == 0u) discard;
        vec4 b = bilinear(s, base, false, -1.0);
        col = b.rgb;
        stp = b.a;
    } else if (mode == 2) {
        vec2 s = uv + u_shift;
        uint base = fetch_stable(ivec2(floor(s)));
        if (base == 0u) discard;
        stp = stp_of(base);
        vec2 ddx = dx * min(1.0, 8.0 / max(length(dx), 1e-6));
        vec2 ddy = dy * min(1.0, 8.0 / max(length(dy), 1e-6));
        int nx = int(clamp(ceil(length(ddx)), 1.0, 4.0)), ny = int(clamp(ceil(length(ddy)), 1.0, 4.0));
        vec3 sum = vec3(0.0);
        float cnt = 0.0;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                vec2 o = s + ddx * ((float(i) + 0.5) / float(nx) - 0.5) + ddy * ((float(j) + 0.5) / float(ny) - 0.5);
                uint t = fetch_stable(ivec2(floor(o)));
                if (t == 0u || stp_of(t) != stp) continue;
                sum += bilinear(o, t, true, stp).rgb;
                cnt += 1.0;
            }
        col = cnt > 0.0 ? sum / cnt : basis(base);
    } else if (mode == 3) {
        uint base = fetch_stable(ivec2(floor(uv)));
        if (base == 0u) discard;
        stp = stp_of(base);
        col = edge_directed(uv, base, dx, dy);
    } else {
        if (native == 0u) discard;
        col = basis(native);
        stp = stp_of(native);
    }
    if (u_plain == 0 && lod && v_hd_mode == 0) col = lod_sample(uv, dx, dy, col, stp);
#endif

    bool semi = v_semi != 0;
#ifdef PLAIN_ONLY
    // One tail for both kinds: a software rasterizer driver would run both. An untextured pixel
    // blends as a texel with bit 15 does where its primitive is semi-transparent.
    if (untextured) stp = semi ? 1.0 : 0.0;
#endif
    if (u_bcls != 0) {
        bool additive = semi && stp > 0.5 && (v_semi == 2 || v_semi == 4);
        if (u_bcls == 1 && !(v_3d > 0.999 || additive)) discard;
        if (u_bcls == 2 && semi && stp > 0.5) discard;
        frag = vec4(0.0);
        blend_factor = vec4(0.0);
        return;
    }
    if (u_semipass == 1 && stp > 0.5) discard;
    if (u_semipass == 2 && stp < 0.5) discard;
#ifdef PLAIN_ONLY
    if (untextured) {
        col = untextured_colour(walked, c5);
    } else
#endif
    if (v_raw == 0) {
#ifndef PLAIN_ONLY
        if (mode == 0 && v_hd_mode == 0 && !lod)
#endif
        {
            // Nearest texels modulate as the console does: 5-bit texel times 8-bit colour / 128.
            // The texel's channels are those of the nearest texel itself; a walked pixel has its
            // 8-bit colour already, a vertex colour (c / 255) is rounded back to its 8 bits.
            float basis_scale = u_accurate != 0 ? 255.0 / 8.0 : 31.0;
            ivec3 k = ivec3(uvec3(native, native >> 5u, native >> 10u) & 31u);
            ivec3 m8 = walked ? g_walk_c8 : ivec3(floor(vertex_colour() * 255.0 + 0.5));
            col = vec3(min((k * m8) >> 7, ivec3(31))) / basis_scale;
        }
#ifndef PLAIN_ONLY
        else {
            vec3 m = walked ? vec3(g_walk_c8) / 255.0 : vertex_colour();
            col = clamp(col * m * (255.0 / 128.0), 0.0, 1.0);
        }
#endif
    }
#ifndef NO_DITHER
    // A walked untextured pixel has its console colour already.
    if (u_dither != 0 && v_dither != 0 && !(untextured && walked)) col = dither(col, v_native);
#endif
    float dst = dual_source(col, semi && stp > 0.5);
    frag = vec4(col, ((stp > 0.5 && !untextured) || u_maskset == 1) ? 1.0 : 0.0);
    blend_factor = vec4(0.0, 0.0, 0.0, dst);
}
)";

// Maps VRAM coordinates on a 1024 x 512 area to clip space: (0, 0) goes to (-1, -1), (512, 256) to
// the centre. u_shift moves both axes by a fraction of a pixel or more, as the caller sets it.
const char* kBlitVs = R"(
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
void main() {
    gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

// The same mapping with the horizontal origin and half width as uniforms, for a target that is not
// 1024 columns wide. With u_xoff 0 and u_xhalf 512 it gives what kBlitVs gives; the vertical
// mapping stays fixed at 512 rows.
const char* kBlitHiVs = R"(
layout(location = 0) in vec2 a_pos;
uniform float u_shift, u_xoff, u_xhalf;
void main() {
    gl_Position = vec4((a_pos.x + u_shift + u_xoff) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

// Reads the source by pixel position, so no texture coordinates are needed. The integer division
// repeats a source texel over a block: with a divisor of 4 and no offset, pixels 4 to 7 of a row
// all read column 1. The offset is added after the division and is thus in source texels. A
// divisor left at 0 counts as 1. Pass 1 keeps texels whose alpha is below a half and pass 2 the
// rest, so a caller can draw the two kinds under different states; u_maskset forces the alpha
// written to 1.
const char* kBlitFs = R"(
uniform sampler2D u_src;
uniform int u_stp_pass, u_maskset, u_src_div;
uniform ivec2 u_src_off;
out vec4 frag;
void main() {
    vec4 c = texelFetch(u_src, ivec2(gl_FragCoord.xy) / max(u_src_div, 1) + u_src_off, 0);
    bool stp = c.a >= 0.5;
    if (u_stp_pass == 1 && stp) discard;
    if (u_stp_pass == 2 && !stp) discard;
    frag = vec4(c.rgb, (stp || u_maskset != 0) ? 1.0 : 0.0);
}
)";

// Vertices 0, 1 and 2 become (0, 0), (2, 0) and (0, 2), so clip positions (-1, -1), (3, -1) and
// (-1, 3). This one triangle covers the whole viewport without a vertex attribute, and it has no
// diagonal seam as two triangles would.
const char* kFullscreenVs = R"(
out vec2 v_p;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_p = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Takes the first pixel of each scaled block and packs it as a 16-bit word: at scale 4, target
// pixel (10, 3) reads (40, 12). Both colour scales come back to the same five bits: 13 stored as
// 104 / 255 gives 104 >> 3 = 13, and stored as 13 / 31 it gives 107 >> 3 = 13. Alpha from a half
// up sets bit 15. The output is unsigned integer, so the target needs an integer format.
const char* kPackFs = R"(
uniform sampler2D u_hr;
uniform int u_scale;
out uvec4 word;
void main() {
    vec4 c = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_scale, 0);
    uvec3 k = uvec3(floor(c.rgb * 255.0 + 0.5)) >> 3u;
    uint w = k.r | (k.g << 5u) | (k.b << 10u) | (c.a >= 0.5 ? 0x8000u : 0u);
    word = uvec4(w, 0u, 0u, 1u);
}
)";

// Only pixels whose source alpha is at least a half survive, and a discarded fragment does not
// update the stencil buffer, so the stencil operation applies where the mask bit is set. The
// offset is subtracted here, whereas kBlitFs adds its own: it is the distance from source to
// target.
const char* kStencilFs = R"(
uniform sampler2D u_src;
uniform ivec2 u_off;
out vec4 frag;
void main() {
    vec4 c = texelFetch(u_src, ivec2(gl_FragCoord.xy) - u_off, 0);
    if (c.a < 0.5) discard;
    frag = vec4(0.0);
}
)";

const char* kUvVs = R"(
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The scan line effect fades in with u_scanline_scale: none up to 1, full from 2 on, as lines
// cannot be shown with a single pixel each. At strength 0.5 and full gate the factor is 0.5 on a
// line's edge, where the sine is 0, and 1 at its middle. A gamma of 0 or 1 skips the power.
// Negative channels, which the bicubic filter can produce, are raised to 0 first, since pow is
// undefined for them.
const char* kScanGamma = R"(
uniform int u_scanline;
uniform float u_scanline_strength, u_scanline_lines, u_scanline_scale, u_gamma;
vec3 scan_gamma(vec3 c, float v) {
    float gate = clamp(u_scanline_scale - 1.0, 0.0, 1.0);
    if (u_scanline != 0 && gate > 0.0)
        c *= 1.0 - u_scanline_strength * gate * (1.0 - sin(3.14159265 * fract(v * u_scanline_lines)));
    if (u_gamma > 0.0 && u_gamma != 1.0) c = pow(max(c, vec3(0.0)), vec3(1.0 / u_gamma));
    return c;
}
)";

// u_sharp 1 keeps texels flat and blends only in a band at their edges: at scale 4 the band is
// 0.375, so an offset of 0.3 samples the texel centre while 0.45 samples at 0.8. Mode 2 gets
// sixteen bicubic taps from nine fetches by joining the two middle ones, which works only with
// linear filtering on the texture. Mode 3 averages a grid when shrinking, 2 x 2 at scale 0.25.
// u_chroma then smooths colour difference with weights that add up to 16 and keeps the pixel's own
// luma.
const char* kPresentFs = R"(
in vec2 v_uv;
uniform sampler2D u_tex;
uniform vec4 u_uv_rect;
uniform vec2 u_tex_size;
uniform float u_sharp_scale;
uniform int u_sharp, u_chroma;
out vec4 frag;
vec2 clamp_rect(vec2 uv) {
    return clamp(uv, min(u_uv_rect.xy, u_uv_rect.zw), max(u_uv_rect.xy, u_uv_rect.zw));
}
vec3 bicubic(vec2 uv) {
    vec2 t = uv * u_tex_size - 0.5;
    vec2 t1 = floor(t) + 0.5;
    vec2 f = t - floor(t);
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 t0 = (t1 - 1.0) / u_tex_size, t3 = (t1 + 2.0) / u_tex_size;
    vec2 t12 = (t1 + w2 / w12) / u_tex_size;
    vec3 r = vec3(0.0);
    r += texture(u_tex, vec2(t0.x, t0.y)).rgb * w0.x * w0.y;
    r += texture(u_tex, vec2(t12.x, t0.y)).rgb * w12.x * w0.y;
    r += texture(u_tex, vec2(t3.x, t0.y)).rgb * w3.x * w0.y;
    r += texture(u_tex, vec2(t0.x, t12.y)).rgb * w0.x * w12.y;
    r += texture(u_tex, vec2(t12.x, t12.y)).rgb * w12.x * w12.y;
    r += texture(u_tex, vec2(t3.x, t12.y)).rgb * w3.x * w12.y;
    r += texture(u_tex, vec2(t0.x, t3.y)).rgb * w0.x * w3.y;
    r += texture(u_tex, vec2(t12.x, t3.y)).rgb * w12.x * w3.y;
    r += texture(u_tex, vec2(t3.x, t3.y)).rgb * w3.x * w3.y;
    return r;
}
void main() {
    vec2 uv = v_uv;
    vec3 c;
    if (u_sharp == 1) {
        float scale = max(u_sharp_scale, 1.0);
        vec2 texel = uv * u_tex_size;
        vec2 tf = floor(texel);
        vec2 cd = fract(texel) - 0.5;
        float band = 0.5 - 0.5 / scale;
        vec2 f = (cd - clamp(cd, -band, band)) * scale + 0.5;
        c = texture(u_tex, clamp_rect((tf + f) / u_tex_size)).rgb;
    } else if (u_sharp == 2) {
        c = bicubic(uv);
    } else if (u_sharp == 3) {
        vec2 fp = 1.0 / vec2(max(u_sharp_scale, 1e-3)) / u_tex_size;
        int nf = int(clamp(ceil(1.0 / max(u_sharp_scale, 1e-3) / 2.0), 1.0, 8.0));
        vec3 sum = vec3(0.0);
        for (int j = 0; j < nf; ++j)
            for (int i = 0; i < nf; ++i)
                sum += texture(u_tex, clamp_rect(uv + fp * ((vec2(i, j) + 0.5) / float(nf) - 0.5))).rgb;
        c = sum / float(nf * nf);
    } else {
        c = texture(u_tex, uv).rgb;
    }
    if (u_chroma != 0) {
        float y = dot(c, vec3(0.299, 0.587, 0.114));
        vec2 centre = (floor(uv * u_tex_size) + 0.5) / u_tex_size;
        float cb = 0.0, cr = 0.0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                float w = float((2 - abs(i)) * (2 - abs(j)));
                vec3 s = texture(u_tex, clamp_rect(centre + vec2(i, j) / u_tex_size)).rgb;
                cb += w * dot(s, vec3(-0.168736, -0.331264, 0.5));
                cr += w * dot(s, vec3(0.5, -0.418688, -0.081312));
            }
        cb /= 16.0;
        cr /= 16.0;
        c = clamp(vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb), 0.0, 1.0);
    }
    frag = vec4(scan_gamma(c, v_uv.y), 1.0);
}
)";

const char* kInterpFs = R"(
in vec2 v_uv;
uniform sampler2D u_prev, u_curr;
uniform float u_alpha;
uniform int u_blend_mode;
out vec4 frag;
void main() {
    vec4 p = texture(u_prev, v_uv), c = texture(u_curr, v_uv);
    float alpha = u_alpha;
    if (u_blend_mode == 1) {
        vec3 d3 = abs(c.rgb - p.rgb);
        float d = max(d3.r, max(d3.g, d3.b));
        float safe = 1.0 - smoothstep(0.08, 0.20, d);
        alpha = mix(step(0.5, u_alpha), u_alpha, safe);
    }
    vec4 m = mix(p, c, alpha);
    frag = vec4(scan_gamma(m.rgb, v_uv.y), 1.0);
}
)";

// GLSL wants the version line before everything but comments and blanks, so it is put here once
// and no part may bring its own. Parts are joined in the order given: defines go first, and helper
// functions before the text that calls them.
std::string join(std::initializer_list<const char*> parts) {
    std::string s = "#version 330 core\n";
    for (const char* p : parts) s += p;
    return s;
}

// Builds a program under a name that the test hook can match, and chooses the two-stage or
// three-stage link by whether a geometry text was passed. The result is 0 on failure, as with the
// functions it calls.
GLuint build_named(const char* name, const std::string& vs, const std::string& fs, int dual,
                   const std::string& gs = std::string()) {
    // The vertex text is kept and only the fragment text is spoilt, so the test goes through the
    // same compile failure, clean-up and 0 result as a genuine error.
    if (s_broken && std::strcmp(s_broken, name) == 0) return build_program_ex(vs.c_str(), "#version 330 core\nbroken", dual);
    if (gs.empty()) return build_program_ex(vs.c_str(), fs.c_str(), dual);
    // With a geometry stage the vertex stage's outputs are its inputs (vs_ names).
    std::string v = vs;
    // Renames the outputs in the vertex text so that the v_ names are free for what the geometry
    // stage passes on; the fragment text is thus the same with or without that stage. The search
    // goes on two characters further, which after a replacement is the underscore of vs_, so a new
    // name is not matched again.
    for (size_t at = v.find("v_"); at != std::string::npos; at = v.find("v_", at + 2)) {
        const char before = at ? v[at - 1] : ' ';
        // Only a v_ that starts an identifier is renamed. In v_uv_a the first becomes vs_, while
        // the second follows the letter u and is left alone, giving vs_uv_a.
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_') continue;
        v.replace(at, 2, "vs_");
    }
    return build_program_gs(v.c_str(), gs.c_str(), fs.c_str(), dual);
}

// Gives -1 for a name that is absent or that the linker removed because nothing reads it. Programs
// built with fewer paths lose uniforms that way, and callers need no check.
GLint loc(GLuint prog, const char* name) { return p_glGetUniformLocation(prog, name); }

// The initialisers are positional, so their order has to follow the declaration of GlTexLocs;
// swapping two would compile without a word, as they all have the same type.
GlTexLocs tex_locs_of(GLuint p) {
    return GlTexLocs{loc(p, "u_vram"),     loc(p, "u_palette"), loc(p, "u_hd_texture"), loc(p, "u_semipass"),
                     loc(p, "u_semimode"), loc(p, "u_maskset"), loc(p, "u_plain"),      loc(p, "u_bcls")};
}

// The nearest-texel programs built for batches that need less than every path, by dithering and
// needs; and the built ones in a list, for use_draw_program.
struct TexVariant {
    GLuint prog;
    GlTexLocs locs;
    // Set before the build, so that a variant which fails is not compiled again for every batch
    // that asks for it.
    bool tried;
    bool pages;  // reads decoded pages
};
// The first index is dithering, the second the bit mask of needs itself, which is why the table
// has one more column than the mask's largest value.
TexVariant s_tex_variants[2][kTexNeedsAll + 1] = {};
// Points into the static table above, so the entries stay where they are. There is room for every
// cell, and a cell is added at most once between resets because of its tried flag, so the count
// cannot run past the end.
const TexVariant* s_tex_built[2 * (kTexNeedsAll + 1)] = {};
int s_tex_built_n = 0;
bool s_tex_variants_on = true;
// Indexed by dithering, 1 with and 0 without. The slots of s_tex_locs are numbered differently for
// the same two programs, 1 and 2.
bool s_tex_plain_tried[2] = {};
bool s_geo_line_tried = false;

// A plain search by handle; it returns null for 0 and for the full programs, since only variants
// that linked are in the list.
const TexVariant* tex_variant_of(GLuint prog) {
    for (int i = 0; i < s_tex_built_n; ++i)
        if (s_tex_built[i]->prog == prog) return s_tex_built[i];
    return nullptr;
}

// Turns missing needs into defines that cut paths out of kTexFs. A need left out by mistake is not
// noticed at compile time: the pixels simply take the remaining path. So the mask must cover
// whatever any primitive of the batch may use.
std::string plain_defines(int dither, int needs) {
    // Set for every program built here. It drops the wide filters and the replacement modes, and
    // it merges the untextured primitives into the common end of the shader.
    std::string d = "#define PLAIN_ONLY\n";
    if (!dither) d += "#define NO_DITHER\n";
    // Without it both colours and coordinates are interpolated linearly on the screen, whatever
    // the vertices ask for.
    if (!(needs & kTexNeedsPerspective)) d += "#define NO_PERSP\n";
    // The geometry stage still widens a line to its quad, and without the line walk nothing would
    // trim it, so a batch with a line needs this bit.
    if (!(needs & kTexNeedsLine)) d += "#define NO_LINES\n";
    // Likewise for triangles: the grown cover carries one vertex's varyings on all corners, so
    // only the walk can give its pixels their coverage and coordinates.
    if (!(needs & kTexNeedsWalk)) d += "#define NO_WALK\n";
    if (!(needs & kTexNeedsUntextured)) d += "#define NO_UNTEXTURED\n";
    // Without the indexed path a texel is one 16-bit word read directly, with neither sub-word
    // selection nor CLUT.
    if (!(needs & kTexNeedsIndexed)) d += "#define NO_INDEXED\n";
    // The check returns 0 for a position beyond the texture, where texelFetch is otherwise
    // undefined; it may go only when the bound texture spans the 1024 x 512 that coordinates are
    // wrapped to.
    if (!(needs & kTexNeedsSizeCheck)) d += "#define NO_SIZE_CHECK\n";
    // Walked pixels then only wrap to 0..255, and the others are also clamped to the primitive's
    // limits.
    if (!(needs & kTexNeedsWindow)) d += "#define NO_WINDOW\n";
    if (!(needs & kTexNeedsDualSource)) d += "#define NO_DUAL_SOURCE\n";
    // Reads the other way round: the absence of this need switches fetches to pages already
    // decoded, with the page's origin taken from v_hd_source. This test comes first in fetch_at
    // and so wins over NO_INDEXED.
    if (!(needs & kTexNeedsDirect)) d += "#define PAGE_CACHE\n";
    return d;
}

// Loads a uniform into a program, keeping the current one.
template <typename F>
void with_program(GLuint prog, F f) {
    // glUniform acts on the program in use, so the target has to be bound for the upload. The
    // earlier binding is queried and restored, which lets an option change between draws without
    // upsetting the caller.
    GLint prev = 0;
    p_glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    p_glUseProgram(prog);
    f();
    p_glUseProgram(static_cast<GLuint>(prev));
}

}  // namespace

GLuint compile_shader(GLenum type, const char* source) {
    const GLuint sh = p_glCreateShader(type);
    // A null length array tells GL that the text ends at its terminating zero.
    p_glShaderSource(sh, 1, &source, nullptr);
    p_glCompileShader(sh);
    GLint ok = 0;
    p_glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok) return sh;
    // The buffer starts zeroed and GL cuts the message to fit its size, so what is printed is
    // terminated even when the log is empty or long.
    char log[1024] = {0};
    p_glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    std::printf("halcyne: GL shader compile failed: %s\n", log);
    std::fflush(stdout);
    // A shader that failed is of no use to the caller, who gets 0 and so has no handle to delete
    // it by.
    p_glDeleteShader(sh);
    return 0;
}

GLuint build_program_ex(const char* vs, const char* fs, int dual_source) {
    const GLuint v = compile_shader(GL_VERTEX_SHADER, vs);
    if (!v) return 0;
    const GLuint f = compile_shader(GL_FRAGMENT_SHADER, fs);
    if (!f) {
        // The vertex stage did compile, and since no program owns it yet it has to be deleted
        // here.
        p_glDeleteShader(v);
        return 0;
    }
    const GLuint prog = p_glCreateProgram();
    p_glAttachShader(prog, v);
    p_glAttachShader(prog, f);
    // Output bindings take effect at link time, so they are set before it. Both outputs go to
    // colour number 0: "frag" as the first source colour and "blend_factor" as the second, which
    // GL_SRC1_ALPHA reads in apply_dual_source_blend.
    if (dual_source) {
        p_glBindFragDataLocationIndexed(prog, 0, 0, "frag");
        p_glBindFragDataLocationIndexed(prog, 0, 1, "blend_factor");
    }
    p_glLinkProgram(prog);
    // A shader attached to a program is only marked by this call and goes away with the program,
    // so deleting right after the link, whether it worked or not, leaves nothing to clean up
    // later.
    p_glDeleteShader(v);
    p_glDeleteShader(f);
    GLint ok = 0;
    p_glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (ok) return prog;
    char log[1024] = {0};
    p_glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    std::printf("halcyne: GL program link failed: %s\n", log);
    std::fflush(stdout);
    // The entry point may be null, so it is tested before use; the handle is given up in either
    // case and the caller sees 0.
    if (p_glDeleteProgram) p_glDeleteProgram(prog);
    return 0;
}

GLuint build_program(const char* vs, const char* fs) { return build_program_ex(vs, fs, 0); }

// The three-stage counterpart of build_program_ex, with the same result and the same handling of
// the two outputs. The vertex text must already have its outputs renamed, which build_named does.
GLuint build_program_gs(const char* vs, const char* gs, const char* fs, int dual_source) {
    const GLuint v = compile_shader(GL_VERTEX_SHADER, vs);
    // Each stage is compiled only if the one before it succeeded, so a single test of the last
    // handle covers all three and the log shows the first error alone.
    const GLuint g = v ? compile_shader(GL_GEOMETRY_SHADER, gs) : 0;
    const GLuint f = g ? compile_shader(GL_FRAGMENT_SHADER, fs) : 0;
    if (!f) {
        // Whichever stages did compile are released; a handle of 0 marks one that failed or was
        // not reached.
        if (v) p_glDeleteShader(v);
        if (g) p_glDeleteShader(g);
        return 0;
    }
    const GLuint prog = p_glCreateProgram();
    p_glAttachShader(prog, v);
    p_glAttachShader(prog, g);
    p_glAttachShader(prog, f);
    if (dual_source) {
        p_glBindFragDataLocationIndexed(prog, 0, 0, "frag");
        p_glBindFragDataLocationIndexed(prog, 0, 1, "blend_factor");
    }
    p_glLinkProgram(prog);
    p_glDeleteShader(v);
    p_glDeleteShader(g);
    p_glDeleteShader(f);
    GLint ok = 0;
    p_glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (ok) return prog;
    char log[1024] = {0};
    p_glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    std::printf("halcyne: GL program link failed: %s\n", log);
    std::fflush(stdout);
    if (p_glDeleteProgram) p_glDeleteProgram(prog);
    return 0;
}

// Returns 1 when both programs linked and their locations are known, else 0. GL must be current,
// and the handles are overwritten without deleting earlier ones, so call it on a fresh or reset
// state.
int gl_build_present_programs() {
    s_present_prog = build_named("present", join({kUvVs}), join({kScanGamma, kPresentFs}), 0);
    s_interp_prog = build_named("interp", join({kUvVs}), join({kScanGamma, kInterpFs}), 0);
    // Both builds have run by now, so each one's error has been printed. One handle may be valid
    // although the result is 0.
    if (!s_present_prog || !s_interp_prog) return 0;
    const GLuint p = s_present_prog;
    s_present_uTex = loc(p, "u_tex");
    s_present_uUvRect = loc(p, "u_uv_rect");
    s_present_uTexSize = loc(p, "u_tex_size");
    s_present_uSharpScale = loc(p, "u_sharp_scale");
    s_present_uSharp = loc(p, "u_sharp");
    s_present_uGamma = loc(p, "u_gamma");
    s_present_uChroma = loc(p, "u_chroma");
    s_present_uScanline = loc(p, "u_scanline");
    s_present_uScanlineStrength = loc(p, "u_scanline_strength");
    s_present_uScanlineLines = loc(p, "u_scanline_lines");
    s_present_uScanlineScale = loc(p, "u_scanline_scale");
    const GLuint q = s_interp_prog;
    s_interp_uPrev = loc(q, "u_prev");
    s_interp_uCurr = loc(q, "u_curr");
    s_interp_uAlpha = loc(q, "u_alpha");
    s_interp_uUvRect = loc(q, "u_uv_rect");
    s_interp_uBlendMode = loc(q, "u_blend_mode");
    s_interp_uGamma = loc(q, "u_gamma");
    s_interp_uScanline = loc(q, "u_scanline");
    s_interp_uScanlineStrength = loc(q, "u_scanline_strength");
    s_interp_uScanlineLines = loc(q, "u_scanline_lines");
    s_interp_uScanlineScale = loc(q, "u_scanline_scale");
    return 1;
}

// Stops at the first program that fails and returns 0, leaving the earlier handles set. Locations
// are not fetched here: gl_lookup_draw_uniforms has to run after a result of 1. The line program
// and the nearest-texel ones are left for their first use.
int gl_build_draw_programs() {
    s_geo_prog = build_named("geo", join({kTransform, kGeoVs}), join({kDither, kConsoleRaster, kGeoFs}), 0,
                             geometry_stage(kGeoVars, false));
    if (!s_geo_prog) return 0;
    // The 1 asks for the second colour output, which the textured shader writes as the weight of
    // the destination.
    s_tex_prog = build_named("tex", join({kTransform, kTexVs}), join({kDither, kConsoleRaster, kTexFs}), 1,
                             geometry_stage(kTexVars, true));
    if (!s_tex_prog) return 0;
    s_blit_prog = build_named("blit", join({kBlitVs}), join({kBlitFs}), 0);
    if (!s_blit_prog) return 0;
    s_blit_hi_prog = build_named("blit_hi", join({kBlitHiVs}), join({kBlitFs}), 0);
    if (!s_blit_hi_prog) return 0;
    s_pack_prog = build_named("pack", join({kFullscreenVs}), join({kPackFs}), 0);
    if (!s_pack_prog) return 0;
    s_stencil_prog = build_named("stencil", join({kFullscreenVs}), join({kStencilFs}), 0);
    return s_stencil_prog ? 1 : 0;
}

// Needs linked programs, since a location exists only after the link. It asks for names and sets
// no values. Programs built later bring their own locations or are asked by name when bound.
void gl_lookup_draw_uniforms() {
    const GLuint g = s_geo_prog, t = s_tex_prog;
    s_geo_uShift = loc(g, "u_shift");
    s_geo_uXoff = loc(g, "u_xoff");
    s_geo_uXhalf = loc(g, "u_xhalf");
    s_geo_uXscale = loc(g, "u_xscale");
    s_geo_uXcenter = loc(g, "u_xcenter");
    s_geo_uZbias = loc(g, "u_zbias");
    s_geo_uBcls = loc(g, "u_bcls");
    s_geo_uBadd = loc(g, "u_badd");
    s_tex_uShift = loc(t, "u_shift");
    s_tex_uXoff = loc(t, "u_xoff");
    s_tex_uXhalf = loc(t, "u_xhalf");
    s_tex_uXscale = loc(t, "u_xscale");
    s_tex_uXcenter = loc(t, "u_xcenter");
    s_tex_uZbias = loc(t, "u_zbias");
    s_tex_uBcls = loc(t, "u_bcls");
    s_uVram = loc(t, "u_vram");
    s_uPalette = loc(t, "u_palette");
    s_uHdTexture = loc(t, "u_hd_texture");
    s_uSemipass = loc(t, "u_semipass");
    s_uSemimode = loc(t, "u_semimode");
    s_uMaskset = loc(t, "u_maskset");
    // The same program is also described as a set, so that bind_textured_resources can treat it
    // like the nearest-texel ones.
    s_tex_locs[0] = tex_locs_of(t);
    const GLuint b = s_blit_prog, h = s_blit_hi_prog;
    s_uBlitShift = loc(b, "u_shift");
    s_uBlitSrc = loc(b, "u_src");
    s_uBlitPass = loc(b, "u_stp_pass");
    s_uBlitMaskset = loc(b, "u_maskset");
    s_uBlitSrcDiv = loc(b, "u_src_div");
    s_uBlitSrcOff = loc(b, "u_src_off");
    s_uBhShift = loc(h, "u_shift");
    s_uBhSrc = loc(h, "u_src");
    s_uBhPass = loc(h, "u_stp_pass");
    s_uBhMaskset = loc(h, "u_maskset");
    s_uBhSrcDiv = loc(h, "u_src_div");
    s_uBhSrcOff = loc(h, "u_src_off");
    s_uBhXoff = loc(h, "u_xoff");
    s_uBhXhalf = loc(h, "u_xhalf");
    s_uPackHr = loc(s_pack_prog, "u_hr");
    s_uPackScale = loc(s_pack_prog, "u_scale");
    s_uStencilSrc = loc(s_stencil_prog, "u_src");
    s_uStencilOff = loc(s_stencil_prog, "u_off");
}

namespace {

// The program for batches that sample nearest VRAM texels only, with every other path: a
// software rasterizer driver runs every branch of a program, so the wide filters are left out.
// Built when a batch first needs it (most take a program of fewer paths, and each program holds
// a few MB of the driver's memory); without it the textured program draws them, told they are plain.
GLuint plain_full(int dither) {
    // References to the handle and flag of the dithering asked for, so the assignments below store
    // the result for the next call.
    GLuint& prog = dither ? s_tex_plain_prog : s_tex_plain_nd_prog;
    bool& tried = s_tex_plain_tried[dither ? 1 : 0];
    if (!prog && !tried) {
        tried = true;
        prog = build_named("tex", join({kTransform, kTexVs}),
                           join({plain_defines(dither, kTexNeedsAll).c_str(), kDither, kConsoleRaster, kTexFs}), 1,
                           geometry_stage(kTexVars, true));
        // Slots 1 and 2 as use_draw_program expects them; slot 0 must stay with the full textured
        // program.
        if (prog) s_tex_locs[dither ? 1 : 2] = tex_locs_of(prog);
    }
    // The textured program has every path, so a failed build costs speed and not the picture. A
    // caller has to bind the handle it gets back and not assume which one it is.
    return prog ? prog : s_tex_prog;
}

}  // namespace

// Returns 0 when the build failed, and keeps returning 0 without another attempt until the reset
// clears the flag. The caller must be ready for that.
GLuint gl_geo_line_program() {
    // Built at the first untextured line drawn on its own: the textured batch takes most lines,
    // and the program holds a few MB of the driver's memory.
    if (!s_geo_line_prog && !s_geo_line_tried) {
        s_geo_line_tried = true;
        s_geo_line_prog = build_named("geo", join({kTransform, kGeoVs}), join({kDither, kConsoleRaster, kGeoFs}), 0,
                                      line_geometry_stage(kGeoVars));
    }
    return s_geo_line_prog;
}

// Gives the program with the fewest paths that still covers the needs, building it on the first
// request. It falls back to the nearest-texel program with all paths, and that one to the textured
// program, so the result is 0 only if none of them exists.
GLuint gl_tex_plain_program(int dither, int needs) {
    // The mask is used as an index below; unknown bits would reach past the end of the row.
    needs &= kTexNeedsAll;
    if (needs == kTexNeedsAll || !s_tex_variants_on) return plain_full(dither);
    TexVariant& v = s_tex_variants[dither ? 1 : 0][needs];
    if (!v.tried) {
        // Marked before the compile, so a failure leads straight to the fallback from the next
        // call on.
        v.tried = true;
        v.prog = build_named("tex", join({kTransform, kTexVs}),
                             join({plain_defines(dither, needs).c_str(), kDither, kConsoleRaster, kTexFs}), 1,
                             geometry_stage(kTexVars, true));
        if (v.prog) {
            v.locs = tex_locs_of(v.prog);
            // Has to match the PAGE_CACHE rule in plain_defines, as it tells callers which texture
            // the program expects on the VRAM unit.
            v.pages = !(needs & kTexNeedsDirect);
            s_tex_built[s_tex_built_n++] = &v;
        }
    }
    // After a failed build the fallback reads VRAM even when the needs asked for pages. Whoever
    // binds the textures should therefore ask gl_tex_program_reads_pages about the handle returned
    // and not rely on the needs.
    return v.prog ? v.prog : plain_full(dither);
}

// False for 0 and for every program outside the variant list, so the full programs count as
// reading VRAM.
bool gl_tex_program_reads_pages(GLuint prog) {
    const TexVariant* v = prog ? tex_variant_of(prog) : nullptr;
    return v && v->pages;
}

// Turned off, each request gets the program with all paths; variants built before stay in the
// table and come back into use when it is turned on again.
void gl_tex_variants_for_tests(int on) { s_tex_variants_on = on != 0; }
// Counts variants that linked since the last reset; failed ones and the two programs with all
// paths are not included.
int gl_tex_variants_built() { return s_tex_built_n; }

// Forgets handles and makes no GL call, so nothing is deleted here. Afterwards the build functions
// start afresh and the programs made on demand may be tried again, even those that failed. The
// test settings, s_broken and s_tex_variants_on, keep their values.
void gl_program_sources_reset() {
    s_geo_line_prog = s_tex_plain_prog = s_tex_plain_nd_prog = 0;
    s_tex_plain_tried[0] = s_tex_plain_tried[1] = s_geo_line_tried = false;
    for (auto& row : s_tex_variants)
        for (TexVariant& v : row) v = TexVariant{};
    // Emptied together with the table its entries point into; otherwise a search could match a
    // cleared entry.
    s_tex_built_n = 0;
    s_tex_locs[0] = s_tex_locs[1] = s_tex_locs[2] = GlTexLocs{};
    s_present_prog = s_interp_prog = s_geo_prog = s_tex_prog = s_blit_prog = s_blit_hi_prog = s_pack_prog =
        s_stencil_prog = 0;
    // The appliers look these up only while they are negative, so a value left over would be used
    // on a program it does not belong to.
    s_uAniso = s_uAccurate = s_geo_uAccurate = s_tex_uDither = s_geo_uDither = -1;
}

// Affects programs built from now on and not those already linked; null ends the test.
void gl_programs_break_for_tests(const char* name) { s_broken = name; }
void gl_renderer_test_break_program(const char* name) { s_broken = name; }

// Sets the fixed blend state for one mode, with B the pixel in the target and F the one drawn. In
// all four the alpha factors are one and zero, so the drawn mask bit replaces the old one and is
// not blended. Only the low two bits of the mode count, and blending stays on for the caller to
// turn off.
void apply_psx_blend(int mode) {
    const bool accurate = s_accurate_blend != 0;
    p_glEnable(GL_BLEND);
    switch (mode & 3) {
        case 0:
            p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // B/2 + F/2: both weights come from the constant colour's alpha, so that no alpha of
            // the pixel, which is the mask bit, enters the sum.
            p_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE, GL_ZERO);
            {
                // 128/255 is a whole 8-bit step, while 0.5 lies between 127 and 128.
                const float c = accurate ? 128.0f / 255.0f : 0.5f;
                p_glBlendColor(c, c, c, c);
            }
            break;
        case 1:
            p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // B + F; in a normalized target the sum stops at 1.
            p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
            break;
        case 2:
            // B - F for the colour, as the reversed form takes the source from the target. Alpha
            // keeps the adding equation: subtracted with factors one and zero it would come out as
            // minus the mask bit, and the bit would be lost.
            p_glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
            p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
            break;
        default:
            p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // B + F/4: the constant weighs only the drawn colour. Modes 0 and 3 share GL's one
            // blend constant with different values, so each sets it again.
            p_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
            {
                const float c = accurate ? 64.0f / 255.0f : 0.25f;
                p_glBlendColor(c, c, c, c);
            }
            break;
    }
}

// The result is F + B * w, with w the second output's alpha chosen by the shader for each pixel.
// An opaque pixel sends 0 and replaces the target; a half-blended one sends its colour halved and
// w 0.5. Opaque and blended pixels can thus share a draw. The equation only adds, so it cannot
// express a subtraction, and the bound program must have been linked with two outputs.
void apply_dual_source_blend() {
    p_glEnable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    p_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
}

// Lets a test reach either blend state from outside; the mode is ignored when dual is set.
void gl_renderer_test_apply_blend(int mode, int dual) {
    if (dual) {
        apply_dual_source_blend();
    } else {
        apply_psx_blend(mode);
    }
}

// Binds a program and brings its options up to date. The line and nearest-texel programs get their
// transform and options in full on each bind, because the appliers below do not reach them. The
// two main draw programs get just the scale here and keep the rest from earlier uploads.
void use_draw_program(GLuint prog) {
    static GLint esc_geo = -1, esc_tex = -1;
    static GLuint seen_geo = 0, seen_tex = 0;
    p_glUseProgram(prog);
    // The first test matters while the line program does not exist: its handle is 0 then, and
    // binding 0 would match it.
    if (prog && prog == s_geo_line_prog) {
        // The line program shares the untextured program's sources; its uniforms follow the
        // options here, as it is drawn with.
        p_glUniform1f(loc(prog, "u_shift"), s_shift_hr);
        // No offset, half width 512 and scale 1 describe the plain 1024-column surface. They also
        // meet the geometry stage's conditions for the console walk, a whole u_xoff and a u_xscale
        // of 1. A wide target therefore cannot be drawn with this program.
        p_glUniform1f(loc(prog, "u_xoff"), 0.0f);
        p_glUniform1f(loc(prog, "u_xhalf"), 512.0f);
        p_glUniform1f(loc(prog, "u_xscale"), 1.0f);
        p_glUniform1f(loc(prog, "u_xcenter"), 0.0f);
        p_glUniform1i(loc(prog, "u_accurate"), s_accurate_blend);
        p_glUniform1i(loc(prog, "u_dither"), s_dither_mode);
        // A scale above 0 enables the walk in the geometry stage; at 0 lines are drawn as
        // half-pixel-wide quads without it.
        p_glUniform1i(loc(prog, "u_escale"), s_hr_scale);
        return;
    }
    const TexVariant* variant = tex_variant_of(prog);
    if (prog == s_tex_plain_prog || prog == s_tex_plain_nd_prog || variant) {
        // Variants bring their own locations, while the two programs with all paths use slots 1
        // and 2. This has to be done before bind_textured_resources runs.
        s_tex_cur = variant ? &variant->locs : &s_tex_locs[prog == s_tex_plain_prog ? 1 : 2];
        p_glUniform1f(loc(prog, "u_shift"), s_shift_hr);
        p_glUniform1f(loc(prog, "u_xoff"), 0.0f);
        p_glUniform1f(loc(prog, "u_xhalf"), 512.0f);
        p_glUniform1f(loc(prog, "u_xscale"), 1.0f);
        p_glUniform1f(loc(prog, "u_xcenter"), 0.0f);
        p_glUniform1i(loc(prog, "u_accurate"), s_accurate_blend);
        p_glUniform1i(loc(prog, "u_dither"), s_dither_mode);
        p_glUniform1i(loc(prog, "u_aniso"), s_tex_aniso);
        // Must be 1 for these programs: their shader has no branch for the other case, and colour
        // and stp would stay without a value.
        p_glUniform1i(loc(prog, "u_plain"), 1);
        p_glUniform1i(loc(prog, "u_escale"), s_hr_scale);
        return;
    }
    // Returns to the full program's set after a nearest-texel one was bound.
    if (prog == s_tex_prog) s_tex_cur = &s_tex_locs[0];
    GLint* esc = prog == s_tex_prog ? &esc_tex : &esc_geo;
    GLuint* seen = prog == s_tex_prog ? &seen_tex : &seen_geo;
    if (*seen != prog) {
        *seen = prog;
        *esc = loc(prog, "u_escale");
    }
    // Uploaded on every bind, so a changed scale takes effect with the next draw and needs no
    // applier of its own.
    p_glUniform1i(*esc, s_hr_scale);
}

// Call it after use_draw_program with a textured program: both the uniform calls and s_tex_cur
// refer to the one bound last. The vram handle may be the cache of decoded pages when the program
// reads those.
void bind_textured_resources(GLuint vram, GLuint palette, GLuint replacement) {
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, vram);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, palette);
    p_glActiveTexture(GL_TEXTURE2);
    // Without a replacement s_up_tex is bound, so the third sampler does not keep a texture from
    // an earlier batch.
    p_glBindTexture(GL_TEXTURE_2D, replacement ? replacement : s_up_tex);
    // The sampler units are fixed at 0, 1 and 2, in the order of the bindings above, and are
    // written each time as any of several programs may be in use.
    p_glUniform1i(s_tex_cur->vram, 0);
    p_glUniform1i(s_tex_cur->palette, 1);
    p_glUniform1i(s_tex_cur->hd, 2);
    // Leaves unit 0 active, so a later bind that does not name a unit lands there.
    p_glActiveTexture(GL_TEXTURE0);
}

// Needed for the full textured program only; the nearest-texel programs receive the value each
// time they are bound.
void lod_apply_uniforms() {
    // Before the program exists there is nothing to load. The option is kept in its own variable,
    // so this has to be called again once the program is built.
    if (!s_tex_prog) return;
    with_program(s_tex_prog, [] {
        // Looked up on the first call and kept. A name the linker removed stays at -1 and is asked
        // for again each time, and the upload is then ignored.
        if (s_uAniso < 0) s_uAniso = loc(s_tex_prog, "u_aniso");
        p_glUniform1i(s_uAniso, s_tex_aniso);
    });
}

// Selects how five-bit colour is written, k * 8 / 255 or k / 31. Both draw programs must agree, as
// they write to the same surface, and apply_psx_blend reads the same option for its constants.
void accurate_apply_uniforms() {
    if (!s_tex_prog) return;
    with_program(s_tex_prog, [] {
        if (s_uAccurate < 0) s_uAccurate = loc(s_tex_prog, "u_accurate");
        p_glUniform1i(s_uAccurate, s_accurate_blend);
    });
    if (s_geo_prog) {
        with_program(s_geo_prog, [] {
            if (s_geo_uAccurate < 0) s_geo_uAccurate = loc(s_geo_prog, "u_accurate");
            p_glUniform1i(s_geo_uAccurate, s_accurate_blend);
        });
    }
}

// Loads the dither mode into both draw programs, each only if it exists. The vertex stages read it
// too: a dithered untextured primitive leaves the console walk while the mode is not 0, so a
// change alters coverage as well as colour.
void dither_apply_uniforms() {
    if (s_tex_prog) {
        with_program(s_tex_prog, [] {
            if (s_tex_uDither < 0) s_tex_uDither = loc(s_tex_prog, "u_dither");
            p_glUniform1i(s_tex_uDither, s_dither_mode);
        });
    }
    if (s_geo_prog) {
        with_program(s_geo_prog, [] {
            if (s_geo_uDither < 0) s_geo_uDither = loc(s_geo_prog, "u_dither");
            p_glUniform1i(s_geo_uDither, s_dither_mode);
        });
    }
}
