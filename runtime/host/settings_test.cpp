// The layers of a run's settings: the highest layer that states a value wins, a value taken back
// falls through to the next layer down, and a commit says what changed.
#include "runtime/host/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Layers belong to the whole process, so they are cleared both before and after each test;
// otherwise a value put by one test would decide what a later one resolves.
class SettingsLayers : public ::testing::Test {
protected:
    void SetUp() override { settings_reset(); }
    void TearDown() override { settings_reset(); }
};

// The defaults layer is left out because a value put there is ignored. The order of this list
// doesn't matter, as the test below compares the enumerators themselves.
constexpr SettingsLayer k_stating_layers[] = {SettingsLayer::game_toml, SettingsLayer::settings_toml,
                                              SettingsLayer::launcher,  SettingsLayer::command_line,
                                              SettingsLayer::mods,      SettingsLayer::netplay,
                                              SettingsLayer::live};

// Runs 21 pairs, one for each choice of two out of the seven layers, and starts each from a reset.
TEST_F(SettingsLayers, EachPairTheHigherWinsAndATakenBackValueFallsThrough) {
    for (SettingsLayer low : k_stating_layers) {
        for (SettingsLayer high : k_stating_layers) {
            // The numeric value of the enumerator is the precedence, so equal and reversed pairs
            // are skipped.
            if (static_cast<int>(high) <= static_cast<int>(low)) continue;
            SCOPED_TRACE(std::string(settings_layer_name(low)) + " under " + settings_layer_name(high));
            settings_reset();
            settings_layer(low).put<SettingId::video_vsync>(0);
            settings_layer(high).put<SettingId::video_vsync>(2);
            settings_layer(low).put<SettingId::launcher_player_name>("low");
            settings_commit();
            EXPECT_EQ(settings().video.vsync, 2);
            EXPECT_EQ(settings_source_of(SettingId::video_vsync), high);
            // A value only the lower layer states still reaches the record.
            EXPECT_EQ(settings().launcher.player_name, "low");

            // Dropping the higher value moves vsync from 2 to the 0 stated below it. The player
            // name was already in force after the first commit, so the launcher section must not
            // be reported this time.
            settings_layer(high).drop(SettingId::video_vsync);
            const SettingsChange change = settings_commit();
            EXPECT_EQ(settings().video.vsync, 0);
            EXPECT_EQ(settings_source_of(SettingId::video_vsync), low);
            EXPECT_TRUE(change.changed(SettingId::video_vsync));
            EXPECT_TRUE(change.changed(SettingSection::video));
            EXPECT_FALSE(change.changed(SettingSection::launcher));

            // With neither layer stating vsync, the built-in default comes back and the source is
            // the defaults layer.
            settings_layer(low).drop(SettingId::video_vsync);
            settings_commit();
            EXPECT_EQ(settings().video.vsync, Settings{}.video.vsync);
            EXPECT_EQ(settings_source_of(SettingId::video_vsync), SettingsLayer::defaults);
        }
    }
}

TEST_F(SettingsLayers, ResolvingIsAPureFunctionOfTheLayers) {
    SettingsValues a, b;
    a.put<SettingId::video_renderer>(2);
    a.put<SettingId::hotkeys_fast_forward_speed>(2.5);
    b.put<SettingId::video_renderer>(0);
    // Position in the array is the precedence, and a null entry is passed over. The renderer is 2
    // in the first layer and 0 in the last, and resolves to 0: a stated zero counts as a value,
    // not as absence.
    const SettingsValues* layers[] = {&a, nullptr, &b};
    const Settings first = settings_resolve(layers, 3);
    const Settings again = settings_resolve(layers, 3);
    EXPECT_EQ(first.video.renderer, 0);
    EXPECT_EQ(first.hotkeys.fast_forward_speed, 2.5);
    for (std::size_t i = 0; i < k_setting_count; ++i)
        EXPECT_TRUE(setting_equal(static_cast<SettingId>(i), first, again)) << setting_info(static_cast<SettingId>(i)).name;
    // The source is the index in the array passed in, cast to the enum, so 2 and 0 here mean
    // positions and not the run's own layers.
    EXPECT_EQ(settings_source(layers, 3, SettingId::video_renderer), static_cast<SettingsLayer>(2));
    EXPECT_EQ(settings_source(layers, 3, SettingId::hotkeys_fast_forward_speed), static_cast<SettingsLayer>(0));
    // The run's own record is untouched by a resolve of other layers.
    EXPECT_EQ(settings().video.renderer, Settings{}.video.renderer);
}

TEST_F(SettingsLayers, ACommitReportsOnlyWhatChanged) {
    settings_layer(SettingsLayer::settings_toml).put<SettingId::controller_p1_deadzone>(100);
    SettingsChange change = settings_commit();
    EXPECT_EQ(change.settings.count(), 1u);
    EXPECT_TRUE(change.changed(SettingSection::controller));
    // The same value stated by a higher layer changes nothing in force.
    settings_layer(SettingsLayer::live).put<SettingId::controller_p1_deadzone>(100);
    // The value in force stays 100 while its source moves up to live: a change reports differing
    // values, not differing sources.
    change = settings_commit();
    EXPECT_FALSE(change.any());
    EXPECT_EQ(settings_source_of(SettingId::controller_p1_deadzone), SettingsLayer::live);
    // The defaults layer never states a value, whatever was put in it.
    settings_layer(SettingsLayer::defaults).put<SettingId::video_window_width>(999);
    settings_commit();
    EXPECT_EQ(settings().video.window_width, Settings{}.video.window_width);
}

TEST(SettingsList, EveryRowHasAUniqueNameAndKeysAndAUsableRange) {
    std::set<std::string> names, user_keys, game_keys, envs;
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        const SettingInfo& info = setting_info(id);
        SCOPED_TRACE(info.name);
        EXPECT_TRUE(names.insert(info.name).second);
        SettingId found{};
        ASSERT_TRUE(setting_by_name(info.name, &found));
        EXPECT_EQ(found, id);
        EXPECT_LE(info.lo, info.hi);
        // W and H share one written key, in either file.
        const bool aspect = info.kind == SettingKind::aspect_w || info.kind == SettingKind::aspect_h;
        // Both halves of the aspect would insert the same key, so they are kept out of the
        // uniqueness check. A null key is skipped too.
        if (info.user_key && !aspect) {
            EXPECT_TRUE(user_keys.insert(info.user_key).second);
        }
        if (info.game_key && !aspect) {
            EXPECT_TRUE(game_keys.insert(info.game_key).second);
        }
        if (info.env) {
            EXPECT_TRUE(envs.insert(info.env).second);
        }
    }
    // A failed lookup must cope with a null result pointer, and a null name counts as unknown.
    EXPECT_FALSE(setting_by_name("video.no_such_setting", nullptr));
    EXPECT_FALSE(setting_by_name(nullptr, nullptr));
}

}  // namespace
