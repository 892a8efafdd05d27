/*
 * Checks that the bundled packages and the registered plugins agree, and that option values and
 * selected files arrive as the expected host requests. The plain tests commit a hand-made plan
 * with no catalog behind it, while the fixture works on a copy of the bundled packages and goes
 * through selection, commit and activation. Results are read from process-wide state (the request
 * store, the speed globals, the bezel path), so requests are cleared between commit and
 * activation; otherwise an earlier test's values could satisfy the checks.
 */
#include "mod_system/plugin/builtin_plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/mod_launcher.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/test/plugin_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/debug/debug_server.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_session.h"
#include "runtime/netplay/netplay.h"
#include "runtime/session/session_state.h"

namespace {

namespace fs = std::filesystem;
using namespace HalcyneV4;
using plugin_test::state;

// Must stay sorted: the list is compared as a whole with a vector built from a std::set. A new
// built-in goes to its sorted place, and the manifest count of 13 below changes with it.
const std::vector<std::string> k_builtin_ids = {
    "psx.8mb-ram",     "psx.bezel",          "psx.cd-speed",       "psx.crt-filter",          "psx.debug-server",
    "psx.enhanced-audio", "psx.fast-loading", "psx.hd-textures",   "psx.image-filtering",     "psx.internal-resolution",
    "psx.pgxp",        "psx.post-processing", "psx.rewind"};

// Repeats the calls already made before main, for tests that start from an emptied registry. A new
// registrar has to be added here too.
void builtin_register_all() {
    psx_register_builtin_speed_plugins();
    psx_register_builtin_debug_plugin();
    psx_register_builtin_pgxp_plugin();
    psx_register_builtin_bezel_plugin();
    psx_register_builtin_ram_plugins();
    psx_register_builtin_hd_textures_plugin();
    psx_register_builtin_crt_filter_plugin();
    psx_register_builtin_image_filtering_plugin();
    psx_register_builtin_enhanced_audio_plugin();
    psx_register_builtin_rewind_plugin();
    psx_register_builtin_internal_resolution_plugin();
    psx_register_builtin_post_processing_plugin();
}

// What a session start clears before the plugins are activated.
void builtin_clear_requests() {
    psx_host_enh_reset();
    psx_mod_internal_resolution_reset();
    psx_pgxp_session_reset();
    debug_server_request(0);
    psx_ram_reset_size_request();
    // -1 stands for no request and must differ from 0, which is a real value: uncapped loading
    // sets the multiplier to 0, instant disc mode the divisor.
    g_mod_load_wall_multiplier = g_mod_load_release_frames = -1;
    g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
    g_bezel_path.clear();
}

// Returns a snapshot, so a test has to call it again after each activation or live change.
PsxHostEnhRequests builtin_requests() {
    PsxHostEnhRequests r{};
    psx_host_enh_requests(&r);
    return r;
}

// The precision requests as the session's arming sees them (and takes them).
PsxPgxpArmReport builtin_pgxp_report() {
    // Because arming takes the requests, a second report after the same activation would no longer
    // show them; call this once per activation.
    PsxPgxpArmResult result{};
    PsxPgxpArmReport report{};
    const PsxPgxpSettings settings{};
    psx_pgxp_session_arm(&result, &settings, &report);
    return report;
}

TEST(BuiltinPlugins, BundledManifestsDeclareEveryBuiltinOnce) {
    plugin_test::PluginHostScope host;
    builtin_register_all();
    // Comparing the whole list also catches an id that is registered but not listed above.
    EXPECT_EQ(mod_registered_plugin_ids(), k_builtin_ids);

    std::set<std::string> declared;
    int manifests = 0, game_manifests = 0;
    // The folder layout is id, then version, then manifest.toml; both folder names are compared
    // with the manifest's own fields below.
    for (const fs::directory_entry& id_dir : fs::directory_iterator(HALCYNE_BUNDLED_MODS_DIR)) {
        if (!id_dir.is_directory()) continue;
        for (const fs::directory_entry& version_dir : fs::directory_iterator(id_dir.path())) {
            ModPackage package;
            std::string error;
            ASSERT_TRUE(ModPackageManager::read_manifest(version_dir.path() / "manifest.toml", package, &error))
                << error;
            ++manifests;
            EXPECT_EQ(package.id, id_dir.path().filename().string());
            EXPECT_EQ(package.version, version_dir.path().filename().string());
            // Fatal rather than a plain expectation, since the next line indexes the first
            // feature; the plugin count is treated the same way.
            ASSERT_EQ(package.features.size(), 1u) << package.id;
            EXPECT_FALSE(package.features[0].default_enabled) << package.id << ": nothing changes until switched on";
            ASSERT_EQ(package.plugins.size(), 1u) << package.id;
            // The game's plugins ship their packages here too; the game library registers them.
            if (!package.plugins[0].id.starts_with("psx.")) {
                ++game_manifests;
                continue;
            }
            // insert reports false for an id already in the set, so two packages declaring the
            // same built-in fail here.
            EXPECT_TRUE(declared.insert(package.plugins[0].id).second) << package.plugins[0].id;
        }
    }
    // The count and the set comparison work together: 13 manifests with 13 different ids leave no
    // room for a missing, extra or doubled package.
    EXPECT_EQ(manifests - game_manifests, 13);
    EXPECT_EQ(std::vector<std::string>(declared.begin(), declared.end()), k_builtin_ids);

    const ModPluginAudit audit = mod_audit_registered_plugins({HALCYNE_BUNDLED_MODS_DIR});
    EXPECT_TRUE(audit.errors.empty());
    EXPECT_TRUE(audit.undeclared.empty());
    EXPECT_EQ(audit.manifest_count, static_cast<u64>(manifests));
}

// A plan naming the built-ins whose packages are not in the catalog: every option reads as
// empty, so each plugin asks for its parsers' defaults.
TEST(BuiltinPlugins, UnsetOptionsGiveTheDefaults) {
    plugin_test::PluginHostScope host;
    builtin_register_all();
    std::vector<ModResolution::Plugin> plan;
    for (const std::string& id : k_builtin_ids) {
        ModResolution::Plugin p = plugin_test::plan_plugin(id);
        plan.push_back(p);
    }
    plugin_test::PluginHostScope::commit(plan);
    builtin_clear_requests();
    // Both streams are captured because the two messages checked at the end go to different ones:
    // the bezel's to stdout, the texture pack's to stderr.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mod_runtime_activate_plugins();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // A missing bezel image or pack folder is reported as a message, not as an activation error.
    ASSERT_EQ(mod_runtime_activation_error(), nullptr);

    const PsxHostEnhRequests r = builtin_requests();
    EXPECT_EQ(r.crt.requested, 1);
    // -1 means no preference. The strength has no such value and falls back to 50.
    EXPECT_EQ(r.crt.screen_kind, -1);
    EXPECT_EQ(r.crt.scanlines, -1);
    EXPECT_EQ(r.crt.strength_pct, 50);
    EXPECT_EQ(r.image.requested, 1);
    EXPECT_EQ(r.image.smoothing, -1);
    EXPECT_EQ(r.image.texture_filter, -1);
    EXPECT_EQ(r.image.fmv_filter, -1);
    EXPECT_EQ(r.image.dithering, -1);
    EXPECT_EQ(r.enhanced_audio_requested, 1);
    EXPECT_EQ(r.rewind.requested, 1);
    EXPECT_EQ(r.rewind.depth, 50);
    EXPECT_EQ(r.rewind.interval, 15);
    EXPECT_EQ(r.resolution.requested, 1) << "an absent resolution is still requested";
    // An empty text is told apart from the word "default", which parses to 0.
    EXPECT_EQ(r.resolution.value, -104);
    EXPECT_EQ(r.resolution.dynres_min, 0);
    EXPECT_EQ(r.resolution.ss_milli, 0);
    // The unset tristate -1 arrives as 0 because the plugin adds 1.
    EXPECT_EQ(r.resolution.dynres_mode, 0);
    EXPECT_EQ(r.post.requested, 1);
    EXPECT_EQ(r.post.aa_mode, -1);
    EXPECT_EQ(r.post.bloom_on, -1);
    EXPECT_EQ(r.post.bloom_pct, 25);
    EXPECT_EQ(r.post.shader_set, -1);
    EXPECT_STREQ(r.post.shader_path, "");

    EXPECT_EQ(g_mod_load_wall_multiplier, 4);
    EXPECT_EQ(g_mod_load_release_frames, 0);
    EXPECT_EQ(g_mod_disc_speed_divisor, 4);
    // In multiplier mode the plugin passes a budget of 0, and the instant rate then reads -1, not
    // 0.
    EXPECT_EQ(g_mod_disc_instant_rate, -1);
    EXPECT_EQ(debug_server_requested(), 1);
    psx_ram_apply_size_request();
    EXPECT_TRUE(psx_ram_8mb_active());
    // Resetting the request alone does not change the active size; applying again puts the normal
    // RAM back for the tests that follow.
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    // Starting from -1 shows that the zeros checked below were really written by the call.
    int cpu = -1, cull = -1;
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 1);
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(cull, 0);
    const PsxPgxpArmReport pgxp = builtin_pgxp_report();
    EXPECT_EQ(pgxp.corrections_requested, 1);
    EXPECT_EQ(pgxp.requested_geometry, 1) << "geometry correction defaults to on";
    EXPECT_EQ(pgxp.requested_texture, 1) << "perspective correction defaults to on";

