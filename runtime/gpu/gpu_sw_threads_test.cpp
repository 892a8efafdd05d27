// The worker threads change nothing in the picture: a heavy scene drawn at 2x and 4x on one
// thread and on several gives the same VRAM, scaled copy and wide surfaces, bit for bit. The
// scene samples what it draws, uploads into and fills over the textures it samples, copies,
// and switches every piece of render state between primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_sw_span.h"

namespace {

u16 s_vram[1024 * 512];

struct Rng {
    u32 s;
    int operator()(int lo, int hi) {
        s = s * 1664525u + 1013904223u;
        return lo + static_cast<int>((s >> 8) % static_cast<u32>(hi - lo + 1));
    }
};

constexpr u16 kPage8 = 10 | 1 << 7;   // x 640, 8-bit
constexpr u16 kPage4 = 11;            // x 704, 4-bit
constexpr u16 kPage15 = 12 | 2 << 7;  // x 768, 15-bit
constexpr u16 kPageFrame = 2 << 7;    // x 0, 15-bit: the picture being drawn

void textures() {
    for (int v = 0; v < 256; ++v) {
        for (int x = 0; x < 128; ++x)
            s_vram[v * 1024 + 640 + x] = static_cast<u16>((((2 * x) ^ v) & 255) | (((2 * x + 1) ^ v) & 255) << 8);
        for (int x = 0; x < 256; ++x) s_vram[v * 1024 + 768 + x] = static_cast<u16>(x * 37 + v * 11);
    }
    for (int i = 0; i < 256; ++i)
        s_vram[480 * 1024 + i] = static_cast<u16>((i & 1 ? 0x8000 : 0) | (i & 31) | (31 - (i & 31)) << 5 | (i >> 3) << 10);
    for (int i = 0; i < 16; ++i) s_vram[481 * 1024 + i] = static_cast<u16>(i == 0 ? 0 : (i * 0x0421) | (i & 4) << 13);
}

int s_backdrop_calls = 0;
int backdrop_every_seventh() { return ++s_backdrop_calls % 7 == 0 ? 1 : 0; }

// About 3,000 primitives of every kind with state changes between them; a copy every 150, an
// upload into a sampled page every 200, CLUT writes and fills over textures, perspective and
// precise triangles, filtering, mask bits and texture windows; a wide target all along, with
// clears, a second frame buffer and feedback sprites from the first.
void heavy_scene() {
    Rng r{0x2468ACEu};
    s_backdrop_calls = 0;
    sw_set_backdrop_query(backdrop_every_seventh);
    sw_wide_configure(384, 32);
    sw_wide_set_target(0);
    sw_wide_clear(0, 0, 240, 0x0421);
    sw_set_draw_area(0, 0, 319, 239);
    sw_fill_rect(0, 0, 320, 240, 0x1084);
    std::vector<u16> upload(32 * 32);
    for (int i = 0; i < 3000; ++i) {
        const int kind = r(0, 99);
        const int cx = r(0, 319), cy = r(0, 239), size = r(6, 28);
        int x[3], y[3], u[3], v[3];
        u32 c[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = cx + r(-size, size);
            y[k] = cy + r(-size, size);
            u[k] = r(0, 200);
            v[k] = r(0, 200);
            c[k] = static_cast<u32>(r(0x20, 0xF0) | r(0x20, 0xF0) << 8 | r(0x20, 0xF0) << 16);
        }
        const int state = r(0, 99);
        sw_set_semi_transparency(state < 40, state & 3);
        sw_set_mask_bits(state % 11 == 0, state % 13 == 0);
        sw_set_texture_window(state % 17 == 0 ? (0x0F | 0x07 << 5 | 0x03 << 10 | 0x01 << 15) : 0);
        sw_set_texture_filter(state % 9 == 0);
        sw_set_color_modulation(r(0, 255), r(0, 255), r(0, 255), state % 5 == 0);
        if (state % 19 == 0) sw_set_perspective_triangle(1, 0.5f + r(0, 100) / 50.0f, 1.0f, 0.25f + r(0, 100) / 40.0f);
        if (state % 23 == 0)
            sw_set_precise_triangle(1, x[0] * 65536 + r(-40000, 40000), y[0] * 65536 + r(-40000, 40000),
                                    x[1] * 65536 + r(-40000, 40000), y[1] * 65536, x[2] * 65536,
                                    y[2] * 65536 + r(-40000, 40000));
        const u16 pages[4] = {kPage8, kPage4, kPage15, kPageFrame};
        const u16 page = pages[r(0, 3)];
        const u16 clut_y = page == kPage4 ? 481 : 480;
        if (kind < 30) {
            sw_draw_textured_triangle(x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2], 0, clut_y,
                                      page);
        } else if (kind < 50) {
            sw_draw_shaded_textured_triangle(x[0], y[0], u[0], v[0], c[0], x[1], y[1], u[1], v[1], c[1], x[2], y[2],
                                             u[2], v[2], c[2], 0, clut_y, page, state & 1);
        } else if (kind < 65) {
            sw_draw_gouraud_triangle(x[0], y[0], static_cast<u16>(c[0] & 0x7FFF), x[1], y[1],
                                     static_cast<u16>(c[1] & 0x7FFF), x[2], y[2], static_cast<u16>(c[2] & 0x7FFF));
        } else if (kind < 72) {
            sw_draw_flat_triangle(x[0], y[0], x[1], y[1], x[2], y[2], static_cast<u16>(c[0]));
        } else if (kind < 82) {
            sw_draw_textured_rect(cx - 8, cy - 8, r(1, 40), r(1, 24), u[0], v[0], 0, clut_y, page);
        } else if (kind < 87) {
            sw_draw_textured_rect_scaled(cx - 16, cy - 8, r(1, 64), r(1, 32), u[0], v[0], u[1], v[1], 0, clut_y, page);
        } else if (kind < 93) {
            sw_draw_flat_rect(cx - 16, cy - 8, r(1, 64), r(1, 20), static_cast<u16>(c[1]));
        } else if (kind < 97) {
            sw_draw_line(x[0], y[0], x[1], y[1], static_cast<u16>(c[2]));
        } else {
            sw_draw_shaded_line(x[0], y[0], static_cast<u16>(c[0] & 0x7FFF), x[1], y[1], static_cast<u16>(c[1] & 0x7FFF));
        }
        if (i % 150 == 149) sw_copy_rect(r(0, 280), r(0, 200), r(0, 280), r(0, 200), 32, 32);
        if (i % 200 == 99) {
            for (size_t k = 0; k < upload.size(); ++k) upload[k] = static_cast<u16>(k * 131 + i);
            sw_vram_transfer_in(r(640, 1010), r(0, 230), 32, 32, upload.data());
        }
        if (i % 97 == 0) sw_vram_write(r(0, 15), 481, static_cast<u16>(r(0, 0xFFFF)));
        if (i % 301 == 0) sw_fill_rect(r(600, 1000), r(0, 250), 48, 24, static_cast<u16>(r(0, 0x7FFF)));
        if (i % 400 == 250) sw_wide_clear_margins(0, r(0, 200), 40, 0x7C00, 3);
        if (i == 1500) {
            sw_wide_set_target(320);
            sw_wide_clear(320, 0, 240, 0x0010);
        }
        if (i > 1500 && i % 100 == 0) sw_wide_feedback_rect(0, r(0, 200), r(0, 200), r(0, 200), r(0, 200), 48, 32, 128, 128, 128, 0, r(-1, 3));
    }
    sw_set_perspective_triangle(0, 1, 1, 1);
    sw_set_backdrop_query(nullptr);
}

