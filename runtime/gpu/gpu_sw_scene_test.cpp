// A small scene drawn by the GPU command processor on the software back end, fed GP0 packet by
// packet with each word's guest address as a DMA linked-list walk would, and compared with an
// image built here from the console's drawing rules.
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_sw_test_util.h"

namespace {

constexpr int kW = 64, kH = 48;  // the compared region at (0, 0)
constexpr int kOffX = 8, kOffY = 4;

u32 xy(int x, int y) { return static_cast<u32>(static_cast<u16>(y)) << 16 | static_cast<u16>(x); }

u16 clut_entry(int i) {
    if (i == 0) return 0;
    return static_cast<u16>(rgb15(i * 2, 31 - i * 2, i) | (i == 5 ? 0x8000 : 0));
}
int tex_index(int u, int v) { return (u ^ v) & 15; }

struct Packet {
    std::vector<u32> words;
};

std::vector<Packet> scene() {
    std::vector<Packet> p;
    // Texture page 1 (x 64), 4-bit, additive semi-transparency; bit 12 (a flip on some consoles)
    // is set and must not flip anything.
    p.push_back({{0xE1000000u | 1u | 1u << 5 | 1u << 12, 0xE2000000u, 0xE3000000u,
                  0xE4000000u | 47u << 10 | 63u, 0xE5000000u | static_cast<u32>(kOffY) << 11 | kOffX,
                  0xE6000000u}});
    p.push_back({{0x02402010u, xy(0, 0), xy(64, 48)}});  // fill (2, 4, 8), ignores the offset
    // CLUT of 16 entries at (0, 480).
    Packet clut{{0xA0000000u, xy(0, 480), xy(16, 1)}};
    for (int i = 0; i < 16; i += 2) clut.words.push_back(static_cast<u32>(clut_entry(i + 1)) << 16 | clut_entry(i));
    p.push_back(clut);
    // 16 x 16 4-bit texels: 4 VRAM pixels a row at (64, 0).
    Packet tex{{0xA0000000u, xy(64, 0), xy(4, 16)}};
    for (int v = 0; v < 16; ++v)
        for (int w = 0; w < 2; ++w) {
            u32 word = 0;
            for (int n = 0; n < 8; ++n) word |= static_cast<u32>(tex_index(w * 8 + n, v)) << (4 * n);
            tex.words.push_back(word);
        }
    p.push_back(tex);
    p.push_back({{0x280000F8u, xy(2, 2), xy(20, 4), xy(4, 14), xy(22, 16)}});  // red quad
    p.push_back({{0x2000F800u, xy(30, 2), xy(50, 10), xy(36, 30)}});           // green triangle
    // Raw, semi-transparent 16 x 16 sprite; CLUT (0, 480).
    p.push_back({{0x67000000u, xy(14, 10), 480u << 22 | 0u, xy(16, 16)}});
    p.push_back({{0x62404040u, xy(40, 30), xy(30, 10)}});      // additive grey rectangle
    p.push_back({{0x40FFFFFFu, xy(-8, 40), xy(60, 40)}});      // white line
    p.push_back({{0x48F80000u, xy(50, 0), xy(55, 5), xy(55, 20), 0x55555555u}});  // blue polyline
    p.push_back({{0x68FFFFFFu, xy(32, -2)}});                  // white dot at (40, 2)
    p.push_back({{0x70F80000u, xy(-8, 16)}});                  // blue 8 x 8 at (0, 20)
    p.push_back({{0x7D000000u, xy(-8, 24), 480u << 22}});      // raw opaque 16 x 16 sprite at (0, 28)
    p.push_back({{0xE6000001u, 0x6000F8F8u, xy(0, 32), xy(8, 4)}});  // yellow, mask set
    p.push_back({{0xE6000002u, 0x60000000u, xy(4, 34), xy(8, 4)}});  // black, mask checked
    p.push_back({{0xE6000000u, 0x80000000u, xy(8, 36), xy(0, 0), xy(8, 8)}});      // copy to (0, 0)
    return p;
}

// ---- The expected image, from the rules ----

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

std::vector<u16> expected_scene() {
    Ref r;
    r.tri(2, 2, 20, 4, 4, 14, rgb15(31, 0, 0));
    r.tri(4, 14, 20, 4, 22, 16, rgb15(31, 0, 0));
    r.tri(30, 2, 50, 10, 36, 30, rgb15(0, 31, 0));
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            const u16 t = clut_entry(tex_index(i, j));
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
            if (const u16 t = clut_entry(tex_index(i, j))) r.at(i, 28 + j) = t;  // bit 15 kept, not blended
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

TEST(SwSceneTest, Gp0PacketListMatchesTheRules) {
    gr_set_backend(0);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    sw_renderer_set_scale(1);
    sw_wide_configure(0, 0);
    u32 address = 0x00100000u;
    for (const Packet& packet : scene()) {
        address += 4;  // the list header word is not sent
        for (u32 w : packet.words) {
            gpu_set_gp0_source(address);
            gpu_write_gp0(w);
            address += 4;
        }
    }
    EXPECT_EQ(gp0_state, 0u);
    EXPECT_TRUE(region_equals("sw_scene", vram, 0, 0, kW, kH, expected_scene()));
    // Nothing outside the drawing area: right of x 63 below the texture rows.
    for (int y = 16; y < kH; ++y)
        for (int x = kW; x < kW + 16; ++x) ASSERT_EQ(vram[y * 1024 + x], 0) << x << "," << y;
}

}  // namespace
