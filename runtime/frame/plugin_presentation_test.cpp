/*
 * Checks the presentation setters, the choice of projection and its refresh by calling them
 * directly and reading the globals and log lines they leave. Most tests walk a table of cases,
 * with logged() capturing both output streams so that an accepted call can be told from a refused
 * one. The settings under test are process-wide globals, so the fixture puts them back before and
 * after each test. Some tests also depend on the order of their own steps, because state carries
 * over from one case to the next.
 */
#include "runtime/frame/plugin_presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/cpu/fntrace.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/frame/video_apply.h"
#include "runtime/gte/gte.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/settings.h"

namespace {

struct Logged {
    int result;
    std::string out, err;
};

// Runs the call with both streams captured. Both captures must be fetched on every use, since
// GoogleTest allows one capture per stream at a time and the next call would abort.
template <typename F>
Logged logged(F call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int r = call();
    Logged l{r, testing::internal::GetCapturedStdout(), ""};
    l.err = testing::internal::GetCapturedStderr();
    return l;
}

class PluginPresentation : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // The started flag and the coprocessor's scale and aspect are undone here because reset() does
    // not cover them, and a later test would inherit them.
    void TearDown() override {
        reset();
        fntrace_reset();
        gte_set_fov_scale(0, 0);
        gte_set_display_aspect(0, 0);
    }
    // Also called inside the table loops, so that each row starts from the same state. The frame
    // periods, the native-rate flag and vsync are not assigned here by name; the cadence and
    // settings resets have to restore them, and the NativeVblankRate rows depend on that.
    static void reset() {
        present_cadence_reset_for_tests();
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
        g_ws_adaptive_view = false;
        g_ws_adaptive_max_num = 16;
        g_ws_adaptive_max_den = 9;
        g_ws_engaged = true;
        g_ws_projection_mode = -1;
        g_ws_projection_num = 4;
        g_ws_projection_den = 3;
        g_ws_native_wide = true;
        g_fov_scale = 1.0;
        g_mod_vsync_owned = false;
        g_mod_vsync_baseline = 1;
        g_video_renderer = 0;
        settings_reset();
        g_frame_interpolation = 0;
        g_frame_interpolation_fps = 0;
        g_frame_interpolation_blend = 0;
        g_frame_interpolation_source = 1;
        g_auto_skip_fmv = 0;
        g_bezel_path.clear();
        g_active_config_path.clear();
    }
};

