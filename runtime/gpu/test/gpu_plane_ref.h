// What runtime/gpu/guest/gpu_plane.c leaves in VRAM, from the exact plane and the coverage
// rule of the rasterizer tests' references (not from the rasterizer).
#pragma once

#include <vector>

#include "runtime/gpu/guest/gpu_plane.h"
#include "runtime/gpu/test/gpu_sw_test_util.h"

// All of VRAM, 1024 x 512 pixels.
inline std::vector<u16> gp_plane_expected() {
    std::vector<u16> want(static_cast<size_t>(1024) * 512, 0);
    for (int v = 0; v < 32; ++v)
        for (int u = 0; u < 32; ++u) want[static_cast<size_t>(v) * 1024 + GP_PAGE_X + u] = GP_TEXEL(u, v);
    auto textured = [&](const int (*p)[4], int a, int b, int c) {
        const int X[3] = {p[a][0], p[b][0], p[c][0]}, Y[3] = {p[a][1], p[b][1], p[c][1]};
        const int U[3] = {p[a][2], p[b][2], p[c][2]}, V[3] = {p[a][3], p[b][3], p[c][3]};
        for (int y = 0; y < 128; ++y)
            for (int x = 96; x < 256; ++x)
                if (ref_covered(X, Y, x, y))
                    want[static_cast<size_t>(y) * 1024 + x] =
                        GP_TEXEL(ref_plane_at(X, Y, U, x, y), ref_plane_at(X, Y, V, x, y));
    };
    textured(gp_quad, 0, 1, 2);  // a quad is its first three vertices and its last three
    textured(gp_quad, 1, 2, 3);
    textured(gp_tex_tri, 0, 1, 2);
    const int X[3] = {gp_gouraud[0][0], gp_gouraud[1][0], gp_gouraud[2][0]};
    const int Y[3] = {gp_gouraud[0][1], gp_gouraud[1][1], gp_gouraud[2][1]};
    int ch[3][3];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) ch[k][i] = gp_gouraud[i][2 + k] << 3;  // the guest's 24-bit colour
    for (int y = 0; y < 128; ++y)
        for (int x = 96; x < 256; ++x)
            if (ref_covered(X, Y, x, y))
                want[static_cast<size_t>(y) * 1024 + x] =
                    rgb15(ref_plane_at(X, Y, ch[0], x, y) >> 3, ref_plane_at(X, Y, ch[1], x, y) >> 3,
                          ref_plane_at(X, Y, ch[2], x, y) >> 3);
    return want;
}
