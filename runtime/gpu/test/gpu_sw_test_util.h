// Shared helpers of the software rasterizer's tests: a private VRAM bound to the rasterizer,
// an independent coverage reference and PNG dumps of mismatching regions.
#pragma once

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"

inline u16 rgb15(int r, int g, int b) { return static_cast<u16>(r | g << 5 | b << 10); }

// Pixel (px, py) is covered by the triangle when it lies strictly inside, or on a left edge or
// a top edge (pixel centres at integer coordinates). Written with edge functions, unlike the
// rasterizer's scanline walk.
inline bool ref_covered(const int X[3], const int Y[3], int px, int py) {
    const i64 area = static_cast<i64>(X[1] - X[0]) * (Y[2] - Y[0]) - static_cast<i64>(X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    for (int e = 0; e < 3; ++e) {
        int ax = X[e], ay = Y[e], bx = X[(e + 1) % 3], by = Y[(e + 1) % 3];
        const int cx = X[(e + 2) % 3], cy = Y[(e + 2) % 3];
        if (ay > by || (ay == by && ax > bx)) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        auto E = [&](i64 x, i64 y) { return static_cast<i64>(bx - ax) * (y - ay) - static_cast<i64>(by - ay) * (x - ax); };
        const i64 ec = E(cx, cy), ep = E(px, py);
        if (ep == 0) {
            const bool include = ay == by ? cy > ay : ec < 0;
            if (!include) return false;
        } else if ((ep > 0) != (ec > 0)) {
            return false;
        }
    }
    return true;
}

// floor(n / d) for d > 0.
inline i64 ref_floor_div(i64 n, i64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// The console's value of an attribute with vertex values a at pixel (x, y): its steps per
// pixel in x and y have 12 fraction bits, truncated toward zero, and the value is the first
// vertex's, half a step up, plus the steps to the pixel, truncated. Worked out here from the
// plane's exact ratios.
inline int ref_plane_at(const int X[3], const int Y[3], const int a[3], int x, int y) {
    const i64 d = static_cast<i64>(X[1] - X[0]) * (Y[2] - Y[0]) - static_cast<i64>(X[2] - X[0]) * (Y[1] - Y[0]);
    if (d == 0) return a[0];
    const i64 nx = static_cast<i64>(a[1] - a[0]) * (Y[2] - Y[0]) - static_cast<i64>(a[2] - a[0]) * (Y[1] - Y[0]);
    const i64 ny = static_cast<i64>(a[2] - a[0]) * (X[1] - X[0]) - static_cast<i64>(a[1] - a[0]) * (X[2] - X[0]);
    const i64 gx = nx * 4096 / d, gy = ny * 4096 / d;
    const i64 n = (static_cast<i64>(a[0]) << 12) + 0x800 + gx * (x - X[0]) + gy * (y - Y[0]);
    return static_cast<int>(ref_floor_div(n, 4096));
}

// A 5-bit colour channel as the rasterizer widens it to the 8 bits it steps in.
inline int ref_widen5(int c) { return c << 3; }

inline std::filesystem::path sw_test_tmp() {
    const char* env = std::getenv("HALCYNE_TEST_TMP");
    std::filesystem::path p = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(p);
    return p;
}

// Writes a 15-bit image as an RGB PNG, for a person to look at when a comparison fails.
inline std::string write_png15(const std::string& name, const u16* px, int w, int h, int pitch) {
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const u16 p = px[static_cast<size_t>(y) * pitch + x];
            unsigned char* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = static_cast<unsigned char>((p & 31) << 3 | (p & 31) >> 2);
            o[1] = static_cast<unsigned char>((p >> 5 & 31) << 3 | (p >> 5 & 31) >> 2);
            o[2] = static_cast<unsigned char>((p >> 10 & 31) << 3 | (p >> 10 & 31) >> 2);
        }
    const std::string path = (sw_test_tmp() / name).string();
    stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3);
    return path;
}

// Compares a VRAM region with its expected image; on a difference writes both as PNGs and
// reports the first mismatching pixels.
inline ::testing::AssertionResult region_equals(const char* name, const u16* vram, int x0, int y0, int w,
                                                int h, const std::vector<u16>& expected) {
    std::vector<u16> actual(static_cast<size_t>(w) * h);
    int bad = 0;
    std::string first;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const u16 a = vram[static_cast<size_t>(y0 + y) * 1024 + x0 + x];
            actual[static_cast<size_t>(y) * w + x] = a;
            const u16 e = expected[static_cast<size_t>(y) * w + x];
            if (a != e && ++bad <= 8) {
                char line[96];
                std::snprintf(line, sizeof line, " (%d,%d) got %04X want %04X;", x0 + x, y0 + y, a, e);
                first += line;
            }
        }
    if (bad == 0) return ::testing::AssertionSuccess();
    const std::string pa = write_png15(std::string(name) + "_actual.png", actual.data(), w, h, w);
    const std::string pe = write_png15(std::string(name) + "_expected.png", expected.data(), w, h, w);
    return ::testing::AssertionFailure() << bad << " pixels differ:" << first << " images: " << pa << ", " << pe;
}

// A fresh rasterizer at scale 1 on a private VRAM, widescreen off.
class SwTest : public ::testing::Test {
protected:
    static inline u16 vr[1024 * 512];

    void SetUp() override {
        std::memset(vr, 0, sizeof vr);
        sw_renderer_set_scale(1);
        sw_wide_configure(0, 0);
        sw_wide_set_view(0, 0, 0, 0);
        sw_set_faithful_authority(0);
        sw_set_backdrop_query(nullptr);
        g_ws_bd_stretch_on = 1;
        g_ws_bd_stretch_pct = 0;
        sw_renderer_init(vr);
    }
    void TearDown() override {
        sw_renderer_set_scale(1);
        sw_wide_configure(0, 0);
        sw_set_backdrop_query(nullptr);
        g_ws_bd_stretch_on = 1;
        g_ws_bd_stretch_pct = 0;
    }
    static u16& px(int x, int y) { return vr[static_cast<size_t>(y & 511) * 1024 + (x & 1023)]; }
    // Scaled-copy pixel as 0xRRGGBB-widened 32-bit, read through the hi-res read-out.
    static u32 hires_px(int sx, int sy) {
        u32 out = 0;
        const int s = sw_renderer_scale();
        // One 1x pixel's block starts at (sx / s, sy / s); read the whole block and pick.
        u32 block[16];
        sw_render_display_hires(block, 4 * s, sx / s, sy / s, 1, 1, s * s);
        out = block[(sy % s) * s + (sx % s)];
        return out;
    }
    static u32 argb(u16 p) {
        const u32 r = p & 31, g = p >> 5 & 31, b = p >> 10 & 31;
        return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
};