// The rows sit on the edges of the accepted range: 4:3 is the narrowest, 99 the largest term, a
// zero denominator is refused, and 0:0 is valid for the adaptive form alone.
TEST_F(PluginPresentation, DisplayAspectSetters) {
    struct Case {
        u32 num, den;
        int adaptive, accepted;
        const char* line;
    } cases[] = {
        {3, 4, 0, 0, "halcyne: mod rejected invalid display aspect 3:4\n"},
        {4, 3, 0, 1, "halcyne: mod selected fixed display aspect 4:3\n"},
        {99, 1, 0, 1, "halcyne: mod selected fixed display aspect 99:1\n"},
        {100, 1, 0, 0, "halcyne: mod rejected invalid display aspect 100:1\n"},
        {16, 0, 0, 0, "halcyne: mod rejected invalid display aspect 16:0\n"},
        {21, 9, 1, 1, "halcyne: mod selected adaptive display aspect (initial 4:3, range 4:3 through 21:9)\n"},
        {0, 0, 1, 1,
         "halcyne: mod selected adaptive display aspect (initial 4:3, fit to window, no upper aspect limit)\n"},
        {0, 9, 1, 0, "halcyne: mod rejected invalid adaptive display aspect 0:9\n"},
        {3, 4, 1, 0, "halcyne: mod rejected invalid adaptive display aspect 3:4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        // Starts from the opposite of what the call would set. A successful call must flip the
        // flag and a refused one must leave it, so neither outcome can pass by accident.
        g_ws_adaptive_view = !c.adaptive;
        const Logged l = logged([&] {
            return c.adaptive ? psx_mod_set_adaptive_display_aspect(c.num, c.den)
                              : psx_mod_set_fixed_display_aspect(c.num, c.den);
        });
        EXPECT_EQ(l.result, c.accepted);
        // Accepted calls log to standard output and refused ones to standard error; the line after
        // this checks that the other stream stayed empty.
        EXPECT_EQ(c.accepted ? l.out : l.err, c.line);
        EXPECT_EQ(c.accepted ? l.err : l.out, "");
        if (!c.accepted) {
            EXPECT_EQ(g_video_aspect_num, 4);
            // A refused call must not have written part of its values.
            EXPECT_EQ(g_ws_adaptive_view, !c.adaptive);
        } else if (c.adaptive) {
            EXPECT_TRUE(g_ws_adaptive_view);
            EXPECT_EQ(g_ws_adaptive_max_num, static_cast<int>(c.num));
            EXPECT_EQ(g_ws_adaptive_max_den, static_cast<int>(c.den));
        } else {
            EXPECT_FALSE(g_ws_adaptive_view);
            EXPECT_EQ(g_video_aspect_num, static_cast<int>(c.num));
            EXPECT_EQ(g_video_aspect_den, static_cast<int>(c.den));
        }
    }
    // The debug form re-evaluates the projection at once.
    reset();
    // A leftover mode to be overwritten. The game has not started, so the refresh inside the call
    // disengages and leaves -1, where an engaged one would have stored 2 for native wide.
    g_ws_projection_mode = 2;
    EXPECT_EQ(logged([] { return psx_debug_display_aspect(16, 9, 0); }).result, 1);
    EXPECT_EQ(g_video_aspect_num, 16);
    EXPECT_EQ(g_ws_projection_mode, -1);  // disengaged: the game has not started
    EXPECT_EQ(logged([] { return psx_debug_display_aspect(3, 4, 0); }).result, 0);
}

// The rows cover both ends of the range, 60 and 1000, the values just outside, and 0 for uncapped.
// The vsync column stays 1 for 60 and for refusals and falls to 0 for the other accepted rates.
TEST_F(PluginPresentation, NativeVblankRate) {
    struct Case {
        u32 rate;
        int accepted;
        double period;
        int vsync;
        const char* line;
    } cases[] = {
        {60, 1, 1000.0 / 60, 1, "halcyne: mod selected native guest VBlank pacing at 60 FPS (16.6667 ms/frame)\n"},
        {59, 0, k_ntsc_frame_period_ms, 1, "halcyne: mod rejected invalid native VBlank rate 59 FPS\n"},
        {1001, 0, k_ntsc_frame_period_ms, 1, "halcyne: mod rejected invalid native VBlank rate 1001 FPS\n"},
        {0, 1, 0.0, 0, "halcyne: mod selected uncapped native guest VBlank pacing\n"},
        {120, 1, 1000.0 / 120, 0, "halcyne: mod selected native guest VBlank pacing at 120 FPS (8.3333 ms/frame)\n"},
        {1000, 1, 1.0, 0, "halcyne: mod selected native guest VBlank pacing at 1000 FPS (1.0000 ms/frame)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        const Logged l = logged([&] { return psx_mod_set_native_vblank_rate(c.rate); });
        EXPECT_EQ(l.result, c.accepted);
        EXPECT_EQ(c.accepted ? l.out : l.err, c.line);
        EXPECT_EQ(g_mod_native_vblank_rate, c.accepted ? 1 : 0);
        // A refused rate must leave the NTSC period in both variables, so one expected value
        // serves both checks in every row.
        EXPECT_DOUBLE_EQ(g_frame_period_ms, c.period);
        EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, c.period);
        EXPECT_EQ(g_video_vsync, c.vsync);
    }
    // The settings keep reporting the player's own vsync while the plugin holds it off.
    reset();
    // A value other than the default baseline of 1, so the final check proves that the player's
    // choice was copied and not just the initial value reported.
    g_video_vsync = -1;
    logged([] { return psx_mod_set_native_vblank_rate(0); });
    EXPECT_EQ(g_video_vsync, 0);
    // The applied record is read after this call, while the live vsync is still 0; it must give
    // the saved -1.
    psx_video_machine_start_reset();
    EXPECT_EQ(psx_video_applied().vsync, -1);
}

// The rows run in order with no reset between them, and the checks after the loop read what the
// last accepted call of each kind left. Moving, adding or removing a row can change those
// expectations.
TEST_F(PluginPresentation, BlendingSkippingAndArtwork) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        int (*call)();
        int accepted;
        const char* line;
    } cases[] = {
        {"interp 144", [] { return psx_mod_set_frame_interpolation(144); }, 1,
         "halcyne: mod selected presentation-only temporal blending at 144 presents/s; guest timing remains stock (no "
         "motion vectors)\n"},
        {"interp 0", [] { return psx_mod_set_frame_interpolation(0); }, 1,
         "halcyne: mod selected display-refresh presentation-only temporal blending; guest timing remains stock (no "
         "motion vectors)\n"},
        {"interp 59", [] { return psx_mod_set_frame_interpolation(59); }, 0,
         "halcyne: mod rejected invalid interpolated frame rate 59 FPS\n"},
        {"blend 0", [] { return psx_mod_set_frame_interpolation_blend(0); }, 1,
         "halcyne: frame-interpolation blend = linear crossfade\n"},
        {"blend 1", [] { return psx_mod_set_frame_interpolation_blend(1); }, 1,
         "halcyne: frame-interpolation blend = motion-adaptive clarity\n"},
        {"blend 2", [] { return psx_mod_set_frame_interpolation_blend(2); }, 1,
         "halcyne: frame-interpolation blend = hold (render passes supply in-between frames)\n"},
        {"blend 3", [] { return psx_mod_set_frame_interpolation_blend(3); }, 0,
         "halcyne: mod rejected invalid frame-interpolation blend 3\n"},
        {"source 1", [] { return psx_mod_set_frame_interpolation_source(1); }, 1,
         "halcyne: frame-interpolation source = guest frame flips\n"},
        {"source 0", [] { return psx_mod_set_frame_interpolation_source(0); }, 1,
         "halcyne: frame-interpolation source = every guest VBlank\n"},
        {"source 2", [] { return psx_mod_set_frame_interpolation_source(2); }, 0,
         "halcyne: mod rejected invalid frame-interpolation source 2\n"},
        {"skip 1", [] { return psx_mod_set_auto_skip_fmv(1); }, 1, "halcyne: mod enabled automatic FMV skipping\n"},
        {"skip 0", [] { return psx_mod_set_auto_skip_fmv(0); }, 1, "halcyne: mod disabled automatic FMV skipping\n"},
        {"skip -1", [] { return psx_mod_set_auto_skip_fmv(-1); }, 0,
         "halcyne: mod rejected invalid auto-skip-FMV value -1\n"},
        {"bezel", [] { return psx_mod_set_bezel_artwork("art/bezel.png"); }, 1,
         "halcyne: mod selected bezel artwork art/bezel.png\n"},
        {"bezel empty", [] { return psx_mod_set_bezel_artwork(""); }, 0,
         "halcyne: mod rejected empty bezel artwork path\n"},
        {"bezel null", [] { return psx_mod_set_bezel_artwork(nullptr); }, 0,
         "halcyne: mod rejected empty bezel artwork path\n"},
        {"hud 1", [] { return psx_mod_set_widescreen_hud_size(1); }, 1, ""},
        {"hud 2", [] { return psx_mod_set_widescreen_hud_size(2); }, 0, ""},
    };
    // The HUD rows expect an empty line because that setter logs nothing for either outcome, so
    // their result code is the real check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Logged l = logged(c.call);
        EXPECT_EQ(l.result, c.accepted);
        EXPECT_EQ(c.accepted ? l.out : l.err, c.line);
        EXPECT_EQ(c.accepted ? l.err : l.out, "");
    }
    // What the accepted calls left behind.
    EXPECT_EQ(g_video_renderer, 1);
    // The forced renderer is the mods layer's, so the record names the renderer that runs.
    EXPECT_EQ(settings().video.renderer, 1);
    EXPECT_EQ(settings_source_of(SettingId::video_renderer), SettingsLayer::mods);
    // Turned off by the interpolation rows; the artwork rows force the renderer but leave vsync
    // alone.
    EXPECT_EQ(g_video_vsync, 0);
    EXPECT_EQ(g_frame_interpolation, 1);
    // 144 was stored first, then 0 replaced it, and the refused 59 changed nothing.
    EXPECT_EQ(g_frame_interpolation_fps, 0);
    EXPECT_EQ(g_frame_interpolation_blend, 2);
    EXPECT_EQ(g_frame_interpolation_source, 0);
    EXPECT_EQ(g_auto_skip_fmv, 0);
    // The empty and null paths came after the valid one and must not have cleared it.
    EXPECT_EQ(g_bezel_path, "art/bezel.png");

    // Each variable starts with a value different from the one expected, so a field that was never
    // written shows up as a failure.
    int skip = -1, hold = -1;
    u32 table = 1, movie = 1;
    const char* path = nullptr;
    g_fmv_skip_total_table = 0x80012340;
    debug_get_fmv_config(&skip, &table, &movie, &hold, &path);
    EXPECT_EQ(skip, 0);
    EXPECT_EQ(table, 0x80012340u);
    EXPECT_EQ(movie, 0u);
    EXPECT_EQ(hold, 4);
    EXPECT_STREQ(path, "(null)");
    g_active_config_path = "/games/x/game.toml";
    // Null pointers skip their field, so a caller can ask for the path alone.
    debug_get_fmv_config(nullptr, nullptr, nullptr, nullptr, &path);
    EXPECT_STREQ(path, "/games/x/game.toml");
    // reset() does not touch this address, so the test puts it back itself.
    g_fmv_skip_total_table = 0;
}

