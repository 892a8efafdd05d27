/*
 * Pins down how the layers of the host look combine, first on the pure merge and then through the
 * global values that session start and the live applier write. The merge cases feed one fixed game
 * look, a request and two environment values to host_look_merge and inspect the result. The later
 * tests go through process-wide state: they set the game look or environment variables, run the
 * entry point, then read the values in force and the filter the renderer facade reports. Because
 * that state outlives a test, the fixture restores it before and after each one.
 */
#include "runtime/frame/host_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "mod_system/plugin/host_enh.h"
#include "runtime/common/env.h"
#include "runtime/frame/host_frame.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/sw_present.h"

namespace {

// Nothing requested: every field "keep", no group requested.
PsxHostEnhRequests no_requests() {
    // Zero is a real choice in these fields (scanlines 0 means off), so value initialisation alone
    // would not express "keep"; the choice fields are set to -1 while the group flags stay 0.
    PsxHostEnhRequests r{};
    r.crt = {0, -1, -1, -1};
    r.image = {0, -1, -1, -1, -1};
    r.rewind = {0, -1, -1};
    r.post.requested = 0;
    r.post.aa_mode = r.post.bloom_on = r.post.bloom_pct = r.post.shader_set = -1;
    return r;
}

// Screen kind, scanlines, strength and both filters differ from what reset() stores, so a value
// that failed to come through the merge shows up as a mismatch.
const PsxTitleLook k_title = {2, 1, 40, 1, 1, 2, 0, 1};
const PsxTitlePostLook k_post = {1, 0.25f, "crt.glslp"};

class HostLook : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // The variables are removed before psx_env_reset_for_tests, the same order EnvironmentLayer
    // uses after changing them, so that the next test does not start from this one's settings.
    void TearDown() override {
        unsetenv("PSX_AA_MODE");
        unsetenv("PSX_DITHERING");
        unsetenv("PSX_TEXTURE_FILTER");
        psx_env_reset_for_tests();
        reset();
    }
    // Covers the inputs of the merge and the stored overrides. Derived values such as
    // g_video_screen are not restored, so a test must run session start or the live applier before
    // it reads them.
    static void reset() {
        g_title_look = {0, 0, 50, 1, 0, 0, 0, 1};
        g_title_post_look = {0, 0.0f, {}};
        g_video_scanlines = false;
        g_video_scanline_strength = 0.5f;
        g_mod_texfilter = -1;
        g_video_aa = 0;
        g_video_post_aa_env = -1;
        g_video_dithering_env = -1;
        gr_set_texture_filter(0);
    }
};

