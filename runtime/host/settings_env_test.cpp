// The environment's overrides through the one reader: each variable's accepted form, what it says
// of a text it refuses (or its silence), and its place over game.toml's value of the same row.
#include "runtime/host/settings_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/host/setting_words.h"
#include "runtime/session/test/session_test_util.h"

namespace {

// A row's value in a record, as text.
std::string value_text(const Settings& s, SettingId id) {
    char b[64];
    if (const bool* v = setting_field<bool>(s, id)) return *v ? "true" : "false";
    if (const i32* v = setting_field<i32>(s, id)) return std::to_string(*v);
    if (const u32* v = setting_field<u32>(s, id)) return std::to_string(*v);
    if (const float* v = setting_field<float>(s, id)) return std::snprintf(b, sizeof b, "%g", *v), b;
    if (const double* v = setting_field<double>(s, id)) return std::snprintf(b, sizeof b, "%g", *v), b;
    if (const std::string* v = setting_field<std::string>(s, id)) return *v;
    return "?";
}

class SettingsEnv : public ::testing::Test {
protected:
    void SetUp() override { settings_reset(); }
    void TearDown() override { settings_reset(); }
};

TEST_F(SettingsEnv, EachVariableByItsRowsKindOverGameTomlsValue) {
    struct Case {
        SettingId id;
        const char* text;  // nullptr: unset
        const char* want;  // the command-line layer's value, nullptr when it states none
        const char* out;   // what standard output says ("" silence)
        const char* err;   // what standard error says
    } const cases[] = {
        {SettingId::render_antialiasing_mode, "fxaa_hq", "2", "", ""},
        {SettingId::render_antialiasing_mode, "FXAA", nullptr,
         "halcyne: PSX_AA_MODE=FXAA not understood (off, fxaa, fxaa_hq)\n", ""},
        {SettingId::render_dithering, "0", "0", "", ""},
        {SettingId::render_dithering, "x1", nullptr, "halcyne: PSX_DITHERING=x1 not understood (0 off, 1 native, 2 fine)\n",
         ""},
        {SettingId::render_dithering, "", nullptr, "halcyne: PSX_DITHERING= not understood (0 off, 1 native, 2 fine)\n",
         ""},
        {SettingId::render_texture_filtering, "3", "3", "", ""},
        // The number it begins with is still taken, with the line.
        {SettingId::render_texture_filtering, "1x", "1",
         "halcyne: PSX_TEXTURE_FILTER=1x not understood (0 nearest, 1 bilinear, 3 xbr)\n", ""},
        {SettingId::render_texture_filtering, "bilinear", "0",
         "halcyne: PSX_TEXTURE_FILTER=bilinear not understood (0 nearest, 1 bilinear, 3 xbr)\n", ""},
        {SettingId::render_texture_filtering, "", nullptr,
         "halcyne: PSX_TEXTURE_FILTER= not understood (0 nearest, 1 bilinear, 3 xbr)\n", ""},
        {SettingId::render_internal_resolution, "1080p", "1080", "", ""},
        {SettingId::render_internal_resolution, "960", "960", "", ""},
        {SettingId::render_internal_resolution, "huge", nullptr,
         "halcyne: PSX_INTERNAL_RESOLUTION=huge not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or "
         "lines)\n",
         ""},
        {SettingId::render_dynamic_resolution_min, "720p", "720", "", ""},
        {SettingId::render_dynamic_resolution_min, "x", nullptr,
         "halcyne: PSX_DYNRES_MIN=x not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines)\n", ""},
        {SettingId::render_supersample, "1.5x", "1500", "", ""},
        {SettingId::render_supersample, "5", nullptr, "halcyne: PSX_SUPERSAMPLE=5 not understood (1.0..4.0)\n", ""},
        {SettingId::render_dynamic_resolution, "1", "true", "", ""},
        {SettingId::render_dynamic_resolution, "0", "false", "", ""},
        {SettingId::render_dynamic_resolution, "", "false", "", ""},
        {SettingId::render_post_shader, "fx/a.glsl", "fx/a.glsl", "", ""},
        {SettingId::render_post_shader, "", "", "", ""},  // set and empty: no chain
        {SettingId::render_bloom, "1.5", "1.5", "", ""},
        {SettingId::render_bloom, "9", "2", "", ""},
        {SettingId::render_bloom, "abc", "0", "", ""},
        {SettingId::render_bloom, "", nullptr, "", ""},
        {SettingId::video_smooth_60fps, "1", "true", "", ""},
        {SettingId::video_smooth_60fps, "yes", nullptr, "", "halcyne: PSX_SMOOTH_60FPS=\"yes\" not understood; ignored\n"},
        {SettingId::video_smooth_60fps, "", nullptr, "", ""},
        {SettingId::machine_hle_scheduler, "0", "false", "", ""},
        {SettingId::machine_hle_scheduler, "yes", "true", "", ""},
        {SettingId::machine_hle_scheduler, "", nullptr, "", ""},
        // The threads and frame generation: switches, and the method's words.
        {SettingId::video_render_thread, "yes", "true", "", ""},
        {SettingId::video_present_thread, "0", "false", "", ""},
        {SettingId::video_frame_generation, "", "false", "", ""},
        {SettingId::video_frame_generation_method, "reprojection", "1", "", ""},
        {SettingId::video_frame_generation_method, "warp", nullptr, "",
         "halcyne: PSX_FRAME_GEN_METHOD=warp ignored (redraw|reprojection)\n"},
        {SettingId::video_frame_generation_method, "", nullptr, "", ""},
        // A real of settings.toml's rows: the whole text, above its low bound.
        {SettingId::video_fov_scale, "1.25", "1.25", "", ""},
        {SettingId::video_fov_scale, "0", nullptr, "",
         "halcyne: PSX_GTE_FOV_SCALE=\"0\" ignored (must be a number > 0 and <= 8)\n"},
        // The render rows' reals: the number the text begins with, inside the range, in silence.
        {SettingId::render_scanline_strength, "0.75x", "0.75", "", ""},
        {SettingId::render_scanline_strength, "1.5", nullptr, "", ""},
        {SettingId::render_antialiasing_mode, nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        const SettingInfo& info = setting_info(c.id);
        ASSERT_NE(info.env, nullptr) << info.name;
        const std::string label = std::string(info.env) + "=" + (c.text ? "\"" + std::string(c.text) + "\"" : "(unset)");
        SCOPED_TRACE(label);
        settings_reset();
        // The title states the row at its default; the environment's value goes over it.
        settings_layer(SettingsLayer::game_toml).put_from(c.id, Settings{});
        halcyne_test::EnvScope env;
        env.set(info.env, c.text ? std::optional<std::string>(c.text) : std::nullopt);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool stated = settings_read_env(c.id);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        settings_commit();
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(stated, c.want != nullptr);
        if (c.want) {
            EXPECT_EQ(settings_source_of(c.id), SettingsLayer::command_line);
            EXPECT_EQ(value_text(settings(), c.id), c.want);
        } else {
            EXPECT_EQ(settings_source_of(c.id), SettingsLayer::game_toml) << "the title's value stays";
        }
    }
}

TEST_F(SettingsEnv, AReadDropsWhatAnEarlierReadStated) {
    halcyne_test::EnvScope env;
    env.set("PSX_AA_MODE", "fxaa");
    ASSERT_TRUE(settings_read_env(SettingId::render_antialiasing_mode));
    for (const std::optional<std::string>& again : {std::optional<std::string>("smaa"), std::optional<std::string>()}) {
        env.set("PSX_AA_MODE", again);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(settings_read_env(SettingId::render_antialiasing_mode));
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(settings_layer_values(SettingsLayer::command_line).states(SettingId::render_antialiasing_mode));
    }
    // A row without a variable is never stated.
    EXPECT_FALSE(settings_read_env(SettingId::video_renderer));
}

// Every row with a variable has a kind the reader has a rule for: one of a few plain texts is
// taken, so a row given a variable and a kind without a rule is caught here.
TEST_F(SettingsEnv, EveryVariableHasARule) {
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        const SettingInfo& info = setting_info(id);
        if (!info.env) continue;
        SCOPED_TRACE(info.name);
        halcyne_test::EnvScope env;
        bool taken = false;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (const char* text : {"1", "0", "2", "0.5", "off"}) {
            env.set(info.env, text);
            taken = taken || settings_read_env(id);
        }
        for (const HalcyneV4::SettingWord& w : HalcyneV4::setting_kind_words(info.kind)) {
            env.set(info.env, w.text);
            taken = taken || settings_read_env(id);
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(taken);
    }
}

}  // namespace
