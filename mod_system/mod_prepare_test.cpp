/*
 * Drives ModPackageManager::prepare_resources with a provider whose behaviour each test swaps, and
 * checks what reaches the provider, what is recorded and which error comes back. prepare_manager
 * builds one package in memory and prepare_run calls the manager while collecting progress
 * messages. The paths are plain strings that the test provider never opens. Tests share the
 * process-wide registries and g_prepare_next, so each one sets the behaviour it needs before it
 * runs. Registration rules are checked at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_registries.h"
#include "mod_system/test/selection_fixtures.h"
#include "runtime/debug/launch_timing.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using namespace selection_test;

// What the test preparer does on its next run.
ModMediaPreparer g_prepare_next;

// The registered lambda reads g_prepare_next at call time, so one registration serves all tests.
// Repeated calls are refused as duplicates, which changes nothing.
void register_prepare_maker() {
    mod_register_media_preparer("prepare-test.maker",
                                [](const ModPrepareContext& c, std::map<std::string, fs::path>& out, std::string& e) {
                                    return g_prepare_next(c, out, e);
                                });
}

// "Maker" (id "made") with its one provider, feature "f" on, the input "src" and the verified
// output "out".
ModPackageManager prepare_manager(const std::string& provider = "prepare-test.maker") {
    // The parent of this root is what the provider must receive as base_dir, "/data/halcyne".
    ModPackageManager m("/data/halcyne/mods");
    ModPackage p = package("made");
    p.name = "Maker";
    p.prepare = provider;
    p.targets.push_back({"SLUS-00001", "", ""});
    p.features.push_back(feature("f", true, "Eff"));
    // Off by default, so it is prepared only when another package requires it.
    p.features.push_back(feature("off", false));
    ModResource src = resource("f", "src");
    src.label = "Source file";
    src.input_only = true;
    src.required = true;
    ModResource out = resource("f", "out");
    out.label = "Output";
    out.required = true;
    // prepare_resources looks only at whether a digest is present, so a made-up one is enough for
    // this output to be accepted.
    out.sha256 = std::string(64, 'a');
    out.size = 4;
    // "plain" is declared but has no digest, which makes it the case of an output that must be
    // refused.
    p.resources = {src, out, resource("f", "plain")};
    m.catalog["made"]["1.0.0"] = p;
    m.selections["made"].features["f"].resources["src"] = "/home/user/source.bin";
    return m;
}

struct PrepareRun {
    bool ok;
    std::string error;
    std::vector<std::string> reports;
};

// The answer is a plain function pointer, so only lambdas without captures fit. Null lets every
// step continue.
PrepareRun prepare_run(ModPackageManager& m, bool (*answer)(const std::string&) = nullptr) {
    PrepareRun r;
    // A marker that differs from every expected message, so an error text that was never written
    // cannot match by accident.
    r.error = "unset";
    r.ok = m.prepare_resources("SLUS-00001", "/discs/game.cue", "/tmp/imports", &r.error, false,
                               [&](double fraction, const std::string& status) {
                                   // Both progress calls made by prepare_resources itself pass
                                   // -1.0, and the test provider reports nothing of its own.
                                   EXPECT_EQ(fraction, -1.0);
                                   r.reports.push_back(status);
                                   return !answer || answer(status);
                               });
    return r;
}

TEST(ModPrepare, TheEmptyRegistryAndPackagesWithoutProviders) {
    ModPackageManager none = prepare_manager("");
    const auto selections = none.selections;
    PrepareRun r = prepare_run(none);
    EXPECT_TRUE(r.ok);
    // Even with nothing to prepare the final step is reported, so a caller can still cancel there.
    EXPECT_EQ(r.reports, (std::vector<std::string>{"Verifying prepared content"}));
    EXPECT_EQ(none.selections, selections);

    ModPackageManager absent = prepare_manager("nobody.installed");
    r = prepare_run(absent);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Maker: media preparer is not installed");
    // The failed run must leave the selections exactly as they were.
    EXPECT_EQ(absent.selections, selections);

    // Another game: skipped without a word.
    absent.catalog["made"]["1.0.0"].targets = {{"SLUS-99999", "", ""}};
    EXPECT_TRUE(prepare_run(absent).ok);
    // A feature that is off needs no provider.
    absent.catalog["made"]["1.0.0"].targets = {{"*", "", ""}};
    // The entry's enabled value was left alone, so setting just this flag turns the feature off
    // although its default is on.
    absent.selections["made"].features["f"].enabled_set = true;
    EXPECT_TRUE(prepare_run(absent).ok);
}

// Runs the same manager three times: cancelled at the end, cancelled at the start, then allowed
// through. Only the third may record a path.
TEST(ModPrepare, OutputsBecomeResourcePathsOnlyOnSuccess) {
    register_prepare_maker();
    int runs = 0;
    // Captures the local counter by reference, so this provider must not run after the test ends;
    // later tests install their own first.
    g_prepare_next = [&](const ModPrepareContext& c, std::map<std::string, fs::path>& out, std::string&) {
        ++runs;
        EXPECT_EQ(c.package.id, "made");
        EXPECT_EQ(c.feature, "f");
        EXPECT_EQ(c.source_disc, "/discs/game.cue");
        EXPECT_EQ(c.imports_dir, "/tmp/imports");
        EXPECT_EQ(c.base_dir, "/data/halcyne");
        // The whole map is compared, so an output or an undeclared resource slipping into the
        // inputs would fail.
        EXPECT_EQ(c.inputs, (std::map<std::string, fs::path>{{"src", "/home/user/source.bin"}}));
        EXPECT_TRUE(c.progress);
        out["out"] = "/tmp/imports/out.bin";
        return true;
    };
    ModPackageManager m = prepare_manager();
    const auto before = m.selections;

    PrepareRun r = prepare_run(m, [](const std::string& s) { return s != "Verifying prepared content"; });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Preparation canceled.");
    // The provider did run and returned a good output, which shows that the refusal came from the
    // final progress call.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m.selections, before) << "every provider succeeded, yet nothing is recorded";

    r = prepare_run(m, [](const std::string& s) { return s != "Preparing Eff"; });
    EXPECT_EQ(r.error, "Preparation canceled.");
    // Still 1 from the first attempt: this cancellation comes before the provider is reached.
    EXPECT_EQ(runs, 1) << "cancelled before the provider ran";

    r = prepare_run(m);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.reports, (std::vector<std::string>{"Preparing Eff", "Verifying prepared content"}));
    EXPECT_EQ(m.selections["made"].features["f"].resources["out"], "/tmp/imports/out.bin");
    // Recording the path creates no choice about the switch, so the feature still follows its
    // default.
    EXPECT_FALSE(m.selections["made"].features["f"].enabled_set);

    // The run was timed as the media provider's stage, labelled with the package and feature.
    HostLaunchTimingRecord records[k_launch_timing_capacity];
    const size_t n = host_launch_timing_snapshot(records, k_launch_timing_capacity, nullptr, nullptr);
    ASSERT_GT(n, 0u);
    // The newest record comes last, so it belongs to the successful run just made.
    EXPECT_EQ(records[n - 1].stage, k_launch_stage_media_provider);
    EXPECT_STREQ(records[n - 1].package, "made");
    EXPECT_STREQ(records[n - 1].feature, "f");
    EXPECT_EQ(records[n - 1].ok, 1u);
}

// Each row returns a different bad result. Rows that break the output rules also return the good
// "out", or fail before it matters, so the message shows which check stopped them.
TEST(ModPrepare, RefusedInputsAndOutputs) {
    register_prepare_maker();
    struct Row {
        const char* what;
        ModMediaPreparer run;
        std::string error;
    } rows[] = {
        {"the provider fails", [](const ModPrepareContext&, std::map<std::string, fs::path>&,
                                  std::string& e) { e = "no donor"; return false; }, "Maker: no donor"},
        {"an output keyed by an input", [](const ModPrepareContext&, std::map<std::string, fs::path>& out,
                                           std::string&) { out["out"] = "a"; out["src"] = "b"; return true; },
         "preparer returned an undeclared or unverified output"},
        {"an output without a digest", [](const ModPrepareContext&, std::map<std::string, fs::path>& out,
                                          std::string&) { out["out"] = "a"; out["plain"] = "b"; return true; },
         "preparer returned an undeclared or unverified output"},
        {"an output of no resource", [](const ModPrepareContext&, std::map<std::string, fs::path>& out,
                                        std::string&) { out["else"] = "a"; return true; },
         "preparer returned an undeclared or unverified output"},
        {"a required output left out", [](const ModPrepareContext&, std::map<std::string, fs::path>&,
                                          std::string&) { return true; }, "Maker: preparer omitted Output"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_prepare_next = row.run;
        // A fresh manager for each row keeps one row's outcome from affecting the next.
        ModPackageManager m = prepare_manager();
        const auto before = m.selections;
        const PrepareRun r = prepare_run(m);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(m.selections, before);
    }

    // A required input the user has not chosen stops the run before the provider.
    g_prepare_next = [](const ModPrepareContext&, std::map<std::string, fs::path>&, std::string&) -> bool {
        // Reaching this line at all is the failure: the missing input has to be found before the
        // provider is called.
        ADD_FAILURE() << "ran";
        return false;
    };
    ModPackageManager m = prepare_manager();
    // The feature is on by default, so it is still prepared without any selection, but "src" now
    // has no path.
    m.selections.clear();
    EXPECT_EQ(prepare_run(m).error, "Maker: select Source file");
    // The error output is optional.
    EXPECT_FALSE(m.prepare_resources("SLUS-00001", "", "", nullptr, false, {}));
}

TEST(ModPrepare, AFeatureOnlyRequiredByAnotherPackageIsPrepared) {
    register_prepare_maker();
    bool ran = false;
    g_prepare_next = [&](const ModPrepareContext& c, std::map<std::string, fs::path>& out, std::string&) {
        // Holds the verdict of the latest call only; it becomes true when the feature passed in is
        // "off".
        ran = c.feature == "off";
        out.clear();
        return true;
    };
    ModPackageManager m = prepare_manager();
    // With no resources declared there is no input to choose and no output to return, so only the
    // choice of feature is tested.
    m.catalog["made"]["1.0.0"].resources.clear();
    m.selections["made"].features["f"].enabled_set = true;  // off by choice
    ModPackage user = package("user");
    user.features.push_back(feature("u", true));
    // Feature "u" of this package needs feature "off" of "made" in any version, which is the one
    // reason "off" takes part.
    user.requirements.push_back({"u", "made", "*", "off", {}});
    m.catalog["user"]["1.0.0"] = user;
    const PrepareRun r = prepare_run(m);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(ran);
}

TEST(ModPrepare, RegistrationRules) {
    const ModMediaPreparer some = [](const ModPrepareContext&, std::map<std::string, fs::path>&, std::string&) {
        return true;
    };
    // Uses an id of its own, so the result does not depend on which tests have already registered
    // the shared maker.
    EXPECT_TRUE(mod_register_media_preparer("prepare-test.once", some));
    EXPECT_FALSE(mod_register_media_preparer("prepare-test.once", some));
    EXPECT_FALSE(mod_register_media_preparer("prepare-test.none", {}, some)) << "primary must be set";
    // An uppercase letter, a leading dot, a trailing dot and an empty id must each be refused.
    for (const char* id : {"Upper", ".lead", "trail.", ""}) {
        EXPECT_FALSE(mod_register_media_preparer(id, some)) << id;
    }

    const ModBuiltinResolver resolver = [](const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&,
                                           std::vector<ModResolution::Write>&, std::vector<std::string>&) {
        return true;
    };
    // Starts from an empty registry, so resolvers registered earlier in the process cannot affect
    // the lookups.
    mod_clear_builtin_resolvers_for_tests();
    EXPECT_EQ(mod_find_builtin_resolver("prepare-test.first"), nullptr);
    EXPECT_TRUE(mod_register_builtin_resolver("prepare-test.first", resolver));
    const ModBuiltinResolver* first = mod_find_builtin_resolver("prepare-test.first");
    EXPECT_FALSE(mod_register_builtin_resolver("prepare-test.first", [](auto&&...) { return false; }));
    // The same address as before shows that the refused duplicate neither replaced nor moved the
    // first entry. After the clear below, this pointer must not be used.
    EXPECT_EQ(mod_find_builtin_resolver("prepare-test.first"), first);
    EXPECT_FALSE(mod_register_builtin_resolver("prepare-test.empty", {}));
    EXPECT_FALSE(mod_register_builtin_resolver("A", resolver));
    mod_clear_builtin_resolvers_for_tests();
    EXPECT_EQ(mod_find_builtin_resolver("prepare-test.first"), nullptr);
}

}  // namespace
}  // namespace HalcyneV4
