// Wrist HUD panels decoded from captures the test draws, the damage mix, the health tracker, the
// "osrv.vr.hud" command's dump into the debug output folder, and the scope's arithmetic.
#include "game/vr_hud.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/test/vr_test_util.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/debug/debug_output.h"
#include "runtime/gte/gte.h"
#include "runtime/xr/psx_openxr.h"

namespace vr_hud_tests {

namespace fs = std::filesystem;

// A pair of captures: every pixel of colour `rgb` at alpha `a(x, y)` drawn over black and over
// white level `w`, the way the GPU's blending leaves them.
struct Captures {
    std::vector<u8> black = std::vector<u8>(k_hud_capture_bytes, 0), white = std::vector<u8>(k_hud_capture_bytes, 0);
    u32 w = 255;
    // The backdrop is opaque black in one buffer and opaque level `w` in the other. A pixel never
    // drawn differs by the whole level, so at level 255 it decodes to alpha 0.
    explicit Captures(u32 level = 255) : w(level) {
        for (size_t i = 0; i < k_hud_capture_bytes; i += 4) {
            white[i] = white[i + 1] = white[i + 2] = static_cast<u8>(w);
            black[i + 3] = white[i + 3] = 255;
        }
    }
    // Source-over blending, rounded per channel as an 8-bit target would store it. With colour
    // 200, alpha 128 and w 255 the black capture gets 100 and the white one 227; the difference of
    // 127 gives back alpha 255 - 127 = 128.
    void draw(u32 x, u32 y, const u8 rgb[3], u32 a) {
        const size_t at = (static_cast<size_t>(y) * k_hud_capture_width + x) * 4;
        for (int c = 0; c < 3; ++c) {
            const double pre = rgb[c] * a / 255.0;
            black[at + c] = static_cast<u8>(std::lround(pre));
            white[at + c] = static_cast<u8>(std::lround(pre + w * (255.0 - a) / 255.0));
        }
    }
    // `count` limits the pixels drawn, going along the rows from the region's top left. The
    // default of ~0u is more than either panel holds and so fills the whole region, while 49
    // covers only part of the first row.
    void fill(const VrHudRegion& r, const u8 rgb[3], u32 a, u32 count = ~0u) {
        for (u32 y = 0; y < r.height; ++y)
            for (u32 x = 0; x < r.width && count; ++x, --count) draw(r.x + x, r.y + y, rgb, a);
    }
};

// Stored rows are bottom-up: the region's top row is the image's last.
const u8* stored(const u8* image, const VrHudRegion& r, u32 x, u32 y) {
    return image + (static_cast<size_t>(r.height - 1 - y) * r.width + x) * 4;
}

class VrHudTest : public ::testing::Test {
protected:
    // The variable is removed before the environment reset, so that a value set in the shell or by
    // an earlier test cannot decide whether the HUD is wanted.
    void SetUp() override {
        ::unsetenv("PSX_VR_WRIST_HUD");
        psx_env_reset_for_tests();
        osrv_vr_hud_reset();
    }
    // The hand override and the debug folder are set for the whole process, and the override was
    // given the address of a test's local variable. Both are withdrawn here so that the next test
    // does not inherit them.
    void TearDown() override {
        psx_openxr_hands_override(nullptr);
        debug_output_set_folder(nullptr);
        osrv_vr_hud_reset();
    }
};

TEST_F(VrHudTest, AnAlphaRampDecodesWithinOne) {
    Captures cap;
    const VrHudRegion& r = k_hud_regions[0];
    const u8 colour[3] = {200, 120, 40};
    // Alpha climbs from 0 in column 0 to 255 in column 111; column 56, for example, gets 56 * 255
    // / 111 = 128. The rows are all alike, which is why looking at every seventh one below is
    // enough.
    for (u32 y = 0; y < r.height; ++y)
        for (u32 x = 0; x < r.width; ++x) cap.draw(r.x + x, r.y + y, colour, (x * 255) / (r.width - 1));
    ASSERT_TRUE(osrv_vr_hud_set_native(cap.black.data(), cap.white.data()));
    EXPECT_EQ(osrv_vr_hud_ready_mask(), 1u) << "the right panel has nothing opaque";
    const u8* img = osrv_vr_hud_panel_pixels(0);
    for (u32 y = 0; y < r.height; y += 7)
        for (u32 x = 0; x < r.width; ++x) {
            const u8* p = stored(img, r, x, y);
            const int a = static_cast<int>((x * 255) / (r.width - 1));
            ASSERT_NEAR(p[3], a, 1) << x;
            if (a >= 40) {  // colour is only defined to within the capture's rounding over alpha
                // One level of rounding in a capture grows by 255 / alpha when the colour is
                // divided out again. At alpha 40 that allows an error of about 7.4 levels, at
                // alpha 255 only 2.
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], colour[c], 255.0 / a + 1) << x << " c" << c;
            }
        }
}

