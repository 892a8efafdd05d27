// The netplay commits over real packages in a scratch mods folder, with fake lobby offers and
// title profiles (this build has no lobby client to deliver real ones).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_system/mod_netplay.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/session/disc_content.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using mod_runtime_internal::offline_manager_before_netplay;
using mod_runtime_internal::state;

// The tests check which plugins a plan lists, not what a plugin does, so one empty body serves all
// the ids registered below.
void np_commit_plugin() {}
// Runs during static initialisation, so the ids are known before any manifest that names them is
// loaded. The && chain stops at the first registration that fails, and SetUp turns that into a
// test failure. "np-test.absent" is deliberately not in this list: TitleProfiles needs an id that
// nobody registered.
const bool k_np_commit_plugins = mod_register_activation_plugin("np-test.view", np_commit_plugin) &&
                                 mod_register_activation_plugin("np-test.view2", np_commit_plugin) &&
                                 mod_register_activation_plugin("np-test.input", np_commit_plugin) &&
                                 mod_register_activation_plugin("np-test.sim", np_commit_plugin) &&
                                 mod_register_activation_plugin("np-test.loader", np_commit_plugin) &&
                                 mod_register_activation_plugin("np-test.host", np_commit_plugin);

// An output stream does not create directories, hence the first step. Binary mode writes the bytes
// exactly as given, which matters for the NUL-filled disc image, and the temporary stream closes
// the file before the function returns.
void np_commit_write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The text ends inside the [[target]] table, so whatever a caller appends must open with its own
// table header or its keys would land in the target. The game id "g" has to match the one passed
// to mod_runtime_initialize and to resolve.
std::string np_commit_head(const std::string& id) {
    return "format_version = 13\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id +
           "\"\n\n[[target]]\ngame_id = \"g\"\n";
}

// "view": "cam" only changes this player's view; "both" does too but also patches the disc;
// "pad" reads input. "lan": "f" patches the disc, "g" carries a level option, "host" is host-only.
// "load": the title's loading feature with its native plugin.
void np_commit_packages(const fs::path& mods) {
    // cam and both carry the same kind of plugin and differ in the patch alone, so a test that
    // keeps one and drops the other proves that the patch decides. The expected byte 00 at offset
    // 200 fits the zero-filled disc from SetUp.
    np_commit_write(mods / "installed/view/1.0.0/manifest.toml",
                    np_commit_head("view") +
                        "[[feature]]\nid = \"cam\"\nname = \"Cam\"\n[[feature]]\nid = \"both\"\nname = \"Both\"\n"
                        "[[feature]]\nid = \"pad\"\nname = \"Pad\"\n"
                        "[[plugin]]\nfeature = \"cam\"\nid = \"np-test.view\"\nnetplay = \"local_view\"\n"
                        "[[plugin]]\nfeature = \"both\"\nid = \"np-test.view2\"\nnetplay = \"local_view\"\n"
                        "[[plugin]]\nfeature = \"pad\"\nid = \"np-test.input\"\nnetplay = \"input\"\n"
                        "[[patch]]\nfeature = \"both\"\ntarget = \"disc_user\"\noffset = 200\nexpected = \"00\"\n"
                        "replace = \"02\"\n");
    // The range 0 to 9 of "level" is used by the tests: 4, 5 and 6 are valid choices that give
    // different plans, while 12 makes a plan that cannot be resolved. Offset 100 keeps this patch
    // clear of the one in view/both at 200.
    np_commit_write(mods / "installed/lan/1.0.0/manifest.toml",
                    np_commit_head("lan") +
                        "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n"
                        "[[feature]]\nid = \"host\"\nname = \"Host\"\n"
                        "[[option]]\nfeature = \"g\"\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\n"
                        "default = 1\nmin = 0\nmax = 9\n"
                        "[[plugin]]\nfeature = \"host\"\nid = \"np-test.host\"\nnetplay = \"host_only\"\n"
                        "[[patch]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 100\nexpected = \"00\"\n"
                        "replace = \"01\"\n");
    // Unlike the plugins of the other two packages, this one has no netplay key, so its manifest
    // claims no view, input or host-only role.
    np_commit_write(mods / "installed/load/1.0.0/manifest.toml",
                    np_commit_head("load") +
                        "[[feature]]\nid = \"res\"\nname = \"Resident\"\n"
                        "[[plugin]]\nfeature = \"res\"\nid = \"np-test.loader\"\n");
}

