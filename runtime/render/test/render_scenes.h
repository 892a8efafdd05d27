// Scenes the GPU back ends are compared on: each is data (a list of table calls) drawn through
// any GpuBackend table from one start image, so a GPU back end and the software rasterizer draw
// exactly the same work. The comparison allows what GPU and software may round differently
// (Gouraud steps, texel choice inside triangles, line ends): a differing pixel must equal one of
// its eight neighbours in the reference (all 16 bits, so an edge moved by one pixel over a masked
// background passes) or be within one 5-bit step per channel with the same mask bit, and such
// pixels may make up at most the scene's bound of its area.
//
// Dithering stays off (the software rasterizer never dithers). Shared by the OpenGL and Vulkan
// back ends' tests; the header needs only the table, the software rasterizer's limits and, for
// the guest scene, the GPU command processor.
#pragma once

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/guest/sw_scene.h"

namespace render_scenes {

constexpr int kVramW = 1024, kVramH = 512;

// ---- Start image ----
// Drawing region 0..319 x 0..239: a colour ramp with the mask bit on a checkerboard of 16 x 16
// blocks in its right half. Texture pages: 8-bit at x 640 (page 10) whose texels are XOR ramps,
// 4-bit at x 704 (page 11, the same words read as nibbles), 15-bit at x 768 (page 12) with
// transparent (0) and semi-transparent (bit 15) texels; CLUTs: 256 entries on row 480 (all
// semi-transparent), 16 on row 481, 16 on row 482 at x 16 with a transparent entry 0 and
// entries 3 and 9 semi-transparent.
enum : u16 {
    kPage8 = 10 | 1 << 7,
    kPage4 = 11,
    kPage15 = 12 | 2 << 7,
    kClutX = 0,
    kClut8Y = 480,
    kClut4Y = 481,
    kClut4bX = 16,
    kClut4bY = 482,
};

inline u16 rgb15(int r, int g, int b) { return static_cast<u16>((r & 31) | (g & 31) << 5 | (b & 31) << 10); }

inline std::vector<u16> start_image() {
    std::vector<u16> v(static_cast<size_t>(kVramW) * kVramH, 0);
    auto at = [&](int x, int y) -> u16& { return v[static_cast<size_t>(y) * kVramW + x]; };
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 400; ++x) {
            u16 p = rgb15(x / 12, y / 8, (x + y) / 24);
            if (x >= 160 && ((x >> 4) ^ (y >> 4)) & 1) p |= 0x8000;
            at(x, y) = p;
        }
    for (int t = 0; t < 256; ++t)
        for (int x = 0; x < 128; ++x) {
            const int a = (2 * x) ^ t, b = (2 * x + 1) ^ t;
            at(640 + x, t) = static_cast<u16>((a & 255) | (b & 255) << 8);
        }
    for (int t = 0; t < 256; ++t)
        for (int u = 0; u < 256; ++u) {
            u16 p = rgb15(u >> 3, t >> 3, (u + t) >> 4);
            if (((u >> 3) + (t >> 3)) % 7 == 0) p = 0;           // transparent
            else if (((u >> 2) ^ (t >> 2)) % 5 == 0) p |= 0x8000;  // semi-transparent
            at(768 + u, t) = p;
        }
    for (int i = 0; i < 256; ++i)
        at(kClutX + i, kClut8Y) = static_cast<u16>(0x8000 | (i & 31) | (31 - (i & 31)) << 5 | (i >> 3) << 10);
    for (int i = 0; i < 16; ++i) at(kClutX + i, kClut4Y) = static_cast<u16>(1 + i * 0x0421);
    for (int i = 0; i < 16; ++i)
        at(kClut4bX + i, kClut4bY) =
            i == 0 ? 0 : static_cast<u16>(rgb15(i * 2, 31 - i * 2, (i * 5) & 31) | (i == 3 || i == 9 ? 0x8000 : 0));
    return v;
}

