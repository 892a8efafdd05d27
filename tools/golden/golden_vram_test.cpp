// The golden runner's VRAM cases: small guest programs run on the whole machine as the runner
// runs them (interpreter, every device, the software renderer at 1x), their VRAM against
// pictures built here from the documented rules, pixel by pixel, not by the rasterizer or the
// decoder under test. Triangles cover a pixel strictly inside them or on a left or top edge
// (pixel centres at integer positions; right and bottom edges left out); a quad is its
// triangles (0, 1, 2) and (1, 2, 3); 8-bit colours and texel coordinates start at a triangle's
// first vertex, half a step up, and add the plane's steps with 12 fraction bits, truncated.
// Lines walk from their left end in 32.32 fixed point and draw both ends. The drawing area holds
// its right and bottom edges; fills ignore it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/devices/test/mdec_ref_test_util.h"
#include "runtime/gpu/test/gpu_plane_ref.h"
#include "tools/golden/golden_run.h"
#include "tools/golden/programs/golden_raster.h"

namespace {

constexpr int kVramW = 1024, kVramH = 512;

class GoldenVram : public ::testing::Test {
protected:
    // Runs the program to its end; false (with a failure) when it could not run or failed.
    bool run(const char* exe) {
        golden::RunRequest req;
        req.exe = exe;
        req.bios = HALCYNE_BIOS_IMAGE_FILE;
        std::string error;
        if (!golden::run(req, &r_, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        EXPECT_TRUE(r_.finished) << exe << " did not return";
        EXPECT_EQ(r_.exit_value, 0u) << exe;
        vram_.assign(static_cast<size_t>(kVramW) * kVramH, 0);
        for (size_t i = 0; i < vram_.size(); ++i) vram_[i] = static_cast<u16>(r_.vram[2 * i] | r_.vram[2 * i + 1] << 8);
        return r_.finished && r_.exit_value == 0;
    }
    u32 ram_word(u32 address) const {
        const u32 a = address & 0x1FFFFCu;
        return static_cast<u32>(r_.ram[a]) | static_cast<u32>(r_.ram[a + 1]) << 8 | static_cast<u32>(r_.ram[a + 2]) << 16 |
               static_cast<u32>(r_.ram[a + 3]) << 24;
    }
    u8 ram_byte(u32 address) const { return r_.ram[address & 0x1FFFFFu]; }
    u16 ram_half(u32 address) const { return static_cast<u16>(ram_byte(address) | ram_byte(address + 1) << 8); }

    // The region [0, w) x [0, h) of VRAM against the same region of `want` (all of VRAM).
    ::testing::AssertionResult region_matches(const char* name, const std::vector<u16>& want, int w, int h) const {
        std::vector<u16> region;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) region.push_back(want[static_cast<size_t>(y) * kVramW + x]);
        return region_equals(name, vram_.data(), 0, 0, w, h, region);
    }

    golden::RunResult r_;
    std::vector<u16> vram_;
};

// A start picture with the programs' texture uploaded at (GR_PAGE_X, 0).
std::vector<u16> with_texture() {
    std::vector<u16> want(static_cast<size_t>(kVramW) * kVramH, 0);
    for (int v = 0; v < 32; ++v)
        for (int u = 0; u < 32; ++u) want[static_cast<size_t>(v) * kVramW + GR_PAGE_X + u] = GR_TEXEL(u, v);
    return want;
}

struct Clip {
    int x1 = 0, y1 = 0, x2 = kVramW - 1, y2 = kVramH - 1;  // inclusive
    bool holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// What a triangle leaves, `pixel` giving each covered pixel's value.
template <typename F>
void ref_triangle(std::vector<u16>& want, const int X[3], const int Y[3], const Clip& clip, F&& pixel) {
    for (int y = 0; y < kVramH; ++y)
        for (int x = 0; x < 400; ++x)
            if (clip.holds(x, y) && ref_covered(X, Y, x, y)) want[static_cast<size_t>(y) * kVramW + x] = pixel(x, y);
}

// Vertex values of a triangle (three of a quad's four) picked out of an array of k per vertex.
struct Tri {
    int X[3], Y[3];
    int a[5][3];  // attribute j of the three vertices
};

Tri pick(const int* x, const int* y, int stride, const int* attrs, int n_attrs, int i0, int i1, int i2, int dy) {
    Tri t{};
    const int idx[3] = {i0, i1, i2};
    for (int k = 0; k < 3; ++k) {
        t.X[k] = x[stride * idx[k]];
        t.Y[k] = y[stride * idx[k]] + dy;
        for (int j = 0; j < n_attrs; ++j) t.a[j][k] = attrs ? attrs[n_attrs * idx[k] + j] : 0;
    }
    return t;
}

u16 gouraud_at(const Tri& t, int x, int y) {
    auto ch = [&](int j) {
        const int c8[3] = {t.a[j][0] << 3, t.a[j][1] << 3, t.a[j][2] << 3};  // the 24-bit colour sent
        return std::clamp(ref_plane_at(t.X, t.Y, c8, x, y), 0, 255) >> 3;
    };
    return rgb15(ch(0), ch(1), ch(2));
}

u16 texel_at(const Tri& t, int x, int y, int ju, int jv) {
    return static_cast<u16>(
        GR_TEXEL(ref_plane_at(t.X, t.Y, t.a[ju], x, y) & 31, ref_plane_at(t.X, t.Y, t.a[jv], x, y) & 31));
}

// The pixels of a line from (x0, y0) to (x1, y1): n = max(|dx|, |dy|) steps from the left end,
// each position the end's plus k d / n in 32.32 fixed point (d / n rounded away from zero),
// from half a pixel less 1/2^22 (y from half a pixel when it steps downwards). k counts from
// (x0, y0).
struct LinePoint {
    int x, y, k, n;
};
std::vector<LinePoint> ref_line(int x0, int y0, int x1, int y1) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const bool flip = x0 > x1;
    const int lx = flip ? x1 : x0, ly = flip ? y1 : y0, dx = flip ? x0 - x1 : x1 - x0, dy = flip ? y0 - y1 : y1 - y0;
    auto step = [&](i64 d) -> i64 {
        if (n == 0 || d == 0) return 0;
        const i64 m = std::abs(d) * (i64{1} << 32);
        return (d < 0 ? -1 : 1) * ((m + n - 1) / n);
    };
    const i64 sx = step(dx), sy = step(dy);
    std::vector<LinePoint> out;
    for (int k = 0; k <= n; ++k) {
        const i64 fx = (static_cast<i64>(lx) << 32) + (i64{1} << 31) - 1024 + sx * k;
        const i64 fy = (static_cast<i64>(ly) << 32) + (i64{1} << 31) - (sy < 0 ? 1024 : 0) + sy * k;
        out.push_back({static_cast<int>(fx >> 32), static_cast<int>(fy >> 32), flip ? n - k : k, std::max(n, 1)});
    }
    return out;
}

// The programs' colours are 5-bit channels sent 24-bit: the GPU's 15-bit colour is the same.
u16 colour_of(const int* c) { return rgb15(c[0], c[1], c[2]); }

TEST_F(GoldenVram, TriangleEdgesFollowTheFillRule) {
    ASSERT_TRUE(run(HALCYNE_GUEST_GOLDEN_TRIANGLE_EXE));
    std::vector<u16> want = with_texture();
    for (int i = 0; i < GR_TRIS; ++i) {
        const int* t = gr_tri[i];
        const int* c = gr_tri_colour[i];
        const Tri flat = pick(t, t + 1, 2, nullptr, 0, 0, 1, 2, 0);
        ref_triangle(want, flat.X, flat.Y, Clip{}, [&](int, int) { return colour_of(c); });
        const Tri g = pick(t, t + 1, 2, c, 3, 0, 1, 2, GR_TRI_ROW);
        ref_triangle(want, g.X, g.Y, Clip{}, [&](int x, int y) { return gouraud_at(g, x, y); });
        const int x0 = std::min({t[0], t[2], t[4]}), y0 = std::min({t[1], t[3], t[5]});
        int uv[6];
        for (int k = 0; k < 3; ++k) {
            uv[2 * k] = t[2 * k] - x0 + 1;
            uv[2 * k + 1] = t[2 * k + 1] - y0 + 1;
        }
        const Tri tx = pick(t, t + 1, 2, uv, 2, 0, 1, 2, 2 * GR_TRI_ROW);
        ref_triangle(want, tx.X, tx.Y, Clip{}, [&](int x, int y) { return texel_at(tx, x, y, 0, 1); });
    }
    // The first triangle's hypotenuse runs through pixel centres: (12, 12) lies on it, a right
    // edge, and stays empty; (11, 12) is drawn. The second's upright right edge at x 54 and its
    // bottom at y 24 are not drawn.
    EXPECT_EQ(want[12 * kVramW + 12], 0);
    EXPECT_NE(want[12 * kVramW + 11], 0);
    EXPECT_NE(want[23 * kVramW + 53], 0);
    EXPECT_EQ(want[23 * kVramW + 54], 0);
    EXPECT_EQ(want[24 * kVramW + 53], 0);
    EXPECT_TRUE(region_matches("golden_triangle", want, 704, 3 * GR_TRI_ROW));
}

TEST_F(GoldenVram, QuadEdgesFollowTheFillRuleOfTheirTriangles) {
    ASSERT_TRUE(run(HALCYNE_GUEST_GOLDEN_QUAD_EXE));
    std::vector<u16> want = with_texture();
    for (int i = 0; i < GR_QUADS; ++i) {
        const int* q = gr_quad[i];
        const int* c = gr_quad_colour[i];
        for (const auto& h : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{1, 2, 3}}) {
            const Tri flat = pick(q, q + 1, 2, nullptr, 0, h[0], h[1], h[2], GR_QUAD_ROW0);
            ref_triangle(want, flat.X, flat.Y, Clip{}, [&](int, int) { return colour_of(c); });
            const Tri g = pick(q, q + 1, 2, c, 3, h[0], h[1], h[2], GR_QUAD_ROW0 + GR_TRI_ROW);
            ref_triangle(want, g.X, g.Y, Clip{}, [&](int x, int y) { return gouraud_at(g, x, y); });
            const Tri tx = pick(q, q + 1, 2, gr_quad_uv[i], 2, h[0], h[1], h[2], GR_QUAD_ROW0 + 2 * GR_TRI_ROW);
            ref_triangle(want, tx.X, tx.Y, Clip{}, [&](int x, int y) { return texel_at(tx, x, y, 0, 1); });
        }
    }
    // The upright quad covers 20 x 16 pixels: its right column and bottom row stay empty.
    EXPECT_NE(want[(GR_QUAD_ROW0 + 15) * kVramW + 19], 0);
    EXPECT_EQ(want[(GR_QUAD_ROW0 + 15) * kVramW + 20], 0);
    EXPECT_EQ(want[(GR_QUAD_ROW0 + 16) * kVramW + 19], 0);
    EXPECT_TRUE(region_matches("golden_quad", want, 704, GR_QUAD_ROW0 + 3 * GR_TRI_ROW));
}

TEST_F(GoldenVram, LinesDrawBothEnds) {
    ASSERT_TRUE(run(HALCYNE_GUEST_GOLDEN_LINE_EXE));
    std::vector<u16> want = with_texture();
    for (int i = 0; i < GR_LINES; ++i) {
        const int* l = gr_line[i];
        for (const LinePoint& p : ref_line(l[0], l[1], l[2], l[3])) {
            u16 c = colour_of(l + 4);
            if (i % 2) {
                int ch[3];
                // 8-bit channels (the 24-bit colours sent) from the walk's first point, 12-bit
                // steps truncated, from half a step up.
                const bool flip = l[0] > l[2];
                const int* ca = flip ? l + 7 : l + 4;
                const int* cb = flip ? l + 4 : l + 7;
                const int k = flip ? p.n - p.k : p.k;
                for (int j = 0; j < 3; ++j) {
                    const int step = ((cb[j] - ca[j]) * 8 * 4096) / p.n;
                    ch[j] = std::clamp(((ca[j] * 8) * 4096 + 0x800 + k * step) >> 12, 0, 255) >> 3;
                }
                c = rgb15(ch[0], ch[1], ch[2]);
            }
            want[static_cast<size_t>(p.y) * kVramW + p.x] = c;
        }
    }
    // The first line's last pixel, and the shaded second line reaching its end colour there.
    EXPECT_EQ(want[10 * kVramW + 40], rgb15(31, 0, 0));
    EXPECT_EQ(want[40 * kVramW + 10], rgb15(31, 0, 31));
    EXPECT_TRUE(region_matches("golden_line", want, 704, 64));
}

TEST_F(GoldenVram, DrawingAreaHoldsItsRightAndBottomEdges) {
    ASSERT_TRUE(run(HALCYNE_GUEST_GOLDEN_AREA_EXE));
    std::vector<u16> want = with_texture();
    const u16 colour = rgb15(GR_AREA_COLOUR_R, GR_AREA_COLOUR_G, GR_AREA_COLOUR_B);
    auto put = [&](int x, int y, u16 v) { want[static_cast<size_t>(y) * kVramW + x] = v; };
    Clip clip[GR_AREAS];
    for (int i = 0; i < GR_AREAS; ++i) clip[i] = Clip{gr_area[i][0], gr_area[i][1], gr_area[i][2], gr_area[i][3]};
    auto box = [&](int i, auto&& pixel) {
        const int* b = gr_area_prim[i];
        for (int y = b[1]; y < b[1] + b[3]; ++y)
            for (int x = b[0]; x < b[0] + b[2]; ++x)
                if (clip[i].holds(x, y)) put(x, y, pixel(x, y));
    };
    box(0, [&](int, int) { return colour; });
    {
        const int* b = gr_area_prim[1];
        const int X[3] = {b[0], b[0] + 2 * b[2], b[0]}, Y[3] = {b[1], b[1], b[1] + 2 * b[3]};
        ref_triangle(want, X, Y, clip[1], [&](int, int) { return colour; });
    }
    box(2, [&](int x, int y) {
        return static_cast<u16>(GR_TEXEL(x - gr_area_prim[2][0], y - gr_area_prim[2][1]));
    });
    {
        const int* b = gr_area_prim[3];
        const int X[4] = {b[0], b[0] + b[2], b[0], b[0] + b[2]}, Y[4] = {b[1], b[1], b[1] + b[3], b[1] + b[3]};
        for (const auto& h : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{1, 3, 2}}) {
            const int tx[3] = {X[h[0]], X[h[1]], X[h[2]]}, ty[3] = {Y[h[0]], Y[h[1]], Y[h[2]]};
            ref_triangle(want, tx, ty, clip[3], [&](int, int) { return colour; });
        }
    }
    {
        const int* b = gr_area_prim[4];
        for (const LinePoint& p : ref_line(b[0], b[1], b[0] + b[2] - 1, b[1] + b[3] - 1))
            if (clip[4].holds(p.x, p.y)) put(p.x, p.y, colour);
    }
    for (int y = gr_area_fill[1]; y < gr_area_fill[1] + gr_area_fill[3]; ++y)
        for (int x = gr_area_fill[0]; x < gr_area_fill[0] + gr_area_fill[2]; ++x) put(x, y, colour);
    // Every area's right column and bottom row hold the primitive that overshoots them; the
    // line meets the last area's bottom row.
    for (int i = 0; i < GR_AREAS - 1; ++i) {
        EXPECT_NE(want[static_cast<size_t>(gr_area[i][3]) * kVramW + gr_area[i][2]], 0) << i;
        EXPECT_EQ(want[static_cast<size_t>(gr_area[i][3] + 1) * kVramW + gr_area[i][2]], 0) << i;
        EXPECT_EQ(want[static_cast<size_t>(gr_area[i][3]) * kVramW + gr_area[i][2] + 1], 0) << i;
    }
    bool line_on_bottom = false;
    for (int x = gr_area[4][0]; x <= gr_area[4][2]; ++x)
        line_on_bottom |= want[static_cast<size_t>(gr_area[4][3]) * kVramW + x] != 0;
    EXPECT_TRUE(line_on_bottom);
    EXPECT_TRUE(region_matches("golden_area", want, 704, 64));
}

