// The small scene of runtime/gpu/guest/sw_scene.h and its expected image, built from the
// console's drawing rules: shared by the test that feeds the scene to GP0 packet by packet and
// the test whose guest program sends it by a DMA linked list.
#pragma once

#include <algorithm>
#include <vector>

#include "runtime/gpu/test/gpu_sw_test_util.h"
#include "runtime/gpu/guest/sw_scene.h"

namespace sw_scene {

constexpr int kW = SC_W, kH = SC_H;  // the compared region at (0, 0)
constexpr int kOffX = SC_OFF_X, kOffY = SC_OFF_Y;

// The packets, each without its count word.
inline std::vector<std::vector<u32>> packets() {
    std::vector<u32> all(static_cast<size_t>(sc_scene(nullptr)));
    sc_scene(all.data());
    std::vector<std::vector<u32>> out;
    for (size_t i = 0; i < all.size(); i += 1 + all[i]) out.emplace_back(all.begin() + i + 1, all.begin() + i + 1 + all[i]);
    return out;
}

struct Ref {
    std::vector<u16> img = std::vector<u16>(static_cast<size_t>(kW) * kH, rgb15(2, 4, 8));
    u16& at(int x, int y) { return img[static_cast<size_t>(y) * kW + x]; }
    static bool in(int x, int y) { return x >= 0 && x < kW && y >= 0 && y < kH; }
    void tri(int x0, int y0, int x1, int y1, int x2, int y2, u16 c) {
        const int X[3] = {x0 + kOffX, x1 + kOffX, x2 + kOffX}, Y[3] = {y0 + kOffY, y1 + kOffY, y2 + kOffY};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (ref_covered(X, Y, x, y)) at(x, y) = c;
    }
    static u16 add(u16 b, u16 f) {
        return rgb15(std::min((b & 31) + (f & 31), 31), std::min((b >> 5 & 31) + (f >> 5 & 31), 31),
                     std::min((b >> 10 & 31) + (f >> 10 & 31), 31));
    }
};

inline std::vector<u16> expected_image() {
    Ref r;
    r.tri(2, 2, 20, 4, 4, 14, rgb15(31, 0, 0));
    r.tri(4, 14, 20, 4, 22, 16, rgb15(31, 0, 0));
    r.tri(30, 2, 50, 10, 36, 30, rgb15(0, 31, 0));
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            const u16 t = sc_clut_entry(sc_tex_index(15 - i, j));  // flipped from u = 14: u + 1 - i
            if (t == 0) continue;
            u16& d = r.at(14 + kOffX + i, 10 + kOffY + j);
            d = (t & 0x8000) ? static_cast<u16>(Ref::add(d, t & 0x7FFF) | 0x8000) : t;
        }
    for (int y = 34; y < 44; ++y)
        for (int x = 48; x < kW; ++x) r.at(x, y) = Ref::add(r.at(x, y), rgb15(8, 8, 8));
    for (int x = 0; x < kW; ++x) r.at(x, 44) = 0x7FFF;
    for (int k = 0; k <= 5; ++k) r.at(58 + k, 4 + k) = rgb15(0, 0, 31);
    for (int y = 9; y <= 24; ++y) r.at(63, y) = rgb15(0, 0, 31);
    r.at(40, 2) = 0x7FFF;
    for (int y = 20; y < 28; ++y)
        for (int x = 0; x < 8; ++x) r.at(x, y) = rgb15(0, 0, 31);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            if (const u16 t = sc_clut_entry(sc_tex_index(15 - i, j))) r.at(i, 28 + j) = t;  // bit 15 kept, not blended
    for (int y = 36; y < 40; ++y)
        for (int x = 8; x < 16; ++x) r.at(x, y) = static_cast<u16>(rgb15(31, 31, 0) | 0x8000);
    for (int y = 38; y < 42; ++y)
        for (int x = 12; x < 20; ++x)
            if (!(r.at(x, y) & 0x8000)) r.at(x, y) = 0;
    std::vector<u16> block;
    for (int y = 36; y < 44; ++y)
        for (int x = 8; x < 16; ++x) block.push_back(r.at(x, y));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) r.at(x, y) = block[static_cast<size_t>(y) * 8 + x];
    return r.img;
}

}  // namespace sw_scene
