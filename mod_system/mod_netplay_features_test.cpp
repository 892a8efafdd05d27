/*
 * Checks the parsing of netplay feature lists, the settings selection a title profile produces
 * with its fingerprint, and the filter for view features. The list test fills a manager of its
 * own, while the settings tests swap a small catalog into the shared mod runtime state, since
 * prepare_profile_settings takes no manager and works from that state. Their fixture saves the
 * state first and restores it afterwards, so the order of tests does not matter. Expected
 * fingerprints are hashed here from the exact text, which pins its layout as well as its values.
 */
#include "mod_system/mod_netplay_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mod_system/mod_runtime_state.h"
#include "mod_system/test/selection_fixtures.h"
#include "runtime/isa/digest.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"

namespace HalcyneV4 {
namespace mod_netplay_features_test {
namespace {

using selection_test::feature;
using selection_test::integer_option;

// "speed" is declared before "lives" on purpose for the checks below: the fingerprint must list
// them sorted, not in manifest order. Both accept 0 to 9, and "extra" has no options.
ModPackage settings_package() {
    ModPackage p = selection_test::package("title.settings");
    p.version = "1.2.0";
    p.features = {feature("rules"), feature("extra")};
    p.options = {integer_option("rules", "speed", "Speed", "3", 0, 9), integer_option("rules", "lives", "Lives", "5", 0, 9)};
    return p;
}

// Wants compares whole keys only, so "x", an option id inside the token for "b", does not count as
// a feature.
TEST(NetplayFeatureList, TokensAndWants) {
    std::string key, value;
    feat_token_split("f=o~a=b+p~1", &key, &value);
    EXPECT_EQ(key, "f");
    EXPECT_EQ(value, "o~a=b+p~1") << "split at the first '='";
    feat_token_split("plain", &key, &value);
    EXPECT_EQ(key, "plain");
    EXPECT_EQ(value, "");
    EXPECT_TRUE(feat_csv_wants("", "anything"));
    EXPECT_TRUE(feat_csv_wants("a,b=x~1", "b"));
    EXPECT_FALSE(feat_csv_wants("a,b=x~1", "x"));
    EXPECT_TRUE(feat_csv_wants(",a", "")) << "an empty token's key is empty";
}

TEST(NetplayFeatureList, ApplyingOptions) {
    // A refused case with an empty `error` accepts any nonempty message, because a value out of
    // range is reported in the catalog's own words.
    struct Case {
        std::string list;
        bool ok;
        std::string speed;  // after
        std::string error;
    };
    // A trailing "+" is tolerated. Of two tokens with options the first wins, so speed is 1 and
    // not 2, but "rules=" has an empty list and is passed over, so the later token gives 4. A list
    // without a "rules" token succeeds and leaves the default 3, and 12 is refused because the
    // range ends at 9.
    const Case cases[] = {
        {"rules=", true, "3", ""},
        {"rules=~1", false, "3", "title.settings/rules: malformed option in netplay mod plan"},
        {"rules=speed", false, "3", "title.settings/rules: malformed option in netplay mod plan"},
        {"rules=speed~1+", true, "1", ""},
        {"rules=speed~1,rules=speed~2", true, "1", ""},
        {"other=speed~7,rules=,rules=speed~4", true, "4", ""},
        {"rules=speed~12", false, "3", ""},
        {"extra", true, "3", ""},
    };
    for (const Case& c : cases) {
        // A new manager for each case keeps one case's edits out of the next. The catalog is
        // filled by hand, so no folder is scanned.
        ModPackageManager m("/mods");
        m.catalog["title.settings"]["1.2.0"] = settings_package();
        std::string error;
        EXPECT_EQ(feat_csv_apply_options(m, "title.settings", "rules", c.list, &error), c.ok) << c.list;
        EXPECT_EQ(m.feature_option_value("title.settings", "rules", "speed"), c.speed) << c.list;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error) << c.list;
        } else if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.list << ": the catalog's message";
        }
    }
}