// The five inputs after the aspect are, in order, native_wide, forced_local, local_view_only and
// split_wide flags applied to the rules in priority order. 8:6 equals 4:3 by ratio, so it yields
// mode 0 even with split_wide set, and it keeps its unreduced terms.
TEST_F(PluginPresentation, ProjectionTarget) {
    struct Case {
        WsProjectionInputs in;
        WsProjection want;
    } cases[] = {
        {{4, 3, true, false, false, false}, {0, 4, 3}},
        {{8, 6, false, false, false, true}, {0, 8, 6}},
        {{16, 9, true, false, false, false}, {2, 16, 9}},
        {{16, 9, false, false, false, false}, {1, 16, 9}},
        {{16, 9, false, false, true, false}, {0, 16, 9}},
        {{16, 9, true, true, false, false}, {1, 16, 9}},
        // Split-screen netplay: each half is twice as wide.
        {{16, 9, true, true, false, true}, {1, 32, 9}},
        {{21, 9, false, false, false, true}, {1, 14, 3}},
    };
    for (const Case& c : cases) {
        const WsProjection t = ws_projection_target(c.in);
        EXPECT_EQ(t.mode, c.want.mode) << c.in.num << ":" << c.in.den;
        EXPECT_EQ(t.num, c.want.num) << c.in.num << ":" << c.in.den;
        EXPECT_EQ(t.den, c.want.den) << c.in.num << ":" << c.in.den;
    }
}

