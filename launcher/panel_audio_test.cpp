/*
 * Runs the real audio panel in a test ImGui frame against a model built in memory, then checks the
 * text drawn, the settings changed and the writes sent to the mod provider. AudioFixture owns the
 * theme, the frame and the model, and turns a path of ids into a click. AudioFakeMods fills the
 * provider's callback table and is hooked in through the model's mod_provider pointer. Each test
 * sets up the model first, since the panel reads it anew on every draw.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_panel_test_util.h"

namespace {

// A mod catalogue of one feature with its options; writes are recorded and may be refused.
struct AudioFakeMods {
    RecompLauncherCModFeature feature{};
    std::vector<RecompLauncherCModOption> options;
    std::vector<std::string> writes;
    // A refused write is still recorded, so a test can tell a refusal from a write that was never
    // sent.
    bool refuse = false;
    RecompLauncherCModProvider provider{};

    // The range is a parameter so that a case can build an option the panel does not accept as its
    // buffer target. The step of 5 and the value "45" are the same for all cases.
    AudioFakeMods(const char* package, bool enabled, double minimum, double maximum) {
        std::strcpy(feature.package_id, package);
        std::strcpy(feature.feature_id, "low-latency-audio");
        std::strcpy(feature.feature_name, "Low-latency audio");
        feature.enabled = enabled ? 1 : 0;
        RecompLauncherCModOption o{};
        std::strcpy(o.id, "target_ms");
        std::strcpy(o.value, "45");
        o.type = 2;
        o.minimum = minimum;
        o.maximum = maximum;
        o.step = 5;
        options.push_back(o);
        feature.option_count = 1;
        // The callbacks find their state through this pointer, so the object must not be copied or
        // moved once built, and it must outlive the draws that use it.
        provider.user = this;
        // The callbacks are lambdas without captures because only those convert to plain function
        // pointers.
        provider.feature_count = [](void*) { return 1; };
        provider.feature_get = [](void* u, int i, RecompLauncherCModFeature* out) {
            if (i != 0) return 0;
            *out = static_cast<AudioFakeMods*>(u)->feature;
            return 1;
        };
        provider.feature_option_get = [](void* u, const char*, const char*, int i, RecompLauncherCModOption* out) {
            auto* self = static_cast<AudioFakeMods*>(u);
            if (i < 0 || i >= static_cast<int>(self->options.size())) return 0;
            *out = self->options[i];
            return 1;
        };
        provider.feature_set_option = [](void* u, const char* package, const char* feature, const char* option,
                                         const char* value) {
            auto* self = static_cast<AudioFakeMods*>(u);
            // The value is noted as package/feature/option=value but never stored in options, so
            // later draws still read 45 even after an accepted write.
            self->writes.push_back(std::string(package) + "/" + feature + "/" + option + "=" + value);
            return self->refuse ? 0 : 1;
        };
        provider.error = [](void*) { return "The audio package is read-only."; };
    }
};

// The constructor points the global g_th at its own theme and the destructor clears it, so two
// fixtures must not be alive at once: the first to go would take the theme from the other.
struct AudioFixture {
    AudioFixture() : theme(launcher_theme_for_platform("psx")) {
        g_th = &theme;
        m->profile = &kSystemProfilePsx;
        m->settings.volume = 100;
        m->languages = k_languages;
        m->language_count = 2;
        // The mods screens open once a verified disc is in.
        m->media_loaded = true;
        std::strcpy(m->media_path, "/discs/game.cue");
        m->disc_verdict = 1;
        m->media_verdict = 1;
    }
    ~AudioFixture() { g_th = nullptr; }
    // Returns the text of the last frame only, since each frame starts a new log. Earlier frames
    // serve to let input take effect.
    std::string draw(int frames = 1) {
        std::string text;
        for (int i = 0; i < frames; ++i) {
            PanelTextLog log;
            panel_audio_draw(m.get(), &theme);
            text = log.stop();
            frame.next();
        }
        return text;
    }
    // The first draw creates the window whose ids are looked up. The two draws after the click let
    // the panel handle it before the test reads the model.
    void press(std::initializer_list<const char*> path) {
        draw();
        panel_test_press(panel_test_id(panel_test_window("audio"), path));
        draw(2);
    }
    // Static because the model holds only a pointer to the names; language_count must match the
    // array's size.
    static constexpr const char* k_languages[2] = {"English", "Français"};
    LauncherTheme theme;
    LauncherImguiFrame frame;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

bool audio_has(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

TEST(LauncherAudioPanel, VolumeStepsStayWithinTheRange) {
    AudioFixture f;
    EXPECT_TRUE(audio_has(f.draw(), "100%"));
    // The fixture starts at 100, so this press tries to go past the top. The next one has to give
    // 95, which shows that no excess was stored.
    f.press({"vol", "+"});
    EXPECT_EQ(f.m->settings.volume, 100);
    f.press({"vol", "-"});
    EXPECT_EQ(f.m->settings.volume, 95);
    f.m->settings.volume = 0;
    f.press({"vol", "-"});
    EXPECT_EQ(f.m->settings.volume, 0);
    // The language button's id is its current label, so it is pressed as "English" while index 0
    // is selected.
    f.press({"language", "English"});
    EXPECT_EQ(f.m->settings.language_index, 1);
    // The console's fixed output rate: no rate row.
    EXPECT_FALSE(audio_has(f.draw(), "Sample rate"));
}

TEST(LauncherAudioPanel, AudioBufferRowFollowsTheLowLatencyFeature) {
    // Here row tells whether the slider appears and applies whether the note below it does. They
    // differ for the 10 to 200 range: the feature is found, but its option is not accepted.
    struct Case {
        const char* package;
        bool enabled;
        double minimum, maximum;
        bool row, applies;
    } cases[] = {
        {"psx.audio.low-latency", true, 20, 180, true, true},
        {"psx.audio.low-latency", false, 20, 180, true, true},
        {"psx.audio.low-latency", true, 10, 200, false, true},
        {"other.package", true, 20, 180, false, false},
    };
    for (const Case& c : cases) {
        AudioFixture f;
        AudioFakeMods mods(c.package, c.enabled, c.minimum, c.maximum);
        f.m->mod_provider = &mods.provider;
        const std::string text = f.draw();
        EXPECT_EQ(audio_has(text, "Audio Buffer"), c.row) << c.package << " " << c.minimum;
        EXPECT_EQ(audio_has(text, "Applies at next game start."), c.applies) << c.package;
        if (c.applies) { EXPECT_LT(text.find("Language"), text.find("Applies at next game start.")); }
        // "Reset to Defaults" writes 70 only while the feature is on.
        f.press({"audio_buffer_settings", "##audio_buffer", "Reset to Defaults"});
        // Of the four cases only the first has both a row and an enabled feature, so it alone
        // expects a write.
        EXPECT_EQ(mods.writes.size(), c.row && c.enabled ? 1u : 0u) << c.package << " " << c.enabled;
        if (!mods.writes.empty()) { EXPECT_EQ(mods.writes[0], "psx.audio.low-latency/low-latency-audio/target_ms=70"); }
    }
}

TEST(LauncherAudioPanel, RefusedBufferWriteShowsTheProvidersReason) {
    AudioFixture f;
    AudioFakeMods mods("psx.audio.low-latency", true, 20, 180);
    mods.refuse = true;
    f.m->mod_provider = &mods.provider;
    f.press({"audio_buffer_settings", "##audio_buffer", "Reset to Defaults"});
    ASSERT_EQ(mods.writes.size(), 1u);
    EXPECT_STREQ(f.m->mod_status_text, "The audio package is read-only.");
    // The stored value is shown again.
    EXPECT_TRUE(audio_has(f.draw(), "45 ms"));
}

TEST(LauncherAudioPanel, HostOffersAddTheirRows) {
    AudioFixture f;
    // The empty name in the middle must be skipped without shifting the ids, so "Headphones" is
    // still looked up under index 2 below.
    static const char* const k_devices[] = {"Speakers", "", "Headphones"};
    f.m->audio_device_names = k_devices;
    f.m->audio_device_count = 3;
    f.m->offers_spu_hq = true;
    // The rate row is hidden for the "psx" profile, so another one is needed to reach it.
    f.m->profile = &kSystemProfileSnes;
    f.m->settings.audio_freq = 48000;
    const std::string text = f.draw();
    EXPECT_TRUE(audio_has(text, "(system default)"));
    EXPECT_TRUE(audio_has(text, "High-quality SPU"));
    EXPECT_TRUE(audio_has(text, "48000 Hz"));
    f.press({"48000 Hz"});
    EXPECT_EQ(f.m->settings.audio_freq, 32040);
    f.press({"##spuhq"});
    EXPECT_EQ(f.m->settings.spu_hq, 1);
    f.press({"##audiodev"});
    // ImGui names the popup window of an outermost combo "##Combo_00"; its entries live there and
    // not in the panel's window.
    ImGuiWindow* popup = panel_test_window("##Combo_00");
    ASSERT_NE(popup, nullptr);
    panel_test_press(launcher_probe_id(popup, "Headphones", {2}));
    f.draw(2);
    EXPECT_STREQ(f.m->settings.audio_device, "Headphones");
}

}  // namespace