struct Picture {
    std::vector<u16> vram, scaled;
    std::vector<u32> wide[2];
};

Picture draw(int scale, int threads) {
    std::memset(s_vram, 0, sizeof s_vram);
    textures();
    sw_renderer_init(s_vram);
    sw_renderer_set_threads(threads);
    sw_renderer_set_scale(scale);
    EXPECT_EQ(sw_renderer_threads(), threads);
    heavy_scene();
    Picture p;
    p.vram.assign(s_vram, s_vram + 1024 * 512);
    const u16* hr = sw_scaled_copy_pixels();
    p.scaled.assign(hr, hr + static_cast<size_t>(1024 * scale) * 512 * scale);
    for (int k = 0; k < 2; ++k) {
        p.wide[k].resize(static_cast<size_t>(384 * scale) * 512 * scale);
        int w = 0, h = 0;
        EXPECT_GT(sw_wide_dump_full(p.wide[k].data(), static_cast<int>(p.wide[k].size()), &w, &h, k * 320), 0);
    }
    sw_wide_configure(0, 0);
    sw_renderer_set_scale(1);
    return p;
}

template <class T>
::testing::AssertionResult same(const char* what, const std::vector<T>& a, const std::vector<T>& b, int pitch) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << what << ": sizes differ";
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && bad++ == 0) first = i;
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << bad << " pixels differ, first at (" << first % pitch << ", "
                                         << first / pitch << ")";
}

TEST(SwThreadsTest, HeavySceneIsTheSameOnOneThreadAndOnSeveral) {
    for (int scale : {2, 4}) {
        const Picture one = draw(scale, 1);
        // The scene reaches the whole picture: draws, uploads and the wide targets all landed.
        EXPECT_NE(one.scaled[static_cast<size_t>(100 * scale) * 1024 * scale + 100 * scale], 0);
        for (int threads : {2, 3, 8}) {
            const Picture many = draw(scale, threads);
            SCOPED_TRACE(::testing::Message() << scale << "x on " << threads << " threads");
            EXPECT_TRUE(same("VRAM", one.vram, many.vram, 1024));
            EXPECT_TRUE(same("scaled copy", one.scaled, many.scaled, 1024 * scale));
            EXPECT_TRUE(same("wide surface 0", one.wide[0], many.wide[0], 384 * scale));
            EXPECT_TRUE(same("wide surface 320", one.wide[1], many.wide[1], 384 * scale));
        }
    }
    sw_renderer_set_threads(0);
}

