#include "runtime/gpu/test/gpu_sw_test_util.h"
#include "runtime/gpu/gpu_vram_dirty.h"

namespace {

// Additive blending of colour 1 counts how often each pixel is drawn.
void count_mode() { sw_set_semi_transparency(1, 1); }

// ---- Triangles ----

class SwTriangleTest : public SwTest {};

TEST_F(SwTriangleTest, HalfSquareFollowsTopLeftRule) {
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x001F);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(px(x, y), (y < 4 && x <= 3 - y) ? 0x001F : 0) << x << "," << y;
}

TEST_F(SwTriangleTest, SquareSplitAlongEitherDiagonalCoversEachPixelOnce) {
    const int splits[2][2][6] = {{{0, 0, 4, 0, 0, 4}, {4, 0, 4, 4, 0, 4}},
                                 {{0, 0, 4, 0, 4, 4}, {0, 0, 4, 4, 0, 4}}};
    for (const auto& split : splits) {
        std::memset(vr, 0, sizeof vr);
        count_mode();
        for (const auto& t : split) sw_draw_flat_triangle(t[0] + 8, t[1] + 8, t[2] + 8, t[3] + 8, t[4] + 8, t[5] + 8, 1);
        for (int y = 6; y < 14; ++y)
            for (int x = 6; x < 14; ++x) {
                const bool inside = x >= 8 && x < 12 && y >= 8 && y < 12;
                EXPECT_EQ(px(x, y), inside ? 1 : 0) << x << "," << y;
            }
    }
}

TEST_F(SwTriangleTest, RandomTrianglesAndQuadsMatchEdgeFunctionReference) {
    u32 seed = 12345;
    auto rnd = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int>((seed >> 8) % static_cast<u32>(hi - lo + 1));
    };
    count_mode();
    for (int n = 0; n < 200; ++n) {
        std::memset(vr, 0, 1024 * 64 * sizeof(u16));
        // A convex quad (four points on a jittered box) split along a diagonal, or one triangle.
        const bool quad = n % 2 == 0;
        int X[4], Y[4];
        if (quad) {
            const int l = rnd(-3, 15), t = rnd(-3, 15), r = rnd(l + 4, 44), b = rnd(t + 4, 44);
            X[0] = l; Y[0] = t; X[1] = r; Y[1] = t + rnd(0, 2); X[2] = l + rnd(0, 2); Y[2] = b; X[3] = r; Y[3] = b;
        } else {
            for (int i = 0; i < 3; ++i) {
                X[i] = rnd(-6, 46);
                Y[i] = rnd(-6, 46);
            }
        }
        const int A[3] = {X[0], X[1], X[2]}, AY[3] = {Y[0], Y[1], Y[2]};
        const int B[3] = {X[1], X[3], X[2]}, BY[3] = {Y[1], Y[3], Y[2]};
        sw_draw_flat_triangle(A[0], AY[0], A[1], AY[1], A[2], AY[2], 1);
        if (quad) sw_draw_flat_triangle(B[0], BY[0], B[1], BY[1], B[2], BY[2], 1);
        int bad = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const int want = ref_covered(A, AY, x, y) + (quad ? ref_covered(B, BY, x, y) : 0);
                if (px(x, y) != want && ++bad <= 3)
                    ADD_FAILURE() << "case " << n << " pixel " << x << "," << y << " drawn " << px(x, y)
                                  << " times, want " << want;
            }
        if (quad) {
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x) ASSERT_LE(px(x, y), 1) << "case " << n;
        }
    }
}

TEST_F(SwTriangleTest, DegenerateTrianglesDrawNothing) {
    sw_draw_flat_triangle(0, 5, 10, 5, 20, 5, 0x7FFF);               // one y
    sw_draw_flat_triangle(0, 0, 5, 5, 10, 10, 0x7FFF);               // collinear
    vr[0] = 0x7FFF;                                                   // a texel, 15-bit page 0
    sw_draw_textured_triangle(0, 20, 0, 0, 5, 25, 0, 0, 10, 30, 0, 0, 0, 0, 0x100);
    vr[0] = 0;
    for (int i = 0; i < 1024 * 64; ++i) ASSERT_EQ(vr[i], 0) << i;
}

TEST_F(SwTriangleTest, DrawingAreaClipsSpans) {
    sw_set_draw_area(2, 1, 5, 3);
    sw_draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1234);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool in = x >= 2 && x <= 5 && y >= 1 && y <= 3 && x < 10 - y;
            EXPECT_EQ(px(x, y), in ? 0x1234 : 0) << x << "," << y;
        }
}

TEST_F(SwTriangleTest, GouraudStaysInRangeAndReachesVertexColours) {
    sw_draw_gouraud_triangle(0, 0, 0, 32, 0, 31, 0, 32, 0);
    // Row 0 runs from 0 up: 31 widens to 248, a step of 248 / 32 with 12 fraction bits from half.
    for (int x = 0; x < 32; ++x) EXPECT_EQ(px(x, 0), ((0x800 + 31744 * x) >> 12) >> 3) << x;
    for (int y = 0; y < 32; ++y) {
        int prev = 0;
        for (int x = 0; x < 32 - y; ++x) {
            const int r = px(x, y) & 31;
            EXPECT_GE(r, prev);
            EXPECT_EQ(px(x, y) & ~31, 0);
            prev = r;
        }
    }
    std::memset(vr, 0, sizeof vr);
    sw_draw_gouraud_triangle(0, 0, 31, 40, 3, 0, 7, 40, 0);  // sloped, steep colour change
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) EXPECT_LE(px(x, y), 31);
}