// Runs each test against a runtime state that holds title.settings 1.2.0 alone, with speed chosen
// as 7 and lives left at its default 5. The profile is filled in but not registered; a test that
// needs it registered does that itself.
class NetplaySettings : public ::testing::Test {
protected:
    void SetUp() override {
        auto& rt = mod_runtime_internal::state();
        saved_manager_ = rt.manager;
        saved_initialized_ = rt.initialized;
        rt.manager = ModPackageManager("/mods");
        rt.manager.catalog["title.settings"]["1.2.0"] = settings_package();
        // Differs from the default 3, so a result shows whether the player's value or the default
        // was used.
        rt.manager.set_feature_option("title.settings", "rules", "speed", "7");
        rt.initialized = true;
        profile_.id = "title";
        profile_.version = "1";
        profile_.settings_package = "title.settings";
        profile_.settings_feature = "rules";
    }
    // GoogleTest calls this after a failed ASSERT too, so the shared state is restored even when a
    // test stops early.
    void TearDown() override {
        auto& rt = mod_runtime_internal::state();
        rt.manager = saved_manager_;
        rt.initialized = saved_initialized_;
        // Without this a later test would find a profile registered where it expects "offer is
        // missing".
        psx_mod_netplay_reset_for_tests();
    }
    // The zeroed struct and the copy limit of size minus one keep each text terminated. Only entry
    // 0 is filled: a count of 2 announces a second entry that stays blank.
    static PsxLobbyMatchCaps offer(const char* package, const char* version, const char* features, int count = 1) {
        PsxLobbyMatchCaps o{};
        o.present = 1;
        o.entry_count = count;
        std::strncpy(o.entries[0].package, package, sizeof o.entries[0].package - 1);
        std::strncpy(o.entries[0].version, version, sizeof o.entries[0].version - 1);
        std::strncpy(o.entries[0].features, features, sizeof o.entries[0].features - 1);
        return o;
    }
    // Each byte becomes two lowercase digits plus a terminator that the next pass overwrites, so
    // 32 bytes need 64 characters and one final terminator.
    static std::string sha(const std::string& text) {
        u8 d[32];
        psx_sha256_compute(text.data(), text.size(), d);
        char hex[65];
        for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
        return hex;
    }
    PSXModNetplayProfile profile_{};
    // The manager has no default constructor, so it needs some root here; SetUp replaces the whole
    // value.
    ModPackageManager saved_manager_{"/"};
    bool saved_initialized_ = false;
};

TEST_F(NetplaySettings, ThePlayersValuesOrTheOfferWithDefaults) {
    ModResolution plan;
    std::string fp, error;
    ASSERT_TRUE(prepare_profile_settings(&profile_, nullptr, plan, &fp, &error)) << error;
    // The hashed text is a format line, package, version and feature, then one "option=value" line
    // per option, each line ending in a line feed.
    EXPECT_EQ(fp, sha("psx-trusted-settings-v1\ntitle.settings\n1.2.0\nrules\nlives=5\nspeed=7\n"))
        << "the player's values, options in byte order";
    const ModSelection& s = plan.selections.at("title.settings");
    // The selection carries the values into the plan without turning the package on.
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.version, "1.2.0");
    ASSERT_EQ(s.features.size(), 1u);
    EXPECT_TRUE(s.features.at("rules").enabled && s.features.at("rules").enabled_set);
    EXPECT_EQ(s.features.at("rules").values, (std::map<std::string, std::string>{{"lives", "5"}, {"speed", "7"}}));

    // The offer names only lives, so speed becomes the default 3 and not the player's 7: what the
    // local player chose must not leak into the host's settings.
    const PsxLobbyMatchCaps host = offer("title.settings", "1.2.0", "rules=lives~2");
    ASSERT_TRUE(prepare_profile_settings(&profile_, &host, plan, &fp, &error)) << error;
    EXPECT_EQ(fp, sha("psx-trusted-settings-v1\ntitle.settings\n1.2.0\nrules\nlives=2\nspeed=3\n"))
        << "an option the offer leaves out takes its default";
    std::string fp2;
    // Even a complete offer is refused until a profile is registered; the same call succeeds after
    // the registration below.
    EXPECT_FALSE(mod_runtime_netplay_settings_fingerprint(&host, &fp2, &error)) << "no title profile registered";
    EXPECT_EQ(error, "Title netplay settings offer is missing");
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile_), 1);
    ASSERT_TRUE(mod_runtime_netplay_settings_fingerprint(&host, &fp2, &error)) << error;
    EXPECT_EQ(fp2, fp) << "the offer's fingerprint is the one the session would trust";
}