// ---- Commands ----
enum Op : u8 {
    kSemi,           // enabled, mode
    kMask,           // set, check
    kTexWindow,      // GP0 E2 word
    kModulation,     // r, g, b, raw
    kDrawArea,       // left, top, right, bottom
    kFill,           // x, y, w, h, colour
    kCopy,           // sx, sy, dx, dy, w, h
    kTransfer,       // x, y, w, h, seed: a pattern of w x h pixels (mask bit on odd ones)
    kFlatTri,        // x0, y0, x1, y1, x2, y2, colour
    kGouraudTri,     // x0, y0, c0, x1, y1, c1, x2, y2, c2
    kTexTri,         // x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut x, clut y, page
    kShadedTexTri,   // x0, y0, u0, v0, c0, ... x2, y2, u2, v2, c2, clut x, clut y, page, raw
    kFlatRect,       // x, y, w, h, colour
    kTexRect,        // x, y, w, h, u, v, clut x, clut y, page
    kTexRectScaled,  // x, y, w, h, u0, v0, u1, v1, clut x, clut y, page
    kLine,           // x0, y0, x1, y1, colour
    kShadedLine,     // x0, y0, c0, x1, y1, c1
};

struct Cmd {
    Op op;
    i32 a[19];
};

struct Scene {
    const char* name;
    std::vector<Cmd> cmds;
    // 0: every pixel matches; else the largest fraction of the compared area allowed to differ
    // under the neighbour rule.
    double bound;
    // The area compared against the bound (pixels outside it must match word for word).
    int x, y, w, h;
    // 1: the guest scene of the GPU's tests, sent as GP0 packets through the command processor
    // with the table made current (cmds unused).
    int gp0 = 0;
};

inline std::vector<u16> transfer_pattern(int w, int h, int seed) {
    std::vector<u16> v(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<u16>(((seed + static_cast<int>(i) * 37) & 0x7FFF) | (i & 1 ? 0x8000 : 0));
    return v;
}

// Sets the state every scene starts from: whole-VRAM drawing area, opaque, no mask bits, no
// texture window, neutral modulation.
inline void reset_state(const GpuBackend* t) {
    t->set_draw_area(0, 0, 1023, 511);
    t->set_draw_offset(0, 0);
    t->set_semi_transparency(0, 0);
    t->set_mask_bits(0, 0);
    t->set_texture_window(0);
    t->set_color_modulation(128, 128, 128, 0);
    if (t->set_dither) t->set_dither(0);
}

inline void run_cmd(const GpuBackend* t, const Cmd& c) {
    const i32* a = c.a;
    auto u = [](i32 v) { return static_cast<u16>(v); };
    switch (c.op) {
        case kSemi: t->set_semi_transparency(a[0], a[1]); break;
        case kMask: t->set_mask_bits(a[0], a[1]); break;
        case kTexWindow: t->set_texture_window(static_cast<u32>(a[0])); break;
        case kModulation: t->set_color_modulation(a[0], a[1], a[2], a[3]); break;
        case kDrawArea: t->set_draw_area(a[0], a[1], a[2], a[3]); break;
        case kFill: t->fill_rect(a[0], a[1], a[2], a[3], u(a[4])); break;
        case kCopy: t->copy_rect(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case kTransfer: {
            const std::vector<u16> p = transfer_pattern(a[2], a[3], a[4]);
            t->vram_transfer_in(a[0], a[1], a[2], a[3], p.data());
            break;
        }
        case kFlatTri: t->draw_flat_triangle(a[0], a[1], a[2], a[3], a[4], a[5], u(a[6])); break;
        case kGouraudTri:
            t->draw_gouraud_triangle(a[0], a[1], u(a[2]), a[3], a[4], u(a[5]), a[6], a[7], u(a[8]));
            break;
        case kTexTri:
            t->draw_textured_triangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                                      u(a[12]), u(a[13]), u(a[14]));
            break;
        case kShadedTexTri:
            t->draw_shaded_textured_triangle(a[0], a[1], a[2], a[3], static_cast<u32>(a[4]), a[5], a[6], a[7], a[8],
                                             static_cast<u32>(a[9]), a[10], a[11], a[12], a[13],
                                             static_cast<u32>(a[14]), u(a[15]), u(a[16]), u(a[17]), a[18]);
            break;
        case kFlatRect: t->draw_flat_rect(a[0], a[1], a[2], a[3], u(a[4])); break;
        case kTexRect: t->draw_textured_rect(a[0], a[1], a[2], a[3], a[4], a[5], u(a[6]), u(a[7]), u(a[8])); break;
        case kTexRectScaled:
            t->draw_textured_rect_scaled(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], u(a[8]), u(a[9]),
                                         u(a[10]));
            break;
        case kLine: t->draw_line(a[0], a[1], a[2], a[3], u(a[4])); break;
        case kShadedLine: t->draw_shaded_line(a[0], a[1], u(a[2]), a[3], a[4], u(a[5])); break;
    }
}