// A 15-bit texture whose texel (u, v) encodes u in red and v in green (never 0).
void fill_uv_texture(u16* vram, int page_x) {
    for (int v = 0; v < 32; ++v)
        for (int u = 0; u < 32; ++u) vram[v * 1024 + page_x + u] = rgb15(u, v, 1);
}

TEST_F(SwTriangleTest, TexturedTriangleSamplesAffineCoordinates) {
    fill_uv_texture(vr, 64);
    sw_set_color_modulation(128, 128, 128, 0);
    // Texel coordinates equal to screen offsets: each pixel shows its own (x, y).
    sw_draw_textured_triangle(100, 100, 0, 0, 116, 100, 16, 0, 100, 116, 0, 16, 0, 0, 0x101);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16 - y; ++x) EXPECT_EQ(px(100 + x, 100 + y), rgb15(x, y, 1)) << x << "," << y;
    EXPECT_EQ(px(116, 100), 0);
}

TEST_F(SwTriangleTest, PerspectiveWithEqualWeightsSamplesTheAffineTexels) {
    fill_uv_texture(vr, 64);
    const int tri[] = {200, 10, 3, 1, 231, 17, 29, 6, 207, 40, 9, 30};
    auto draw = [&](int dx) {
        sw_draw_textured_triangle(tri[0] + dx, tri[1], tri[2], tri[3], tri[4] + dx, tri[5], tri[6], tri[7],
                                  tri[8] + dx, tri[9], tri[10], tri[11], 0, 0, 0x101);
    };
    sw_set_color_modulation(128, 128, 128, 1);
    draw(0);
    const u32 before = sw_perspective_triangle_count();
    sw_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    draw(100);
    sw_set_perspective_triangle(1, 2.0f, 2.0f, 2.0f);
    draw(200);
    EXPECT_EQ(sw_perspective_triangle_count(), before + 2);
    sw_set_perspective_triangle(1, 1.0f, 0.0f, 1.0f);  // a zero weight is not perspective
    EXPECT_EQ(sw_perspective_triangle_count(), before + 2);
    for (int y = 0; y < 45; ++y)
        for (int x = 195; x < 240; ++x) {
            ASSERT_EQ(px(x + 100, y), px(x, y)) << x << "," << y;
            ASSERT_EQ(px(x + 200, y), px(x, y)) << x << "," << y;
        }
}

TEST_F(SwTriangleTest, PerspectiveWeightsChangeTheMapping) {
    fill_uv_texture(vr, 64);
    sw_set_color_modulation(128, 128, 128, 1);
    // Far right vertex (small weight): the middle of the top row samples further left than affine.
    sw_set_perspective_triangle(1, 1.0f, 0.25f, 1.0f);
    sw_draw_textured_triangle(100, 100, 0, 0, 132, 100, 31, 0, 100, 132, 0, 31, 0, 0, 0x101);
    const int u_mid = px(116, 100) & 31;
    EXPECT_LT(u_mid, 15);
    EXPECT_GT(u_mid, 0);
}

TEST_F(SwTriangleTest, PreciseVerticesRoundHalfAwayFromZeroInTheScaledCopy) {
    sw_renderer_set_scale(2);
    // 1.25 at scale 2 is 2.5, rounded to 3; -1.5 becomes -3.
    sw_set_precise_triangle(1, static_cast<i32>(1.25 * 65536), 0, 10 << 16, 0, static_cast<i32>(1.25 * 65536), 8 << 16);
    sw_draw_flat_triangle(1, 0, 10, 0, 1, 8, 0x001F);
    EXPECT_EQ(hires_px(2, 0), 0xFF000000u);  // column 2 left of the rounded edge at 3
    EXPECT_EQ(hires_px(3, 0), argb(0x001F));
    EXPECT_EQ(px(1, 0), 0x001F);              // VRAM uses the integer vertices
    // One-shot: the next triangle uses the integer vertices times 2.
    sw_draw_flat_triangle(1, 20, 10, 20, 1, 28, 0x03E0);
    EXPECT_EQ(hires_px(2, 40), argb(0x03E0));

    sw_set_precise_triangle(1, static_cast<i32>(-1.5 * 65536), 50 << 16, 4 << 16, 50 << 16,
                            static_cast<i32>(-1.5 * 65536), 60 << 16);
    sw_draw_flat_triangle(0, 50, 4, 50, 0, 60, 0x7C00);
    // Rounded vertex -3: at row 110 the diagonal from (8, 100) to (-3, 120) is at 2.5, so the
    // span ends before column 3; the integer triangle times 2 would cover it.
    EXPECT_EQ(hires_px(0, 100), argb(0x7C00));
    EXPECT_EQ(hires_px(7, 100), argb(0x7C00));
    EXPECT_EQ(hires_px(2, 110), argb(0x7C00));
    EXPECT_EQ(hires_px(3, 110), 0xFF000000u);
}

