/*
 * Checks the launcher model's video side through its C-style functions, with no window or drawing.
 * Each test builds a model, sets the offer flags, settings or provider it needs, then calls cycle,
 * set, toggle or label functions and compares the settings and texts that result. The offer flags
 * matter throughout: several tests make the same call before and after raising one, to show that a
 * choice not offered leaves the setting alone. Out-of-range starting values are used on purpose,
 * so the tests also pin how each setting is brought back into its list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// A bare model starts with its offers down, so a test has to raise the flag of each feature it
// wants to exercise.
std::unique_ptr<LauncherModel> video_test_model() { return std::make_unique<LauncherModel>(); }

TEST(LauncherVideo, VsyncCycleSetAndLabels) {
    // Without VRR the walk is 1, 2, 3 and back to 1; with it, 4 comes after 3. A value outside the
    // walk lands where 1 would: 0 and 9 go to 2, and so does 4 while VRR is not offered.
    struct Case {
        bool vrr;
        int from, cycled;
    } cases[] = {{false, 0, 2}, {false, 9, 2}, {false, 1, 2}, {false, 2, 3}, {false, 3, 1}, {false, 4, 2},
                 {true, 0, 2},  {true, 3, 4},  {true, 4, 1},  {true, 5, 2}};
    for (const Case& c : cases) {
        auto m = video_test_model();
        m->offers_vsync = true;
        m->offers_vrr = c.vrr;
        m->settings.vsync = c.from;
        launcher_model_cycle_vsync(m.get());
        EXPECT_EQ(m->settings.vsync, c.cycled) << c.vrr << " " << c.from;
    }
    auto m = video_test_model();
    m->settings.vsync = 1;
    launcher_model_cycle_vsync(m.get());  // not offered
    EXPECT_EQ(m->settings.vsync, 1);
    m->offers_vsync = true;
    // Mode 4 is refused rather than clamped while VRR is not offered, so the setting stays at 1
    // and does not become 3.
    launcher_model_set_vsync(m.get(), 4);
    EXPECT_EQ(m->settings.vsync, 1);
    m->offers_vrr = true;
    launcher_model_set_vsync(m.get(), 4);
    EXPECT_STREQ(launcher_model_vsync_label(m.get()), "VRR");
    // The toggle knows only two ends: from VRR it goes to Off, and from Off to On, so it never
    // returns to VRR by itself.
    launcher_model_toggle_vsync(m.get());
    EXPECT_STREQ(launcher_model_vsync_label(m.get()), "Off");
    launcher_model_toggle_vsync(m.get());
    EXPECT_STREQ(launcher_model_vsync_label(m.get()), "On");
    // A null model is a valid argument for the label and reads as "On".
    EXPECT_STREQ(launcher_model_vsync_label(nullptr), "On");
}

TEST(LauncherVideo, AspectCycleFollowsTheMask) {
    // Bit n of the mask offers aspect n, and aspect 0 is available without a bit. Mask 4 is bit 2
    // alone, so the walk from 0 is 2, 0, 2; mask 6 has bits 1 and 2 and gives 1, 2, 0; mask 0
    // leaves nowhere to go.
    struct Case {
        int mask;
        std::vector<int> walk;  // from 0
    } cases[] = {{4, {2, 0, 2}}, {2, {1, 0, 1}}, {6, {1, 2, 0}}, {0, {0, 0}}};
    for (const Case& c : cases) {
        auto m = video_test_model();
        m->aspect_mask = c.mask;
        for (int want : c.walk) {
            launcher_model_cycle_aspect(m.get());
            EXPECT_EQ(m->settings.display_aspect, want) << "mask " << c.mask;
        }
    }
    // Adaptive view in fullscreen holds the aspect; windowed it cycles.
    auto m = video_test_model();
    m->aspect_mask = 2;
    m->offers_adaptive_view = true;
    m->settings.adaptive_view = 1;
    m->settings.fullscreen = 1;
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.display_aspect, 0);
    m->settings.fullscreen = 0;
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.display_aspect, 1);
    // With mask 2 the offer check accepts 0 and 1 and turns down 2 and 3, matching what the cycle
    // would visit.
    EXPECT_TRUE(launcher_model_aspect_offered(m.get(), 0));
    EXPECT_TRUE(launcher_model_aspect_offered(m.get(), 1));
    EXPECT_FALSE(launcher_model_aspect_offered(m.get(), 2));
    EXPECT_FALSE(launcher_model_aspect_offered(m.get(), 3));
}

TEST(LauncherVideo, ViewModeWalksNativeWidescreenAdaptive) {
    auto m = video_test_model();
    m->offers_widescreen = true;
    m->offers_adaptive_view = true;
    std::vector<std::string> seen;
    // The label is taken before each step, so the fourth entry shows that three steps bring the
    // walk back to its start.
    for (int i = 0; i < 4; ++i) {
        seen.push_back(launcher_model_view_mode_label(m.get()));
        launcher_model_cycle_view_mode(m.get());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Native", "16:9 fixed", "Adaptive", "Native"}));

    // With a mask: the allowed aspects, then adaptive.
    m = video_test_model();
    // offers_widescreen stays off here: the mask alone supplies the aspects. It also changes the
    // wording, as aspect 0 now reads "4:3 (Native)" instead of "Native".
    m->aspect_mask = 4;
    m->offers_adaptive_view = true;
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        seen.push_back(launcher_model_view_mode_label(m.get()));
        launcher_model_cycle_view_mode(m.get());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"4:3 (Native)", "21:9 (Ultrawide)", "Adaptive", "4:3 (Native)"}));
}

TEST(LauncherVideo, WindowScaleSizeAndFullscreen) {
    auto m = video_test_model();
    // The height in the label is worked out from width and aspect and rounded down: 1280 * 9 / 21
    // is 548.57, shown as 548. Width 0 is labelled as 960, and aspect -1 as 4:3, hence 1920 by
    // 1440.
    struct Size {
        int width, aspect;
        const char* label;
    } sizes[] = {{1280, 0, "1280 \xC3\x97 960"},
                 {1280, 1, "1280 \xC3\x97 720"},
                 {1280, 2, "1280 \xC3\x97 548"},
                 {0, 0, "960 \xC3\x97 720"},
                 {1920, -1, "1920 \xC3\x97 1440"}};
    for (const Size& s : sizes) {
        m->settings.window_width = s.width;
        m->settings.display_aspect = s.aspect;
        EXPECT_STREQ(launcher_model_window_size_label(m.get()), s.label);
    }
    // A width between two steps moves up to the next one, 1000 to 1280, while the largest wraps to
    // 960.
    m->settings.window_width = 1000;
    launcher_model_cycle_window_size(m.get());
    EXPECT_EQ(m->settings.window_width, 1280);
    m->settings.window_width = 1920;
    launcher_model_cycle_window_size(m.get());
    EXPECT_EQ(m->settings.window_width, 960);

    // Cycling wraps from 6 to 1, but setting clamps: 0 becomes 1 and 9 becomes 6.
    m->settings.window_scale = 6;
    launcher_model_cycle_scale(m.get());
    EXPECT_EQ(m->settings.window_scale, 1);
    launcher_model_set_scale(m.get(), 0);
    EXPECT_STREQ(launcher_model_scale_label(m.get()), "1x");
    launcher_model_set_scale(m.get(), 9);
    EXPECT_EQ(m->settings.window_scale, 6);

    // A negative mode cycles as if it were Off, so -3 leads to Borderless. A mode past the end,
    // such as 7, cycles to 0.
    m->settings.fullscreen = -3;
    launcher_model_cycle_fullscreen(m.get());
    EXPECT_STREQ(launcher_model_fullscreen_label(m.get()), "Borderless");
    launcher_model_cycle_fullscreen(m.get());
    EXPECT_STREQ(launcher_model_fullscreen_label(m.get()), "Exclusive");
    launcher_model_cycle_fullscreen(m.get());
    EXPECT_STREQ(launcher_model_fullscreen_label(m.get()), "Off");
    m->settings.fullscreen = 7;
    launcher_model_cycle_fullscreen(m.get());
    EXPECT_EQ(m->settings.fullscreen, 0);
}

TEST(LauncherVideo, RestoreDefaultsBringsTheBlockIntoRange) {
    // Defaults are corrected while they are copied: depth 75 becomes 50, interval 30 or 7 becomes
    // 15, and run-ahead is held between 0 and 4. The last row is already valid and has to come
    // through unchanged.
    struct Case {
        int depth, interval, run_ahead;
        int want_depth, want_interval, want_run_ahead;
    } cases[] = {{75, 30, 9, 50, 15, 4}, {150, 7, -2, 150, 15, 0}, {200, 12, 3, 200, 12, 3}};
    for (const Case& c : cases) {
        auto m = video_test_model();
        m->defaults.rewind_depth = c.depth;
        m->defaults.rewind_interval = c.interval;
        m->defaults.run_ahead = c.run_ahead;
        m->defaults.window_scale = 3;
        // Differs from the default of 3, so a restore that wrongly ran without defaults would
        // show.
        m->settings.window_scale = 5;
        launcher_model_request_restore_defaults(m.get());
        EXPECT_FALSE(m->restore_confirm_open);  // no defaults yet
        launcher_model_restore_defaults(m.get());
        EXPECT_EQ(m->settings.window_scale, 5);
        m->has_defaults = true;
        // The request only opens the question; the restore itself copies the values and closes it
        // again.
        launcher_model_request_restore_defaults(m.get());
        EXPECT_TRUE(m->restore_confirm_open);
        launcher_model_restore_defaults(m.get());
        EXPECT_FALSE(m->restore_confirm_open);
        EXPECT_EQ(m->settings.window_scale, 3);
        EXPECT_EQ(m->settings.rewind_depth, c.want_depth);
        EXPECT_EQ(m->settings.rewind_interval, c.want_interval);
        EXPECT_EQ(m->settings.run_ahead, c.want_run_ahead);
    }
}

TEST(LauncherVideo, ShaderPathMovesToTheHardwareRenderer) {
    // The renderer is found by its id and not by position in a fixed list: "gl" sits at index 1
    // here, which is where a shader path is expected to lead.
    static const char* const ids[] = {"soft", "gl", "vk"};
    auto m = video_test_model();
    m->offers_shader = true;
    m->offers_renderer_choice = true;
    m->renderer_ids = ids;
    m->renderer_count = 3;
    launcher_model_set_renderer(m.get(), 2);
    EXPECT_STREQ(launcher_model_renderer_id(m.get()), "vk");
    // An empty path is no shader, so the chosen renderer and the output method both stay as they
    // were.
    launcher_model_set_shader_path(m.get(), "");
    EXPECT_EQ(m->settings.renderer_index, 2);
    EXPECT_EQ(m->settings.output_method, 0);
    // A real path overrides the choice of "vk": renderer index, renderer id and output method move
    // together.
    launcher_model_set_shader_path(m.get(), "/shaders/crt.glsl");
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_EQ(m->settings.output_method, 2);
    EXPECT_STREQ(m->settings.renderer_id, "gl");
    // Clearing the path is not the reverse of setting it. Renderer 0 stays selected and the output
    // method remains 2.
    launcher_model_set_renderer(m.get(), 0);
    launcher_model_clear_shader_path(m.get());
    EXPECT_STREQ(m->settings.shader_path, "");
    EXPECT_EQ(m->settings.renderer_index, 0);
    EXPECT_EQ(m->settings.output_method, 2);
    // Not offered: nothing changes.
    m->offers_shader = false;
    launcher_model_set_shader_path(m.get(), "/x");
    EXPECT_STREQ(m->settings.shader_path, "");
}

TEST(LauncherVideo, InternalResolutionListing) {
    static const char* const labels[] = {"1x", "2x", "4x"};
    static const i32 values[] = {1, 2, 4};
    auto m = video_test_model();
    m->offers_internal_resolution = true;
    m->resolution_labels = labels;
    m->resolution_values = values;
    m->resolution_count = 3;
    // The setting stores a value, not an index. As 3 is not among 1, 2 and 4, the index is -1 and
    // the label empty until the apply step replaces it with 1.
    m->settings.internal_resolution = 3;
    EXPECT_EQ(launcher_model_internal_resolution_index(m.get()), -1);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "");
    launcher_model_apply_internal_resolution_settings(m.get());
    EXPECT_EQ(m->settings.internal_resolution, 1);
    // This setter takes an index: 2 selects the value 4. Index 3 lies past the list and the value
    // stays 4.
    launcher_model_set_internal_resolution(m.get(), 2);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "4x");
    launcher_model_set_internal_resolution(m.get(), 3);
    EXPECT_EQ(m->settings.internal_resolution, 4);
    EXPECT_STREQ(launcher_model_internal_resolution_label_at(m.get(), -1), "");
    // Withdrawing the offer makes the count 0 even though the lists are still attached.
    m->offers_internal_resolution = false;
    EXPECT_EQ(launcher_model_internal_resolution_count(m.get()), 0);
}

// Receives each label with its length; the context is the caller's vector. The text is copied at
// once, so the label function may reuse its buffer for the next one.
void video_test_collect(const char* text, void* context, size_t length) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
}

TEST(LauncherVideo, EachCycleLabelWalksACopy) {
    auto m = video_test_model();
    std::vector<std::string> got;
    EXPECT_EQ(launcher_model_each_cycle_label(m.get(), launcher_model_cycle_aa, launcher_model_aa_label,
                                              video_test_collect, &got),
              4);
    EXPECT_EQ(got, (std::vector<std::string>{"Off", "2x", "4x", "8x"}));
    got.clear();
    // 3 is not part of the cycle and reads as "On". The walk reports it first, then goes through
    // the four regular labels and stops when "Off" comes round again, so the count is 5 and not 4.
    m->settings.antialiasing = 3;
    EXPECT_EQ(launcher_model_each_cycle_label(m.get(), launcher_model_cycle_aa, launcher_model_aa_label,
                                              video_test_collect, &got),
              5);
    EXPECT_EQ(got, (std::vector<std::string>{"On", "Off", "2x", "4x", "8x"}));
    // The model itself has not moved, though the cycle function ran several times.
    EXPECT_EQ(m->settings.antialiasing, 3);
    EXPECT_EQ(launcher_model_each_cycle_label(m.get(), nullptr, launcher_model_aa_label, video_test_collect, &got), 0);
    // A cycle that never repeats stops at 64.
    got.clear();
    m->settings.interpolation_fps = 0;
    // Each step raises run_ahead, so no label repeats and only the limit can end the walk.
    EXPECT_EQ(launcher_model_each_cycle_label(
                  m.get(), [](LauncherModel* p) { ++p->settings.run_ahead; },
                  [](const LauncherModel* p) {
                      // Static, because the returned pointer is read after the lambda has ended.
                      static char s[16];
                      std::snprintf(s, sizeof s, "%d", p->settings.run_ahead);
                      return static_cast<const char*>(s);
                  },
                  video_test_collect, &got),
              64);
}

TEST(LauncherVideo, BuiltInScreenKindsCycleAndClamp) {
    auto m = video_test_model();
    m->profile = &kSystemProfilePsx;  // no screen-type names of its own
    std::vector<std::string> got;
    EXPECT_EQ(launcher_model_each_cycle_label(m.get(), launcher_model_cycle_screen_kind,
                                              launcher_model_screen_kind_label, video_test_collect, &got),
              4);
    EXPECT_EQ(got, (std::vector<std::string>{"Raw", "CRT", "Composite", "Trinitron"}));
    EXPECT_EQ(launcher_model_screen_kind_count(m.get()), 4);
    // Looking up a name clamps to the list: 9 gives the last entry and -1 the first.
    EXPECT_STREQ(launcher_model_screen_kind_name(m.get(), 9), "Trinitron");
    EXPECT_STREQ(launcher_model_screen_kind_name(m.get(), -1), "Raw");
    launcher_model_set_screen_kind(m.get(), 3);
    EXPECT_EQ(m->settings.screen_kind, 0);  // not offered
    m->offers_screen_kind = true;
    launcher_model_set_screen_kind(m.get(), 7);
    EXPECT_EQ(m->settings.screen_kind, 3);
}

TEST(LauncherVideo, RendererNormalisationAndLabels) {
    static const char* const labels[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
    // The lambda edits the C structures the model is built from, so this covers the import path: a
    // stored index of 7 with three renderers comes out as 1.
    auto m = launcher_test_model(nullptr, "PLAYSTATION", [](RecompLauncherCGameInfo& game, RecompLauncherCSettings& settings) {
        game.offers_renderer_choice = 1;
        game.renderer_labels = labels;
        game.renderer_count = 3;
        settings.renderer_index = 7;
    });
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "OpenGL (Recommended)");
    EXPECT_EQ(launcher_model_renderer_count(m.get()), 3);
    EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 3), "");
    // With three entries the toggle acts as a cycle, from 1 to 2 and then round to 0.
    launcher_model_toggle_renderer(m.get());
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "Vulkan");
    launcher_model_toggle_renderer(m.get());
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "Software");
    EXPECT_TRUE(launcher_model_renderer_offered(m.get()));
    EXPECT_FALSE(launcher_model_render_pipeline_offered(m.get()));

    // Without any list: the built-in names.
    auto bare = video_test_model();
    bare->settings.renderer_index = 5;
    EXPECT_STREQ(launcher_model_renderer_label(bare.get()), "OpenGL");
    EXPECT_EQ(launcher_model_renderer_count(bare.get()), 2);
}

TEST(LauncherVideo, ViewSwitchTellsTheNetplayHost) {
    // Static, so that the callback can append to it without a capture.
    static std::vector<std::pair<int, int>> s_calls;
    auto m = video_test_model();
    m->netplay_offered = true;
    m->netplay_view_changed = [](int entered, int view) { s_calls.emplace_back(entered, view); };
    m->netplay_entry_pending = true;
    // Only crossing into or out of netplay is reported: 3 enters and gives {1, 3}, 7 is still
    // inside and gives nothing, 10 is refused, and 0 leaves and gives {0, 0}.
    launcher_model_set_view(m.get(), 3);
    launcher_model_set_view(m.get(), 7);
    launcher_model_set_view(m.get(), 10);
    EXPECT_EQ(m->view, 7);
    EXPECT_FALSE(m->netplay_entry_pending);
    launcher_model_set_view(m.get(), 0);
    EXPECT_EQ(s_calls, (std::vector<std::pair<int, int>>{{1, 3}, {0, 0}}));
    // Opening the controller page clamps the player, so 12 becomes 7.
    launcher_model_open_config(m.get(), 12);
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->config_player, 7);
}

TEST(LauncherVideo, VsyncForcedOffByTheFirstEnabledFeature) {
    RecompLauncherCModProvider provider{};
    provider.feature_count = [](void*) { return 3; };
    provider.feature_get = [](void*, int index, RecompLauncherCModFeature* out) {
        // Returning 0 means the entry could not be read, so the search has to go on to index 1.
        // That feature has no name and is reported by its id, "f1", before the named feature at
        // index 2 is considered.
        if (index == 0) return 0;
        std::snprintf(out->feature_id, sizeof out->feature_id, "f%d", index);
        out->enabled = 1;
        out->forces_vsync_off = index >= 1;
        if (index == 2) std::snprintf(out->feature_name, sizeof out->feature_name, "Unlocked frame rate");
        return 1;
    };
    auto m = video_test_model();
    EXPECT_EQ(launcher_model_vsync_forced_off_by(m.get()), nullptr);
    m->mod_provider = &provider;
    EXPECT_STREQ(launcher_model_vsync_forced_off_by(m.get()), "f1");
    // The model holds a pointer to the provider, so removing the entry here takes effect at once
    // and the answer falls back to null.
    provider.feature_get = nullptr;
    EXPECT_EQ(launcher_model_vsync_forced_off_by(m.get()), nullptr);
}

}  // namespace