    EXPECT_NE(out.find("halcyne: bezel artwork enabled with no image selected\n"), std::string::npos) << out;
    EXPECT_TRUE(g_bezel_path.empty());
    EXPECT_NE(err.find("halcyne: HD textures require a selected pack folder"), std::string::npos) << err;
    builtin_clear_requests();
}

// The mod only records its wish; the user's own switch has the last word on the server.
TEST(BuiltinPlugins, DebugServerRequestLeavesTheUsersSwitchFirst) {
    plugin_test::PluginHostScope host;
    builtin_register_all();
    plugin_test::PluginHostScope::commit({plugin_test::plan_plugin("psx.debug-server")});
    debug_server_request(0);
    setenv("PSX_DEBUG_SERVER", "0", 1);
    // Needed after each change of the variable, here and after unsetenv, so that an earlier
    // reading of it is not used.
    psx_env_reset_for_tests();
    mod_runtime_activate_plugins();
    EXPECT_EQ(debug_server_requested(), 0);
    unsetenv("PSX_DEBUG_SERVER");
    psx_env_reset_for_tests();
    // Nothing was activated again, so the request had been recorded all along and was only hidden
    // by the switch.
    EXPECT_EQ(debug_server_requested(), 1);
    debug_server_request(0);
    EXPECT_EQ(debug_server_requested(), 0) << "a session start clears it";
}