TEST_F(SwTriangleTest, FaithfulModeIgnoresPreciseDataAndFiltering) {
    sw_set_texture_filter(1);
    EXPECT_EQ(sw_texture_filter(), 1);
    sw_set_faithful_authority(1);
    EXPECT_EQ(sw_texture_filter(), 0);
    sw_renderer_set_scale(2);
    sw_set_precise_triangle(1, 100 << 16, 0, 110 << 16, 0, 100 << 16, 10 << 16);
    sw_draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x001F);
    EXPECT_EQ(hires_px(0, 0), argb(0x001F));  // integer vertices times 2, not the precise ones
    EXPECT_EQ(hires_px(200, 0), 0xFF000000u);
    sw_set_faithful_authority(0);
    EXPECT_EQ(sw_texture_filter(), 1);
    EXPECT_EQ(sw_faithful_authority(), 0);
}

TEST_F(SwTriangleTest, TriangleTexelBounds) {
    const int x[3] = {0, 16, 0}, y[3] = {0, 0, 16}, u[3] = {0, 16, 0}, v[3] = {0, 0, 16};
    int lim[4];
    sw_tri_uv_limits(x, y, u, v, 0, lim);
    EXPECT_EQ(lim[0], 0);
    EXPECT_EQ(lim[2], 15);  // u grows to the right only
    EXPECT_EQ(lim[3], 15);  // v grows downwards only
    sw_tri_uv_limits(x, y, u, v, 1, lim);
    EXPECT_EQ(lim[2], 16);
    const int ud[3] = {0, 16, 16};  // u grows both ways: untouched
    sw_tri_uv_limits(x, y, ud, v, 0, lim);
    EXPECT_EQ(lim[2], 16);
    const int uw[3] = {250, 260, 250};  // crosses a page: whole page
    sw_tri_uv_limits(x, y, uw, v, 1, lim);
    EXPECT_EQ(lim[0], 0);
    EXPECT_EQ(lim[2], 255);
}

// ---- Texel fetch ----

class SwTextureTest : public SwTest {
protected:
    static constexpr int kPageX = 128;  // texpage x = 2
    static constexpr int kClutX = 16, kClutY = 480;
    void SetUp() override {
        SwTest::SetUp();
        for (int i = 0; i < 256; ++i) px(kClutX + i, kClutY) = static_cast<u16>(0x0100 + i);
        sw_set_color_modulation(128, 128, 128, 1);
    }
    // One row of w texels drawn as a raw sprite at (0, 300).
    void sprite_row(u16 texpage, int u, int v, int w) {
        sw_draw_textured_rect(0, 300, w, 1, u, v, kClutX, kClutY, texpage);
    }
};

TEST_F(SwTextureTest, ClutDepths) {
    // 4-bit: index u in nibble u & 3 of word u / 4.  8-bit: index 3 u in byte u & 1 of word u / 2.
    for (int u = 0; u < 16; ++u) px(kPageX + u / 4, 0) |= static_cast<u16>(u << (4 * (u & 3)));
    sprite_row(2 | 0 << 7, 0, 0, 16);
    for (int u = 0; u < 16; ++u) EXPECT_EQ(px(u, 300), 0x0100 + u) << "4-bit u " << u;
    EXPECT_EQ(px(5, 300), 0x0105);  // u = 5 reads bits 4-7 of the word at page x + 1

    std::memset(&px(kPageX, 1), 0, 64);
    for (int u = 0; u < 16; ++u) px(kPageX + u / 2, 1) |= static_cast<u16>((3 * u) << (8 * (u & 1)));
    sprite_row(2 | 1 << 7, 0, 1, 16);
    for (int u = 0; u < 16; ++u) EXPECT_EQ(px(u, 300), 0x0100 + 3 * u) << "8-bit u " << u;

    for (int u = 0; u < 16; ++u) px(kPageX + u, 2) = static_cast<u16>(0x4000 + u);
    sprite_row(2 | 2 << 7, 0, 2, 16);
    for (int u = 0; u < 16; ++u) EXPECT_EQ(px(u, 300), 0x4000 + u) << "15-bit u " << u;
}

TEST_F(SwTextureTest, PageYBitAndWrapInsideThePage) {
    px(kPageX + 7, 456) = 0x1357;
    sprite_row(2 | 1 << 4 | 2 << 7, 7, 200, 1);  // page y 256, v 200: row 456
    EXPECT_EQ(px(0, 300), 0x1357);
    px(kPageX + 255, 5) = 0x0AAA;
    px(kPageX + 0, 5) = 0x0BBB;
    sprite_row(2 | 2 << 7, 255, 5, 2);  // u wraps from 255 to 0
    EXPECT_EQ(px(0, 300), 0x0AAA);
    EXPECT_EQ(px(1, 300), 0x0BBB);
}

TEST_F(SwTextureTest, TextureWindow) {
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) px(kPageX + u, v) = static_cast<u16>(u | (v & 63) << 8 | 0x4000);
    struct Case {
        u32 mask_x, mask_y, off_x, off_y;
    };
    const Case cases[] = {{0x1F, 0, 0x03, 0}, {0x1E, 0x1C, 0x05, 0x0B}, {0x01, 0x00, 0x1F, 0x00}};
    for (const Case& c : cases) {
        sw_set_texture_window(c.mask_x | c.mask_y << 5 | c.off_x << 10 | c.off_y << 15);
        for (int v : {0, 37, 200}) {
            sw_draw_textured_rect(0, 300, 256, 1, 0, v, 0, 0, 2 | 2 << 7);
            const int wv = (v & ~static_cast<int>(c.mask_y * 8)) | static_cast<int>((c.off_y & c.mask_y) * 8);
            for (int u = 0; u < 256; ++u) {
                const int wu = (u & ~static_cast<int>(c.mask_x * 8)) | static_cast<int>((c.off_x & c.mask_x) * 8);
                ASSERT_EQ(px(u, 300), wu | (wv & 63) << 8 | 0x4000) << "u " << u << " v " << v << " mask " << c.mask_x;
            }
        }
    }
    sw_set_texture_window(0x1F | 0x03 << 10);
    sprite_row(2 | 2 << 7, 200, 0, 1);
    EXPECT_EQ(px(0, 300) & 0xFF, 0x18);
}

