// The OpenGL present paths: the fit into the window, the presentation settings, the PNG writer
// and the image ring without a context; then, on a real context under Xvfb, the skip of
// unchanged frames, the held frame, letterboxing seen in screenshots, and screenshot bursts.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "psx_mod_plugin.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/host/game_window.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/present_image_ring.h"
#include "runtime/render/test/gl_test_context.h"

namespace fs = std::filesystem;

// The widescreen gate's live counters (gpu_ws_native_wide.cpp).
extern u32 s_dbg_match_n, s_dbg_match_tagged;

namespace {

// Each row gives a window size, an aspect and the rectangle expected for it. For 1920 x 1080 at
// 4:3 the full width would need 1440 lines, more than the window has, so the height decides: 1080
// x 4 / 3 is 1440 wide, and half of the 480 pixels left over is x 240.
TEST(GlPresentFit, FitsAtTheAspectWithBars) {
    struct Case {
        int W, H, num, den, force;
        GlFit want;
    };
    // The 643 and 641 rows lie on either side of the point where truncation changes the result.
    // 643 x 3 / 4 truncates to 482, over the 480 available, so the width drops to 640; 641 gives
    // exactly 480 and loses nothing.
    const Case cases[] = {
        {1920, 1080, 16, 9, 1, {240, 0, 1440, 1080}},  // 4:3 forced in 16:9
        {1920, 1080, 16, 9, 0, {0, 0, 1920, 1080}},    // exactly the aspect: no bars
        {640, 480, 4, 3, 0, {0, 0, 640, 480}},
        {1000, 480, 4, 3, 0, {180, 0, 640, 480}},      // wider: side bars
        {640, 1000, 4, 3, 0, {0, 260, 640, 480}},      // narrower: top and bottom bars
        {643, 480, 4, 3, 0, {1, 0, 640, 480}},         // truncating: x = (643 - 640) / 2
        {641, 480, 4, 3, 0, {0, 0, 641, 480}},         // 641 x 3 / 4 is 480: full width
        {640, 480, 0, 9, 0, {0, 0, 640, 480}},         // no aspect: 4:3
    };
    for (const Case& c : cases) {
        const GlFit f = gl_present_fit(c.W, c.H, c.num, c.den, c.force);
        EXPECT_EQ(f.x, c.want.x) << c.W << "x" << c.H;
        EXPECT_EQ(f.y, c.want.y) << c.W << "x" << c.H;
        EXPECT_EQ(f.w, c.want.w) << c.W << "x" << c.H;
        EXPECT_EQ(f.h, c.want.h) << c.W << "x" << c.H;
    }
    // A 176-line CPU image in a fit of 960 lines: 704 high, 128 above.
    const GlFit s = gl_present_fit_short(GlFit{0, 0, 1280, 960}, 176);
    // The height is scaled by the lines' share of 240: 960 x 176 / 240 is 704. The 256 lines left
    // over are split evenly, which gives the y of 128.
    EXPECT_EQ(s.h, 704);
    EXPECT_EQ(s.y, 128);
    EXPECT_EQ(gl_present_fit_short(GlFit{0, 0, 1280, 960}, 240).h, 960);  // full screens unchanged
    // 6 x 1 / 240 truncates to 0, and a height of 0 would show nothing, so the result is raised to
    // 1.
    EXPECT_EQ(gl_present_fit_short(GlFit{0, 0, 8, 6}, 1).h, 1);          // at least one line
    // Window copies keep their own aspect.
    const GlFit own = gl_present_fit_own(1000, 480, 640, 480);
    // The image's own 640 x 480 takes the place of the display aspect here, so the numbers match
    // the 4:3 rows for the same windows above.
    EXPECT_EQ(own.x, 180);
    EXPECT_EQ(own.w, 640);
    const GlFit tall = gl_present_fit_own(640, 1000, 640, 480);
    EXPECT_EQ(tall.y, 260);
    EXPECT_EQ(tall.h, 480);
}

TEST(GlPresentFit, OnScreenScaleAreaModeAndBurstLength) {
    // The columns are window height, scale and margin. In each row the margin is 8 times the
    // scale, and a window as low as 400 lines still gets scale 1.
    const int heights[][3] = {{1080, 2, 16}, {400, 1, 8}, {4320, 8, 64}, {480, 1, 8}, {4319, 8, 64}};
    for (const auto& h : heights) {
        int k = 0, m = 0;
        gl_osd_layout(h[0], &k, &m);
        EXPECT_EQ(k, h[1]) << h[0];
        EXPECT_EQ(m, h[2]) << h[0];
    }
    // At scale 4 the 320 x 240 source is 1280 x 960 pixels drawn into 426 x 320, about three
    // source pixels for each window pixel, so it is averaged. At scale 2 into 640 x 480 the pixels
    // map one to one and there is nothing to average.
    EXPECT_TRUE(gl_present_area_mode(320, 240, 1280 / 3, 960 / 3, 4));
    EXPECT_FALSE(gl_present_area_mode(320, 240, 100, 100, 1));  // never at scale 1
    EXPECT_FALSE(gl_present_area_mode(320, 240, 640, 480, 2));
    EXPECT_EQ(gl_present_burst_count(nullptr), 0);
    EXPECT_EQ(gl_present_burst_count("500"), 240);
    EXPECT_EQ(gl_present_burst_count("-4"), 0);
    EXPECT_EQ(gl_present_burst_count("12"), 12);
    // Text without a number counts as 0, so it asks for no burst, just like an unset variable.
    EXPECT_EQ(gl_present_burst_count("x"), 0);
}

// These setters work without a GL context but write state shared by the whole process, so the
// groups below end by putting back a neutral value: aspect 4:3, scanlines off, gamma 1, filter 0.
TEST(GlPresentSettings, SettersNormaliseTheirValues) {
    // One bad term discards the whole pair: 0:9 becomes 4:3, not 4:9.
    gl_renderer_set_display_aspect(0, 9);
    EXPECT_EQ(gl_present_test_state().aspect_num, 4);
    EXPECT_EQ(gl_present_test_state().aspect_den, 3);
    gl_renderer_set_display_aspect(16, 9);
    EXPECT_EQ(gl_present_test_state().aspect_num, 16);
    EXPECT_EQ(gl_present_test_state().aspect_den, 9);
    gl_renderer_set_display_aspect(4, 3);

    float strength = 0;
    // The return value is the on state reduced to 0 or 1, so 5 comes back as 1, while the strength
    // is clamped separately to 0..1.
    EXPECT_EQ(gl_renderer_set_scanlines(5, 1.7f), 1);
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
    EXPECT_EQ(strength, 1.0f);
    EXPECT_EQ(gl_renderer_set_scanlines(1, -0.2f), 1);
    // A strength of 0 does not switch scanlines off; the setter above still returned 1.
    EXPECT_EQ(gl_present_test_state().scanline_strength, 0.0f);
    EXPECT_EQ(gl_renderer_set_scanlines(0, 0.5f), 0);

    // 1.003 and 0.995 fall in the band around 1 and snap to it, 0.2 and 4.0 are clamped to the
    // ends of the range, and 2.2 passes through unchanged, which is why exact float comparison
    // works here.
    const float gammas[][2] = {{1.003f, 1.0f}, {0.2f, 0.5f}, {4.0f, 3.0f}, {2.2f, 2.2f}, {0.995f, 1.0f}};
    for (const auto& g : gammas) EXPECT_EQ(gl_present_gamma_normalise(g[0]), g[1]) << g[0];
    // Infinity is not clamped to 3 but replaced by 1. NaN needs the same treatment, since it
    // compares false with both limits and would pass through a plain clamp.
    EXPECT_EQ(gl_present_gamma_normalise(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(gl_present_gamma_normalise(std::nanf("")), 1.0f);
    // An unchanged gamma resets nothing; a new one forces two presents and drops the hold.
    gl_renderer_set_post_gamma(1.0f);
    // The count is read after gamma 1.0 is stored. 1.003 normalises to the same 1.0, so the
    // comparison has to be made on the normalised value for the count to stay as it was.
    const int force = gl_present_test_state().force;
    gl_renderer_set_post_gamma(1.003f);
    EXPECT_EQ(gl_present_test_state().force, force);
    gl_renderer_set_post_gamma(2.0f);
    EXPECT_EQ(gl_renderer_get_post_gamma(), 2.0f);
    EXPECT_EQ(gl_present_test_state().force, 2);
    // With -1 no earlier present path is remembered, so the next present has nothing to count as
    // unchanged against.
    EXPECT_EQ(gl_present_test_state().last_path, -1);
    gl_renderer_set_post_gamma(1.0f);

    gl_renderer_set_fmv_filter(2);
    gl_renderer_set_fmv_filter(4);
    // A refused filter value leaves the previous one in place instead of being clamped: after 2,
    // asking for 4 still reads 2.
    EXPECT_EQ(gl_present_test_state().fmv_filter, 2);
    gl_renderer_set_fmv_filter(0);
    EXPECT_EQ(gl_renderer_set_fmv_chroma_smoothing(7), 1);
    EXPECT_EQ(gl_renderer_fmv_chroma_smoothing(), 1);
    gl_renderer_set_fmv_chroma_smoothing(0);
    EXPECT_EQ(gl_renderer_note_present_depth24(3), 1);
    gl_renderer_note_present_depth24(0);
    // Without a context: no bezel can be made, clearing one works, the interval is unknown.
    const u8 px[4] = {1, 2, 3, 4};
    EXPECT_EQ(gl_renderer_set_bezel(px, 1, 1), 0);
    // A width of 0 means clear even when the pixel pointer is not null, and clearing reports
    // success.
    EXPECT_EQ(gl_renderer_set_bezel(px, 0, 1), 1);
    EXPECT_EQ(gl_renderer_has_bezel(), 0);
    // -2 is kept apart from -1, which is the adaptive interval, so a caller can tell an unknown
    // interval from a real setting.
    EXPECT_EQ(gl_renderer_get_swap_interval(), -2);
    // VRAM is 1024 columns wide, so x 1024 is the first column past it and such a rectangle is
    // never reported dirty.
    EXPECT_EQ(gl_renderer_present_rect_dirty(1024, 0, 16, 16), 0);
}

TEST(GlPresentPng, OneByOneHasOneStoredBlockAndDecodes) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const u8 rgb[3] = {10, 200, 30};
    // Two channels are neither RGB nor RGBA, so the call is refused. It must also write nothing:
    // the same stream is used next, and the decoder below needs the PNG signature at byte 0.
    EXPECT_EQ(png_write_channels(f, rgb, 1, 1, 2), 0);
    ASSERT_EQ(png_write_channels(f, rgb, 1, 1, 3), 1);
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::rewind(f);
    std::vector<u8> png(static_cast<size_t>(n));
    ASSERT_EQ(std::fread(png.data(), 1, png.size(), f), png.size());
    std::fclose(f);
    const std::string s(png.begin(), png.end());
    const size_t idat = s.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const u8* d = png.data() + idat + 4;
    // A PNG chunk is a big-endian length, a four-letter type and then the data. The length is
    // therefore read from the four bytes before "IDAT", and d points just after the name.
    const u32 len = static_cast<u32>(png[idat - 4]) << 24 | png[idat - 3] << 16 | png[idat - 2] << 8 | png[idat - 1];
    // The stored block holds one row: its filter byte and three colour bytes, 4 in all. With the
    // 2-byte header, the 5-byte block header and the 4-byte checksum that makes 15.
    EXPECT_EQ(len, 2u + 5u + 4u + 4u);  // zlib header, one stored block of 4 bytes, Adler-32
    EXPECT_EQ(d[0], 0x78);
    EXPECT_EQ(d[1], 0x01);
    EXPECT_EQ(d[2], 0x01);  // final, stored
    EXPECT_EQ(d[3] | d[4] << 8, 4);
    // A stored deflate block carries its length twice, the second time with all bits inverted: 4
    // is 0x0004, so its complement is 0xFFFB. A decoder rejects the block when the two disagree.
    EXPECT_EQ(d[5] | d[6] << 8, 0xFFFB);
    int w = 0, h = 0, c = 0;
    u8* img = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &c, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(img[0], 10);
    EXPECT_EQ(img[1], 200);
    EXPECT_EQ(img[2], 30);
    stbi_image_free(img);
}

class ImageRing : public ::testing::Test {
protected:
    // The ring outlives a single test, so it is emptied before and after each one. The variable is
    // removed before the environment is reset, so that lookups after the reset find the ring's
    // default.
    void SetUp() override {
        unsetenv("PSX_PRESENT_IMAGE_RING");
        psx_env_reset_for_tests();
        present_image_ring_test_reset();
    }
    void TearDown() override { present_image_ring_test_reset(); }
    // Builds RGBA rows with only the red byte set, so a test can predict the first byte of any
    // pixel the ring returns.
    static std::vector<u8> thumb(int width, u8 r) {
        std::vector<u8> px(static_cast<size_t>(width) * kImageRingRows * 4, 0);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = r;
        return px;
    }
};

TEST_F(ImageRing, WidthsWrapAndFreeze) {
    // The width keeps the picture's aspect at 120 rows: 320 x 120 / 240 is 160. 1 x 120 / 1000
    // truncates to 0 and is raised to 1, the other extreme is capped at 720, and an empty picture
    // gives 0.
    EXPECT_EQ(present_image_ring_thumb_w(320, 240), 160);
    EXPECT_EQ(present_image_ring_thumb_w(1, 1000), 1);
    EXPECT_EQ(present_image_ring_thumb_w(100000, 1), 720);
    EXPECT_EQ(present_image_ring_thumb_w(0, 240), 0);
    const std::vector<u8> wide = thumb(721, 255);
    present_image_ring_push(1, wide.data(), 721, 721 * 4, 0);
    int lo = -1, hi = -1, n = -1;
    present_image_ring_span(&lo, &hi, &n);
    EXPECT_EQ(n, 0) << "width 721 is ignored";
    EXPECT_EQ(lo, 0);
    const std::vector<u8> px = thumb(720, 255);
    // The ring holds 600 entries, so push 601 overwrites the first one and frames 2 to 601 remain.
    // Using the largest width also shows that an entry has room for 720 pixels in each row.
    for (int f = 1; f <= 601; ++f) present_image_ring_push(f, px.data(), 720, 720 * 4, 0);
    present_image_ring_span(&lo, &hi, &n);
    EXPECT_EQ(n, 600);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 601);
    u8* out = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(present_image_ring_get_rgb(1, &out, &w, &h), 0) << "the first push is overwritten";
    ASSERT_EQ(present_image_ring_get_rgb(601, &out, &w, &h), 1);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 120);
    // The index is the red byte of the last pixel of the last row. The ring keeps the top five
    // bits of a channel, so 255 comes back as 248.
    EXPECT_EQ(out[(720 * 120 - 1) * 3], 248) << "the whole entry is filled";
    // The getter hands over an allocated buffer that the caller has to release with free.
    std::free(out);
    int s_lo = 0, s_hi = 0;
    present_image_ring_sequence_span(&s_lo, &s_hi);
    // Sequence numbers start at 1 and count accepted pushes only. Had the refused push of width
    // 721 taken a number, the span would be 3 to 602.
    EXPECT_EQ(s_lo, 2);
    EXPECT_EQ(s_hi, 601);
    present_image_ring_set_frozen(1);
    EXPECT_EQ(present_image_ring_accepting(), 0);
    present_image_ring_push(9999, px.data(), 720, 720 * 4, 0);
    present_image_ring_span(&lo, &hi, &n);
    EXPECT_EQ(hi, 601) << "frozen: nothing changes";
    present_image_ring_set_frozen(0);
}