TEST_F(NetplaySettings, RefusedOffersAndStates) {
    struct Case {
        PsxLobbyMatchCaps offer;
        std::string error;
    };
    // In order: another package, a version that is not installed, two entries, an additional
    // feature, the wrong feature, and an option without a name.
    const Case cases[] = {
        {offer("other.pkg", "1.2.0", "rules"), "Title netplay profile accepts only its declared settings package"},
        {offer("title.settings", "9.9.9", "rules"), "Title netplay profile accepts only its declared settings package"},
        {offer("title.settings", "1.2.0", "rules", 2), "Title netplay profile accepts only its declared settings package"},
        {offer("title.settings", "1.2.0", "rules,extra"), "Title netplay profile accepts only its declared settings feature"},
        {offer("title.settings", "1.2.0", "extra"), "Title netplay profile accepts only its declared settings feature"},
        {offer("title.settings", "1.2.0", "rules=~1"), "title.settings/rules: malformed option in netplay mod plan"},
    };
    for (const Case& c : cases) {
        // A new plan for each case makes the empty check below speak for that call alone.
        ModResolution plan;
        std::string fp = "x", error;
        EXPECT_FALSE(prepare_profile_settings(&profile_, &c.offer, plan, &fp, &error)) << c.offer.entries[0].features;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(plan.selections.empty());
    }
    EXPECT_EQ(mod_runtime_internal::state().manager.feature_option_value("title.settings", "rules", "speed"), "7")
        << "the runtime's catalog is never changed";

    ModResolution plan;
    std::string fp = "x", error;
    PSXModNetplayProfile none = profile_;
    // Both names are null here, which means the title has no trusted settings: the call succeeds
    // and clears the old fingerprint "x".
    none.settings_package = none.settings_feature = nullptr;
    EXPECT_TRUE(prepare_profile_settings(&none, nullptr, plan, &fp, &error));
    EXPECT_EQ(fp, "") << "no settings pair needs nothing";
    PSXModNetplayProfile absent = profile_;
    absent.settings_feature = "gone";
    EXPECT_FALSE(prepare_profile_settings(&absent, nullptr, plan, &fp, &error));
    EXPECT_EQ(error, "Title netplay settings feature is not installed");
    mod_runtime_internal::state().initialized = false;
    EXPECT_FALSE(prepare_profile_settings(&profile_, nullptr, plan, &fp, &error));
    EXPECT_EQ(error, "Title netplay settings catalog is not initialized");
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile_), 1);
    // The catalog is still marked uninitialized, yet the entry count is what gets reported, so the
    // offer is checked before the catalog.
    const PsxLobbyMatchCaps two = offer("title.settings", "1.2.0", "rules", 2);
    EXPECT_FALSE(mod_runtime_netplay_settings_fingerprint(&two, &fp, &error));
    EXPECT_EQ(error, "Title netplay settings offer is missing");
}

TEST(NetplayViewFeatures, OnlyFeaturesWhosePluginsAllHaveARoleAndPatchNothing) {
    ModResolution plan;
    auto plugin = [](const char* pkg, const char* feat, bool local_view) {
        ModResolution::Plugin p;
        p.package = pkg;
        p.feature = feat;
        p.local_view = local_view;
        return p;
    };
    // hud/map has two plugins but is listed once. hud/mixed drops out because one of its plugins
    // has no role, hud/patched because of the write, and disc/view because of the derived disc.
    // a/first is given last and comes out first, as the result is in key order.
    plan.plugins = {plugin("hud", "map", true), plugin("hud", "map", true), plugin("hud", "mixed", true),
                    plugin("hud", "mixed", false), plugin("hud", "patched", true), plugin("disc", "view", true),
                    plugin("a", "first", true)};
    ModResolution::Write w;
    w.package = "hud";
    w.feature = "patched";
    plan.writes = {w};
    ModResolution::DerivedDisc d;
    // No feature is named: a derived disc counts against its whole package.
    d.package = "disc";
    plan.derived_discs = {d};
    EXPECT_EQ(mod_runtime_netplay_view_features(plan), (std::vector<std::string>{"a/first", "hud/map"}));
}

}  // namespace
}  // namespace mod_netplay_features_test
}  // namespace HalcyneV4