// Each entry is package, version, feature list, in that order. The feature list is the wire text,
// for example "f,g=level~4" for f without options and g with level set to 4. Callers must not pass
// more entries than the entries array of the offer can hold.
PsxLobbyMatchCaps np_offer(const std::string& fingerprint,
                           const std::vector<std::array<std::string, 3>>& entries) {
    // Zeroing first leaves every field not set below, and the entries past entry_count, empty.
    PsxLobbyMatchCaps o{};
    o.present = 1;
    std::snprintf(o.fingerprint, sizeof o.fingerprint, "%s", fingerprint.c_str());
    o.entry_count = static_cast<i32>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::snprintf(o.entries[i].package, sizeof o.entries[i].package, "%s", entries[i][0].c_str());
        std::snprintf(o.entries[i].version, sizeof o.entries[i].version, "%s", entries[i][1].c_str());
        std::snprintf(o.entries[i].features, sizeof o.entries[i].features, "%s", entries[i][2].c_str());
    }
    return o;
}

// The runtime state and the registered title profile outlive a single test, so each test starts
// from a fresh folder and a new initialisation, and TearDown clears what it left behind. Tests
// change the player's selection through state().manager and then run one of the commits.
struct NetplayCommit : ::testing::Test {
    fs::path dir, mods, disc;
    std::string out;  // standard output of the last `quiet` call

    void SetUp() override {
        ASSERT_TRUE(k_np_commit_plugins);
        dir = halcyne_test::fresh_dir("np_commit");
        mods = dir / "mods";
        disc = dir / "disc.bin";
        np_commit_packages(mods);
        // 9408 zero bytes: long enough for both patch offsets, and zero so that the expected =
        // "00" of each patch holds.
        np_commit_write(disc, std::string(4 * 2352, '\0'));
        std::string error;
        // An ASSERT inside a lambda leaves the lambda alone, so `quiet` still gets to release its
        // captures. The failure is recorded as fatal, and googletest then skips the test body.
        quiet([&] { ASSERT_TRUE(mod_runtime_initialize(mods, "g", 0x80010000u, {}, error)) << error; });
        // The commits receive the disc as an argument, but the verify and end calls do not, so the
        // path goes into the shared state as well.
        state().disc_path = disc;
    }
    // The session is ended while a title profile may still be registered, and the profile is
    // dropped afterwards. The reverse order would end a profile session with its profile already
    // gone.
    void TearDown() override {
        quiet([] { mod_runtime_end_netplay(); });
        psx_mod_netplay_reset_for_tests();
    }
    // Runs `f` with both streams captured and keeps standard output for the checks. Calls must not
    // be nested, since googletest allows one capturer per stream at a time. Each call overwrites
    // `out`, so look at it before the next one; standard error is thrown away.
    template <class F>
    void quiet(F f) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        f();
        out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    // A failed ASSERT returns from this helper and not from the calling test, which goes on with
    // the failure recorded.
    void enable(const std::string& package, const std::string& feature) {
        ASSERT_TRUE(state().manager.set_feature_enabled(package, feature, true)) << package << "/" << feature;
    }
};