TEST_F(ImageRing, ShrinksAveragesAndFindsTheFirstOfTwo) {
    std::vector<u32> pic(320 * 240);
    // Black and red columns alternate, so each 2 x 2 block sums to 510 in red. A quarter of that
    // truncates to 127, and keeping the top five bits leaves 120; plain subsampling would give 0
    // or 248.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) pic[static_cast<size_t>(y) * 320 + x] = (x & 1) ? 0xFF0000u : 0x000000u;
    // The last argument counts the pixels of a row here, while the RGBA push below takes its row
    // length in bytes, 160 x 4.
    present_image_ring_push_argb(7, pic.data(), 320, 240, 320);
    const std::vector<u8> px = thumb(160, 8);
    // The same frame number is pushed twice on purpose. Lookup by frame finds the older entry, so
    // the newer one can be reached only by its sequence number, 2. Its red of 8 survives the cut
    // to five bits.
    present_image_ring_push(7, px.data(), 160, 160 * 4, 0);
    u8* out = nullptr;
    int w = 0, h = 0, frame = 0;
    ASSERT_EQ(present_image_ring_get_rgb(7, &out, &w, &h), 1);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(out[0], (127 >> 3) << 3) << "2 x 2 blocks averaged; the earlier entry is returned";
    std::free(out);
    ASSERT_EQ(present_image_ring_get_sequence_rgb(2, &out, &w, &h, &frame), 1);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(frame, 7);
    std::free(out);
}

