/*
 * Exercises the exported option, resource and vsync entries that a plugin calls, against a small
 * catalog and a committed plan. The fixture puts the package into the manager's catalog, and each
 * test commits the plan plugins that tie an id to that package's feature. Reads fall back to the
 * catalog default unless a live change is in force, and a live change holds only if a registered
 * callback accepts it. Entries that speak for the current plugin are run inside
 * plugin_host::call_as, which sets it. The option callbacks share file-level globals with the
 * tests.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/test/plugin_test_util.h"

namespace {

using namespace HalcyneV4;
using plugin_test::plan_plugin;
using plugin_test::state;

// A catalog of one package "opts-package" (from plan_plugin("opts")) whose feature "main"
// declares the options "ratio" = "16:9" and "empty" = "".
class PluginOptionsTest : public plugin_test::PluginHostTest {
protected:
    void SetUp() override {
        ModPackage package;
        package.id = "opts-package";
        package.version = "1.0.0";
        ModFeature feature;
        feature.id = "main";
        package.features.push_back(feature);
        // Class template deduction decays the literals, so both elements are std::pair<const
        // char*, const char*> and the braces can form one list to loop over.
        for (const auto& [id, value] : {std::pair{"ratio", "16:9"}, std::pair{"empty", ""}}) {
            ModOption o;
            o.feature = "main";
            o.id = id;
            o.type = ModOptionType::choice;
            o.default_value = value;
            package.options.push_back(o);
        }
        // The catalog holds its own copy, so a test that needs another manifest edits the catalog
        // entry, as the netplay test does for host_only.
        state().manager.catalog["opts-package"]["1.0.0"] = package;
    }
    void TearDown() override {
        state().manager = ModPackageManager{std::filesystem::path{}};
        // A live value still in force would make the next test read 21:9 where it expects the
        // default 16:9.
        reset_live_option_overrides();
    }
    static std::string value(const char* option) {
        char buf[64];
        return psx_mod_option_value("opts-package", "main", option, buf, sizeof buf) ? buf : "<refused>";
    }
    // Passes the raw answer on because three outcomes matter: 1 for accepted, 0 for refused, and
    // -1 when netplay forbids the change.
    static int live(const char* option, const char* value) {
        return psx_mod_set_option_live("opts-package", "main", option, value);
    }
};

TEST_F(PluginOptionsTest, ValueFitsOnlyWithItsTerminator) {
    char buf[8];
    // The fill makes the check of buf[0] meaningful: a terminator there can only have been written
    // by the refusing call.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(psx_mod_option_value("opts-package", "main", "ratio", buf, 4), 0) << "no plan yet";
    EXPECT_EQ(buf[0], '\0');
    plugin_test::PluginHostScope::commit({plan_plugin("opts")});

    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(psx_mod_option_value("opts-package", "main", "ratio", buf, 4), 0);  // "16:9" is 4 bytes
    EXPECT_EQ(buf[0], '\0');
    // Four characters and the terminator need 5 bytes, so this is the smallest size that succeeds.
    EXPECT_EQ(psx_mod_option_value("opts-package", "main", "ratio", buf, 5), 1);
    EXPECT_STREQ(buf, "16:9");
    EXPECT_EQ(value("empty"), "<refused>");
    EXPECT_EQ(value("unknown"), "<refused>");
    EXPECT_EQ(psx_mod_option_value(nullptr, "main", "ratio", buf, sizeof buf), 0);
    // With size 0 there is no room even for a terminator, so nothing can be reported except the
    // refusal.
    EXPECT_EQ(psx_mod_option_value("opts-package", "main", "ratio", buf, 0), 0);

    // The calling plugin's own feature; none outside plugin code.
    EXPECT_EQ(psx_mod_current_option_value("ratio", buf, sizeof buf), 0);
    const ModResolution::Plugin* entry = &state().committed_plan.plugins[0];
    // call_as makes entry current while the lambda runs and returns the lambda's result, which
    // lets the checks stay outside the call.
    const int read = plugin_host::call_as(entry, nullptr, [&] {
        return psx_mod_current_option_value("ratio", buf, static_cast<int>(sizeof buf));
    });
    EXPECT_EQ(read, 1);
    EXPECT_STREQ(buf, "16:9");
}

// The callbacks are plain functions without a context argument, so their answer and what they saw
// travel through these globals. The fixture does not reset them; a test sets the ones it relies
// on.
int g_options_calls = 0;
int g_options_answer = 0;
std::string g_options_seen;
// Joins the announced value with what a read from inside the callback gives. For a change of ratio
// to 21:9 the result is "ratio=21:9 reads 21:9"; storing the value only after the callbacks would
// leave the old one in the second half.
int options_callback(const char* option, const char* value) {
    ++g_options_calls;
    // The new value is in force while the callbacks run, for the plugin that is current.
    char buf[64];
    g_options_seen = std::string(option) + "=" + value + " reads " +
                     (psx_mod_current_option_value(option, buf, sizeof buf) ? buf : "<refused>");
    return g_options_answer;
}
int options_refuse(const char*, const char*) {
    ++g_options_calls;
    return 0;
}

TEST_F(PluginOptionsTest, LiveChangesNeedAnAcceptingCallback) {
    g_options_calls = 0;
    // Ids of this test alone: callbacks stay registered for the process.
    ModResolution::Plugin first = plan_plugin("opts-live");
    ModResolution::Plugin second = plan_plugin("opts-live-b");
    // plan_plugin derives the package from its argument, so both entries are moved by hand to the
    // package that the catalog holds.
    first.package = second.package = "opts-package";
    plugin_test::PluginHostScope::commit({first, second});

    // No plan plugin of the feature registered a callback.
    EXPECT_EQ(psx_mod_option_live_capable("opts-package", "main"), 0);
    EXPECT_EQ(live("ratio", "21:9"), 0);
    EXPECT_EQ(value("ratio"), "16:9");

    // Registering after the commit is enough: the capability query turns from 0 to 1 with the same
    // plan in place.
    ASSERT_EQ(psx_mod_register_option_changed_plugin("opts-live", options_callback), 1);
    ASSERT_EQ(psx_mod_register_option_changed_plugin("opts-live-b", options_refuse), 1);
    EXPECT_EQ(psx_mod_register_option_changed_plugin("", options_refuse), 0);
    EXPECT_EQ(psx_mod_register_option_changed_plugin("opts-c", nullptr), 0);
    EXPECT_EQ(psx_mod_option_live_capable("opts-package", "main"), 1);
    EXPECT_EQ(psx_mod_option_live_capable("opts-package", "other"), 0);

    g_options_answer = 1;
    // options_refuse answers 0 during this change, so the 1 shows that a single accepting callback
    // carries it.
    EXPECT_EQ(live("ratio", "21:9"), 1);
    EXPECT_EQ(g_options_seen, "ratio=21:9 reads 21:9");
    EXPECT_EQ(g_options_calls, 2) << "every callback of the feature hears the change";
    EXPECT_EQ(value("ratio"), "21:9");
    EXPECT_EQ(state().current_plugin, nullptr) << "the call context is given back";

    // Refused by all: the earlier live value stays, and a new key is not kept.
    g_options_answer = 0;
    // The new value was already in force while the callbacks ran, so a refusal has to put back the
    // previous live value, 21:9, and not the default.
    EXPECT_EQ(live("ratio", "4:3"), 0);
    EXPECT_EQ(value("ratio"), "21:9");
    EXPECT_EQ(live("empty", "set"), 0);
    EXPECT_EQ(value("empty"), "<refused>");
    EXPECT_EQ(psx_mod_set_option_live("opts-package", "main", "ratio", nullptr), 0);

    reset_live_option_overrides();
    EXPECT_EQ(value("ratio"), "16:9");
    EXPECT_EQ(psx_mod_register_option_changed_plugin("opts-live", options_refuse), 1) << "a later one replaces";
    g_options_calls = 0;
    EXPECT_EQ(live("ratio", "21:9"), 0);
    // Two calls, one for each plugin. Had the later registration been added beside
    // options_callback instead of replacing it, the count would be 3.
    EXPECT_EQ(g_options_calls, 2);
}

int options_netplay_active() { return 1; }

// Two separate marks are tested: the manifest's host_only in the catalog decides whether a change
// may go ahead under netplay, while the host_only of the plan entries decides what the query
// answers.
TEST_F(PluginOptionsTest, HostOnlyFeaturesUnderNetplay) {
    ModResolution::Plugin entry = plan_plugin("opts");
    plugin_test::PluginHostScope::commit({entry});
    ASSERT_EQ(psx_mod_register_option_changed_plugin("opts", options_callback), 1);
    EXPECT_EQ(psx_mod_option_live_host_only("opts-package", "main"), 0);
    EXPECT_EQ(psx_mod_option_live_host_only("opts-package", "none"), 0) << "no plan plugin";

    const auto saved = g_psx_state_hooks.netplay_active;
    // The hook table outlives the test, so the saved pointer must go back. Only EXPECT checks
    // stand in between; a failing ASSERT would leave the test before the restore.
    g_psx_state_hooks.netplay_active = options_netplay_active;
    g_options_answer = 1;
    EXPECT_EQ(live("ratio", "21:9"), -1) << "the manifest does not mark the feature host_only";
    // A package that the catalog does not know counts as not host_only, so it gets -1 and not the
    // plain 0.
    EXPECT_EQ(psx_mod_set_option_live("unknown", "main", "ratio", "21:9"), -1);
    // Only the catalog changes here, not the plan, and the same call is then accepted.
    state().manager.catalog["opts-package"]["1.0.0"].features[0].host_only = true;
    EXPECT_EQ(live("ratio", "21:9"), 1);
    g_psx_state_hooks.netplay_active = saved;

    entry.host_only = true;
    // The query needs the mark on all plan plugins of the feature: two marked entries give 1, and
    // one marked with one unmarked gives 0, even though the manifest still says host_only.
    plugin_test::PluginHostScope::commit({entry, entry});
    EXPECT_EQ(psx_mod_option_live_host_only("opts-package", "main"), 1);
    ModResolution::Plugin other = entry;
    other.host_only = false;
    plugin_test::PluginHostScope::commit({entry, other});
    EXPECT_EQ(psx_mod_option_live_host_only("opts-package", "main"), 0);
}

TEST_F(PluginOptionsTest, ResourcesOfTheCallingFeature) {
    ModResolution::Plugin entry = plan_plugin("opts");
    plugin_test::PluginHostScope::commit({entry});
    auto& plan = state().committed_plan;
    ModResolution::Resource other;
    other.package = "elsewhere";
    other.feature = "main";
    other.id = "pack";
    other.path = "/other/pack";
    // Same feature and id as the foreign resource, which comes first in the list, so a lookup that
    // ignored the package would return "/other/pack".
    ModResolution::Resource own = other;
    own.package = "opts-package";
    own.path = "/mods/pack";
    ModResolution::Resource loaded = own;
    loaded.id = "blob";
    loaded.path = "/mods/blob.bin";
    loaded.bytes = std::make_shared<const std::vector<u8>>(std::vector<u8>{1, 2, 3});
    plan.resources = {other, own, loaded};
    const ModResolution::Plugin* current = &plan.plugins[0];

    char buf[64];
    EXPECT_EQ(psx_mod_current_resource_path("pack", buf, sizeof buf), 0) << "no plugin is current";
    std::string path;
    const u8* data = nullptr;
    // Start values differ from the expected results, 7 against 3 for size and 1 against 0 for
    // small, so an entry that wrote nothing or a lambda that never ran would show.
    u64 size = 7;
    int got_bytes = 0, own_bytes = 0, small = 1;
    plugin_host::call_as(current, nullptr, [&] {
        if (psx_mod_current_resource_path("pack", buf, sizeof buf)) path = buf;
        small = psx_mod_current_resource_path("pack", buf, 10);  // "/mods/pack" is 10 bytes
        own_bytes = psx_mod_current_resource_bytes("pack", &data, &size);
        // Both byte queries share data and size, so the one expected to succeed comes last and
        // leaves its results for the checks below.
        got_bytes = psx_mod_current_resource_bytes("blob", &data, &size);
    });
    EXPECT_EQ(path, "/mods/pack");
    EXPECT_EQ(small, 0);
    EXPECT_EQ(own_bytes, 0) << "no bytes loaded";
    // These are ASSERTs because data[2] may be read only once the call has succeeded with three
    // bytes.
    ASSERT_EQ(got_bytes, 1);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(data[2], 3);
}

TEST_F(PluginOptionsTest, VsyncWarningOncePerFeature) {
    ModResolution::Plugin entry = plan_plugin("opts");
    ModResolution::Plugin declared = plan_plugin("declared");
    plugin_test::PluginHostScope::commit({entry, declared});
    ModPackage quiet;
    quiet.id = "declared-package";
    quiet.version = "1.0.0";
    ModFeature f;
    f.id = "main";
    // Declaring vsync off silences the warning, yet the feature is still recorded in
    // mod_vsync_forced_features.
    f.vsync_off = true;
    quiet.features.push_back(f);
    state().manager.catalog["declared-package"]["1.0.0"] = quiet;
    const auto& plan = state().committed_plan;

    testing::internal::CaptureStdout();
    mod_runtime_note_vsync_forced_off();  // no plugin current
    plugin_host::call_as(&plan.plugins[0], nullptr, [] {
        mod_runtime_note_vsync_forced_off();
        mod_runtime_note_vsync_forced_off();
    });
    plugin_host::call_as(&plan.plugins[1], nullptr, [] { mod_runtime_note_vsync_forced_off(); });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line =
        "halcyne: mod opts-package/main forces vsync off but its manifest does not declare [[feature]] vsync = "
        "\"off\"; the launcher can show that only from now on, not before the first session\n";
    // Comparing the whole output also covers the silent calls: the one without a plugin, the
    // repeat, and the declared feature must add nothing.
    EXPECT_EQ(out, line);
    EXPECT_EQ(mod_vsync_forced_features().count("opts-package/main"), 1u);
    EXPECT_EQ(mod_vsync_forced_features().count("declared-package/main"), 1u);
}

}  // namespace