// The bundled packages in a mods folder of their own, each test switching one feature on.
class BuiltinPluginsPlanTest : public plugin_test::PluginHostTest {
protected:
    void SetUp() override {
        builtin_register_all();
        dir_ = halcyne_test::fresh_dir("builtin_plugins");
        mods_ = dir_ / "mods";
        fs::create_directories(mods_);
        // The parent folder must exist first, as fs::copy does not create missing parents. Working
        // on a copy keeps the folders made at start-up out of the source tree.
        fs::copy(HALCYNE_BUNDLED_MODS_DIR, mods_ / "bundled", fs::copy_options::recursive);
        disc_ = dir_ / "disc.bin";
        // Four raw CD sectors of 2352 bytes, 9408 zero bytes in all, serve as the disc file passed
        // to the commit.
        std::ofstream(disc_, std::ios::binary) << std::string(4 * 2352, '\0');
        psx_mod_launcher_override_clear();
        std::string error;
        testing::internal::CaptureStdout();
        const bool ok = mod_runtime_initialize(mods_, "g", 0x80010000u, {}, error);
        // Capturing ends before the assertion, so a failure does not leave stdout captured for
        // later tests.
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << error;
    }
    void TearDown() override {
        // The manager is shared by the whole process, so it is replaced before the folder it works
        // on is removed.
        state().manager = ModPackageManager{fs::path{}};
        reset_live_option_overrides();
        builtin_clear_requests();
        // The appliers outlive a test as well; one left in place would make a later live change
        // count as applied.
        psx_host_enh_set_live_applier(nullptr);
        psx_host_enh_set_resolution_applier(nullptr);
        std::error_code ec;
        // The error_code form does not throw, so a folder that cannot be removed does not fail the
        // test.
        fs::remove_all(dir_, ec);
    }