TEST_F(ImageRing, OffWhenTheSwitchBeginsWithZero) {
    setenv("PSX_PRESENT_IMAGE_RING", "0ff", 1);
    psx_env_reset_for_tests();
    EXPECT_EQ(present_image_ring_accepting(), 0);
    const std::vector<u8> px = thumb(16, 255);
    present_image_ring_push(1, px.data(), 16, 64, 0);
    int n = -1;
    // The span accepts null for the ends that the caller does not want.
    present_image_ring_span(nullptr, nullptr, &n);
    EXPECT_EQ(n, 0);
    unsetenv("PSX_PRESENT_IMAGE_RING");
    psx_env_reset_for_tests();
}

// ---- On a real context ----

class GlPresent : public ::testing::Test {
protected:
    fs::path data;
    // The order matters: the data folder and the sync setting are in place before the context
    // opens, the backend is initialised on that context, and the present switches are reset last
    // so that the first present of the test reads them afresh.
    void SetUp() override {
        data = halcyne_test::fresh_dir("gl_present");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        g_headless = 0;
        saved_vsync_ = g_video_vsync;
        g_video_vsync = 0;  // the guest's cadence, not the panel's, decides
        vram_.assign(1024 * 512, 0);
        if (auto why = gl_.open("halcyne GL present test", vram_.data(), 1, {.hidden = false}); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        t_->init(vram_.data());
        gl_present_test_reset_shots();
    }
    // gtest runs this after a SetUp that skipped as well, so it may find no open context. The
    // burst variable is removed here because the burst test leaves it set, and the switches are
    // reset afterwards so that no later present sees the old value.
    void TearDown() override {
        unsetenv("PSX_PRESENT_SHOT_BURST");
        psx_env_reset_for_tests();
        gl_present_test_reset_shots();
        gl_.close(vram_.data());
        g_video_vsync = saved_vsync_;
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(data);
    }


    // The frame the next present swaps, as RGB rows, through a screenshot requested by name.
    template <typename F>
    std::vector<u8> shot(const char* name, F present, int* w, int* h) {
        // The request only names the file; the picture is taken inside present(), which must
        // therefore complete one whole request. That shows as the sequence number rising by
        // exactly one, also when writing the file fails, so present_shot_ok is checked too.
        const u32 seq = present_shot_seq();
        EXPECT_TRUE(present_shot_request(name));
        present();
        EXPECT_EQ(present_shot_seq(), seq + 1);
        EXPECT_EQ(present_shot_ok(), 1);
        int c = 0;
        u8* px = stbi_load((psx_screenshot_folder() / name).c_str(), w, h, &c, 3);
        // An unreadable file gives an empty vector, and at() has no range check of its own.
        if (!px) return {};
        std::vector<u8> out(px, px + static_cast<size_t>(*w) * *h * 3);
        stbi_image_free(px);
        return out;
    }
    // Packs a pixel as 0xRRGGBB; row 0 is the top of the window.
    static u32 at(const std::vector<u8>& rgb, int w, int x, int y) {
        const u8* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
    }

    // The backend gets a pointer into this vector in SetUp and again at close, so it must not be
    // resized while the context is open. Being declared before gl_, it is also destroyed after it.
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    int saved_vsync_ = 1;
    gl_test::Context gl_;
};

TEST_F(GlPresent, UnchangedFramesAreSkippedUntilInvalidatedOrDrawn) {
    gl_renderer_invalidate_present();
    u64 swaps0 = gl_present_test_state().swaps;
    // Invalidation forces eight presents, so an unchanged picture is still swapped this many
    // times. The probe then reads a force count of 0, and the ninth identical call is the first
    // that can be skipped.
    for (int i = 0; i < 8; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 8) << "eight presents forced after invalidation";
    u64 skips = 0, swaps = 0, marks = 0;
    int force = -1;
    gl_renderer_present_probe_take(&skips, &swaps, &marks, &force);
    EXPECT_EQ(force, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 8) << "unchanged: no swap";
    // Taking the probe also restarts its counts: this second reading covers just the two calls
    // since the first, both of them skipped.
    gl_renderer_present_probe_take(&skips, &swaps, &marks, &force);
    EXPECT_EQ(skips, 2u);
    EXPECT_EQ(swaps, 0u);
    // While the headset takes the flat picture, every present goes to it.
    ASSERT_EQ(psx_mod_openxr_native_surface(1.5, 1.2, 1000.0), 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    // Sizes of 0 turn the native surface off again, and skipping resumes at once.
    ASSERT_EQ(psx_mod_openxr_native_surface(0, 0, 0), 1);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 9) << "unchanged, but the headset's";
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 9);
    // Absorbs the headset's extra swap, so the totals below count from the original eight: 9 after
    // the drawing, 10 after the changed rectangle.
    swaps0 += 1;
    // A drawing inside the shown area, or another rectangle, presents again.
    t_->fill_rect(16, 16, 16, 16, 0x7FFF);
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 320, 240), 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 9);
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 320, 240), 0) << "the present clears what it showed";
    // Nothing new was drawn, but 256 columns instead of 320 is a different picture, so the
    // rectangle has to be part of the comparison.
    gl_renderer_present_vram(0, 0, 256, 240, 0, 0);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 10);
    // A drawing outside the shown area does not.
    t_->fill_rect(600, 300, 16, 16, 0x7FFF);
    EXPECT_EQ(gl_renderer_present_rect_dirty(600, 300, 16, 16), 1);
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 256, 240), 0);
    gl_renderer_present_vram(0, 0, 256, 240, 0, 0);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 10);
    // The ring logged every drawn present with its path and fitted rectangle.
    GlPresEntry e{};
    // The total is one past the newest entry, so the newest is total - 1 and asking for the total
    // itself fails, as checked at the end.
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &e), 1);
    EXPECT_EQ(e.path, 0);
    EXPECT_EQ(e.src[2], 256);
    EXPECT_EQ(e.fit[2], 640);
    EXPECT_EQ(gl_renderer_pres_get(gl_renderer_pres_total(), &e), 0);
}