TEST_F(VrHudTest, WhatDecodesAndWhatDoesNot) {
    const u8 white_text[3] = {255, 255, 255};
    // `ready` is a bit mask, 1 for panel 0 and 2 for panel 1. The opaque counts sit on either side
    // of each panel's own minimum, which is 50 pixels for panel 0 and 5 for panel 1.
    struct Case {
        const char* what;
        u32 level;
        u32 opaque0, opaque1;
        bool tint;
        u32 ready;
    } cases[] = {
        {"both panels", 255, 200, 200, false, 3},
        {"a white level of 239 decodes nothing", 239, 200, 200, false, 0},
        {"49 opaque pixels fail panel 0 and pass panel 1", 255, 49, 49, false, 2},
        {"5 opaque pixels pass panel 1", 255, 50, 5, false, 3},
        {"4 do not", 255, 50, 4, false, 1},
        {"a coloured difference fails its panel", 255, 200, 200, true, 2},
    };
    for (const Case& c : cases) {
        Captures cap(c.level);
        cap.fill(k_hud_regions[0], white_text, 255, c.opaque0);
        cap.fill(k_hud_regions[1], white_text, 255, c.opaque1);
        if (c.tint) {  // the white capture tinted where the black one is black: not a matte
            const size_t at = (static_cast<size_t>(100) * k_hud_capture_width + 100) * 4;
            // Only blue drops, by 20, so the difference at this pixel is no longer grey. That one
            // pixel costs panel 0 its place despite 200 opaque pixels; panel 1 does not contain
            // (100, 100) and stays ready.
            cap.white[at + 2] = static_cast<u8>(cap.white[at + 2] - 20);
        }
        // The call succeeds as soon as one panel is ready, so the mask has to be checked as well
        // to tell which one.
        EXPECT_EQ(osrv_vr_hud_set_native(cap.black.data(), cap.white.data()), c.ready != 0) << c.what;
        EXPECT_EQ(osrv_vr_hud_ready_mask(), c.ready) << c.what;
    }
    Captures cap;
    cap.black[0] = 3;  // the black capture's first pixel is not black
    EXPECT_FALSE(osrv_vr_hud_set_native(cap.black.data(), cap.white.data()));

    // A white capture darker than the black one is no matte; such a pixel reads as fully opaque.
    Captures dark;
    const VrHudRegion& r = k_hud_regions[1];
    for (u32 x = 0; x < r.width; ++x) {
        const size_t at = (static_cast<size_t>(r.y) * k_hud_capture_width + r.x + x) * 4;
        // Each channel differs by 0 - 255 = -255, which would be an alpha of 510 if it were not
        // limited to 255.
        for (int c = 0; c < 3; ++c) dark.black[at + c] = 255, dark.white[at + c] = 0;
    }
    // Filled with 7 so that a byte the decoder left alone cannot pass for the expected 255. The
    // decode has to return false and still have written the image.
    std::vector<u8> out(static_cast<size_t>(r.width) * r.height * 4, 7);
    EXPECT_FALSE(osrv_vr_hud_decode_panel(dark.black.data(), dark.white.data(), 255, r, 5, out.data()));
    for (u32 x = 0; x < r.width; ++x) {
        const u8* p = stored(out.data(), r, x, 0);
        ASSERT_EQ(p[3], 255) << x;
        ASSERT_EQ(p[0], 255) << x;
    }
}