// Draws the guest scene's GP0 packets through the command processor with `t` current. The
// facade is left on the software table.
inline void run_gp0_scene(const GpuBackend* t) {
    gr_set_backend_table(t);
    std::vector<sc_u32> words(static_cast<size_t>(sc_scene(nullptr)));
    sc_scene(words.data());
    gpu_set_gp0_source(0xFFFFFFFFu);
    for (size_t i = 0; i < words.size();) {
        const size_t n = words[i++];
        for (size_t k = 0; k < n; ++k) gpu_write_gp0(words[i++]);
    }
    gr_set_backend_table(nullptr);
}

// Draws a scene through `t`, whose VRAM (the CPU copy the table was initialised with) must hold
// start_image() and whose state has been reset (reset_state).
inline void draw_scene(const GpuBackend* t, const Scene& s) {
    if (s.gp0) {
        run_gp0_scene(t);
        return;
    }
    for (const Cmd& c : s.cmds) run_cmd(t, c);
}

// ---- The scenes ----
namespace detail {

inline Cmd cmd(Op op, std::initializer_list<i32> args) {
    Cmd c{op, {}};
    int i = 0;
    for (i32 v : args) c.a[i++] = v;
    return c;
}

// bench_swr's mixed 320 x 240 frame on the start image's textures (the same generator).
inline std::vector<Cmd> mixed_frame() {
    u32 seed = 0x1234567u;
    auto rnd = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int>((seed >> 8) % static_cast<u32>(hi - lo + 1));
    };
    std::vector<Cmd> out;
    out.push_back(cmd(kDrawArea, {0, 0, 319, 239}));
    out.push_back(cmd(kSemi, {0, 0}));
    out.push_back(cmd(kFill, {0, 0, 320, 240, 0x2108}));
    out.push_back(cmd(kTransfer, {512, 256, 64, 64, 0}));
    const int kinds[] = {400, 200, 100, 50, 80, 20, 40};
    const int sizes[] = {20, 20, 24, 30, 0, 0, 60};
    for (int kind = 0; kind < 7; ++kind)
        for (int n = 0; n < kinds[kind]; ++n) {
            int x[3], y[3], u[3], v[3];
            i32 c[3];
            const int cx = rnd(0, 319), cy = rnd(0, 239);
            for (int i = 0; i < 3; ++i) {
                x[i] = cx + rnd(-sizes[kind], sizes[kind]);
                y[i] = cy + rnd(-sizes[kind], sizes[kind]);
                u[i] = rnd(0, 200);
                v[i] = rnd(0, 200);
                c[i] = rnd(0x40, 0xC0) | rnd(0x40, 0xC0) << 8 | rnd(0x40, 0xC0) << 16;
            }
            switch (kind) {
                case 0:
                    out.push_back(cmd(kSemi, {0, 0}));
                    out.push_back(cmd(kShadedTexTri, {x[0], y[0], u[0], v[0], c[0], x[1], y[1], u[1], v[1], c[1], x[2],
                                                      y[2], u[2], v[2], c[2], kClutX, kClut4Y, kPage4, 0}));
                    break;
                case 1:
                    out.push_back(cmd(kModulation, {128, 128, 128, 0}));
                    out.push_back(cmd(kSemi, {1, 0}));
                    out.push_back(cmd(kTexTri, {x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2],
                                                kClutX, kClut8Y, kPage8}));
                    break;
                case 2:
                    out.push_back(cmd(kSemi, {0, 0}));
                    out.push_back(cmd(kGouraudTri, {x[0], y[0], 0x001F, x[1], y[1], 0x03E0, x[2], y[2], 0x7C00}));
                    break;
                case 3:
                    out.push_back(cmd(kSemi, {0, 0}));
                    out.push_back(cmd(kFlatTri, {x[0], y[0], x[1], y[1], x[2], y[2], 0x1234}));
                    break;
                case 4:
                    out.push_back(cmd(kModulation, {128, 128, 128, 1}));
                    out.push_back(cmd(kSemi, {0, 0}));
                    out.push_back(cmd(kTexRect, {x[0] - 8, y[0] - 8, 16, 16, u[0], v[0], kClutX, kClut4Y, kPage4}));
                    break;
                case 5:
                    out.push_back(cmd(kSemi, {1, 1}));
                    out.push_back(cmd(kFlatRect, {x[0] - 32, y[0] - 8, 64, 16, 0x0C63}));
                    break;
                default:
                    out.push_back(cmd(kSemi, {0, 0}));
                    out.push_back(cmd(kLine, {x[0], y[0], x[1], y[1], 0x7FFF}));
                    break;
            }
        }
    return out;
}

}  // namespace detail