TEST_F(GlPresent, FrameTraceTimesEachPresentOnTheGpu) {
    ASSERT_TRUE(gl_test::restart_with("PSX_FRAME_TRACE", "1"));
    // The restart made a new context, so the backend has to be initialised on it again before
    // anything is drawn.
    t_->init(vram_.data());
    double scene = -1, present = -1;
    int age = -1;
    gl_renderer_invalidate_present();
    for (int i = 0; i < 8; ++i) {
        t_->fill_rect(0, 0, 64, 64, static_cast<u16>(i));
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    }
    double agg[18] = {};
    const int frames = gl_renderer_perf_aggregate(-1, agg);
    if (frames == 0) GTEST_SKIP() << "no timer queries";
    // Reading a timer query at once would make the CPU wait for the GPU, so results are collected
    // with a delay: after eight presents those of the first four are in.
    EXPECT_EQ(frames, 4) << "results are read four presents later";
    ASSERT_EQ(gl_renderer_perf_latest_gpu(&scene, &present, &age), 1);
    EXPECT_GE(present, 0.0);
    EXPECT_GT(agg[1], 0.0) << "time between presents";
}

TEST_F(GlPresent, ANewContextStartsAnEmptyFrameTrace) {
    ASSERT_TRUE(gl_test::restart_with("PSX_FRAME_TRACE", "1"));
    t_->init(vram_.data());
    gl_renderer_invalidate_present();
    for (int i = 0; i < 8; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    double agg[18] = {};
    if (gl_renderer_perf_aggregate(-1, agg) == 0) GTEST_SKIP() << "no timer queries";
    // The first run has to leave real results behind, otherwise the zero expected after this
    // second restart would prove nothing.
    ASSERT_TRUE(gl_test::restart_with("PSX_FRAME_TRACE", "1"));
    EXPECT_EQ(gl_renderer_perf_aggregate(-1, agg), 0) << "no frames of the context before";
    EXPECT_EQ(gl_renderer_perf_latest_gpu(nullptr, nullptr, nullptr), 0);
}

TEST_F(GlPresent, StereoPairsShowOneEyeOrBothAsTheMirrorSays) {
    EXPECT_EQ(gl_xr_mirror_mode(nullptr), 1);
    for (const char* off : {"0", "00", "0ff"}) EXPECT_EQ(gl_xr_mirror_mode(off), 0) << off;
    EXPECT_EQ(gl_xr_mirror_mode(""), 1) << "empty: the left eye";
    EXPECT_EQ(gl_xr_mirror_mode("x"), 1);
    for (const char* both : {"sbs", "both", "2"}) EXPECT_EQ(gl_xr_mirror_mode(both), 2) << both;
    for (const char* right : {"right", "r", "3"}) EXPECT_EQ(gl_xr_mirror_mode(right), 3) << right;
    EXPECT_EQ(gl_xr_mirror_mode("left"), 1);
    if (!gl_test::resize_window(640, 480)) GTEST_SKIP() << "the window manager keeps the size";
    GlStereoPair pair{};
    // On a little-endian machine these words are stored as B, G, R, A, which matches the GL_BGRA
    // upload, so 0xFFFF0000 is opaque red.
    const u32 colours[2] = {0xFFFF0000u, 0xFF00FF00u};  // left red, right green
    for (int e = 0; e < 2; ++e) {
        std::vector<u32> px(320 * 240, colours[e]);
        GLuint tex = 0;
        p_glGenTextures(1, &tex);
        p_glBindTexture(GL_TEXTURE_2D, tex);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 320, 240, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
        pair.eye[e] = GlStereoEye{tex, 320, 240, 0, 0, 320, 240, 0, 0, {}};
    }
    int w = 0, h = 0;
    setenv("PSX_VR_DESKTOP_MIRROR", "right", 1);
    psx_env_reset_for_tests();
    const std::vector<u8> r = shot("right.png", [&] { gl_present_test_stereo(pair, 1, 1); }, &w, &h);
    ASSERT_EQ(w, 640);
    // One 320 x 240 eye has the window's own 4:3 shape and fills all 640 x 480, so points near two
    // opposite corners are both green.
    EXPECT_EQ(at(r, w, 10, 10), 0x00FF00u) << "the right eye alone, fitted with its own aspect";
    EXPECT_EQ(at(r, w, 630, 470), 0x00FF00u);
    // With the mirror off the pair is presented whole. The band is 640 x 3 / 8, 240 rows, starting
    // at (480 - 240) / 2, so rows 100 and 380 are in the black bars and row 240 crosses both eyes.
    setenv("PSX_VR_DESKTOP_MIRROR", "0", 1);
    psx_env_reset_for_tests();
    const std::vector<u8> b = shot("both.png", [&] { gl_present_test_stereo(pair, 1, 1); }, &w, &h);
    // Both eyes as one 8:3 image: 640 x 240 at y 120, left half red, right half green.
    EXPECT_EQ(at(b, w, 320, 100), 0u);
    EXPECT_EQ(at(b, w, 10, 240), 0xFF0000u);
    EXPECT_EQ(at(b, w, 630, 240), 0x00FF00u);
    EXPECT_EQ(at(b, w, 320, 380), 0u);
    unsetenv("PSX_VR_DESKTOP_MIRROR");
    psx_env_reset_for_tests();
    GlPresEntry e{};
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &e), 1);
    EXPECT_EQ(e.path, 5);
    EXPECT_EQ(gl_present_test_state().last_path, 5);
}