TEST_F(VrHudTest, TheDamageMixCoversThePanelOutsideTheEllipseOnly) {
    const VrHudRegion& r = k_hud_regions[0];
    Captures hud, damage;
    const u8 blue[3] = {0, 0, 200}, red[3] = {250, 0, 0};
    hud.fill(r, blue, 255);
    damage.fill(r, red, 255);
    ASSERT_TRUE(osrv_vr_hud_set_native(hud.black.data(), hud.white.data()));
    // The damage pair is mixed into the HUD pair already held, so the HUD captures have to be
    // handed over first.
    ASSERT_TRUE(osrv_vr_hud_set_damage_native(damage.black.data(), damage.white.data()));
    const u8* img = osrv_vr_hud_panel_pixels(0);
    // Stored row i is the offset 37 - i, column j the offset j - 52.
    auto at = [&](int n, int d) { return img + (static_cast<size_t>(37 - n) * r.width + (d + 52)) * 4; };
    EXPECT_EQ(at(0, 0)[0], 0);
    EXPECT_EQ(at(0, 0)[2], 200) << "inside the ellipse the panel stays";
    EXPECT_EQ(at(37, 59)[0], 250);
    EXPECT_EQ(at(37, 59)[2], 0) << "outside it the damage covers the panel";
    EXPECT_EQ(at(0, 40)[2], 200) << "1600*0 + 400*1600 = 640,000 is inside";
    // One column further gives 400 * 41 * 41 = 672,400, which is past the limit of 640,000, so the
    // damage shows.
    EXPECT_EQ(at(0, 41)[0], 250);
    // The mix is written back into the captures: the corner pixel is red over black and white.
    const size_t corner = (static_cast<size_t>(r.y) * k_hud_capture_width + r.x + 111) * 4;
    std::string dir = halcyne_test::fresh_dir("vr_hud_mix").string();
    debug_output_set_folder(dir.c_str());
    // The dump command does not create its folder, so it has to be there beforehand.
    fs::create_directory(fs::path(dir) / "mix");
    char reply[256];
    ASSERT_EQ(vr_hud_command("dump=mix", reply, sizeof reply), 1) << reply;
    std::vector<u8> black(k_hud_capture_bytes);
    FILE* f = std::fopen((dir + "/mix/hud-black.rgba").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(black.data(), 1, black.size(), f), black.size());
    std::fclose(f);
    // The dumped capture keeps its own row order, top row first, so the offset into the capture
    // applies to the file unchanged. Opaque red over black leaves the full 250 and none of the
    // blue 200.
    EXPECT_EQ(black[corner], 250);
    EXPECT_EQ(black[corner + 2], 0);
}

TEST_F(VrHudTest, HealthTrackerCountsDropsOnlyFromAValidValue) {
    // Each call hands back the health it was given, the 0x8000 included, so the caller can pass
    // the result straight on.
    EXPECT_EQ(osrv_vr_hud_track_health(100, 0), 100);
    EXPECT_EQ(osrv_vr_hud_track_health(0x8000, 1), 0x8000);  // invalidates
    EXPECT_EQ(osrv_vr_hud_track_health(50, 2), 50);
    // Damage noted in one frame is visible in the next only.
    osrv_vr_hud_note_native_damage();
    EXPECT_FALSE(osrv_vr_hud_native_damage_visible());
    // Starting a frame makes the note visible and clears it for the frame after. No new note comes
    // in between, so the second start finds nothing to show.
    osrv_vr_hud_frame(1.0);
    EXPECT_TRUE(osrv_vr_hud_native_damage_visible());
    osrv_vr_hud_frame(1.0);
    EXPECT_FALSE(osrv_vr_hud_native_damage_visible());
}