    struct Set {
        const char* option;
        const char* value;
    };
    // Switches the feature on (and every other off) with these option values, commits the plan and
    // activates its plugin after clearing what a session start clears.
    void activate(const std::string& package, const std::string& feature, const std::vector<Set>& options,
                  const std::function<void(ModPackageManager&)>& more = {}) {
        ModPackageManager& m = state().manager;
        // The table test calls activate many times on one fixture; without this the features of
        // earlier cases would stay selected.
        m.selections.clear();
        std::string error;
        // A fatal assertion returns from activate only, which is also why it has to return void.
        // The calling test carries on to its own checks.
        ASSERT_TRUE(m.set_feature_enabled(package, feature, true, &error)) << error;
        for (const Set& o : options)
            ASSERT_TRUE(m.set_feature_option(package, feature, o.option, o.value, &error))
                << package << " " << o.option << "=" << o.value << ": " << error;
        // Runs after the options and before the commit, so that resource paths set here are part
        // of the committed plan.
        if (more) more(m);
        testing::internal::CaptureStdout();
        const bool ok = mod_runtime_commit(disc_, error, 1);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << error;
        // Exactly one plugin proves that the selected feature is in the plan and no other one is.
        ASSERT_EQ(state().committed_plan.plugins.size(), 1u);
        // Clearing after the commit and right before activation means the requests seen later come
        // from this activation alone.
        builtin_clear_requests();
        testing::internal::CaptureStdout();
        mod_runtime_activate_plugins();
        out_ = testing::internal::GetCapturedStdout();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
    }
    // Creates a one-byte file, so that a resource path can point at something that exists.
    fs::path file(const std::string& name) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << "x";
        return p;
    }

    fs::path dir_, mods_, disc_;
    std::string out_;
};

// With the package in the catalog an option left alone reads as its manifest default. That is why
// scanlines are 1 here, but -1 in the test without a catalog.
TEST_F(BuiltinPluginsPlanTest, BundledDefaultsKeepTheUsersSettingsButTheFeaturesOwn) {
    activate("psx.enhancement.crt-filter", "crt-filter", {});
    PsxHostEnhRequests r = builtin_requests();
    EXPECT_EQ(r.crt.requested, 1);
    EXPECT_EQ(r.crt.screen_kind, -1);
    EXPECT_EQ(r.crt.scanlines, 1);
    EXPECT_EQ(r.crt.strength_pct, 50);
    EXPECT_EQ(r.image.requested, 0) << "only the plan's plugins request";

    activate("psx.enhancement.image-filtering", "image-filtering", {});
    r = builtin_requests();
    EXPECT_EQ(r.image.requested, 1);
    EXPECT_EQ(r.image.smoothing, -1);
    EXPECT_EQ(r.image.texture_filter, -1);
    EXPECT_EQ(r.image.fmv_filter, -1);
    EXPECT_EQ(r.image.dithering, -1);
}