TEST_F(GlPresent, BezelFillsTheBarsAndTheSwapIntervalFallsBackFromAdaptive) {
    const u8 blue[4 * 4] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    ASSERT_EQ(gl_renderer_set_bezel(blue, 2, 2), 1);
    EXPECT_EQ(gl_renderer_has_bezel(), 1);
    t_->fill_rect(0, 0, 320, 240, 0x7FFF);
    if (!gl_test::resize_window(960, 480)) GTEST_SKIP() << "the window manager keeps the size";
    gl_renderer_invalidate_present();
    int w = 0, h = 0;
    const std::vector<u8> a = shot("bezel.png", [] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); }, &w, &h);
    // In a 960 x 480 window the 4:3 picture covers columns 160 to 799, so column 40 shows the
    // bezel and column 480 the picture. White reads 0xF8 because a full 5-bit channel, 31, becomes
    // 248.
    EXPECT_EQ(at(a, w, 40, 240), 0x0000FFu) << "the bezel shows in the bars";
    EXPECT_EQ(at(a, w, 480, 240), 0xF8F8F8u) << "the picture covers its middle";
    EXPECT_EQ(gl_renderer_set_bezel(nullptr, 0, 0), 1);
    EXPECT_EQ(gl_renderer_has_bezel(), 0);

    gl_renderer_set_swap_interval(-1);
    const int stored = gl_present_test_state().swap_interval;
    // Drivers may refuse the adaptive interval, so either result is accepted as long as the stored
    // setting agrees with what the driver reports.
    if (gl_renderer_get_swap_interval() == -1) {
        EXPECT_EQ(stored, -1);
    } else {
        EXPECT_EQ(stored, 1) << "a refused adaptive interval leaves vertical sync";
    }
    gl_renderer_set_swap_interval(0);
    EXPECT_EQ(gl_renderer_get_swap_interval(), 0);
    EXPECT_EQ(gl_present_test_state().swap_interval, 0);
}