TEST_F(SwTextureTest, ModulationAndTransparentTexels) {
    px(kPageX, 0) = rgb15(16, 8, 4);
    px(kPageX + 1, 0) = 0;  // transparent
    px(0, 300) = px(1, 300) = 0x1111;
    sw_set_color_modulation(128, 255, 64, 0);
    sprite_row(2 | 2 << 7, 0, 0, 2);
    EXPECT_EQ(px(0, 300), rgb15(16, 15, 2));  // 8 * 31 >> 4 = 15; 4 * 8 >> 4 = 2
    EXPECT_EQ(px(1, 300), 0x1111);
    px(kPageX, 0) = rgb15(31, 31, 31);
    sprite_row(2 | 2 << 7, 0, 0, 1);
    EXPECT_EQ(px(0, 300), rgb15(31, 31, 15));  // clamped at 31
}

TEST_F(SwTextureTest, ReversedTextureRangeMirrorsSprites) {
    for (int u = 0; u < 16; ++u)
        for (int v = 0; v < 16; ++v) px(kPageX + 40 + u, 60 + v) = static_cast<u16>(0x4000 | u | v << 4);
    // The horizontally flipped 16 x 16 sprite: texture range [u + 15, u - 1).
    sw_draw_textured_rect_scaled(0, 300, 16, 16, 40 + 15, 60, 40 - 1, 60 + 16, 0, 0, 2 | 2 << 7);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(px(i, 300 + j), 0x4000 | (15 - i) | j << 4) << i << "," << j;
    // Vertical flip.
    sw_draw_textured_rect_scaled(32, 300, 16, 16, 40, 60 + 15, 40 + 16, 60 - 1, 0, 0, 2 | 2 << 7);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(px(32 + i, 300 + j), 0x4000 | i | (15 - j) << 4) << i << "," << j;
    // A stretch to twice the size repeats each texel twice.
    sw_draw_textured_rect_scaled(64, 300, 32, 2, 40, 60, 40 + 16, 60 + 1, 0, 0, 2 | 2 << 7);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(px(64 + i, 300), 0x4000 | i / 2) << i;
    // Plain sprites are never flipped.
    sw_draw_textured_rect(0, 320, 16, 1, 40, 60, 0, 0, 2 | 2 << 7);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px(i, 320), 0x4000 | i);
}

TEST_F(SwTextureTest, BilinearFilteringStaysInsideTheSprite) {
    px(kPageX + 4, 5) = rgb15(4, 0, 1);
    px(kPageX + 5, 5) = rgb15(20, 0, 1);
    px(kPageX + 4, 4) = rgb15(31, 31, 31);  // outside the sprite's rows: never sampled
    sw_set_texture_filter(1);
    // At scale 1 each sample lies 0.484375 into its texel: the left neighbour weighs 4 of 256.
    sprite_row(2 | 2 << 7, 4, 5, 2);
    EXPECT_EQ(px(0, 300), rgb15(4, 0, 1));  // its neighbour u = 3 is clamped to the sprite
    // (252 * 256 * 20 + 4 * 256 * 4) / 65536 = 19.75
    EXPECT_EQ(px(1, 300), rgb15(19, 0, 1));
    px(kPageX + 4, 5) = 0;  // a transparent neighbour has no weight
    sprite_row(2 | 2 << 7, 4, 5, 2);
    EXPECT_EQ(px(1, 300), rgb15(20, 0, 1));
}

// ---- Semi-transparency and mask bits ----

class SwBlendTest : public SwTest {};

TEST_F(SwBlendTest, FourModesOnUntexturedAndTexturedPrimitives) {
    const u16 B = rgb15(10, 3, 20), F = rgb15(12, 30, 8);
    const u16 want[4] = {rgb15(11, 16, 14), rgb15(22, 31, 28), rgb15(0, 0, 12), rgb15(13, 10, 22)};
    px(512, 0) = static_cast<u16>(F | 0x8000);  // semi-transparent texel
    px(513, 0) = F;                             // opaque texel
    sw_set_color_modulation(128, 128, 128, 0);
    for (int mode = 0; mode < 4; ++mode) {
        const int y = 10 + mode;
        for (int x = 0; x < 8; ++x) px(x, y) = B;
        sw_set_semi_transparency(1, mode);
        sw_draw_flat_rect(0, y, 1, 1, F);
        sw_draw_flat_triangle(1, y, 2, y, 1, y + 1, F);
        sw_draw_line(2, y, 2, y, F);
        sw_draw_textured_rect(3, y, 2, 1, 0, 0, 0, 0, 8 | 2 << 7);  // page x 512
        EXPECT_EQ(px(0, y), want[mode]) << "rect mode " << mode;
        EXPECT_EQ(px(1, y), want[mode]) << "triangle mode " << mode;
        EXPECT_EQ(px(2, y), want[mode]) << "line mode " << mode;
        EXPECT_EQ(px(3, y), want[mode] | 0x8000) << "texel with bit 15, mode " << mode;
        EXPECT_EQ(px(4, y), F) << "opaque texel, mode " << mode;
    }
    // Mode 2 with a brighter source clamps every channel at 0.
    px(0, 20) = rgb15(5, 6, 7);
    sw_set_semi_transparency(1, 2);
    sw_draw_flat_rect(0, 20, 1, 1, rgb15(31, 31, 31));
    EXPECT_EQ(px(0, 20), 0);
}