// The program of the GPU tests whose triangles take their planes' colours and texels.
TEST_F(GoldenVram, PlaneColoursAndTexels) {
    ASSERT_TRUE(run(HALCYNE_GUEST_GPU_PLANE_EXE));
    EXPECT_TRUE(region_matches("golden_plane", gp_plane_expected(), 256, 128));
}

// The MDEC colour-frame program of the device tests: each decode's output in RAM and the two
// frames it loads into VRAM, against the documented decoding rule.
TEST_F(GoldenVram, MdecColourFrames) {
    ASSERT_TRUE(run(HALCYNE_GUEST_DEV_MDEC_COLOUR_EXE));
    // Result layout of runtime/devices/guest/mdec_colour.c.
    enum { R_QUANT, R_SCALE, R_STREAM, R_STREAM_HALFWORDS, R_CASES = 4 };
    enum { C_COMMAND, C_OUT, C_OUT_WORDS, C_STAT, C_CHCR0, C_CHCR1, C_WORDS };
    constexpr u32 k_results = 0x80180000u, k_macroblocks = 4, k_cases = 7, k_first_frame = 5;
    auto result = [&](u32 i) { return ram_word(k_results + 4 * i); };
    mdec_ref::Tables t{};
    for (u32 i = 0; i < 64; ++i) {
        t.luma[i] = ram_byte(result(R_QUANT) + i);
        t.chroma[i] = ram_byte(result(R_QUANT) + 64 + i);
        t.scale[i] = static_cast<i16>(ram_half(result(R_SCALE) + 2 * i));
    }
    mdec_ref::Stream s;
    for (u32 i = 0; i < result(R_STREAM_HALFWORDS); ++i) s.h.push_back(ram_half(result(R_STREAM) + 2 * i));
    for (u32 c = 0; c < k_cases; ++c) {
        auto r = [&](u32 field) { return result(R_CASES + C_WORDS * c + field); };
        std::vector<u8> want = mdec_ref::expected_output(t, s, r(C_COMMAND), k_macroblocks);
        ASSERT_EQ(want.size(), 4 * r(C_OUT_WORDS)) << "case " << c;
        if (c == 4) want = mdec_ref::port_order15(want);  // read by the CPU through the port
        size_t differ = 0;
        for (size_t i = 0; i < want.size(); ++i) differ += ram_byte(r(C_OUT) + static_cast<u32>(i)) != want[i];
        EXPECT_EQ(differ, 0u) << "case " << c << ": output bytes that differ";
        if (c < k_first_frame) continue;
        // The frame: two columns of two macroblocks, 16 pixels a row, at x 512 (15-bit) or 576
        // (24-bit, three bytes a pixel in halfwords).
        const u32 bpp = static_cast<u32>(want.size() / (k_macroblocks * 256)), row_bytes = 16 * bpp;
        const u32 x0 = bpp == 2 ? 512 : 576;
        size_t vram_differ = 0;
        for (u32 y = 0; y < 32; ++y)
            for (u32 col = 0; col < 2; ++col)
                for (u32 i = 0; i < row_bytes / 2; ++i) {
                    const size_t at = (col * 2 + y / 16) * 256 * bpp + (y % 16) * row_bytes + 2 * i;
                    const u16 expect = static_cast<u16>(want[at] | want[at + 1] << 8);
                    vram_differ += vram_[static_cast<size_t>(y) * kVramW + x0 + col * row_bytes / 2 + i] != expect;
                }
        EXPECT_EQ(vram_differ, 0u) << "case " << c << ": VRAM halfwords that differ";
    }
}

}  // namespace