TEST_F(GlPresent, SwapTimingCountsTheGapsBetweenSwaps) {
    char json[1024];
    gl_renderer_present_blank();
    gl_renderer_swap_timing_json(json, sizeof json);
    // rfind with position 0 can match only at the start, so this is a prefix test: no timing was
    // asked for and the counts are 0.
    EXPECT_EQ(std::string(json).rfind("\"measured\":0,\"gap_ms\":[0,0,", 0), 0u) << json;
    setenv("PSX_PRESENT_TIMING", "1", 1);
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
    // Without vertical sync the gap between the swaps comes from the delay alone, not from the
    // display's refresh.
    gl_renderer_set_swap_interval(0);
    gl_renderer_present_blank();
    SDL_Delay(17);
    gl_renderer_present_blank();
    unsetenv("PSX_PRESENT_TIMING");
    psx_env_reset_for_tests();
    gl_renderer_swap_timing_json(json, sizeof json);
    const std::string j(json);
    ASSERT_EQ(j.rfind("\"measured\":1,\"gap_ms\":[", 0), 0u) << j;
    std::vector<int> gaps;
    // Reads the numbers between the brackets: each pass converts one, moves to the next comma or
    // closing bracket and steps over the comma.
    for (size_t p = j.find('[') + 1; p < j.size() && j[p] != ']';) {
        gaps.push_back(std::atoi(j.c_str() + p));
        p = j.find_first_of(",]", p);
        if (j[p] == ',') ++p;
    }
    ASSERT_EQ(gaps.size(), 64u);
    int total = 0, at = -1;
    for (int i = 0; i < 64; ++i) {
        total += gaps[static_cast<size_t>(i)];
        if (gaps[static_cast<size_t>(i)]) at = i;
    }
    // Two swaps make one gap, since the first has no predecessor in the measurement. The index of
    // the filled slot is the gap in milliseconds.
    EXPECT_EQ(total, 1) << j;
    EXPECT_GE(at, 17) << "one gap of at least 17 ms";
}

TEST_F(GlPresent, TheProbeReadsBothPixelsAndTheRingKeeps4096Entries) {
    setenv("PSX_GL_PRESENT_PROBE", "1", 1);
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
    t_->fill_rect(0, 0, 320, 240, 0x001F);
    gl_renderer_invalidate_present();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    unsetenv("PSX_GL_PRESENT_PROBE");
    psx_env_reset_for_tests();
    const u64 first = gl_renderer_pres_total() - 1;
    GlPresEntry e{};
    ASSERT_EQ(gl_renderer_pres_get(first, &e), 1);
    // 0x001F sets only the low five bits, which are red in the console's 15-bit format, and 31 x 8
    // is 248.
    EXPECT_EQ(e.window_rgb[0], 248);
    EXPECT_EQ(e.window_rgb[1], 0);
    EXPECT_EQ(e.source_valid, 1);
    EXPECT_EQ(e.source_rgb[0], 248);
    EXPECT_EQ(e.gl_error, 0);
    if (!gl_test::resize_window(16, 12)) GTEST_SKIP() << "the window manager keeps the size";
    gl_renderer_set_swap_interval(0);
    // The probed entry plus 4095 newer ones fill the 4096 places exactly. The next present reuses
    // the place of the oldest, after which first + 1 is the oldest still readable, with path 3 for
    // a blank present.
    for (int i = 0; i < 4095; ++i) gl_renderer_present_blank();
    EXPECT_EQ(gl_renderer_pres_get(first, &e), 1) << "4096 entries back is still kept";
    gl_renderer_present_blank();
    EXPECT_EQ(gl_renderer_pres_get(first, &e), 0) << "older than 4096 entries";
    ASSERT_EQ(gl_renderer_pres_get(first + 1, &e), 1);
    EXPECT_EQ(e.path, 3);
}

// The probe's switch is read once a context, at its first present: a new context reads it again.
TEST_F(GlPresent, ANewContextReadsTheProbeSwitchAgain) {
    t_->fill_rect(0, 0, 320, 240, 0x001F);
    GlPresEntry e{};
    const auto present = [&] {
        // The picture does not change between the calls, so without invalidation a later present
        // could be skipped and e would describe an earlier one.
        gl_renderer_invalidate_present();
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        return gl_renderer_pres_get(gl_renderer_pres_total() - 1, &e) == 1;
    };
    ASSERT_TRUE(present());
    EXPECT_EQ(e.window_rgb[0], 0) << "no probe";
    setenv("PSX_GL_PRESENT_PROBE", "1", 1);
    psx_env_reset_for_tests();
    ASSERT_TRUE(present());
    // Resetting the environment is not enough here: the value taken at the first present stays in
    // force until the context is replaced.
    EXPECT_EQ(e.window_rgb[0], 0) << "this context read the switch already";
    gl_renderer_shutdown();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(gl_renderer_init_context(g_sdl_window));
    testing::internal::GetCapturedStdout();
    t_->init(vram_.data());
    t_->fill_rect(0, 0, 320, 240, 0x001F);
    const bool presented = present();
    // The variable is cleared before the assertion, because a failing ASSERT leaves the test at
    // once and would carry the switch into the next one.
    unsetenv("PSX_GL_PRESENT_PROBE");
    psx_env_reset_for_tests();
    ASSERT_TRUE(presented);
    EXPECT_EQ(e.window_rgb[0], 248);
}