inline std::vector<Scene> scenes() {
    using detail::cmd;
    std::vector<Scene> v;
    const Cmd area = cmd(kDrawArea, {0, 0, 319, 239});
    v.push_back({"flat_triangles",
                 {area, cmd(kFlatTri, {10, 10, 120, 30, 40, 150, 0x001F}),
                  cmd(kFlatTri, {300, 5, 200, 200, 310, 230, 0x7FE0}), cmd(kFlatTri, {130, 100, 131, 230, 250, 170, 0x03FF}),
                  cmd(kFlatTri, {-20, 200, 60, 260, 90, 180, 0x5294})},
                 0.01, 0, 0, 320, 240});
    v.push_back({"gouraud_triangles_and_quads",
                 {area, cmd(kGouraudTri, {5, 5, 0x001F, 150, 20, 0x03E0, 30, 140, 0x7C00}),
                  cmd(kGouraudTri, {160, 10, 0x7FFF, 310, 10, 0x0000, 160, 110, 0x4210}),
                  cmd(kGouraudTri, {310, 10, 0x0000, 160, 110, 0x4210, 310, 110, 0x7C1F}),
                  cmd(kGouraudTri, {20, 150, 0x1084, 200, 235, 0x6318, 300, 140, 0x2D6B})},
                 0.01, 0, 0, 320, 240});
    v.push_back({"textures_4_8_15_bit",
                 {area, cmd(kModulation, {128, 128, 128, 0}),
                  cmd(kTexTri, {4, 4, 0, 0, 124, 4, 120, 0, 4, 124, 0, 120, kClutX, kClut4Y, kPage4}),
                  cmd(kTexTri, {124, 4, 120, 0, 124, 124, 120, 120, 4, 124, 0, 120, kClutX, kClut4Y, kPage4}),
                  cmd(kModulation, {100, 160, 128, 0}),
                  cmd(kTexTri, {140, 4, 10, 10, 300, 20, 200, 30, 150, 120, 20, 180, kClutX, kClut8Y, kPage8}),
                  cmd(kShadedTexTri, {10, 130, 0, 0, 0x808080, 150, 130, 200, 0, 0x40C0FF, 30, 236, 0, 200, 0xFF4020,
                                      0, 0, kPage15, 0}),
                  cmd(kShadedTexTri, {160, 130, 30, 30, 0x808080, 310, 140, 90, 40, 0x808080, 200, 230, 40, 100,
                                      0x808080, kClut4bX, kClut4bY, kPage4, 1})},
                 0.01, 0, 0, 320, 240});
    v.push_back({"texture_windows",
                 {area, cmd(kModulation, {128, 128, 128, 1}), cmd(kTexWindow, {0x1 | 0x1 << 5 | 0x0 << 10 | 0x0 << 15}),
                  cmd(kTexRect, {0, 0, 64, 64, 0, 0, kClutX, kClut4Y, kPage4}),
                  cmd(kTexWindow, {0x3 | 0x1 << 5 | 0x2 << 10 | 0x1 << 15}),
                  cmd(kTexRect, {70, 0, 80, 64, 8, 8, 0, 0, kPage15}),
                  cmd(kTexWindow, {0x7 | 0x3 << 5 | 0x5 << 10 | 0x2 << 15}),
                  cmd(kTexTri, {160, 0, 0, 0, 310, 10, 150, 0, 170, 120, 10, 120, kClutX, kClut8Y, kPage8}),
                  cmd(kTexWindow, {0}), cmd(kTexRect, {0, 130, 64, 64, 40, 40, kClut4bX, kClut4bY, kPage4})},
                 0.01, 0, 0, 320, 240});
    // The four blend modes over the ramp: flat rectangles, Gouraud and textured triangles.
    {
        std::vector<Cmd> c{area, cmd(kModulation, {128, 128, 128, 0})};
        for (int m = 0; m < 4; ++m) {
            const int x = m * 80;
            c.push_back(cmd(kSemi, {1, m}));
            c.push_back(cmd(kFlatRect, {x + 2, 2, 70, 50, m == 2 ? 0x18C6 : 0x3DEF}));
            c.push_back(cmd(kGouraudTri, {x + 2, 60, 0x7C00, x + 76, 60, 0x03E0, x + 40, 140, 0x001F}));
            c.push_back(cmd(kTexRect, {x + 4, 150, 64, 40, 16 * m, 0, kClutX, kClut8Y, kPage8}));
            c.push_back(cmd(kTexTri, {x + 2, 195, 0, 0, x + 76, 195, 200, 10, x + 30, 238, 20, 200, 0, 0, kPage15}));
        }
        v.push_back({"blend_modes", c, 0.01, 0, 0, 320, 240});
    }
    // Mask set while drawing, then checked: later draws keep away from masked pixels (the ramp's
    // right half has masked blocks).
    v.push_back({"mask_set_and_check",
                 {area, cmd(kMask, {1, 0}), cmd(kFlatRect, {10, 10, 60, 60, 0x001F}),
                  cmd(kModulation, {128, 128, 128, 1}), cmd(kTexRect, {80, 10, 60, 60, 0, 0, 0, 0, kPage15}),
                  cmd(kMask, {0, 1}), cmd(kFlatRect, {0, 0, 320, 100, 0x7C00}),
                  cmd(kGouraudTri, {0, 110, 0x7FFF, 319, 110, 0x03E0, 160, 239, 0x001F}), cmd(kMask, {1, 1}),
                  cmd(kTexRect, {150, 120, 64, 64, 0, 0, kClutX, kClut8Y, kPage8}), cmd(kMask, {0, 0}),
                  cmd(kSemi, {1, 1}), cmd(kMask, {0, 1}), cmd(kFlatRect, {200, 180, 110, 50, 0x2108})},
                 0.01, 0, 0, 320, 240});
    // Sprites plain, mirrored (u falling), scaled and across u 256.
    v.push_back({"sprites",
                 {area, cmd(kModulation, {128, 128, 128, 1}), cmd(kTexRect, {0, 0, 16, 16, 0, 0, kClutX, kClut4Y, kPage4}),
                  cmd(kTexRect, {20, 0, 64, 32, 100, 50, kClutX, kClut8Y, kPage8}),
                  cmd(kTexRectScaled, {90, 0, 16, 16, 15, 0, 0, 15, kClutX, kClut4Y, kPage4}),
                  cmd(kTexRectScaled, {110, 0, 64, 64, 0, 0, 16, 16, 0, 0, kPage15}),
                  cmd(kTexRectScaled, {180, 0, 32, 48, 40, 40, 8, 88, kClut4bX, kClut4bY, kPage4}),
                  cmd(kTexRect, {0, 70, 16, 16, 250, 20, 0, 0, kPage15}),
                  cmd(kTexRect, {20, 70, 40, 20, 240, 250, kClutX, kClut8Y, kPage8}),
                  cmd(kModulation, {64, 200, 128, 0}), cmd(kTexRect, {70, 70, 100, 60, 60, 60, 0, 0, kPage15}),
                  cmd(kSemi, {1, 0}), cmd(kTexRect, {180, 70, 100, 60, 0, 0, kClutX, kClut8Y, kPage8}),
                  cmd(kSemi, {1, 2}), cmd(kTexRect, {0, 140, 120, 90, 30, 60, 0, 0, kPage15})},
                 0.0, 0, 0, 320, 240});
    v.push_back({"lines",
                 {area, cmd(kLine, {5, 5, 300, 5, 0x7FFF}), cmd(kLine, {5, 10, 5, 200, 0x001F}),
                  cmd(kLine, {10, 10, 200, 120, 0x03E0}), cmd(kLine, {300, 20, 20, 230, 0x7C00}),
                  cmd(kLine, {150, 150, 150, 150, 0x7FFF}), cmd(kLine, {100, 200, 110, 40, 0x3DEF}),
                  cmd(kShadedLine, {20, 220, 0x001F, 310, 180, 0x7C00}), cmd(kSemi, {1, 1}),
                  cmd(kLine, {0, 100, 319, 110, 0x2108})},
                 0.01, 0, 0, 320, 240});
    // Fills and copies between draws: the GPU must see what it drew before, and draws what a
    // copy brought.
    v.push_back({"fills_and_copies",
                 {area, cmd(kFill, {16, 16, 64, 32, 0x7C1F}), cmd(kFlatRect, {30, 20, 40, 60, 0x03E0}),
                  cmd(kCopy, {10, 10, 100, 10, 80, 80}), cmd(kModulation, {128, 128, 128, 1}),
                  cmd(kTexRect, {190, 10, 64, 64, 0, 0, 0, 0, kPage15}), cmd(kCopy, {190, 10, 200, 100, 64, 64}),
                  cmd(kTransfer, {20, 120, 40, 30, 77}), cmd(kFlatRect, {40, 130, 40, 40, 0x001F}),
                  cmd(kCopy, {20, 120, 100, 150, 80, 60}), cmd(kFill, {250, 200, 60, 30, 0x1234}),
                  cmd(kMask, {1, 0}), cmd(kCopy, {100, 150, 200, 170, 40, 40}), cmd(kMask, {0, 0})},
                 0.0, 0, 0, 320, 240});
    v.push_back({"mixed_frame", detail::mixed_frame(), 0.01, 0, 0, 320, 240});
    v.push_back({"guest_scene", {}, 0.01, 0, 0, SC_W, SC_H, 1});
    // Right and bottom edges through pixel centres (flat, Gouraud, textured a texel a pixel),
    // and the drawing area's right column and bottom row under a rectangle, a triangle and a
    // sprite that overshoot it: every back end draws them to the pixel.
    v.push_back({"fill_rule_edges",
                 {area, cmd(kFlatTri, {0, 0, 24, 0, 0, 24, 0x001F}), cmd(kFlatTri, {54, 0, 54, 24, 30, 24, 0x03E0}),
                  cmd(kFlatTri, {60, 0, 84, 12, 60, 24, 0x7C00}), cmd(kFlatTri, {114, 0, 90, 12, 114, 24, 0x7FE0}),
                  cmd(kGouraudTri, {130, 0, 0x001F, 160, 0, 0x03E0, 130, 30, 0x7C00}),
                  cmd(kGouraudTri, {160, 0, 0x03E0, 160, 30, 0x7FFF, 130, 30, 0x7C00}),
                  cmd(kModulation, {128, 128, 128, 1}),
                  cmd(kTexTri, {170, 0, 0, 0, 202, 0, 32, 0, 170, 32, 0, 32, 0, 0, kPage15}),
                  cmd(kTexTri, {202, 0, 32, 0, 202, 32, 32, 32, 170, 32, 0, 32, 0, 0, kPage15}),
                  cmd(kTexTri, {210, 3, 40, 7, 240, 0, 70, 4, 223, 29, 53, 33, 0, 0, kPage15}),
                  cmd(kDrawArea, {10, 60, 60, 100}), cmd(kFlatRect, {0, 50, 80, 60, 0x5294}),
                  cmd(kDrawArea, {80, 60, 130, 100}), cmd(kFlatTri, {70, 50, 200, 50, 70, 180, 0x2D6B}),
                  cmd(kDrawArea, {150, 60, 200, 100}), cmd(kTexRect, {140, 50, 70, 60, 10, 10, 0, 0, kPage15}), area},
                 0.0, 0, 0, 320, 240});
    return v;
}