TEST_F(NetplayCommit, TheViewCommitKeepsOnlyWhatChangesThisPlayersView) {
    enable("view", "cam");
    enable("view", "both");
    enable("lan", "f");
    const auto own = state().manager.selections;
    // Starts non-empty so that the check for "" below proves that a successful commit clears the
    // text.
    std::string error = "x";
    quiet([&] { EXPECT_TRUE(mod_runtime_commit_netplay_view(disc, error)); });
    EXPECT_EQ(error, "");
    EXPECT_NE(out.find("halcyne: netplay keeps view/cam for this player's own view only\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("view/both"), std::string::npos) << "it also patches the disc: " << out;
    // A reference into the live state, not a snapshot: later commits in this test change what it
    // shows.
    const ModResolution& plan = state().committed_plan;
    ASSERT_EQ(plan.plugins.size(), 1u);
    EXPECT_EQ(plan.plugins[0].feature, "cam");
    // Two features with a patch were enabled, lan/f and view/both. An empty write list shows that
    // both were dropped whole, not just stripped of their plugins.
    EXPECT_TRUE(plan.writes.empty());
    EXPECT_TRUE(mod_runtime_netplay_view_active());
    EXPECT_FALSE(mod_runtime_netplay_input_active());
    EXPECT_EQ(state().manager.selections, own) << "the view commit changes only the committed plan";
    // This commit leaves the manager alone, so there is no offline copy to put back later.
    EXPECT_FALSE(offline_manager_before_netplay());

    // An input reader counts as a view feature too, and is reported as such.
    enable("view", "pad");
    // cam, both and lan/f are still enabled here, and pad comes on top of them.
    quiet([&] { EXPECT_TRUE(mod_runtime_commit_netplay_view(disc, error)); });
    EXPECT_TRUE(mod_runtime_netplay_input_active());

    // Nothing of the kind: a vanilla session.
    state().manager.selections.clear();
    // After the clear above, lan/f is the sole feature left. It only patches the disc, so nothing
    // qualifies to be kept.
    enable("lan", "f");
    quiet([&] { EXPECT_TRUE(mod_runtime_commit_netplay_view(disc, error)); });
    EXPECT_NE(out.find("halcyne: mods cleared for netplay (vanilla session)"), std::string::npos);
    EXPECT_EQ(out.find("netplay keeps"), std::string::npos);
    EXPECT_TRUE(state().committed_plan.plugins.empty());
    EXPECT_FALSE(mod_runtime_netplay_view_active());
}

TEST_F(NetplayCommit, TheDirectCommitNamesItsPlanAndEndingRestoresTheCatalog) {
    enable("lan", "f");
    // Taken before the commit, as the reference for what ending the session has to bring back.
    const auto own = state().manager.selections;
    std::string error;
    quiet([&] { ASSERT_TRUE(mod_runtime_commit_for_direct_netplay(disc, error)) << error; });
    const std::string fp = mod_runtime_session_plan_fp();
    // 64 characters is the length of a SHA-256 digest in hex.
    EXPECT_EQ(fp.size(), 64u);
    EXPECT_EQ(fp, state().committed_plan.fingerprint);
    // The one write is the patch of lan/f; unlike the view commit, the direct commit keeps disc
    // patches.
    EXPECT_EQ(state().committed_plan.writes.size(), 1u);
    ASSERT_TRUE(offline_manager_before_netplay());
    EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error));

    // The verification of a plan this machine resolves differently.
    mod_runtime_set_session_plan_fp(std::string(64, 'a'));
    // The session now claims 64 times 'a' while the local plan still resolves to fp. The message
    // shows the first 16 characters of each.
    EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host (host aaaaaaaaaaaaaaaa, here " +
                         fp.substr(0, 16) + ")");
    // A local plan that cannot be resolved has no fingerprint to show.
    state().manager.selections["lan"].features["g"] = {true, true, {{"level", "12"}}, {}};
    // The selection was written straight into the map with level 12, above the declared maximum of
    // 9. The local plan fails to resolve, so the message ends before the bracket with the two
    // fingerprints.
    EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host") << error;

    quiet([] { mod_runtime_end_netplay(); });
    // The whole selection map is replaced from the saved copy, so the unusable lan/g entry added
    // during the session disappears too.
    EXPECT_EQ(state().manager.selections, own) << "the player's own selection is back";
    EXPECT_FALSE(offline_manager_before_netplay());
    EXPECT_EQ(mod_runtime_session_plan_fp(), "");
    EXPECT_TRUE(state().committed_plan.writes.empty()) << "the session's plan is gone";
    EXPECT_EQ(state().preview_plan.writes.size(), 1u) << "the preview is the player's own";

    // Without a saved copy and without a title profile, ending changes nothing.
    state().committed_plan.fingerprint = "kept";
    // The previous call already used up the saved copy. "kept" is a marker: if this second call
    // rebuilt or cleared the committed plan, the marker would be lost.
    quiet([] { mod_runtime_end_netplay(); });
    EXPECT_EQ(state().committed_plan.fingerprint, "kept");
    EXPECT_EQ(out, "");
}