TEST_F(SwBlendTest, MaskSetAndCheck) {
    px(512, 0) = 0x0123;  // texel without bit 15
    sw_set_color_modulation(128, 128, 128, 1);
    sw_set_mask_bits(1, 0);
    sw_draw_flat_rect(0, 0, 4, 1, 0x001F);
    sw_draw_textured_rect(4, 0, 1, 1, 0, 0, 0, 0, 8 | 2 << 7);
    sw_draw_line(5, 0, 5, 0, 0x001F);
    for (int x = 0; x < 6; ++x) EXPECT_TRUE(px(x, 0) & 0x8000) << x;
    EXPECT_EQ(px(4, 0), 0x8123);

    // Check on: every protected pixel keeps its value; unprotected ones are drawn.
    sw_set_mask_bits(0, 1);
    px(1, 0) = 0x0001;  // not protected
    const u16 before[6] = {px(0, 0), px(1, 0), px(2, 0), px(3, 0), px(4, 0), px(5, 0)};
    sw_draw_flat_rect(0, 0, 6, 1, 0x03E0);
    EXPECT_EQ(px(1, 0), 0x03E0);
    px(1, 0) = 0x0001;
    sw_draw_flat_triangle(0, 0, 6, 0, 0, 1, 0x03E0);
    EXPECT_EQ(px(1, 0), 0x03E0);
    px(1, 0) = 0x0001;
    sw_draw_line(0, 0, 5, 0, 0x0007);
    EXPECT_EQ(px(1, 0), 0x0007);
    for (int x = 0; x < 6; ++x) sw_draw_textured_rect(x, 0, 1, 1, 0, 0, 0, 0, 8 | 2 << 7);
    EXPECT_EQ(px(1, 0), 0x0123);
    for (int x : {0, 2, 3, 4, 5}) EXPECT_EQ(px(x, 0), before[x]) << x;
    EXPECT_EQ(px(0, 0), 0x801F);
    EXPECT_EQ(px(4, 0), 0x8123);
    EXPECT_EQ(px(5, 0), 0x801F);
    // Check and set together: a pixel drawn once becomes protected for the next primitive.
    sw_set_mask_bits(1, 1);
    px(0, 2) = 0;
    sw_draw_flat_rect(0, 2, 1, 1, 0x0005);
    sw_draw_flat_rect(0, 2, 1, 1, 0x0006);
    EXPECT_EQ(px(0, 2), 0x8005);
}

// ---- Lines ----

class SwLineTest : public SwTest {};

TEST_F(SwLineTest, BresenhamEndPointsInEveryOctant) {
    sw_draw_line(0, 0, 3, 1, 0x001F);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool on = (x == 0 && y == 0) || (x == 1 && y == 0) || (x == 2 && y == 1) || (x == 3 && y == 1);
            EXPECT_EQ(px(x, y), on ? 0x001F : 0) << x << "," << y;
        }
    count_mode();
    const int ends[][2] = {{7, 3}, {3, 7}, {-3, 7}, {-7, 3}, {-7, -3}, {-3, -7}, {3, -7}, {7, -3}, {0, 0}, {5, 0}, {0, -5}, {4, 4}};
    for (const auto& e : ends) {
        std::memset(vr, 0, sizeof vr);
        const int x0 = 100, y0 = 100, x1 = x0 + e[0], y1 = y0 + e[1];
        sw_draw_line(x0, y0, x1, y1, 1);
        int total = 0;
        for (int y = 90; y < 110; ++y)
            for (int x = 90; x < 110; ++x) {
                ASSERT_LE(px(x, y), 1);  // each point once
                total += px(x, y);
            }
        EXPECT_EQ(px(x0, y0), 1);
        EXPECT_EQ(px(x1, y1), 1);
        EXPECT_EQ(total, std::max(std::abs(e[0]), std::abs(e[1])) + 1) << e[0] << "," << e[1];
    }
}