// ---- Comparison ----
struct Compare {
    int differing = 0;  // pixels that differ at all
    int allowed = 0;    // of those, the ones the neighbour rule accepts
    int bad = 0;        // the rest (mask bit or beyond the rule)
    int limit = 0;      // allowed pixels the scene's bound permits
    std::string first;  // the first few bad pixels
    bool ok() const { return bad == 0 && allowed <= limit; }
};

inline bool near_colour(u16 a, u16 b) {
    if ((a ^ b) & 0x8000) return false;
    for (int sh = 0; sh < 15; sh += 5) {
        const int d = static_cast<int>(a >> sh & 31) - static_cast<int>(b >> sh & 31);
        if (d < -1 || d > 1) return false;
    }
    return true;
}

// Compares `got` with the reference `ref` (both w x h with rows `pitch` apart, 15-bit pixels):
// pixels inside the area [ax, ax + aw) x [ay, ay + ah) may differ under the neighbour rule up to
// `bound` of the area; outside it they must match exactly.
inline Compare compare(const u16* got, const u16* ref, int w, int h, int pitch, double bound, int ax, int ay,
                       int aw, int ah) {
    Compare r;
    r.limit = static_cast<int>(bound * aw * ah);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const u16 g = got[static_cast<size_t>(y) * pitch + x], e = ref[static_cast<size_t>(y) * pitch + x];
            if (g == e) continue;
            ++r.differing;
            const bool inside = x >= ax && x < ax + aw && y >= ay && y < ay + ah;
            bool fine = false;
            if (inside && bound > 0) {
                fine = near_colour(g, e);
                for (int dy = -1; dy <= 1 && !fine; ++dy)
                    for (int dx = -1; dx <= 1 && !fine; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h)
                            fine = ref[static_cast<size_t>(ny) * pitch + nx] == g;
                    }
            }
            if (fine) {
                ++r.allowed;
            } else if (++r.bad <= 6) {
                char line[80];
                std::snprintf(line, sizeof line, " (%d,%d) %04X want %04X;", x, y, g, e);
                r.first += line;
            }
        }
    return r;
}

