// Colours and texel coordinates across triangles: every pixel takes the console's value, the
// first vertex's value plus the truncated 12-bit steps to the pixel, from half a step up. The
// reference here works from the plane's exact ratios, pixel by pixel.
#include "runtime/gpu/test/gpu_sw_test_util.h"

namespace {

// A 15-bit texture whose texel (u, v) holds u in red and v in green (never 0).
void plane_uv_texture(u16* vram, int page_x) {
    for (int v = 0; v < 32; ++v)
        for (int u = 0; u < 32; ++u) vram[v * 1024 + page_x + u] = rgb15(u, v, 1);
}

constexpr u16 kPlanePage = 0x101;  // 15-bit texels, page at x = 64

struct PlaneTri {
    int x[3], y[3];
    int u[3], v[3];
};

u16 plane_texel_ref(const PlaneTri& t, int x, int y) {
    const int u = ref_plane_at(t.x, t.y, t.u, x, y), v = ref_plane_at(t.x, t.y, t.v, x, y);
    return rgb15(u & 31, v & 31, 1);
}

void plane_draw_textured(const PlaneTri& t) {
    sw_draw_textured_triangle(t.x[0], t.y[0], t.u[0], t.v[0], t.x[1], t.y[1], t.u[1], t.v[1], t.x[2], t.y[2], t.u[2],
                              t.v[2], 0, 0, kPlanePage);
}

// Compares the region [x0, x1) x [y0, y1) with `want` (0 where nothing is drawn).
template <typename F>
int plane_count_bad(int x0, int y0, int x1, int y1, const u16* vr, F&& want, std::string* first) {
    int bad = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const u16 w = want(x, y), g = vr[y * 1024 + x];
            if (w == g) continue;
            if (bad++ == 0)
                *first = "(" + std::to_string(x) + "," + std::to_string(y) + ") got " + std::to_string(g) + " want " +
                         std::to_string(w);
        }
    return bad;
}

class SwPlaneTest : public SwTest {};

TEST_F(SwPlaneTest, TexelCoordinatesRoundToTheNearestTexel) {
    plane_uv_texture(vr, 64);
    sw_set_color_modulation(128, 128, 128, 1);
    // A quad 16 pixels wide whose u runs over one texel: the second texel from half-way along.
    sw_draw_textured_triangle(100, 10, 0, 0, 116, 10, 1, 0, 100, 14, 0, 0, 0, 0, kPlanePage);
    sw_draw_textured_triangle(116, 10, 1, 0, 116, 14, 1, 0, 100, 14, 0, 0, 0, 0, kPlanePage);
    for (int y = 10; y < 14; ++y)
        for (int x = 100; x < 116; ++x) EXPECT_EQ(px(x, y), rgb15(x < 108 ? 0 : 1, 0, 1)) << x << "," << y;
    // Texels as wide as pixels are met exactly, forwards and mirrored.
    sw_draw_textured_triangle(200, 10, 0, 0, 216, 10, 16, 0, 200, 14, 0, 0, 0, 0, kPlanePage);
    sw_draw_textured_triangle(300, 10, 16, 0, 316, 10, 0, 0, 300, 14, 16, 0, 0, 0, kPlanePage);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(px(200 + x, 10), rgb15(x, 0, 1)) << x;
        EXPECT_EQ(px(300 + x, 10), rgb15(16 - x, 0, 1)) << x;
    }
}

TEST_F(SwPlaneTest, TexturedTrianglesFollowThePlaneAtEveryPixel) {
    sw_set_color_modulation(128, 128, 128, 1);
    // Sloped edges, magnified and minified textures, both windings; the last ones at random.
    std::vector<PlaneTri> tris = {
        {{10, 43, 17}, {5, 9, 40}, {0, 3, 1}, {0, 1, 4}},     // magnified: a few texels over many pixels
        {{10, 43, 17}, {5, 9, 40}, {0, 31, 9}, {2, 6, 30}},   // minified along x
        {{50, 12, 21}, {3, 30, 44}, {7, 0, 25}, {3, 19, 0}},  // clockwise
        {{5, 60, 33}, {20, 21, 22}, {0, 2, 1}, {0, 0, 1}},    // flat and thin
    };
    u32 seed = 2026;
    auto rnd = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int>((seed >> 8) % static_cast<u32>(hi - lo + 1));
    };
    for (int n = 0; n < 60; ++n) {
        PlaneTri t{};
        for (int i = 0; i < 3; ++i) {
            t.x[i] = rnd(0, 70);
            t.y[i] = rnd(0, 60);
            t.u[i] = rnd(0, 31);
            t.v[i] = rnd(0, 31);
        }
        tris.push_back(t);
    }
    for (size_t k = 0; k < tris.size(); ++k) {
        PlaneTri t = tris[k];
        for (int i = 0; i < 3; ++i) t.x[i] += 200;  // clear of the texture page at x = 64
        std::memset(vr, 0, sizeof vr);
        plane_uv_texture(vr, 64);
        plane_draw_textured(t);
        std::string first;
        const int bad = plane_count_bad(190, 0, 290, 70, vr, [&](int x, int y) {
            return ref_covered(t.x, t.y, x, y) ? plane_texel_ref(t, x, y) : u16{0};
        }, &first);
        EXPECT_EQ(bad, 0) << "triangle " << k << ": first " << first;
    }
}