TEST_F(VrHudTest, NativeSurfaceAllowedTable) {
    // The second row is the one refusal: every flag true and both numbers 0. Each other row
    // departs from it in a single input (a, d, e or f), and that alone is enough to allow the
    // surface.
    struct Case {
        bool a, b, c;
        u32 d;
        bool e;
        u32 f, want;
    } cases[] = {{false, true, true, 0, true, 0, 1}, {true, true, true, 0, true, 0, 0},
                 {true, true, true, 1, true, 0, 1}, {true, true, true, 0, true, 2, 1},
                 {true, true, true, 0, false, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(osrv_vr_native_surface_allowed(c.a, c.b, c.c, c.d, c.e, c.f), c.want != 0);
}

TEST_F(VrHudTest, PrepareWantsFreshGripPoses) {
    Captures cap;
    const u8 text[3] = {255, 255, 255};
    cap.fill(k_hud_regions[0], text, 255);
    cap.fill(k_hud_regions[1], text, 255);
    PsxOpenXrHands hands = vr_test::hands_at_rest();
    // A pose older than 100 ms shows no panel.
    hands.age_ms = 101;
    ASSERT_EQ(psx_openxr_hands_override(&hands), 1);
    osrv_vr_hud_frame(1.0);
    // Both panels decode here, so the empty replacement mask after the prepare step comes from the
    // pose being 101 ms old and not from the images.
    ASSERT_TRUE(osrv_vr_hud_set_native(cap.black.data(), cap.white.data()));
    osrv_vr_hud_prepare();
    EXPECT_EQ(osrv_vr_hud_replacement_mask(), 0u);
    ::setenv("PSX_VR_WRIST_HUD", "0", 1);
    // The environment is reset after each change of the variable, so that the next question sees
    // the new value.
    psx_env_reset_for_tests();
    EXPECT_FALSE(osrv_vr_hud_wants_native());
    ::unsetenv("PSX_VR_WRIST_HUD");
    psx_env_reset_for_tests();
    EXPECT_TRUE(osrv_vr_hud_wants_native());
}

TEST_F(VrHudTest, DumpWritesFourFilesIntoTheFolderAndRefusesPathsOutsideIt) {
    const std::string dir = halcyne_test::fresh_dir("vr_hud_dump").string();
    debug_output_set_folder(dir.c_str());
    char reply[256];
    // The result 1 says the command was understood and answered; whether the files were written
    // stands only in the reply.
    ASSERT_EQ(vr_hud_command("dump=x", reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "{\"dumped\":0}") << "the folder is not made";
    EXPECT_FALSE(fs::exists(fs::path(dir) / "x"));
    fs::create_directory(fs::path(dir) / "x");
    // umask() can only be read by setting it, so it is set to 0 and put back at once, before any
    // file is created.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(vr_hud_command("dump=x", reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "{\"dumped\":1}");
    // The sizes hold although nothing was captured since the reset: the dump writes whole buffers
    // of 512 * 240 * 4 = 491,520 bytes, and 50,176 and 21,760 bytes for the panels.
    const std::pair<const char*, uintmax_t> files[] = {{"hud-black.rgba", 491520},
                                                        {"hud-white.rgba", 491520},
                                                        {"hud-left.rgba", 112 * 112 * 4},
                                                        {"hud-right.rgba", 136 * 40 * 4}};
    for (const auto& [name, size] : files) {
        const fs::path p = fs::path(dir) / "x" / name;
        ASSERT_TRUE(fs::exists(p)) << name;
        EXPECT_EQ(fs::file_size(p), size) << name;
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << name << ": ordinary files";
    }
    // A path that climbs out, an absolute path and an empty name are refused with 0, unlike a
    // folder that is merely missing, which returns 1 with nothing dumped.
    for (const char* bad : {"dump=../x", "dump=/tmp/x", "dump="}) {
        EXPECT_EQ(vr_hud_command(bad, reply, sizeof reply), 0) << bad;
        EXPECT_NE(std::strstr(reply, "\"dumped\":0"), nullptr) << reply;
    }
    // A link planted where a file goes is not followed.
    fs::create_directory(fs::path(dir) / "y");
    const fs::path target = fs::path(dir) / "elsewhere";
    // The link points at a file that does not exist. Following it would create that file, which
    // the check on the target below would notice.
    fs::create_symlink(target, fs::path(dir) / "y" / "hud-left.rgba");
    ASSERT_EQ(vr_hud_command("dump=y", reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "{\"dumped\":0}");
    EXPECT_FALSE(fs::exists(target));
    // A folder whose path does not fit is refused, not cut.
    std::string deep;
    // 30 components of 71 characters and a final "z" make 2,131 characters below the debug folder.
    // The folder really is created, so the refusal comes from the length and not from a missing
    // folder.
    for (int i = 0; i < 30; ++i) deep += std::string(70, 'd') + "/";
    deep += "z";
    fs::create_directories(fs::path(dir) / deep);
    deep = "dump=" + deep;
    EXPECT_EQ(vr_hud_command(deep.c_str(), reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "{\"dumped\":0}");
    // Without an argument it reports the masks and the counts; a reply that does not fit is refused
    // and handed on empty.
    ASSERT_EQ(vr_hud_command("", reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "{\"ready\":0,\"replacement\":0,\"captures\":0,\"failures\":0}");
    // The full reply is 53 characters and a terminator, too much for 20 bytes. The dump's reply
    // needs 13 and is given 8.
    EXPECT_EQ(vr_hud_command("", reply, 20), -1);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(vr_hud_command("dump=x", reply, 8), -1);
    EXPECT_STREQ(reply, "");
}

TEST(VrScope, ZoomDepthAndFog) {
    gte_render_pose pose{};
    pose.size = sizeof pose;
    pose.projection_scale_x = 400;
    pose.projection_scale_y = 300;
    ASSERT_TRUE(osrv_vr_scope_apply_zoom(&pose, 2.5));
    EXPECT_EQ(pose.projection_scale_x, 1000);
    EXPECT_EQ(pose.projection_scale_y, 750);
    EXPECT_FALSE(osrv_vr_scope_apply_zoom(&pose, 8.5));
    // Doubling this gives 4,000,000,000, past the largest signed 32-bit value of 2,147,483,647,
    // while the y scale would still fit at 1,500. Both products have to be checked before either
    // is stored.
    pose.projection_scale_x = 2000000000;
    EXPECT_FALSE(osrv_vr_scope_apply_zoom(&pose, 2.0));
    EXPECT_EQ(pose.projection_scale_y, 750) << "a refusal changes nothing";

    // The result is the first value at or above H in a series that starts at 400 and grows by 3,
    // 5, 7 and so on: 400, 403, 408. An H outside 400..8000 gives 0.
    EXPECT_EQ(osrv_vr_scope_final_depth_h(399), 0u);
    EXPECT_EQ(osrv_vr_scope_final_depth_h(400), 400u);
    EXPECT_EQ(osrv_vr_scope_final_depth_h(401), 403u);
    EXPECT_EQ(osrv_vr_scope_final_depth_h(404), 408u);
    // Steps 3..65 sum to 1,085 (reaching 1,485); then 65 each: 8,000 lies in step 103.
    u32 v = 400, step = 3;
    // The loop builds the same series by hand. The 32 growing steps from 3 to 65 reach 1,488, and
    // 101 more of 65 reach 8,053, the first value not below 8,000.
    while (v < 8000) {
        v += step;
        step = step < 65 ? step + 2 : 65;
    }
    EXPECT_EQ(osrv_vr_scope_final_depth_h(8000), v);
    EXPECT_GE(v, 8000u);
    EXPECT_EQ(osrv_vr_scope_final_depth_h(8001), 0u);

    // (fog base + f - base H) x 4 with f = 403: (600 + 403 - 400) x 4 = 2412.
    EXPECT_EQ(osrv_vr_scope_fog_start(1000, 401, 400, 600), 2412u);
    // (997 + 403 - 400) x 4 = 4,000 is above the old start of 1,000 and replaces it. The start is
    // only ever moved further away, as the next line shows.
    EXPECT_EQ(osrv_vr_scope_fog_start(1000, 401, 400, 997), 4000u);
    EXPECT_EQ(osrv_vr_scope_fog_start(5000, 401, 400, 997), 5000u) << "a computed 4000 does not replace 5000";
    EXPECT_EQ(osrv_vr_scope_fog_start(1000, 401, 404, 600), 1000u) << "base H above f";
    // The limit is on the fog base itself: the formula would give 32,016 here, yet the old start
    // comes back.
    EXPECT_EQ(osrv_vr_scope_fog_start(1000, 401, 400, 8001), 1000u);
    EXPECT_EQ(osrv_vr_scope_fog_start(1000, 8001, 400, 600), 1000u) << "H outside 400..8000";
}

}  // namespace vr_hud_tests