// Lines a console drew, 80 pixels along the major axis and 1 to 4 across: the positions where
// the minor coordinate stepped. x steps just before the exact half-way points, y downwards just
// after them; drawn from either end, a line takes the same pixels.
TEST_F(SwLineTest, StepsWhereTheConsolesDid) {
    struct Case {
        bool steep;
        int across;
        std::vector<int> steps;  // major coordinates where the minor one grows by 1
    };
    const Case cases[] = {
        {true, 1, {57}}, {true, 2, {37, 77}}, {true, 3, {30, 57, 83}}, {true, 4, {27, 47, 67, 87}},
        {false, 1, {56}}, {false, 2, {36, 76}}, {false, 3, {30, 56, 83}}, {false, 4, {26, 46, 66, 86}},
    };
    for (const Case& k : cases)
        for (bool reversed : {false, true}) {
            std::memset(vr, 0, sizeof vr);
            // From (a, 16) to (a + across, 96) when steep, else the transposed line.
            const int a = 200, x0 = k.steep ? a : 16, y0 = k.steep ? 16 : a;
            const int x1 = k.steep ? a + k.across : 96, y1 = k.steep ? 96 : a + k.across;
            if (reversed) sw_draw_line(x1, y1, x0, y0, 1);
            else sw_draw_line(x0, y0, x1, y1, 1);
            int minor = 0;
            size_t next = 0;
            for (int m = 16; m <= 96; ++m) {
                if (next < k.steps.size() && m == k.steps[next]) ++minor, ++next;
                const int x = k.steep ? a + minor : m, y = k.steep ? m : a + minor;
                EXPECT_EQ(px(x, y), 1) << (k.steep ? "steep " : "shallow ") << k.across << (reversed ? " reversed" : "")
                                        << " at " << m;
            }
        }
}

// Shaded lines a console drew, black to 0x0000FF red over n steps: the red it gave each point.
TEST_F(SwLineTest, ShadedStepsAsTheConsolesDid) {
    const std::vector<int> rows[] = {{0, 10, 21, 31}, {0, 4, 9, 13, 18, 22, 27, 31}, {0, 3, 6, 9, 12, 16, 19, 22, 25, 28, 31}};
    for (const std::vector<int>& want : rows) {
        const int n = static_cast<int>(want.size()) - 1;
        sw_set_line_colours24(0x000000, 0x0000FF);
        sw_draw_shaded_line(16, 10, 0, 16 + n, 10, 31);
        for (int x = 0; x <= n; ++x) EXPECT_EQ(px(16 + x, 10), want[x]) << n << " steps, point " << x;
    }
}

TEST_F(SwLineTest, ShadedLineReachesTheEndColour) {
    sw_draw_shaded_line(0, 0, 0, 31, 0, 31);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(px(x, 0), x) << x;
    sw_draw_shaded_line(0, 1, rgb15(31, 0, 10), 10, 1, rgb15(0, 31, 10));
    EXPECT_EQ(px(0, 1), rgb15(31, 0, 10));
    // 248 to 0 over 10 steps: a step of -101580 / 4096, five of them from 248 and a half: 124.
    EXPECT_EQ(px(5, 1), rgb15(15, 15, 10));
    EXPECT_EQ(px(10, 1), rgb15(0, 31, 10));
}

TEST_F(SwLineTest, DrawingAreaClipsPoints) {
    sw_set_draw_area(2, 0, 4, 0);
    sw_draw_line(0, 0, 9, 0, 0x001F);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(px(x, 0), (x >= 2 && x <= 4) ? 0x001F : 0) << x;
    sw_draw_line(-5, 0, -1, 0, 0x001F);  // no wrap to the right edge
    EXPECT_EQ(px(1023, 0), 0);
}

// ---- Fills, copies, transfers, read-out ----

class SwVramTest : public SwTest {};

TEST_F(SwVramTest, FillWrapsAndIgnoresAreaMaskAndBlending) {
    sw_set_draw_area(100, 100, 200, 200);
    sw_set_mask_bits(0, 1);
    sw_set_semi_transparency(1, 1);
    px(0, 10) = 0x8000;
    sw_fill_rect(1020, 10, 8, 2, 0x1234);
    for (int c : {1020, 1021, 1022, 1023, 0, 1, 2, 3}) {
        EXPECT_EQ(px(c, 10), 0x1234) << c;
        EXPECT_EQ(px(c, 11), 0x1234) << c;
    }
    EXPECT_EQ(px(4, 10), 0);
    EXPECT_EQ(px(1019, 10), 0);
    sw_fill_rect(0, 511, 1, 2, 0x0042);  // bottom edge wraps to row 0
    EXPECT_EQ(px(0, 511), 0x0042);
    EXPECT_EQ(px(0, 0), 0x0042);
    sw_fill_rect(50, 50, 0, 4, 0x7777);
    EXPECT_EQ(px(50, 50), 0);
}