TEST_F(SwPlaneTest, GouraudAndShadedTexturedColoursFollowThePlane) {
    struct PlaneCase {
        int x[3], y[3];
        int r[3], g[3], b[3];
    };
    const PlaneCase cases[] = {
        {{0, 40, 9}, {0, 6, 37}, {0, 31, 12}, {31, 0, 5}, {3, 3, 29}},
        {{30, 2, 44}, {1, 20, 39}, {31, 31, 0}, {0, 16, 31}, {8, 30, 1}},
        {{3, 60, 4}, {10, 11, 14}, {0, 31, 31}, {31, 0, 0}, {0, 0, 31}},  // long and thin
    };
    for (const PlaneCase& c : cases) {
        u32 col[3];
        for (int i = 0; i < 3; ++i) col[i] = static_cast<u32>(c.r[i] | c.g[i] << 5 | c.b[i] << 10);
        auto ref = [&](int x, int y) -> u16 {
            if (!ref_covered(c.x, c.y, x, y)) return 0;
            auto ch = [&](const int* a) {
                const int w[3] = {ref_widen5(a[0]), ref_widen5(a[1]), ref_widen5(a[2])};
                return std::clamp(ref_plane_at(c.x, c.y, w, x, y), 0, 255) >> 3;
            };
            return rgb15(ch(c.r), ch(c.g), ch(c.b));
        };
        std::memset(vr, 0, sizeof vr);
        sw_draw_gouraud_triangle(c.x[0], c.y[0], col[0], c.x[1], c.y[1], col[1], c.x[2], c.y[2], col[2]);
        std::string first;
        EXPECT_EQ(plane_count_bad(0, 0, 70, 50, vr, ref, &first), 0) << "gouraud: first " << first;

        // The same colours (their 8-bit forms c << 3) modulating white texels: channel 31 times
        // the stepped 8-bit colour >> 7, at most 31.
        std::memset(vr, 0, sizeof vr);
        for (int v = 0; v < 4; ++v)
            for (int u = 0; u < 4; ++u) vr[v * 1024 + 512 + u] = 0x7FFF;
        u32 c24[3];
        for (int i = 0; i < 3; ++i) c24[i] = static_cast<u32>(c.r[i] << 3 | c.g[i] << 11 | c.b[i] << 19);
        sw_draw_shaded_textured_triangle(c.x[0], c.y[0], 0, 0, c24[0], c.x[1], c.y[1], 3, 0, c24[1], c.x[2], c.y[2], 0,
                                         3, c24[2], 0, 0, 0x108, 0);
        EXPECT_EQ(plane_count_bad(0, 0, 70, 50, vr, [&](int x, int y) -> u16 {
            if (!ref_covered(c.x, c.y, x, y)) return 0;
            auto m = [&](const int* a) {
                const int w[3] = {a[0] << 3, a[1] << 3, a[2] << 3};
                return std::min((31 * std::clamp(ref_plane_at(c.x, c.y, w, x, y), 0, 255)) >> 7, 31);
            };
            return rgb15(m(c.r), m(c.g), m(c.b));
        }, &first), 0) << "shaded textured: first " << first;
    }
}

// Pixels of a Gouraud triangle a console drew, its first vertex (40, 223) red, then (280, 223)
// green and the apex (160, 16) blue: the colours step from the first vertex, not the top one.
TEST_F(SwPlaneTest, GouraudStepsFromTheFirstVertexAsTheConsolesDid) {
    sw_set_gouraud_colours24(0x0000FF, 0x00FF00, 0xFF0000);
    sw_draw_gouraud_triangle(40, 223, 0x001F, 280, 223, 0x03E0, 160, 16, 0x7C00);
    const struct {
        int x, y;
        u16 want;
    } pixels[] = {{160, 20, 0x7C00},  {100, 150, 0x2C52}, {220, 150, 0x2E42}, {60, 220, 0x005D}, {260, 220, 0x03A2},
                  {160, 120, 0x3D08}, {130, 200, 0x0D52}, {190, 90, 0x5121},  {121, 101, 0x482B}, {159, 222, 0x01F0}};
    for (const auto& p : pixels) EXPECT_EQ(px(p.x, p.y), p.want) << p.x << "," << p.y;
}