// Each case edits an otherwise empty request, merges it over k_title and k_post, and checks the
// fields it is about; the two integers are the dithering and anti-aliasing overrides, -1 for not
// set.
TEST_F(HostLook, MergeTakesRequestsWhereTheyAreNotKeep) {
    struct Case {
        const char* name;
        void (*request)(PsxHostEnhRequests&);
        int env_dithering, env_aa;
        void (*check)(const PsxHostLook&);
    } cases[] = {
        {"nothing requested", [](PsxHostEnhRequests&) {}, -1, -1,
         [](const PsxHostLook& l) {
             EXPECT_EQ(l.screen_kind, 2);
             EXPECT_TRUE(l.scanlines);
             EXPECT_EQ(l.scanline_strength_pct, 40);
             EXPECT_EQ(l.texture_filter, 1);
             EXPECT_EQ(l.post_aa, 1);
             EXPECT_EQ(l.shader, "crt.glslp");
             EXPECT_FALSE(l.enhanced_audio);
         }},
        {"fields without the group flag are ignored",
         [](PsxHostEnhRequests& r) {
             // The group flag stays 0 here, so neither value may reach the result: the screen
             // stays 2 and dithering stays 1.
             r.crt.screen_kind = 3;
             r.image.dithering = 0;
         },
         -1, -1,
         [](const PsxHostLook& l) {
             EXPECT_EQ(l.screen_kind, 2);
             EXPECT_EQ(l.dithering, 1);
         }},
        {"CRT with scanlines -1 keeps the game's scanlines and strength",
         [](PsxHostEnhRequests& r) {
             // The strength belongs to the scanline choice: with scanlines at -1 the requested 90
             // is dropped and the game's 40 stays, although the screen kind of the same group is
             // taken.
             r.crt = {1, 3, -1, 90};
         },
         -1, -1,
         [](const PsxHostLook& l) {
             EXPECT_EQ(l.screen_kind, 3);
             EXPECT_TRUE(l.scanlines);
             EXPECT_EQ(l.scanline_strength_pct, 40);
         }},
        {"CRT scanlines 0: off, game's strength",
         [](PsxHostEnhRequests& r) { r.crt = {1, -1, 0, 90}; }, -1, -1,
         [](const PsxHostLook& l) {
             EXPECT_EQ(l.screen_kind, 2);
             EXPECT_FALSE(l.scanlines);
             EXPECT_EQ(l.scanline_strength_pct, 40);
         }},
        {"CRT scanlines on with the requested strength",
         [](PsxHostEnhRequests& r) { r.crt = {1, -1, 1, 90}; }, -1, -1,
         [](const PsxHostLook& l) {
             EXPECT_TRUE(l.scanlines);
             EXPECT_EQ(l.scanline_strength_pct, 90);
         }},
        {"image filtering",
         [](PsxHostEnhRequests& r) { r.image = {1, 0, 3, -1, 2}; }, -1, -1,
         [](const PsxHostLook& l) {
             EXPECT_FALSE(l.smoothing);
             EXPECT_EQ(l.texture_filter, 3);
             // The request leaves the movie filter at -1, so this 2 comes from k_title while its
             // neighbours come from the request.
             EXPECT_EQ(l.fmv_filter, 2);
             EXPECT_EQ(l.dithering, 2);
         }},
        {"PSX_DITHERING over the request",
         [](PsxHostEnhRequests& r) { r.image = {1, -1, -1, -1, 2}; }, 0, -1,
         [](const PsxHostLook& l) { EXPECT_EQ(l.dithering, 0); }},
        {"post effects",
         [](PsxHostEnhRequests& r) {
             r.post.requested = 1;
             r.post.aa_mode = 2;
             r.post.bloom_on = 1;
             r.post.bloom_pct = 30;
             r.post.shader_set = 1;
             std::snprintf(r.post.shader_path, sizeof r.post.shader_path, "%s", "mods/glow.glsl");
         },
         -1, -1,
         [](const PsxHostLook& l) {
             EXPECT_EQ(l.post_aa, 2);
             // Bloom is requested in whole percent and merged as a fraction: 30 becomes 0.30.
             EXPECT_FLOAT_EQ(l.bloom, 0.30f);
             EXPECT_EQ(l.shader, "mods/glow.glsl");
         }},
        {"bloom and shader switched off",
         [](PsxHostEnhRequests& r) {
             // An explicit 0 clears the game's bloom of 0.25 and its shader, whereas the untouched
             // aa_mode of -1 keeps the game's 1.
             r.post.requested = 1;
             r.post.bloom_on = 0;
             r.post.shader_set = 0;
         },
         -1, -1,
         [](const PsxHostLook& l) {
             EXPECT_EQ(l.bloom, 0.0f);
             EXPECT_EQ(l.shader, "");
             EXPECT_EQ(l.post_aa, 1);
         }},
        {"PSX_AA_MODE off wins over the plugin",
         [](PsxHostEnhRequests& r) {
             // An override of 0 must count as set, since only a negative value means absent: the
             // plugin asks for 2 and the result is 0.
             r.post.requested = 1;
             r.post.aa_mode = 2;
         },
         -1, 0, [](const PsxHostLook& l) { EXPECT_EQ(l.post_aa, 0); }},
        {"enhanced audio", [](PsxHostEnhRequests& r) { r.enhanced_audio_requested = 1; }, -1, -1,
         [](const PsxHostLook& l) { EXPECT_TRUE(l.enhanced_audio); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh request per case keeps one case's edits out of the next.
        PsxHostEnhRequests r = no_requests();
        c.request(r);
        c.check(host_look_merge(k_title, k_post, r, c.env_dithering, c.env_aa));
    }
}

TEST_F(HostLook, SessionStartWithoutRequests) {
    g_title_look = k_title;
    g_title_post_look = k_post;
    // Starts at 1 so that the 0 expected below shows session start wrote it, and not that it was 0
    // all along.
    g_rewind_enabled = 1;
    testing::internal::CaptureStdout();
    session_host_look();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_video_screen, 2);
    EXPECT_TRUE(g_video_scanlines);
    EXPECT_FLOAT_EQ(g_video_scanline_strength, 0.40f);
    EXPECT_EQ(g_video_aa, 1);
    EXPECT_EQ(g_video_fmv_filter, 2);
    EXPECT_EQ(g_video_post_aa, 1);
    EXPECT_EQ(g_video_post_shader, "crt.glslp");
    EXPECT_EQ(g_rewind_enabled, 0);
    // Depth 50 and interval 15 are what session start leaves when no plugin asks for rewind.
    EXPECT_EQ(g_rewind_depth, 50);
    EXPECT_EQ(g_rewind_interval, 15);
    EXPECT_EQ(gr_texture_filter(), 1);
}

TEST_F(HostLook, EnvironmentLayer) {
    struct Case {
        const char *aa, *dithering, *texture;
        int want_aa_env, want_dithering, want_texture;
        const char* log;  // expected in stdout, or "" for nothing
    } cases[] = {
        {"off", "2", "3", 0, 2, 3, ""},
        {"fxaa_hq", nullptr, nullptr, 2, 1, 0, ""},
        {"FXAA", nullptr, nullptr, -1, 1, 0, "halcyne: PSX_AA_MODE=FXAA not understood (off, fxaa, fxaa_hq)\n"},
        {nullptr, "x1", nullptr, -1, 1, 0, "halcyne: PSX_DITHERING=x1 not understood"},
        {nullptr, nullptr, "bilinear", -1, 1, 0, "halcyne: PSX_TEXTURE_FILTER=bilinear not understood"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        // The rows share one test body, so the fixture's SetUp does not run between them; this
        // puts the overrides back to -1 by hand.
        reset();
        // A null entry removes the variable, otherwise the value of an earlier row would still be
        // there.
        auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
        set("PSX_AA_MODE", c.aa);
        set("PSX_DITHERING", c.dithering);
        set("PSX_TEXTURE_FILTER", c.texture);
        psx_env_reset_for_tests();
        testing::internal::CaptureStdout();
        session_host_look();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_video_post_aa_env, c.want_aa_env);
        // Without an override the expected mode is 0, the value reset() gives the game's post
        // look.
        EXPECT_EQ(g_video_post_aa, c.want_aa_env >= 0 ? c.want_aa_env : 0);
        EXPECT_EQ(g_video_dithering, c.want_dithering);
        EXPECT_EQ(g_video_texfilter, c.want_texture);
        if (*c.log) {
            // A rejected value needs only the expected text somewhere in the output, while an
            // accepted row must print nothing at all.
            EXPECT_NE(out.find(c.log), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(HostLook, LiveApplyKeepsWhatItMust) {
    // A strength outside 0..100 % keeps the strength in force.
    g_video_scanline_strength = 0.3f;
    // 150 % would be 1.5, outside 0..1, so the strength stays at 0.3 while the scanlines
    // themselves still switch on.
    g_title_look.scanlines = 1;
    g_title_look.scanline_strength_pct = 150;
    host_look_apply_live();
    EXPECT_TRUE(g_video_scanlines);
    EXPECT_FLOAT_EQ(g_video_scanline_strength, 0.3f);
    g_title_look.scanline_strength_pct = 70;
    host_look_apply_live();
    EXPECT_FLOAT_EQ(g_video_scanline_strength, 0.7f);

    // A plugin's texture filter is not overridden by a live change.
    g_title_look.texture_filter = 0;
    // The plugin's choice goes straight to the facade. The live applier then records the game's 0
    // in g_video_texfilter but leaves the facade at 1.
    psx_mod_set_texture_filter(1);
    EXPECT_EQ(gr_texture_filter(), 1);
    host_look_apply_live();
    EXPECT_EQ(g_video_texfilter, 0);
    EXPECT_EQ(gr_texture_filter(), 1);
    // Without one it is.
    g_mod_texfilter = -1;
    host_look_apply_live();
    EXPECT_EQ(gr_texture_filter(), 0);
}

// The rows run in order on one stored strength: 0.8 is kept through -1 and 1.5, then 0 is
// accepted, kept through NaN, and replaced by 1. NaN is listed because it slips past a check
// written as "below 0 or above 1".
TEST_F(HostLook, ScanlineAndTextureFilterSetters) {
    struct Case {
        int on;
        float strength;
        int want_on;
        float want_strength;
    } cases[] = {
        {1, 0.8f, 1, 0.8f}, {1, -1.0f, 1, 0.8f}, {0, 1.5f, 0, 0.8f}, {1, 0.0f, 1, 0.0f},
        {1, NAN, 1, 0.0f},  {1, 1.0f, 1, 1.0f},
    };
    for (const Case& c : cases) {
        psx_video_set_scanlines(c.on, c.strength);
        // An impossible starting value shows that the getter really writes the strength.
        float s = -5.0f;
        EXPECT_EQ(psx_video_get_scanlines(&s), c.want_on);
        EXPECT_FLOAT_EQ(s, c.want_strength);
    }
    // The strength pointer is optional; the 1 is the on state left by the last row.
    EXPECT_EQ(psx_video_get_scanlines(nullptr), 1);

    for (int code : {-1, 3, 7}) {
        psx_mod_set_texture_filter(code);
        EXPECT_EQ(g_mod_texfilter, -1) << code;
    }
    psx_mod_set_texture_filter(2);
    EXPECT_EQ(g_mod_texfilter, 2);
    // Code 2 is stored as given, yet the facade reports 1 afterwards, so the two values need not
    // be equal.
    EXPECT_EQ(gr_texture_filter(), 1);
}

}  // namespace