TEST_F(BuiltinPluginsPlanTest, ChosenOptionsBecomeRequests) {
    struct Case {
        const char* package;
        const char* feature;
        std::vector<Set> options;
        std::function<void()> check;
    };
    // Each entry selects one feature, sets the listed options and checks the outcome. The checks
    // are values the parsers give for those words, so a changed option word has to be followed
    // here.
    const Case cases[] = {
        {"psx.enhancement.crt-filter", "crt-filter",
         {{"screen_model", "trinitron"}, {"scanlines", "off"}, {"scanline_strength", "75"}},
         [] {
             const PsxHostEnhRequests r = builtin_requests();
             EXPECT_EQ(r.crt.screen_kind, 3);
             EXPECT_EQ(r.crt.scanlines, 0);
             EXPECT_EQ(r.crt.strength_pct, 75);
         }},
        {"psx.enhancement.image-filtering", "image-filtering",
         {{"smoothing", "sharp"}, {"texture_filtering", "xbr"}, {"fmv_filtering", "bicubic"}, {"dithering", "fine"}},
         [] {
             const PsxHostEnhRequests r = builtin_requests();
             EXPECT_EQ(r.image.smoothing, 0);
             EXPECT_EQ(r.image.texture_filter, 3);
             EXPECT_EQ(r.image.fmv_filter, 3);
             EXPECT_EQ(r.image.dithering, 2);
         }},
        {"psx.feature.rewind", "rewind", {{"buffer", "200"}, {"interval", "1"}},
         [] {
             const PsxHostEnhRequests r = builtin_requests();
             EXPECT_EQ(r.rewind.requested, 1);
             EXPECT_EQ(r.rewind.depth, 200);
             EXPECT_EQ(r.rewind.interval, 1);
         }},
        {"psx.feature.rewind", "rewind", {{"buffer", "50"}, {"interval", "15"}},
         [] {
             const PsxHostEnhRequests r = builtin_requests();
             EXPECT_EQ(r.rewind.depth, 50);
             EXPECT_EQ(r.rewind.interval, 15);
         }},
        {"psx.enhancement.internal-resolution", "internal-resolution",
         {{"resolution", "auto"}, {"minimum", "1080p"}, {"supersample", "1.5"}, {"dynamic_resolution", "off"}},
         [] {
             const PsxHostEnhRequests r = builtin_requests();
             EXPECT_EQ(r.resolution.requested, 1);
             EXPECT_EQ(r.resolution.value, -2);
             // Heights are plain line counts and the supersample factor is in thousandths: "1080p"
             // gives 1080 and "1.5" gives 1500. The mode "off" is tristate 0 plus 1.
             EXPECT_EQ(r.resolution.dynres_min, 1080);
             EXPECT_EQ(r.resolution.ss_milli, 1500);
             EXPECT_EQ(r.resolution.dynres_mode, 1);
         }},
        {"psx.enhancement.internal-resolution", "internal-resolution",
         {{"resolution", "default"}, {"supersample", "4"}, {"dynamic_resolution", "on"}},
         [] {
             const PsxHostEnhRequests r = builtin_requests();
             EXPECT_EQ(r.resolution.requested, 1);
             // The explicit word "default" gives 0, unlike the -104 of an unset option, and the
             // minimum left alone also reads as 0.
             EXPECT_EQ(r.resolution.value, 0);
             EXPECT_EQ(r.resolution.dynres_min, 0);
             EXPECT_EQ(r.resolution.ss_milli, 4000);
             EXPECT_EQ(r.resolution.dynres_mode, 2);
         }},
        {"psx.enhancement.post-processing", "post-processing",
         {{"antialiasing", "fxaa_hq"}, {"bloom", "on"}, {"bloom_strength", "200"}, {"shader", "off"}},
         [] {
             const PsxHostEnhRequests r = builtin_requests();
             EXPECT_EQ(r.post.aa_mode, 2);
             EXPECT_EQ(r.post.bloom_on, 1);
             // 200 is the highest strength accepted; 201 would fall back to 25.
             EXPECT_EQ(r.post.bloom_pct, 200);
             EXPECT_EQ(r.post.shader_set, 0);
             EXPECT_STREQ(r.post.shader_path, "");
         }},
        {"psx.enhancement.enhanced-audio", "enhanced-audio", {},
         [] { EXPECT_EQ(builtin_requests().enhanced_audio_requested, 1); }},
        {"psx.enhancement.fast-loading", "fast-loading", {{"multiplier", "16"}},
         [] {
             EXPECT_EQ(g_mod_load_wall_multiplier, 16);
             EXPECT_EQ(g_mod_load_release_frames, 0);
         }},
        {"psx.enhancement.fast-loading", "fast-loading", {{"uncapped", "true"}, {"multiplier", "16"}},
         [] { EXPECT_EQ(g_mod_load_wall_multiplier, 0) << "uncapped"; }},
        {"psx.enhancement.cd-speed", "cd-speed", {{"instant", "true"}, {"instant_budget", "256"}},
         [] {
             // Instant mode shows as divisor 0 together with the chosen budget.
             EXPECT_EQ(g_mod_disc_speed_divisor, 0);
             EXPECT_EQ(g_mod_disc_instant_rate, 256);
         }},
        {"psx.enhancement.cd-speed", "cd-speed", {{"instant", "false"}, {"multiplier", "8"}},
         [] {
             EXPECT_EQ(g_mod_disc_speed_divisor, 8);
             EXPECT_EQ(g_mod_disc_instant_rate, -1);
         }},
        {"psx.enhancement.pgxp", "pgxp",
         {{"culling", "true"}, {"cpu_mode", "true"}, {"geometry", "false"}, {"perspective", "true"}},
         [] {
             int cpu = 0, cull = 0;
             EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 1);
             EXPECT_EQ(cpu, 1);
             EXPECT_EQ(cull, 1);
             const PsxPgxpArmReport report = builtin_pgxp_report();
             // Geometry is on unless told otherwise, so only an explicit "false" can produce this
             // 0.
             EXPECT_EQ(report.requested_geometry, 0);
             EXPECT_EQ(report.requested_texture, 1);
         }},
        {"psx.feature.debug-server", "debug-server", {}, [] { EXPECT_EQ(debug_server_requested(), 1); }},
        {"psx.enhancement.8mb-ram", "8mb-ram", {},
         [] {
             psx_ram_apply_size_request();
             EXPECT_TRUE(psx_ram_8mb_active());
             // Puts the normal RAM size back before the next case runs.
             psx_ram_reset_size_request();
             psx_ram_apply_size_request();
         }},
    };
    for (const Case& c : cases) {
        // Several cases share a package, so the option count is added to help tell them apart.
        SCOPED_TRACE(std::string(c.package) + " " + std::to_string(c.options.size()) + " option(s)");
        activate(c.package, c.feature, c.options);
        c.check();
    }
}