TEST_F(GlPresent, WiderWindowsGetSideBarsAndTheHoldIsRefittedAfterAResize) {
    EXPECT_EQ(gl_renderer_present_hold_last(), 0) << "nothing held";
    t_->fill_rect(0, 0, 320, 240, 0x7FFF);
    if (!gl_test::resize_window(960, 480)) GTEST_SKIP() << "the window manager keeps the size";
    gl_renderer_invalidate_present();
    int w = 0, h = 0;
    const std::vector<u8> a = shot("wide.png", [] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); }, &w, &h);
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 480);
    // 4:3 in 960 x 480: 640 wide at x 160.
    EXPECT_EQ(at(a, w, 159, 240), 0u);
    EXPECT_EQ(at(a, w, 160, 240), 0xF8F8F8u);
    EXPECT_EQ(at(a, w, 799, 240), 0xF8F8F8u);
    EXPECT_EQ(at(a, w, 800, 240), 0u);
    // Kind 1 is a copy of the whole window, so its width is 960 with the side bars included, not
    // the picture's 640.
    EXPECT_EQ(gl_present_test_state().hold_kind, 1);
    EXPECT_EQ(gl_present_test_state().hold_w, 960);
    // The held window copy, shown in a taller window, keeps its own shape: bars above and below.
    if (!gl_test::resize_window(960, 960)) GTEST_SKIP() << "the window manager keeps the size";
    const std::vector<u8> b = shot("held.png", [] { EXPECT_EQ(gl_renderer_present_hold_last(), 1); }, &w, &h);
    ASSERT_EQ(h, 960);
    // The 960 x 480 copy sits at (960 - 480) / 2, rows 240 to 719, so 239 and 720 are the nearest
    // rows outside it. Column 159 is black inside the copy as well, since the copy brought its own
    // side bars along.
    EXPECT_EQ(at(b, w, 480, 239), 0u);
    EXPECT_EQ(at(b, w, 480, 480), 0xF8F8F8u);
    EXPECT_EQ(at(b, w, 159, 480), 0u);
    EXPECT_EQ(at(b, w, 480, 720), 0u);
    // Invalidation drops the hold.
    gl_renderer_invalidate_present();
    EXPECT_EQ(gl_renderer_present_hold_last(), 0);
}

// Every direct present closes its frame's backdrop-gate values (the primitives drawn since the
// last present) and latches the widescreen gate counters.
TEST_F(GlPresent, EachPresentClosesItsFramesGateValues) {
    t_->draw_flat_triangle(0, 0, 40, 0, 0, 40, 0x7FFF);
    t_->draw_flat_triangle(0, 50, 40, 50, 0, 90, 0x7FFF);
    // The live counters are set by hand. The present has to copy them to the g_ values and then
    // zero them; without the zeroing the second present below would report 5 again.
    s_dbg_match_n = 5;
    s_dbg_match_tagged = 2;
    gl_renderer_invalidate_present();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    GlBackdropDiag bd{};
    gl_renderer_backdrop_diag(&bd);
    EXPECT_EQ(bd.prims, 2u);
    EXPECT_EQ(g_dbg_match_n, 5u);
    EXPECT_EQ(g_dbg_match_tagged, 2u);
    EXPECT_EQ(s_dbg_match_n, 0u) << "the next frame's count starts at 0";
    // Invalidated again because the picture is unchanged and the second present might otherwise be
    // skipped.
    gl_renderer_invalidate_present();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_backdrop_diag(&bd);
    EXPECT_EQ(bd.prims, 0u) << "nothing drawn in this frame";
    EXPECT_EQ(g_dbg_match_n, 0u);
}

// The per-present GPU timing stands aside while the render thread times whole frames with its
// timer queries, for its frame timing or for frame generation.
TEST_F(GlPresent, PresentTimingStandsAsideWhileTheRenderThreadTimesFrames) {
    // These are the renderer's own globals, so they are saved and put back. The checks in between
    // are EXPECTs, which do not leave the test early, so the restore is always reached.
    const i32 pf = s_pf_on, rth = s_rth_on, want = s_rthf_want, qok = s_rthf_qok, fg = s_fg_on;
    s_pf_on = 1;
    struct Case {
        i32 rth, want, fg, qok;
        bool active;
    } cases[] = {{0, 1, 1, 1, true},  {1, 0, 0, 1, true},  {1, 1, 0, 1, false},
                 {1, 0, 1, 1, false}, {1, 1, 1, 0, true},  {1, 1, 0, -1, true}};
    for (const Case& c : cases) {
        s_rth_on = c.rth;
        s_rthf_want = c.want;
        s_fg_on = c.fg;
        s_rthf_qok = c.qok;
        EXPECT_EQ(gl_perf_timing_active(), c.active) << c.rth << c.want << c.fg << c.qok;
    }
    s_pf_on = pf;
    s_rth_on = rth;
    s_rthf_want = want;
    s_rthf_qok = qok;
    s_fg_on = fg;
    EXPECT_EQ(gl_perf_timing_active(), pf != 0);
}