// As compare for 0xAARRGGBB output pixels (the high-resolution read-out at `scale`), each
// channel taken back to its 5-bit step; the mask bit is not part of the output. A GPU surface
// that is read back at 1x keeps the native pixel in the first output pixel of each block, so
// there the native reference `native` (15-bit, rows `native_pitch` apart, null: none) counts
// as a match too.
inline Compare compare_rgb(const u32* got, const u32* ref, int w, int h, double bound, int scale = 1,
                           const u16* native = nullptr, int native_pitch = 0, int nx = 0, int ny = 0) {
    std::vector<u16> a(static_cast<size_t>(w) * h), b(a.size());
    auto to15 = [](u32 p) { return rgb15(static_cast<int>(p >> 19 & 31), static_cast<int>(p >> 11 & 31),
                                         static_cast<int>(p >> 3 & 31)); };
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = to15(got[i]);
        b[i] = to15(ref[i]);
    }
    if (native && scale > 1)
        for (int y = 0; y < h; y += scale)
            for (int x = 0; x < w; x += scale) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const u16 n = native[static_cast<size_t>(ny + y / scale) * native_pitch + nx + x / scale] & 0x7FFF;
                if (a[i] == n) b[i] = a[i];
            }
    return compare(a.data(), b.data(), w, h, w, bound, 0, 0, w, h);
}