// Uploads through GP0 store their words into VRAM directly: drawing still queued that samples
// the page being replaced must see the old texels, as on one thread.
TEST(SwThreadsTest, Gp0UploadsWaitForQueuedDrawingThatSamplesThem) {
    std::vector<u16> pictures[2];
    for (int threads : {1, 8}) {
        gr_set_backend(0);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        sw_renderer_set_threads(threads);
        sw_renderer_set_scale(4);
        gpu_write_gp0(0xE3000000u);                       // drawing area from (0, 0)
        gpu_write_gp0(0xE4000000u | 239u << 10 | 319u);  // to (319, 239)
        for (int round = 0; round < 40; ++round) {
            // A 16 x 16 15-bit texture at (768, 0), new every round.
            gpu_write_gp0(0xA0000000u);
            gpu_write_gp0(768u);
            gpu_write_gp0(16u << 16 | 16u);
            for (int k = 0; k < 128; ++k) gpu_write_gp0(static_cast<u32>((round * 977 + k * 31) & 0x7FFF) * 0x00010001u);
            // Textured quads over the picture sampling it, page x 768 (12), 15-bit.
            for (int q = 0; q < 6; ++q) {
                const u32 x = static_cast<u32>((round * 7 + q * 50) % 300), y = static_cast<u32>((round * 5 + q * 37) % 220);
                gpu_write_gp0(0x2D000000u);
                gpu_write_gp0(y << 16 | x);
                gpu_write_gp0(0u);
                gpu_write_gp0((y << 16 | (x + 16)));
                gpu_write_gp0((12u | 2u << 7) << 16 | 15u);
                gpu_write_gp0(((y + 16) << 16 | x));
                gpu_write_gp0(15u << 8);
                gpu_write_gp0(((y + 16) << 16 | (x + 16)));
                gpu_write_gp0(15u << 8 | 15u);
            }
        }
        const u16* hr = sw_scaled_copy_pixels();
        ASSERT_NE(hr, nullptr);
        pictures[threads == 1 ? 0 : 1].assign(hr, hr + 4096 * 2048);
        sw_renderer_set_scale(1);
    }
    EXPECT_TRUE(same("scaled copy", pictures[0], pictures[1], 4096));
    sw_renderer_set_threads(0);
}

// 8x is drawn at 4x, the largest scale, and the log says so.
TEST(SwThreadsTest, EightTimesIsClampedWithALogLine) {
    ::testing::internal::CaptureStdout();
    sw_renderer_set_scale(8);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sw_renderer_scale(), 4);
    EXPECT_NE(out.find("halcyne: software renderer: scale 8 is drawn at 4x, its largest\n"), std::string::npos) << out;
    ::testing::internal::CaptureStdout();
    sw_renderer_set_scale(4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    sw_renderer_set_scale(1);
}

// The span parameter is the float division's result without dividing per pixel.
TEST(SwThreadsTest, ReciprocalRatioEqualsTheFloatDivision) {
    for (int b = 1; b <= 2500; ++b) {
        const double inv = 1.0 / b;
        for (int a = 0; a <= b; ++a)
            ASSERT_EQ(sw_ratio(a, inv), static_cast<float>(a) / static_cast<float>(b)) << a << " / " << b;
    }
    u64 seed = 77;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<i64>(seed >> 40);  // 24 bits
    };
    for (int n = 0; n < 2000000; ++n) {
        const i64 b = std::max<i64>(next(), 1), a = (n & 1 ? -1 : 1) * next();
        ASSERT_EQ(sw_ratio(a, 1.0 / static_cast<double>(b)), static_cast<float>(a) / static_cast<float>(b))
            << a << " / " << b;
    }
}

// A span's values taken a chunk at a time are each pixel's own, in and out of 32-bit lanes:
// spans near the lanes' ends, crossing them, and a sliver's steep plane, at scales whose
// denominators are and are not powers of two.
TEST(SwThreadsTest, ChunkValuesEqualEachPixelsOwn) {
    struct Case {
        int scale;
        i64 a, d;
    };
    const i64 lane = i64{1} << 30;
    const Case cases[] = {
        {1, 0x800 * 2, 2 * 4096},       {1, -5 * 8192 - 1, 3 * 4096 + 7}, {4, lane - 300 * 9000, 9000},
        {4, lane - 100 * 9000, 9000},   {4, -lane + 50, -1},              {3, -lane + 10 * 7001, -7001},
        {3, 255 * 24576 + 12288, -40961}, {2, i64{1} << 40, -(i64{1} << 33)}, {5, -(i64{1} << 36), 1234567891},
    };
    struct V {
        int x, y, r, g, b, u, v;
    };
    const V tri[3] = {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        const SwFixedPlane p = sw_fixed_plane<0, 5>(tri, tri[0], tri[1], tri[2], c.scale);
        for (int n : {1, 2, 17, 256}) {
            int got[256];
            sw_plane_values(p, c.a, c.d, n, got);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(got[i], sw_plane_value(p, c.a + c.d * i)) << "scale " << c.scale << " a " << c.a << " n " << n << " i " << i;
        }
    }
}

}  // namespace