// A held picture (kind 2) shown again in local-pair presentation goes into the pair's band, and
// the window so shown becomes the hold.
TEST_F(GlPresent, AHeldPictureShowsInTheLocalPairBand) {
    if (!gl_test::resize_window(640, 480)) GTEST_SKIP() << "the window manager keeps the size";
    t_->fill_rect(0, 0, 320, 240, 0x7FFF);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    // Replaces the window copy left by the present with the picture itself, taken from the
    // renderer's framebuffer. Only this kind can be fitted anew into the band; a window copy would
    // bring its old layout with it.
    hold_capture_native_fbo(s_hr_fbo, 0, 0, 320, 240, 1, 0);
    ASSERT_EQ(gl_present_test_state().hold_kind, 2);
    gl_renderer_local_pair_set_presentation(1);
    int w = 0, h = 0;
    const std::vector<u8> a = shot("pair_hold.png", [] { EXPECT_EQ(gl_renderer_present_hold_last(), 1); }, &w, &h);
    // Switched back before the assertions, so that a failing one does not leave the pair
    // presentation on.
    gl_renderer_local_pair_set_presentation(0);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    const GlFit band = gl_local_pair_band(w, h);  // 640 x 240 at row 120
    ASSERT_GT(band.y, 0);
    EXPECT_EQ(at(a, w, 320, band.y / 2), 0u) << "above the band";
    // The band covers rows 120 to 359, halved at column 320. Columns 160 and 480 are the middles
    // of the two halves, away from the seam.
    EXPECT_EQ(at(a, w, 160, h / 2), 0xF8F8F8u) << "the left view";
    EXPECT_EQ(at(a, w, 480, h / 2), 0xF8F8F8u) << "the right view";
    EXPECT_EQ(gl_present_test_state().hold_kind, 1) << "the window as shown is held";
}

TEST_F(GlPresent, BurstsTakeAtMost240FramesAndNeverReplaceAFile) {
    if (!gl_test::resize_window(32, 24)) GTEST_SKIP() << "the window manager keeps the size";
    setenv("PSX_PRESENT_SHOT_BURST", "500", 1);
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
    const u32 seq = present_shot_seq();
    ASSERT_TRUE(present_shot_request("shot"));
    // 500 is cut to 240. The request counts as done once, with the last frame, so the sequence
    // number stays put for 239 presents. The frame index in the file names has at least two
    // digits: _00, then _239.
    for (int i = 0; i < 239; ++i) gl_renderer_present_blank();
    EXPECT_EQ(present_shot_seq(), seq) << "not done before the 240th frame";
    gl_renderer_present_blank();
    EXPECT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 1);
    const fs::path dir = psx_screenshot_folder();
    EXPECT_TRUE(fs::exists(dir / "shot_00_r_f0.png"));
    EXPECT_TRUE(fs::exists(dir / "shot_239_r_f0.png"));
    EXPECT_FALSE(fs::exists(dir / "shot_240_r_f0.png"));
    gl_renderer_present_blank();
    EXPECT_EQ(present_shot_seq(), seq + 1) << "nothing requested, nothing taken";

    // A resize ends a burst early as a failure; the frame taken is still written.
    setenv("PSX_PRESENT_SHOT_BURST", "3", 1);
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
    ASSERT_TRUE(present_shot_request("cut"));
    gl_renderer_present_blank();
    // The second frame would no longer have the size of the first, so the burst stops here. The
    // sequence number still moves on, and a waiting caller learns of the failure from
    // present_shot_ok.
    ASSERT_TRUE(gl_test::resize_window(40, 30));
    gl_renderer_present_blank();
    EXPECT_EQ(present_shot_seq(), seq + 2);
    EXPECT_EQ(present_shot_ok(), 0);
    EXPECT_TRUE(fs::exists(dir / "cut_00_r_f0.png"));
    EXPECT_FALSE(fs::exists(dir / "cut_01_r_f0.png"));

    // An existing file is never overwritten.
    setenv("PSX_PRESENT_SHOT_BURST", "1", 1);
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
    { std::ofstream(dir / "keep_00_r_f0.png") << "mine"; }
    // The braces above close the stream, so the text is on disk before the shot is attempted.
    ASSERT_TRUE(present_shot_request("keep"));
    gl_renderer_present_blank();
    EXPECT_EQ(present_shot_seq(), seq + 3);
    EXPECT_EQ(present_shot_ok(), 0);
    std::ifstream in(dir / "keep_00_r_f0.png");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "mine");
}

}  // namespace

// The depth buffer is marked for clearing as each VRAM, wide or stereo present begins, a skipped
// one too; the CPU-image and blank presents leave the mark alone; nothing is marked while no
// depth was drawn.
TEST_F(GlPresent, EachVramPresentMarksTheDepthDrawnForClearing) {
    // The depth state belongs to the renderer and is shared, so it is put back at the end.
    const i32 used = s_depth_used, need = s_depth_need_clear, why = s_depth_need_reason;
    gl_renderer_invalidate_present();
    for (int i = 0; i < 8; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    // Sets up a frame that did or did not draw depth, with no mark standing and a reason of -1, so
    // that a mark or reason found afterwards must come from the present being tested.
    const auto mark = [](int depth_used) {
        s_depth_used = depth_used;
        s_depth_need_clear = 0;
        s_depth_need_reason = -1;
    };
    mark(1);
    // The forced presents are used up, so the next identical call is skipped. That it still sets
    // the mark shows that marking comes before the decision to skip.
    const u64 skips = gl_present_test_state().skips;
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    ASSERT_EQ(gl_present_test_state().skips, skips + 1) << "unchanged: skipped";
    EXPECT_EQ(s_depth_need_clear, 1);
    EXPECT_EQ(s_depth_need_reason, 4);
    mark(0);
    // A new drawing makes this present a real one, so the absent mark is due to s_depth_used being
    // 0 and not to a skip.
    t_->fill_rect(16, 16, 16, 16, 0x7FFF);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(s_depth_need_clear, 0) << "no depth drawn";
    mark(1);
    const std::vector<u32> img(64 * 48, 0xFF336699u);
    gl_renderer_present(img.data(), 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    gl_renderer_present_blank();
    EXPECT_EQ(s_depth_need_clear, 0) << "the CPU-image and blank presents";
    s_depth_used = used;
    s_depth_need_clear = need;
    s_depth_need_reason = why;
}