TEST_F(BuiltinPluginsPlanTest, ResourcesOfTheFeature) {
    const fs::path art = file("bezel.png");
    activate("psx.enhancement.bezel", "bezel", {}, [&](ModPackageManager& m) {
        std::string error;
        // Inside the lambda a fatal assertion leaves only the lambda, and activate then goes on to
        // commit.
        ASSERT_TRUE(m.set_feature_resource_path("psx.enhancement.bezel", "bezel", "artwork", art, &error)) << error;
    });
    EXPECT_EQ(g_bezel_path, art.string());

    const fs::path shader = file("look.glsl");
    activate("psx.enhancement.post-processing", "post-processing", {{"shader", "on"}}, [&](ModPackageManager& m) {
        std::string error;
        ASSERT_TRUE(m.set_feature_resource_path("psx.enhancement.post-processing", "post-processing", "shader",
                                                shader, &error))
            << error;
    });
    const PsxHostEnhRequests r = builtin_requests();
    EXPECT_EQ(r.post.shader_set, 1);
    // The shader must be "on" for the path to be looked up; otherwise it would be empty.
    EXPECT_EQ(r.post.shader_path, shader.string());
    EXPECT_EQ(r.post.aa_mode, 1) << "the bundled default";

    // A texture pack plugin gets its default folder with the two subfolders at start-up.
    EXPECT_TRUE(fs::is_directory(mods_ / "texture-packs" / "g" / "replacements"));
    EXPECT_TRUE(fs::is_directory(mods_ / "texture-packs" / "g" / "dumps"));
}

// Kept at file scope so that the applier lambdas can count their calls without capturing anything.
int g_builtin_look_applied = 0;
int g_builtin_resolution_applied = 0;

TEST_F(BuiltinPluginsPlanTest, LiveChangesReRequestTheWholeGroup) {
    // 30 differs from the default of 50, so the later check can tell a value read again from one
    // that was reset.
    activate("psx.enhancement.crt-filter", "crt-filter", {{"scanline_strength", "30"}});
    // Without an applier the store follows, but the change does not count as applied.
    EXPECT_EQ(psx_mod_set_option_live("psx.enhancement.crt-filter", "crt-filter", "scanlines", "off"), 0);
    // The store already has the new value although the call above returned 0.
    EXPECT_EQ(builtin_requests().crt.scanlines, 0);

    g_builtin_look_applied = 0;
    psx_host_enh_set_live_applier([] { ++g_builtin_look_applied; });
    // The look applier returns nothing, so having one set is enough for the change to count as
    // applied.
    EXPECT_EQ(psx_mod_set_option_live("psx.enhancement.crt-filter", "crt-filter", "screen_model", "composite"), 1);
    PsxHostEnhRequests r = builtin_requests();
    EXPECT_EQ(g_builtin_look_applied, 1);
    EXPECT_EQ(r.crt.screen_kind, 2);
    EXPECT_EQ(r.crt.scanlines, 1) << "the refused change was rolled back, the plan's value read again";
    EXPECT_EQ(r.crt.strength_pct, 30) << "the other options of the group are read again";

    activate("psx.enhancement.internal-resolution", "internal-resolution", {{"resolution", "2x"}});
    // This applier returns a verdict: the comma expression counts the call and then answers 1,
    // which accepts the change.
    psx_host_enh_set_resolution_applier([] { return ++g_builtin_resolution_applied, 1; });
    EXPECT_EQ(psx_mod_set_option_live("psx.enhancement.internal-resolution", "internal-resolution", "resolution",
                                      "1440p"),
              1);
    r = builtin_requests();
    EXPECT_EQ(r.resolution.value, 1440);
    EXPECT_EQ(g_builtin_resolution_applied, 1);
    // A refusal must travel through the plugin's callback back to the caller as 0, even though an
    // applier is set.
    psx_host_enh_set_resolution_applier([] { return 0; });
    EXPECT_EQ(psx_mod_set_option_live("psx.enhancement.internal-resolution", "internal-resolution", "resolution",
                                      "4k"),
              0);
}

}  // namespace