TEST_F(NetplayCommit, TheNegotiatedCommitRebuildsTheSelectionFromTheOffer) {
    enable("view", "cam");
    const auto own = state().manager.selections;

    // The host's plan, made on this machine: lan/f on and lan/g with level 4.
    ModPackageManager host = state().manager;
    // `host` is a copy, so clearing it does not touch the player's selection. Without the clear,
    // view/cam would be part of the host's plan and change its fingerprint.
    host.selections.clear();
    ASSERT_TRUE(host.set_feature_enabled("lan", "f", true));
    ASSERT_TRUE(host.set_feature_enabled("lan", "g", true));
    ASSERT_TRUE(host.set_feature_option("lan", "g", "level", "4"));
    std::string digest;
    ASSERT_TRUE(disc_content_sha256(disc, digest, nullptr));
    // The commit has to arrive at this fingerprint by itself, so the game id, executable hash and
    // disc digest used here must be the ones it resolves with.
    const std::string host_fp = host.resolve("g", state().exe_sha256, digest, false).fingerprint;
    ASSERT_EQ(host_fp.size(), 64u);

    // One refused offer. `error` is the beginning of the expected message, not necessarily all of
    // it.
    struct Refusal {
        const char* what;
        PsxLobbyMatchCaps offer;
        std::string error;
    };
    // The cases fail at different stages: a missing fingerprint, names or versions that are not in
    // the catalog, option text without a '~', and finally a plan that resolves. In that last one
    // level 5 is valid, but the host's fingerprint was made with level 4. Its expected text stops
    // after "here " because the local fingerprint is not computed in this test.
    const Refusal refusals[] = {
        {"no fingerprint", np_offer("", {{"lan", "1.0.0", "f"}}), "Netplay mod plan is missing its fingerprint."},
        {"an unknown feature", np_offer(host_fp, {{"lan", "1.0.0", "f,ghost=level~1"}}),
         "lan: unknown netplay feature ghost"},
        {"a version not installed", np_offer(host_fp, {{"lan", "2.0.0", "f"}}), "package version is not installed"},
        {"a package not installed", np_offer(host_fp, {{"nobody", "", "x"}}), "nobody is not installed"},
        {"a bad option", np_offer(host_fp, {{"lan", "1.0.0", "g=level"}}),
         "lan/g: malformed option in netplay mod plan"},
        {"a different plan", np_offer(host_fp, {{"lan", "1.0.0", "f,g=level~5"}}),
         "this machine resolves the session's mods differently from the host (host " + host_fp.substr(0, 16) +
             ", here "},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // A marker that shows whether a refused commit touches the session fingerprint.
        mod_runtime_set_session_plan_fp("before");
        std::string error;
        quiet([&] { EXPECT_FALSE(commit_for_netplay_with_offer(disc, error, &r.offer)); });
        // Compares as many characters as the expected text has, which makes it a prefix check.
        EXPECT_EQ(error.substr(0, r.error.size()), r.error);
        EXPECT_EQ(state().manager.selections, own) << "the player's selection is restored";
        EXPECT_EQ(mod_runtime_session_plan_fp(), "before");
        EXPECT_FALSE(offline_manager_before_netplay());
    }

    // The same choices as the `host` manager above: f has no options, g gets level 4.
    const PsxLobbyMatchCaps offer = np_offer(host_fp, {{"lan", "1.0.0", "f,g=level~4"}});
    std::string error;
    quiet([&] { ASSERT_TRUE(commit_for_netplay_with_offer(disc, error, &offer)) << error; });
    EXPECT_EQ(state().committed_plan.fingerprint, host_fp);
    EXPECT_EQ(mod_runtime_session_plan_fp(), host_fp);
    EXPECT_FALSE(state().manager.feature_enabled("view", "cam")) << "what the host does not list is off";
    ASSERT_TRUE(offline_manager_before_netplay());
    quiet([] { mod_runtime_end_netplay(); });
    EXPECT_EQ(state().manager.selections, own);

    // An entry with an empty feature list switches on every feature of its package but the
    // host-only ones, with their options at their defaults.
    ModPackageManager every = state().manager;
    // The player's restored selection has view/cam on, which the host does not offer, so it has to
    // go before the reference fingerprint is made.
    every.selections.clear();
    ASSERT_TRUE(every.set_feature_enabled("lan", "f", true));
    ASSERT_TRUE(every.set_feature_enabled("lan", "g", true));
    // level is not set here and stays at its declared default of 1, which is what an empty feature
    // list must produce as well.
    const std::string every_fp = every.resolve("g", state().exe_sha256, digest, false).fingerprint;
    const PsxLobbyMatchCaps empty = np_offer(every_fp, {{"lan", "1.0.0", ""}});
    // Carried out of the lambda so that the ASSERT below stops the test itself.
    bool committed = false;
    quiet([&] { committed = commit_for_netplay_with_offer(disc, error, &empty); });
    ASSERT_TRUE(committed) << error;
    EXPECT_TRUE(state().manager.feature_enabled("lan", "f"));
    EXPECT_TRUE(state().manager.feature_enabled("lan", "g"));
    EXPECT_FALSE(state().manager.feature_enabled("lan", "host")) << "host-only features are left as they are";
    EXPECT_FALSE(state().manager.feature_enabled("view", "cam"));
    EXPECT_EQ(state().committed_plan.fingerprint, every_fp);
    // f contributes the one patch; g has an option but writes nothing.
    EXPECT_EQ(state().committed_plan.writes.size(), 1u);
    quiet([] { mod_runtime_end_netplay(); });

    // No entries: only this player's host-only view features could stay, and there are none.
    const PsxLobbyMatchCaps none = np_offer(host_fp, {});
    // host_fp belongs to a plan with lan/f and lan/g, yet the commit succeeds without them: with
    // no entries there is no shared plan to match, and the session fingerprint ends up empty.
    quiet([&] { EXPECT_TRUE(commit_for_netplay_with_offer(disc, error, &none)); });
    EXPECT_EQ(mod_runtime_session_plan_fp(), "");
    EXPECT_TRUE(state().committed_plan.plugins.empty()) << "view/cam is not host-only";
    // No offer at all: the direct commit.
    quiet([&] { EXPECT_TRUE(commit_for_netplay_with_offer(disc, error, nullptr)) << error; });
    // view/cam is in the player's selection, so the direct commit has a plan to name again.
    EXPECT_EQ(mod_runtime_session_plan_fp().size(), 64u);
}