inline std::filesystem::path tmp_dir() {
    const char* env = std::getenv("HALCYNE_TEST_TMP");
    std::filesystem::path p = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(p);
    return p;
}

// Writes a 15-bit image (w x h, rows `pitch` apart) as an RGB PNG; returns its path.
inline std::string write_png15(const std::string& name, const u16* px, int w, int h, int pitch) {
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const u16 p = px[static_cast<size_t>(y) * pitch + x];
            unsigned char* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            for (int c = 0; c < 3; ++c) o[c] = static_cast<unsigned char>((p >> (5 * c) & 31) << 3 | (p >> (5 * c) & 31) >> 2);
        }
    const std::string path = (tmp_dir() / name).string();
    stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3);
    return path;
}

inline std::string write_png32(const std::string& name, const u32* px, int w, int h) {
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        rgb[i * 3] = static_cast<unsigned char>(px[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(px[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(px[i]);
    }
    const std::string path = (tmp_dir() / name).string();
    stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3);
    return path;
}

// A one-line account of a comparison, naming the two PNGs written when it failed.
inline std::string describe(const Compare& c, const std::string& name, const u16* got, const u16* ref, int w, int h,
                            int pitch) {
    std::string s = std::to_string(c.differing) + " differ, " + std::to_string(c.allowed) + " by the neighbour rule (limit " +
                    std::to_string(c.limit) + "), " + std::to_string(c.bad) + " beyond it:" + c.first;
    if (!c.ok())
        s += " images: " + write_png15(name + "_got.png", got, w, h, pitch) + ", " +
             write_png15(name + "_want.png", ref, w, h, pitch);
    return s;
}

}  // namespace render_scenes