TEST_F(SwVramTest, CopiesReadEachSourceRowJustBeforeWritingIt) {
    for (int x = 0; x < 8; ++x) px(x, 0) = static_cast<u16>(0x100 + x);
    sw_copy_rect(0, 0, 0, 1, 8, 4);  // overlap downwards: every row becomes row 0
    for (int y = 1; y <= 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(px(x, y), 0x100 + x) << x << "," << y;
    EXPECT_EQ(px(0, 5), 0);
    // Overlap to the right on one row: the whole row is read first, so it shifts cleanly.
    sw_copy_rect(0, 0, 2, 0, 8, 1);
    EXPECT_EQ(px(0, 0), 0x100);
    EXPECT_EQ(px(1, 0), 0x101);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(px(2 + x, 0), 0x100 + x) << x;
    // Copies wrap at both edges.
    px(1023, 511) = 0x0777;
    sw_copy_rect(1023, 511, 1022, 510, 2, 2);
    EXPECT_EQ(px(1022, 510), 0x0777);
    EXPECT_EQ(px(1023, 510), px(0, 511));
}

TEST_F(SwVramTest, CopyHonoursMaskBitsInVramAndScaledCopy) {
    sw_renderer_set_scale(2);
    sw_fill_rect(0, 0, 4, 1, 0x001F);
    sw_vram_write(10, 0, 0x8003);  // protected destination
    sw_set_mask_bits(1, 1);
    sw_copy_rect(0, 0, 9, 0, 3, 1);
    EXPECT_EQ(px(9, 0), 0x801F);
    EXPECT_EQ(px(10, 0), 0x8003);
    EXPECT_EQ(px(11, 0), 0x801F);
    for (int sy = 0; sy < 2; ++sy)
        for (int sx = 18; sx < 24; ++sx)
            EXPECT_EQ(hires_px(sx, sy), argb(sx / 2 == 10 ? 0x0003 : 0x001F)) << sx << "," << sy;
}

TEST_F(SwVramTest, TransfersWrapAndMarkDirtyRows) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    const u16 src[6] = {1, 2, 3, 4, 5, 6};
    sw_vram_transfer_in(1022, 511, 3, 2, src);
    EXPECT_EQ(px(1022, 511), 1);
    EXPECT_EQ(px(1023, 511), 2);
    EXPECT_EQ(px(0, 511), 3);
    EXPECT_EQ(px(0, 0), 6);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2);
    u16 back[6] = {};
    sw_vram_transfer_out(1022, 511, 3, 2, back);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], src[i]);
    gpu_vram_dirty_clear();
    sw_draw_flat_rect(5, 40, 2, 3, 0x0011);
    sw_draw_line(0, 100, 0, 100, 0x0011);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4);
    sw_vram_transfer_in(0, 0, 0, 5, src);   // nothing
    sw_vram_transfer_in(0, 0, 2, 1, nullptr);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4);
    gpu_vram_dirty_set_tracking(0);
}

TEST_F(SwVramTest, DisplayReadOut) {
    px(0, 0) = 0x7FFF;
    px(1, 0) = 0x8000;
    px(2, 0) = rgb15(1, 16, 30);
    u32 out[2 * 8] = {};
    EXPECT_EQ(sw_render_display(out, 8 * 4, 0, 0, 3, 2), 6);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFF0884F7u);  // 1 -> 0x08, 16 -> 0x84, 30 -> 0xF7
    EXPECT_EQ(out[8], 0xFF000000u);  // second row, pitch apart
    EXPECT_EQ(out[3], 0u);
    EXPECT_EQ(sw_render_display(out, 32, 0, 0, 0, 2), 0);
    px(1023, 511) = 0x001F;
    EXPECT_EQ(sw_render_display(out, 32, 1023, 511, 2, 1), 2);  // wraps
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0xFF000000u);  // column 0 of the same row
}

// ---- Scaled copy ----

class SwScaleTest : public SwTest {};

TEST_F(SwScaleTest, ScaleIsClamped) {
    sw_renderer_set_scale(0);
    EXPECT_EQ(sw_renderer_scale(), 1);
    u32 out[16];
    EXPECT_EQ(sw_render_display_hires(out, 16, 0, 0, 2, 2, 8), 4);  // plain read-out at 1x
    sw_renderer_set_scale(8);
    EXPECT_EQ(sw_renderer_scale(), 4);
    std::vector<u32> big(16 * 16);
    EXPECT_EQ(sw_render_display_hires(big.data(), 16 * 4, 1020, 508, 4, 4, static_cast<int>(big.size())), 256);
    // A native-sized buffer (4 x 4) takes one 16-pixel row of the 4x picture, nothing beyond.
    std::vector<u32> small(16 + 8, 0x12345678u);
    EXPECT_EQ(sw_render_display_hires(small.data(), 16 * 4, 1020, 508, 4, 4, 16), 16);
    EXPECT_EQ(small[15] >> 24, 0xFFu);
    for (size_t i = 16; i < small.size(); ++i) EXPECT_EQ(small[i], 0x12345678u);
    EXPECT_EQ(sw_render_display_hires(small.data(), 16 * 4, 1020, 508, 4, 4, 15), 0);  // 4096 x 2048 copy
}

// Each 1x pixel of the region must appear as an s x s block of the scaled copy.
void expect_replicated(int s, int x0, int y0, int w, int h) {
    std::vector<u32> lo(static_cast<size_t>(w) * h), hi(static_cast<size_t>(w) * h * s * s);
    sw_render_display(lo.data(), w * 4, x0, y0, w, h);
    ASSERT_EQ(sw_render_display_hires(hi.data(), w * s * 4, x0, y0, w, h, static_cast<int>(hi.size())), w * h * s * s);
    for (int y = 0; y < h * s; ++y)
        for (int x = 0; x < w * s; ++x)
            ASSERT_EQ(hi[static_cast<size_t>(y) * w * s + x], lo[static_cast<size_t>(y / s) * w + x / s])
                << "scale " << s << " at " << x << "," << y;
}