TEST_F(NetplayCommit, TitleProfiles) {
    std::string error;
    quiet([&] { EXPECT_TRUE(mod_runtime_commit_netplay(disc, error)); });
    EXPECT_NE(out.find("halcyne: mods cleared for netplay (vanilla session)"), std::string::npos)
        << "without a profile the session is vanilla";

    // The profile is registered by address. Static storage keeps that address valid through
    // TearDown, which runs after the locals of the test body are gone.
    static PSXModNetplayProfile settings{};
    settings.id = "np-test.sim";
    settings.version = "title-1";
    settings.settings_package = "lan";
    settings.settings_feature = "g";
    ASSERT_EQ(psx_mod_register_netplay_profile(&settings), 1);
    // The value is set without switching lan/g on. The profile brings the feature into the plan
    // itself and takes the player's value along.
    ASSERT_TRUE(state().manager.set_feature_option("lan", "g", "level", "6"));
    quiet([&] { ASSERT_TRUE(commit_netplay_with_offer(disc, error, nullptr)) << error; });
    EXPECT_NE(out.find("halcyne: title netplay profile title-1 (np-test.sim)\n"), std::string::npos) << out;
    EXPECT_TRUE(psx_mod_netplay_is_active());
    const ModResolution& plan = state().committed_plan;
    EXPECT_TRUE(plan.valid);
    EXPECT_EQ(plan.fingerprint.size(), 64u) << "the profile's content identity";
    // Just the simulation plugin of the profile: lan supplies its settings and is named as the
    // plugin's package, but adds no plugin of its own.
    ASSERT_EQ(plan.plugins.size(), 1u);
    EXPECT_EQ(plan.plugins[0].id, "np-test.sim");
    EXPECT_EQ(plan.plugins[0].package, "lan");
    EXPECT_EQ(plan.selections.at("lan").features.at("g").values.at("level"), "6");

    // The entry itself is acceptable, the declared package with one declared feature, so the check
    // gets as far as comparing fingerprints, and 64 times 'b' does not match.
    PsxLobbyMatchCaps wrong = np_offer(std::string(64, 'b'), {{"lan", "1.0.0", "g=level~2"}});
    quiet([&] { EXPECT_FALSE(commit_netplay_with_offer(disc, error, &wrong)); });
    EXPECT_EQ(error, "Title netplay settings fingerprint does not match the host offer");
    // The same wrong fingerprint, but the second feature after the comma is refused first, hence
    // the different message.
    PsxLobbyMatchCaps two = np_offer(std::string(64, 'b'), {{"lan", "1.0.0", "g=level~2,f"}});
    quiet([&] { EXPECT_FALSE(commit_netplay_with_offer(disc, error, &two)); });
    EXPECT_EQ(error, "Title netplay profile accepts only its declared settings feature");
    // Removes the registered profile before the next one is registered.
    psx_mod_netplay_reset_for_tests();

    static PSXModNetplayProfile missing{};
    missing.id = "np-test.absent";
    missing.version = "1";
    ASSERT_EQ(psx_mod_register_netplay_profile(&missing), 1);
    quiet([&] { EXPECT_FALSE(commit_netplay_with_offer(disc, error, nullptr)); });
    EXPECT_EQ(error, "Title netplay simulation plugin is not registered");
    psx_mod_netplay_reset_for_tests();

    // A loading option: the session may run the title's loader and nothing else.
    static PSXModNetplayProfile loading{};
    loading.id = "np-test.sim";
    loading.version = "title-2";
    loading.loading_package = "load";
    loading.loading_feature = "res";
    loading.loading_plugin = "np-test.loader";
    ASSERT_EQ(psx_mod_register_netplay_profile(&loading), 1);
    enable("load", "res");
    // Switched on so that the loading selection has something to remove.
    enable("lan", "f");
    const auto own = state().manager.selections;
    quiet([&] { ASSERT_TRUE(commit_netplay_with_offer(disc, error, nullptr)) << error; });
    EXPECT_NE(out.find("halcyne: title netplay loading = resident assets\n"), std::string::npos) << out;
    EXPECT_EQ(psx_mod_netplay_loading(), 1);
    EXPECT_FALSE(state().manager.feature_enabled("lan", "f")) << "the loading selection only";
    EXPECT_EQ(mod_runtime_session_plan_fp().size(), 64u);
    // The loader comes from the player's enabled load/res, the simulation plugin from the profile.
    // The order is checked as well: loader first.
    ASSERT_EQ(state().committed_plan.plugins.size(), 2u);
    EXPECT_EQ(state().committed_plan.plugins[0].id, "np-test.loader");
    EXPECT_EQ(state().committed_plan.plugins[1].id, "np-test.sim");
    EXPECT_EQ(mod_runtime_plan_fingerprint_portable(), mod_runtime_session_plan_fp());
    quiet([] { mod_runtime_end_netplay(); });
    EXPECT_EQ(state().manager.selections, own);
    EXPECT_FALSE(psx_mod_netplay_is_active());

    // The offer names lan/f, which is not the loading feature, so it is refused even though the
    // package is installed.
    const PsxLobbyMatchCaps other = np_offer("", {{"lan", "1.0.0", "f"}});
    quiet([&] { EXPECT_FALSE(commit_netplay_with_offer(disc, error, &other)); });
    EXPECT_EQ(error, "Unsupported mod in the title netplay loading plan");
    const PsxLobbyMatchCaps off = np_offer("", {});
    // load/res is on again in the restored selection, yet an offer without entries selects the
    // original loader: the host's choice wins over the player's. The empty fingerprint is accepted
    // here.
    quiet([&] { ASSERT_TRUE(commit_netplay_with_offer(disc, error, &off)) << error; });
    EXPECT_NE(out.find("halcyne: title netplay loading = original disc loader\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace HalcyneV4