// The field-of-view rows run before the game starts, so they also show that the scale is applied
// while the projection is disengaged.
TEST_F(PluginPresentation, RefreshAppliesFieldOfViewAndEngagement) {
    struct Case {
        double fov;
        u32 h_in, h_out;
    } cases[] = {
        {1.25, 1000, 800},  // the coprocessor gets 1000:1250
        {1.0, 1000, 1000}, {0.0, 1000, 1000}, {-2.0, 1000, 1000}, {NAN, 1000, 1000}, {0.5, 1000, 2000},
    };
    for (const Case& c : cases) {
        g_fov_scale = c.fov;
        refresh_widescreen_projection();
        // The effective distance is the input divided by the scale: 1000 * 1000 / 1250 = 800, and
        // a scale of 0.5 gives 1000 * 1000 / 500 = 2000. Zero, negative and NaN scales count as 1.
        EXPECT_EQ(gte_effective_h(c.h_in), c.h_out) << c.fov;
    }

    // During boot the projection is disengaged; once the game runs it follows the aspect.
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    // Raised again because the first refresh in the loop above already cleared it.
    g_ws_engaged = true;
    refresh_widescreen_projection();
    EXPECT_FALSE(g_ws_engaged);
    EXPECT_EQ(g_ws_projection_mode, -1);

    fntrace_restore_game_started(1);
    // The start of the game does not engage the projection by itself here; the flag must be set
    // again or the refresh returns before it computes a target.
    g_ws_engaged = true;
    // With native wide off, 16:9 falls through to mode 1, where the coprocessor itself is widened.
    g_ws_native_wide = false;
    refresh_widescreen_projection();
    EXPECT_TRUE(g_ws_engaged);
    EXPECT_EQ(g_ws_projection_mode, 1);
    EXPECT_EQ(g_ws_projection_num, 16);
    EXPECT_EQ(g_ws_projection_den, 9);

    psx_ws_set_native_wide(1);
    EXPECT_EQ(psx_ws_get_native_wide(), 1);
    EXPECT_EQ(g_ws_projection_mode, 2);
    // The same value again still re-configures: the mode is forced to -1 first.
    g_ws_projection_mode = 7;
    // Mode 7 is no real target, so reading 2 afterwards proves that this call stored a fresh one.
    psx_ws_set_native_wide(1);
    EXPECT_EQ(g_ws_projection_mode, 2);

    PsxVideoConfigTelemetry t{};
    psx_video_config_telemetry(&t);
    EXPECT_EQ(t.aspect_num, 16);
    EXPECT_EQ(t.aspect_den, 9);
    EXPECT_EQ(t.widescreen, 1);
    // A null target must be tolerated; the test passes if the call returns.
    psx_video_config_telemetry(nullptr);
}

}  // namespace