TEST_F(SwScaleTest, RectanglesFillsCopiesAndWritesReplicateAtScales2And3) {
    for (int s : {2, 3}) {
        std::memset(vr, 0, sizeof vr);
        sw_renderer_set_scale(s);
        for (int u = 0; u < 8; ++u) px(512 + u, 0) = static_cast<u16>(0x4000 | (u * 4) | 0x20 * u);
        sw_set_color_modulation(128, 128, 128, 1);
        sw_fill_rect(0, 0, 32, 16, rgb15(3, 4, 5));
        sw_draw_flat_rect(2, 2, 5, 3, rgb15(31, 0, 0));
        sw_draw_textured_rect(8, 2, 8, 4, 0, 0, 0, 0, 8 | 2 << 7);
        sw_set_semi_transparency(1, 0);
        sw_draw_flat_rect(4, 3, 6, 6, rgb15(0, 31, 0));
        sw_set_semi_transparency(0, 0);
        sw_draw_line(0, 12, 20, 15, rgb15(0, 0, 31));
        sw_copy_rect(0, 0, 16, 8, 12, 6);
        sw_vram_write(31, 15, 0x7FFF);
        expect_replicated(s, 0, 0, 32, 16);
        // A textured sprite repeats each texel over s x s pixels of the copy.
        EXPECT_EQ(hires_px(8 * s + s - 1, 2 * s + s - 1), argb(px(8, 2)));
        EXPECT_EQ(hires_px(9 * s, 2 * s), argb(0x4000 | 4 | 0x20));
    }
}

TEST_F(SwScaleTest, WholeVramUploadRebuildsTheScaledCopy) {
    sw_renderer_set_scale(2);
    std::vector<u16> img(1024 * 512);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<u16>(i * 2654435761u >> 17);
    sw_vram_transfer_in(0, 0, 1024, 512, img.data());
    EXPECT_EQ(std::memcmp(vr, img.data(), sizeof vr), 0);
    expect_replicated(2, 0, 0, 64, 8);
    expect_replicated(2, 960, 500, 64, 12);
    // A small upload crossing the right edge also lands in the copy.
    const u16 two[2] = {0x0011, 0x0022};
    sw_vram_transfer_in(1023, 7, 2, 1, two);
    expect_replicated(2, 1020, 6, 4, 3);
    expect_replicated(2, 0, 6, 4, 3);
}

TEST_F(SwScaleTest, TrianglesUseScaledVertices) {
    sw_renderer_set_scale(2);
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x001F);
    // At 2x the triangle is (0, 0), (8, 0), (0, 8): row r covers x < 8 - r.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(hires_px(x, y), x < 8 - y ? argb(0x001F) : 0xFF000000u) << x << "," << y;
}

}  // namespace

namespace {

// The CLUT cache: what a sprite takes when its CLUT changed since the last sprite that read it.
// A texture row at (64, 0) holds 8-bit indices 0, 1, 2, ...; the CLUT at (0, 100) starts as the
// entries 0x100 + i.
class SwClutCacheTest : public SwTest {
protected:
    void SetUp() override {
        SwTest::SetUp();
        for (int i = 0; i < 128; ++i) px(64 + i, 0) = static_cast<u16>(2 * i | (2 * i + 1) << 8);
        for (int i = 0; i < 256; ++i) px(i, 100) = static_cast<u16>(0x100 + i);
        sw_set_color_modulation(128, 128, 128, 1);
    }
    // A sprite of 16 texels from index 0 at row y, 8-bit (or 4-bit) texels of page 1.
    static void sprite(int y, bool eight = true) { sw_draw_textured_rect(300, y, 16, 1, 0, 0, 0, 100, eight ? 0x81 : 0x01); }
};

TEST_F(SwClutCacheTest, ChangesReachTheSpritesAsTheConsolesCacheLetsThem) {
    struct Case {
        const char* what;
        void (*change)();  // what happens to the CLUT between the two sprites
        bool second_eight;  // the second sprite's depth (the first is 8-bit)
        bool fresh;         // the second sprite sees the changed CLUT
    };
    const Case cases[] = {
        {"a fill", [] { sw_fill_rect(0, 100, 256, 1, 0x7FFF); }, true, false},
        {"a fill, then 4-bit texels", [] { sw_fill_rect(0, 100, 256, 1, 0x7FFF); }, false, false},
        {"a line", [] { sw_draw_line(0, 100, 255, 100, 0x7FFF); }, true, true},
        {"an upload", [] {
             static u16 white[256];
             std::fill_n(white, 256, 0x7FFF);
             sw_vram_transfer_in(0, 100, 256, 1, white);
         }, true, true},
    };
    for (const Case& k : cases) {
        SetUp();
        sprite(10);
        k.change();
        sprite(12, k.second_eight);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(px(300 + i, 10), 0x100 + i) << k.what;
            // 4-bit texels take the nibbles of the texture's words, lowest first.
            const int word = 2 * (i / 4) | (2 * (i / 4) + 1) << 8;
            const int index = k.second_eight ? i : word >> (4 * (i & 3)) & 15;
            EXPECT_EQ(px(300 + i, 12), k.fresh ? 0x7FFF : 0x100 + index) << k.what << " at " << i;
        }
    }
}

TEST_F(SwClutCacheTest, FourBitEntriesDoNotServeEightBitTexels) {
    sprite(10, false);
    sw_fill_rect(0, 100, 256, 1, 0x7FFF);
    sprite(12);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px(300 + i, 12), 0x7FFF) << i;
}

TEST_F(SwClutCacheTest, ASpriteOverItsOwnClutLooksUpTheEntriesItStartedWith) {
    // The CLUT row is the sprite's own: each pixel it stores replaces the entry the next reads.
    sw_draw_textured_rect(0, 100, 64, 1, 0, 0, 0, 100, 0x81);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(px(i, 100), 0x100 + i) << i;
}

}  // namespace
