/*
 * Checks the selection edits and the migration of old settings files against small catalogs built
 * in memory. The edit tests fill a manager's catalog, call the setters and compare the stored
 * selection and the exact refusal text. The migration tests write a settings.toml, run the
 * migration on a manager holding the bundled packages, and look at the feature entries and at
 * whether state.toml was written. Within a test the steps share one manager, or one per table row,
 * so each step starts from what the earlier ones left and their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/test/selection_fixtures.h"
#include "runtime/bus/test/test_support.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using selection_test::boolean_option;
using selection_test::choice_option;
using selection_test::feature;
using selection_test::integer_option;
using selection_test::legacy;
using selection_test::needs;

// Starts from the fixture's package and replaces its features and options, so whatever the fixture
// put there is dropped.
ModPackage package(const std::string& id, std::vector<ModFeature> features, std::vector<ModOption> options = {}) {
    ModPackage p = selection_test::package(id);
    p.features = std::move(features);
    p.options = std::move(options);
    return p;
}

// Each refusal is tried on an installed or absent id that fails just that check, then the accepted
// edits follow. The last part needs the entry for old that these edits leave behind.
TEST(SelectionEdits, PackageLevelEdits) {
    ModPackageManager m("/mods");
    m.catalog["old"]["1.0.0"] = legacy("old");
    m.catalog["old"]["2.0.0"] = legacy("old");
    m.catalog["new"]["1.0.0"] = package("new", {feature("x")});
    std::string error;
    EXPECT_FALSE(m.set_enabled("absent", true, &error));
    EXPECT_EQ(error, "package is not installed");
    EXPECT_FALSE(m.set_enabled("new", true, &error));
    EXPECT_EQ(error, "feature-style packages must be enabled per feature");
    EXPECT_FALSE(m.set_option("new", "level", "1", &error));
    EXPECT_EQ(error, "feature-style package options must name a feature");
    // No version has been selected yet, so this also shows that a package without a chosen version
    // still resolves to an installed one.
    EXPECT_TRUE(m.set_enabled("old", true, &error));
    EXPECT_TRUE(m.selections.at("old").enabled);
    EXPECT_FALSE(m.set_option("old", "nope", "1", &error));
    EXPECT_EQ(error, "unknown package option");
    // The value 10 is refused and 9 is accepted below, which puts the two calls on either side of
    // the option's upper bound.
    EXPECT_FALSE(m.set_option("old", "level", "10", &error));
    EXPECT_EQ(error, "invalid option value");
    EXPECT_TRUE(m.set_option("old", "level", "9", &error));
    EXPECT_EQ(m.selections.at("old").values.at("level"), "9");

    EXPECT_FALSE(m.select_version("old", "3.0.0", &error));
    EXPECT_EQ(error, "package version is not installed");
    // The version is still empty because the refusal comes before the selection is touched.
    EXPECT_TRUE(m.selections.at("old").version.empty());
    EXPECT_TRUE(m.select_version("old", "1.0.0", &error));
    EXPECT_EQ(m.selections.at("old").values.at("level"), "9") << "values stay with a new version";
    // Written straight into the entry, since select_version would refuse a version that is not
    // installed. The id stays in the catalog, so set_enabled passes its first check and fails on
    // the null package.
    m.selections["old"].version = "0.1.0";
    EXPECT_FALSE(m.set_enabled("old", false, &error));
    EXPECT_EQ(error, "package/version is not installed");
    EXPECT_FALSE(m.set_option("old", "level", "1", &error));
    EXPECT_EQ(error, "package/version is not installed");
    // The same null package reads differently here, because set_feature_enabled reports a missing
    // package and a missing feature with one message.
    EXPECT_FALSE(m.set_feature_enabled("old", "legacy", true, &error));
    EXPECT_EQ(error, "unknown package feature");
}

// One package p carries both kinds of constraint, a requirement between features and an order
// between two options, so the test can tell edits that switch other features off from edits that
// are refused. Packages q and r then cover a selection with no entry and a requirement that cannot
// be met.
TEST(SelectionEdits, FeatureEditsCascadeAndRefuse) {
    ModPackageManager m("/mods");
    // x needs y with y's mode "fast"; lo <= hi inside z.
    ModPackage p = package("p", {feature("x"), feature("y"), feature("z", true), feature("w")},
                           {choice_option("y", "mode", {"slow", "fast"}), integer_option("z", "lo", "Low", "2", 0, 9),
                            integer_option("z", "hi", "High", "5", 0, 9)});
    // Only the feature and the two option names are filled in. Left at its other defaults, the
    // constraint means that the first option must not exceed the second, as the refusal text
    // further down shows.
    ModConstraint order;
    order.feature = "z";
    order.options = {"lo", "hi"};
    p.constraints = {needs("x", "y", "mode", "fast"), order};
    m.catalog["p"]["1.0.0"] = p;
    std::string error;

    // Only x is asked for, yet y and its mode change too: the requirements are worked into the
    // trial and stored together with x in one commit.
    ASSERT_TRUE(m.set_feature_enabled("p", "x", true, &error)) << error;
    const ModSelection& s = m.selections.at("p");
    EXPECT_TRUE(s.features.at("x").enabled && s.features.at("y").enabled && s.features.at("y").enabled_set);
    EXPECT_EQ(s.features.at("y").values.at("mode"), "fast") << "the required value comes with it";

    // Another value for y's mode while x is on: x goes off.
    ASSERT_TRUE(m.set_feature_option("p", "y", "mode", "slow", &error)) << error;
    // The edit succeeds although it breaks what x needs, because the cascade turns x off before
    // the constraints are checked.
    EXPECT_FALSE(m.feature_enabled("p", "x"));
    // Being switched off by the cascade does not clear the mark that x was set.
    EXPECT_TRUE(m.selections.at("p").features.at("x").enabled_set);

    // Switching y off while x is on switches x off too.
    ASSERT_TRUE(m.set_feature_enabled("p", "x", true, &error));
    ASSERT_TRUE(m.set_feature_enabled("p", "y", false, &error));
    // This time the cascade starts from the feature's own switch instead of an option value, and
    // it ends the same way for x.
    EXPECT_FALSE(m.feature_enabled("p", "x"));
    EXPECT_FALSE(m.feature_enabled("p", "y"));

    // Breaking the order is refused with the package, the failing feature and the labels.
    const ModSelection kept = m.selections.at("p");
    // The value 7 lies within 0 to 9 and passes the option's own check. It fails only in commit,
    // against High's default: 7 is more than 5. No entry for hi is needed for that.
    EXPECT_FALSE(m.set_feature_option("p", "z", "lo", "7", &error));
    EXPECT_EQ(error, "p/z: Low must be less than or equal to High");
    EXPECT_EQ(m.selections.at("p"), kept);
    // Not a number, so it stops at the option's own check, before any trial is made. That is why
    // the message has no p/z prefix.
    EXPECT_FALSE(m.set_feature_option("p", "z", "lo", "x", &error));
    EXPECT_EQ(error, "invalid feature option value");
    EXPECT_FALSE(m.set_feature_option("p", "z", "nope", "1", &error));
    EXPECT_EQ(error, "unknown feature option");

    // A refusal on a package without an entry leaves an empty entry behind.
    ModPackage q = package("q", {feature("a", true)}, {integer_option("a", "lo", "Low", "2", 0, 9), integer_option("a", "hi", "High", "5", 0, 9)});
    // Keeps the option names lo and hi and only points the constraint at q's feature.
    ModConstraint qorder = order;
    qorder.feature = "a";
    q.constraints = {qorder};
    m.catalog["q"]["1.0.0"] = q;
    // Again the default does the refusing, 9 against 5. The entry for q is created before the
    // trial is checked, so it exists afterwards with nothing set.
    EXPECT_FALSE(m.set_feature_option("q", "a", "lo", "9", &error));
    EXPECT_EQ(m.selections.at("q"), ModSelection{});
    // A requirement on a feature the package lacks.
    ModPackage r = package("r", {feature("a")});
    r.constraints = {needs("a", "ghost")};
    m.catalog["r"]["1.0.0"] = r;
    // The requirement fails while it is being applied, before commit, so the message starts with
    // the feature and not with r/a.
    EXPECT_FALSE(m.set_feature_enabled("r", "a", true, &error));
    EXPECT_EQ(error, "a: has an invalid feature requirement");
    // The package has no feature b, so the call ends before any requirement is looked at.
    EXPECT_FALSE(m.set_feature_enabled("r", "b", true, &error));
    EXPECT_EQ(error, "unknown package feature");
}

// The legacy feature is a valid target here, although set_feature_enabled refuses it: quick
// visibility asks only that the feature exists.
TEST(SelectionEdits, QuickVisibleSavesTheState) {
    const fs::path root = halcyne_test::fresh_dir("edits_quick") / "mods";
    ModPackageManager m(root);
    m.catalog["p"]["1.0.0"] = legacy("p");
    std::string error;
    ASSERT_TRUE(m.set_quick_visible("p", "legacy", true, &error)) << error;
    EXPECT_TRUE(fs::exists(root / "state.toml"));
    // A second manager on the same folder can know the choice only from the file. Its catalog is
    // empty, so loading the choice does not depend on p being installed.
    ModPackageManager loaded(root);
    ASSERT_TRUE(loaded.load_state(&error));
    EXPECT_EQ(loaded.quick_mods, (std::map<std::string, bool>{{"p/legacy", true}}));
    // A save that fails puts the old choices back.
    fs::remove(root / "state.toml");
    // A folder with something in it now holds the name state.toml, so no file can be written or
    // moved there. The file had to be removed first, or the folder could not be created.
    fs::create_directories(root / "state.toml/blocked");
    EXPECT_FALSE(m.set_quick_visible("p", "legacy", false, &error));
    // The value is still true, so the false written before the save was undone.
    EXPECT_EQ(m.quick_mods, (std::map<std::string, bool>{{"p/legacy", true}}));
}

// The bundled enhancement packages the legacy settings map into.
ModPackageManager bundled(const fs::path& root) {
    ModPackageManager m(root);
    // Each package gets one version, one feature and no constraints. The options must name that
    // same feature, or the lookup by feature and option would not find them.
    const auto add = [&](const std::string& id, const std::string& f, std::vector<ModOption> options) {
        ModPackage p = package(id, {feature(f)}, std::move(options));
        p.origin = ModPackageOrigin::Bundled;
        m.catalog[id]["1.0.0"] = p;
    };
    // The listed choices are the whole set of accepted values. Neither cubic nor dots is among
    // them, which the rows of the table below rely on.
    add("psx.enhancement.image-filtering", "image-filtering",
        {choice_option("image-filtering", "texture_filtering", {"nearest", "bilinear"}),
         choice_option("image-filtering", "fmv_filtering", {"nearest", "bilinear"}),
         choice_option("image-filtering", "dithering", {"off", "native", "fine"}),
         choice_option("image-filtering", "smoothing", {"sharp", "smooth"})});
    // The strength is a whole number from 1 to 100, while the old setting is a fraction, so the
    // migration has to scale it and cannot store 0.
    add("psx.enhancement.crt-filter", "crt-filter",
        {choice_option("crt-filter", "screen_model", {"none", "trinitron"}), choice_option("crt-filter", "scanlines", {"off", "on"}),
         integer_option("crt-filter", "scanline_strength", "scanline_strength", "50", 1, 100)});
    add("psx.enhancement.internal-resolution", "internal-resolution",
        {choice_option("internal-resolution", "resolution", {"1x", "2x", "4x"}),
         choice_option("internal-resolution", "minimum", {"1x", "2x"}), choice_option("internal-resolution", "supersample", {"off", "on"}),
         choice_option("internal-resolution", "dynamic_resolution", {"off", "on"})});
    add("psx.enhancement.pgxp", "pgxp", {boolean_option("pgxp", "geometry"), boolean_option("pgxp", "perspective")});
    add("psx.feature.rewind", "rewind", {integer_option("rewind", "buffer", "buffer", "60", 1, 600), integer_option("rewind", "interval", "interval", "4", 1, 60)});
    // With no options to fill, the old key can only switch this feature on or off.
    add("psx.enhancement.enhanced-audio", "enhanced-audio", {});
    return m;
}

// Every row runs in its own folder with its own manager and goes through the migration twice: once
// to compare the entries, once to show that nothing is done again.
TEST(LegacySettings, MigratesEachKeyOnce) {
    using Values = std::map<std::string, std::string>;
    struct Expect {
        const char* package;
        const char* feature;
        bool enabled;
        // Compared as a whole map, so a value the migration should not have written fails the row
        // just as a missing one does.
        Values values;
    };
    struct Row {
        const char* what;
        std::string settings;
        std::vector<Expect> expect;  // every feature entry the migration makes
    };
    // Strength 0.5 becomes 50 and 1 becomes 100. The value 0.004 would be 0.4 and is stored as 1,
    // the lowest allowed. At 0.0 the strength is also 1, but scanlines are stored as off even
    // though the file says true. At 1.5 the result would pass 100, so no strength is stored and
    // only the screen model remains. Text after a leading number is ignored, as in "0.5 or so". A
    // single geometry or perspective key writes both pgxp options, the absent one as false.
    const std::vector<Row> rows = {
        {"antialiasing alone", "[video]\nantialiasing = true\n",
         {{"psx.enhancement.image-filtering", "image-filtering", true, {{"smoothing", "smooth"}}}}},
        {"dithering scaled and on", "[video]\ndithering = \"scaled\"\ntexture_filtering = \"bilinear\"\n",
         {{"psx.enhancement.image-filtering", "image-filtering", true,
           {{"dithering", "native"}, {"texture_filtering", "bilinear"}}}}},
        {"dithering on", "[video]\ndithering = \"on\"\n",
         {{"psx.enhancement.image-filtering", "image-filtering", true, {{"dithering", "native"}}}}},
        {"other dithering alone", "[video]\ndithering = \"dots\"\n", {}},
        {"a rejected value alone", "[video]\ntexture_filtering = \"cubic\"\n", {}},
        {"scanlines at strength 0", "[video]\nscanlines = true\nscanline_strength = 0.0\n",
         {{"psx.enhancement.crt-filter", "crt-filter", true, {{"scanlines", "off"}, {"scanline_strength", "1"}}}}},
        {"strength 0.004", "[video]\nscanline_strength = 0.004\n",
         {{"psx.enhancement.crt-filter", "crt-filter", true, {{"scanline_strength", "1"}}}}},
        {"strength 0.5", "[video]\nscanline_strength = \"0.5 or so\"\n",
         {{"psx.enhancement.crt-filter", "crt-filter", true, {{"scanline_strength", "50"}}}}},
        {"strength 1", "[video]\nscanline_strength = 1\n",
         {{"psx.enhancement.crt-filter", "crt-filter", true, {{"scanline_strength", "100"}}}}},
        {"strength 1.5", "[video]\nscanline_strength = 1.5\ncrt_filter = \"trinitron\"\n",
         {{"psx.enhancement.crt-filter", "crt-filter", true, {{"screen_model", "trinitron"}}}}},
        {"supersampling 4", "[video]\nsupersampling = 4\ndynamic_resolution = true\n",
         {{"psx.enhancement.internal-resolution", "internal-resolution", true,
           {{"resolution", "4x"}, {"dynamic_resolution", "on"}}}}},
        {"geometry off alone", "[video]\ngeometry_correction = false\n",
         {{"psx.enhancement.pgxp", "pgxp", false, {{"geometry", "false"}, {"perspective", "false"}}}}},
        {"perspective on", "[video]\nperspective_texturing = true\n",
         {{"psx.enhancement.pgxp", "pgxp", true, {{"geometry", "false"}, {"perspective", "true"}}}}},
        {"rewind off alone", "[video]\nrewind = false\n", {{"psx.feature.rewind", "rewind", false, {}}}},
        {"rewind depth alone", "[video]\nrewind_depth = 120\n",
         {{"psx.feature.rewind", "rewind", true, {{"buffer", "120"}}}}},
        {"spu_hq off", "[audio]\nspu_hq = false\n", {{"psx.enhancement.enhanced-audio", "enhanced-audio", false, {}}}},
        {"video not a table", "video = 3\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path dir = halcyne_test::fresh_dir("legacy_settings");
        ModPackageManager m = bundled(dir / "mods");
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the migration reads it.
        std::ofstream(dir / "settings.toml") << row.settings;
        std::string error;
        ASSERT_TRUE(migrate_legacy_video_settings(m, dir / "settings.toml", &error)) << error;
        // Counts entries over all packages, which catches one made for a feature the row does not
        // list. The loop below looks only at listed ones.
        std::size_t entries = 0;
        for (const auto& [id, s] : m.selections) entries += s.features.size();
        EXPECT_EQ(entries, row.expect.size());
        for (const Expect& e : row.expect) {
            // Stops the row here if an entry is missing, since the calls to at below would throw.
            ASSERT_TRUE(m.selections.count(e.package) && m.selections.at(e.package).features.count(e.feature));
            const ModFeatureSelection& f = m.selections.at(e.package).features.at(e.feature);
            EXPECT_EQ(f.enabled, e.enabled);
            // Holds for rows that expect the feature off as well: a migrated off is a choice too,
            // and it is what keeps the second run from acting.
            EXPECT_TRUE(f.enabled_set);
            EXPECT_EQ(f.values, e.values);
        }
        EXPECT_EQ(fs::exists(dir / "mods/state.toml"), !row.expect.empty()) << "saved only when something changed";
        // A second run finds its own entries and writes nothing.
        fs::remove(dir / "mods/state.toml");
        const auto after = m.selections;
        ASSERT_TRUE(migrate_legacy_video_settings(m, dir / "settings.toml", &error));
        EXPECT_EQ(m.selections, after);
        EXPECT_FALSE(fs::exists(dir / "mods/state.toml"));
    }
}

// Covers the ways a migration can end without changing the selection, first those that count as
// success and then the failures. All later comparisons use one baseline, so each failure must
// restore it fully for the next step to mean anything.
TEST(LegacySettings, FailuresRestoreTheSelection) {
    const fs::path dir = halcyne_test::fresh_dir("legacy_settings_fail");
    ModPackageManager m = bundled(dir / "mods");
    // A marker text, to show that a missing settings file is a success that leaves the error
    // alone.
    std::string error = "unset";
    EXPECT_TRUE(migrate_legacy_video_settings(m, dir / "missing.toml", &error));
    EXPECT_EQ(error, "unset");

    // The user's own choice wins; a missing package is skipped.
    m.selections["psx.enhancement.image-filtering"].features["image-filtering"] = {false, true, {}, {}};
    // Leaves the rewind key with no package to go to, which must not make the migration fail.
    m.catalog.erase("psx.feature.rewind");
    const auto chosen = m.selections;
    std::ofstream(dir / "settings.toml") << "[video]\nantialiasing = true\nrewind = true\n";
    ASSERT_TRUE(migrate_legacy_video_settings(m, dir / "settings.toml", &error));
    EXPECT_EQ(m.selections, chosen);

    // Opening the stream again empties the file, so only these keys remain. The filter is valid
    // but the strength has no leading number, so the conversion throws and neither may be kept.
    std::ofstream(dir / "settings.toml") << "[video]\ncrt_filter = \"trinitron\"\nscanline_strength = \"strong\"\n";
    EXPECT_FALSE(migrate_legacy_video_settings(m, dir / "settings.toml", &error));
    // The part after the prefix is the text of the exception that std::stod throws, as libstdc++
    // words it.
    EXPECT_EQ(error, "legacy video settings: stod");
    EXPECT_EQ(m.selections, chosen);

    std::ofstream(dir / "settings.toml") << "[video\n";
    EXPECT_FALSE(migrate_legacy_video_settings(m, dir / "settings.toml", &error));
    // Only the prefix is compared, because the rest is the TOML parser's own wording for the
    // unclosed table header.
    EXPECT_EQ(error.rfind("legacy video settings: ", 0), 0u);
    EXPECT_EQ(m.selections, chosen);

    // A refused edit: the resolution feature needs a feature its package lacks.
    m.catalog["psx.enhancement.internal-resolution"]["1.0.0"].constraints = {needs("internal-resolution", "ghost")};
    std::ofstream(dir / "settings.toml") << "[video]\ncrt_filter = \"trinitron\"\nsupersampling = 2\n";
    EXPECT_FALSE(migrate_legacy_video_settings(m, dir / "settings.toml", &error));
    // The inner text is the refusal of the feature edit, with the migration's prefix put before
    // it.
    EXPECT_EQ(error, "legacy video settings: internal-resolution: has an invalid feature requirement");
    EXPECT_EQ(m.selections, chosen) << "the crt edit made before is undone too";
    // Holds for the whole test: no step changed anything that was kept, so none may have saved.
    EXPECT_FALSE(fs::exists(dir / "mods/state.toml"));
}

}  // namespace
}  // namespace HalcyneV4