// Rows a console drew (one-row strips from (0, y) to (w, y), red to green, and a texture of two
// texels, 0 then 1, stretched over w pixels): the 8-bit colours step from the first vertex by
// their truncated 12-bit steps from half a step up, and so do the texel coordinates.
TEST_F(SwPlaneTest, StripsStepAsTheConsolesDid) {
    struct Strip {
        int w;
        std::vector<std::pair<int, int>> rg;  // 5-bit red and green at x = 0 .. w - 1
        std::vector<int> texel;               // the texel taken at x = 0 .. w - 1
    };
    const Strip strips[] = {
        {3, {{31, 0}, {21, 10}, {10, 21}}, {0, 0, 1}},
        {5, {{31, 0}, {25, 6}, {19, 12}, {12, 19}, {6, 25}}, {0, 0, 0, 1, 1}},
        {6, {{31, 0}, {26, 5}, {21, 10}, {16, 16}, {10, 21}, {5, 26}}, {0, 0, 0, 0, 1, 1}},
        {7, {{31, 0}, {27, 4}, {22, 9}, {18, 13}, {13, 18}, {9, 22}, {4, 27}}, {0, 0, 0, 0, 1, 1, 1}},
        {9, {{31, 0}, {28, 3}, {24, 7}, {21, 10}, {17, 14}, {14, 17}, {10, 21}, {7, 24}, {3, 28}},
         {0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {12, {{31, 0}, {29, 2}, {26, 5}, {23, 8}, {21, 10}, {18, 13}, {16, 16}, {13, 18}, {10, 21}, {8, 23}, {5, 26}, {2, 29}},
         {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
    };
    vr[512] = rgb15(1, 0, 0);  // texel 0
    vr[513] = rgb15(0, 1, 0);  // texel 1
    sw_set_color_modulation(128, 128, 128, 1);
    for (const Strip& k : strips) {
        sw_set_gouraud_colours24(0x0000FF, 0x00FF00, 0xFF0000);
        sw_draw_gouraud_triangle(0, 10, 0x001F, k.w, 10, 0x03E0, 0, 11, 0x7C00);
        sw_draw_textured_triangle(0, 20, 0, 0, k.w, 20, 1, 0, 0, 21, 0, 0, 0, 0, 0x108);
        for (int x = 0; x < k.w; ++x) {
            EXPECT_EQ(px(x, 10), rgb15(k.rg[x].first, k.rg[x].second, 0)) << "width " << k.w << " x " << x;
            EXPECT_EQ(px(x, 20), k.texel[x] ? rgb15(0, 1, 0) : rgb15(1, 0, 0)) << "width " << k.w << " x " << x;
        }
    }
}

// The scaled copy of a texture drawn a texel a pixel is the 1x picture with each pixel made an
// s x s block: its pixels take their texel coordinates about the 1x pixel's position, not half
// a 1x pixel to the right of and below it. Gouraud colours, which truncate, keep their 1x
// steps too where those fall on pixel edges.
TEST_F(SwPlaneTest, ScaledCopyOfATexelAPixelIsThe1xPictureInBlocks) {
    struct Quad {
        const char* what;
        int x[4], y[4], u[4], v[4];  // top-left, top-right, bottom-left, bottom-right
        bool transposed;             // split along the other diagonal
    };
    const Quad quads[] = {
        {"forwards", {20, 36, 20, 36}, {10, 10, 26, 26}, {0, 16, 0, 16}, {0, 0, 16, 16}, false},
        {"mirrored u", {40, 56, 40, 56}, {10, 10, 26, 26}, {16, 0, 16, 0}, {0, 0, 16, 16}, false},
        {"mirrored v", {60, 76, 60, 76}, {10, 10, 26, 26}, {3, 19, 3, 19}, {20, 20, 4, 4}, false},
        {"other diagonal", {80, 96, 80, 96}, {10, 10, 26, 26}, {5, 21, 5, 21}, {2, 2, 18, 18}, true},
        {"sloped, the texture following the screen", {20, 41, 23, 44}, {40, 43, 61, 64}, {0, 21, 3, 24},
         {0, 3, 21, 24}, false},
    };
    for (int s : {2, 3, 4}) {
        std::memset(vr, 0, sizeof vr);
        sw_renderer_set_scale(s);
        plane_uv_texture(vr, 128);
        sw_set_color_modulation(128, 128, 128, 1);
        for (const Quad& q : quads) {
            const int a[3] = {0, 1, 2}, b[3] = {1, 3, 2}, c[3] = {0, 1, 3}, d[3] = {0, 3, 2};
            for (const int* t : q.transposed ? std::initializer_list<const int*>{c, d} : std::initializer_list<const int*>{a, b})
                sw_draw_textured_triangle(q.x[t[0]], q.y[t[0]], q.u[t[0]], q.v[t[0]], q.x[t[1]], q.y[t[1]], q.u[t[1]],
                                          q.v[t[1]], q.x[t[2]], q.y[t[2]], q.u[t[2]], q.v[t[2]], 0, 0, 0x102);
        }
        // A Gouraud ramp of one 5-bit step a pixel: 8 of the 8-bit channel it steps in.
        sw_set_gouraud_colours24(0, 0xF8, 0xF800);
        sw_draw_gouraud_triangle(110, 10, rgb15(0, 0, 0), 141, 10, rgb15(31, 0, 0), 110, 41, rgb15(0, 31, 0));
        std::vector<u32> lo(128 * 72), hi(lo.size() * s * s);
        sw_render_display(lo.data(), 128 * 4, 16, 0, 128, 72);
        sw_render_display_hires(hi.data(), 128 * s * 4, 16, 0, 128, 72, static_cast<int>(hi.size()));
        int bad = 0;
        std::string first;
        for (int y = 0; y < 72 * s; ++y)
            for (int x = 0; x < 128 * s; ++x) {
                const u32 want = lo[static_cast<size_t>(y / s) * 128 + x / s], got = hi[static_cast<size_t>(y) * 128 * s + x];
                // Sloped edges cover other pixels at scale: compare where both are drawn.
                if (want == got || want == 0xFF000000u || got == 0xFF000000u) continue;
                if (bad++ == 0) first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ(bad, 0) << "scale " << s << ": first at " << first << " of the read-out from (16, 0)";
        // The axis-aligned quads cover whole blocks.
        for (int y = 10 * s; y < 26 * s; ++y)
            for (int x = 20 * s; x < 96 * s; ++x) {
                if ((x / s - 20) % 20 >= 16) continue;
                ASSERT_NE(hi[static_cast<size_t>(y) * 128 * s + x - 16 * s], 0xFF000000u) << s << ": " << x << "," << y;
            }
    }
}

// The first pixel of each block of the scaled copy takes its 1x pixel's texel whatever the
// texture's scale, as the GPU back ends' walks give it (their 1x read-back is made of those).
TEST_F(SwPlaneTest, ScaledCopysBlockCornersTakeThe1xTexels) {
    const PlaneTri tris[] = {
        {{210, 243, 217}, {5, 9, 40}, {0, 31, 9}, {2, 6, 30}},  // minified
        {{210, 243, 217}, {5, 9, 40}, {0, 3, 1}, {0, 1, 4}},    // magnified
        {{250, 212, 221}, {3, 30, 44}, {7, 0, 25}, {3, 19, 0}}, // clockwise
    };
    for (int s : {2, 3, 4})
        for (const PlaneTri& t : tris) {
            std::memset(vr, 0, sizeof vr);
            sw_renderer_set_scale(s);
            plane_uv_texture(vr, 64);
            sw_set_color_modulation(128, 128, 128, 1);
            plane_draw_textured(t);
            // Shaded too: its colours stay as they were, its texels follow the same rule.
            sw_draw_shaded_textured_triangle(t.x[0], t.y[0] + 60, t.u[0], t.v[0], 0xF8F8F8, t.x[1], t.y[1] + 60, t.u[1],
                                             t.v[1], 0x808080, t.x[2], t.y[2] + 60, t.u[2], t.v[2], 0xF8F8F8, 0, 0, kPlanePage, 0);
            int bad = 0, seen = 0;
            for (int y = 0; y < 110; ++y)
                for (int x = 200; x < 260; ++x) {
                    const u32 lo = argb(px(x, y)), hi = hires_px(x * s, y * s);
                    if (px(x, y) == 0 || hi == 0xFF000000u) continue;
                    ++seen;
                    if (lo != hi && bad++ == 0) ADD_FAILURE() << "scale " << s << " at " << x << "," << y;
                }
            EXPECT_EQ(bad, 0);
            EXPECT_GT(seen, 300);
        }
}

}  // namespace
