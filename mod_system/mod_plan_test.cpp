/*
 * Pins down how a resolved plan behaves as a value and how it is turned into text. The first tests
 * copy and move plans and watch the shared resource bytes through weak pointers, then read option
 * values through a manager. The rest feed hand-built plans to canonical_resolution and compare
 * whole strings, so a changed separator, order or number form fails at once. Illustration supplies
 * the common plan, and its fingerprint is checked against a fixed digest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_plan_text.h"
#include "mod_system/mod_resolution.h"
#include "mod_system/mod_rules.h"

namespace {

using namespace HalcyneV4;

// Goes into the source_disc line verbatim, so the digest expected by the illustration test depends
// on it.
const std::string k_disc = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The plan text copies this digest as given; nothing in these tests computes it from the resource
// bytes.
const std::string k_zero256 = "5341e6b2646979a70e57653007a1f310169421ec9bdd9f1a5648f75ade005af1";

// The option's default "1" differs from the values the tests select, so a result of "1" shows that
// the fallback was taken.
ModPackage widescreen() {
    ModPackage p;
    p.id = "widescreen";
    p.version = "1.2.0";
    ModFeature hud;
    hud.id = "hud";
    p.features.push_back(hud);
    ModOption scale;
    scale.feature = "hud";
    scale.id = "scale";
    scale.default_value = "1";
    p.options.push_back(scale);
    return p;
}

// Each call allocates its own byte vector, so use counts and expiry in one test are not disturbed
// by other resources.
ModResolution::Resource atlas() {
    ModResolution::Resource r;
    r.package = "widescreen";
    r.feature = "hud";
    r.id = "atlas";
    r.path = "/media/atlas.bin";
    r.format = "psx-mode2";
    r.sha256 = k_zero256;
    r.bytes = std::make_shared<const std::vector<std::uint8_t>>(256, 0);
    return r;
}

// The plan of the Part's own illustration: six lines, hashed by sha256sum to the digest below.
struct Illustration {
    // The plan keeps a raw pointer to this member, so a fixture has to stay where it was built and
    // outlive any plan taken from it.
    ModPackage package = widescreen();
    ModResolution plan;
    Illustration() {
        plan.packages = {&package};
        ModFeatureSelection hud;
        // Both flags are needed: view_feature reads enabled only when enabled_set is true, and
        // otherwise takes the feature's default.
        hud.enabled = hud.enabled_set = true;
        hud.values["scale"] = "2";
        plan.selections["widescreen"].features["hud"] = hud;
        // With an empty field list this is a whole write: guard 24 00 and replacement 01 00 at
        // 0x1f0 print as main_exe@1f0:2400>0100.
        plan.writes.push_back({ModPatchTarget::main_exe, 0x1f0, {0x24, 0x00}, {0x01, 0x00}, {}, "widescreen", "hud"});
        plan.resources.push_back(atlas());
    }
    std::string text() const {
        return canonical_resolution(plan.packages, plan.selections, plan.writes, plan.overlays, plan.derived_discs,
                                    plan.plugins, plan.resources, k_disc);
    }
};

TEST(ModPlan, DefaultPlanIsInvalidAndEmpty) {
    const ModResolution plan;
    EXPECT_FALSE(plan.valid);
    EXPECT_TRUE(plan.fingerprint.empty());
    EXPECT_TRUE(plan.packages.empty());
    EXPECT_TRUE(plan.selections.empty());
    EXPECT_TRUE(plan.errors.empty());
}

TEST(ModPlan, CopiesShareResourceBytesThatOutliveTheSource) {
    // A weak pointer sees the bytes without owning them, so it cannot keep alive what the test
    // expects to be released.
    std::weak_ptr<const std::vector<std::uint8_t>> watch;
    ModResolution copy;
    {
        ModResolution first;
        first.valid = true;
        first.resources.push_back(atlas());
        watch = first.resources[0].bytes;
        copy = first;
        EXPECT_EQ(copy.resources[0].bytes.get(), first.resources[0].bytes.get());
        // The two owners are first and copy; the watch does not count. A deep copy of the bytes
        // would give 1 here.
        EXPECT_EQ(watch.use_count(), 2);
    }
    // The source plan has left its scope, so the copy is now the sole owner. The assertion is
    // fatal because the next line dereferences those bytes.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(copy.resources[0].bytes->size(), 256u);
    // Assigning a fresh plan drops the last reference, which must free the bytes at once.
    copy = ModResolution{};
    EXPECT_TRUE(watch.expired());
}

// Moving must do more than steal the containers: the source has to read as an invalid, empty plan
// afterwards, and whatever the target held before has to be freed.
TEST(ModPlan, MovedFromPlanIsEmptyAndTargetReleasesItsOldContent) {
    Illustration source;
    source.plan.valid = true;
    source.plan.fingerprint = fingerprint_text(source.text());
    source.plan.errors.push_back("x");

    ModResolution target;
    target.resources.push_back(atlas());
    std::weak_ptr<const std::vector<std::uint8_t>> old = target.resources[0].bytes;
    target = std::move(source.plan);
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(target.valid);
    EXPECT_EQ(target.writes.size(), 1u);
    EXPECT_EQ(target.selections.count("widescreen"), 1u);

    const ModResolution& from = source.plan;
    // A plain memberwise move would only copy this flag and leave the source claiming to be valid
    // with nothing in it.
    EXPECT_FALSE(from.valid);
    EXPECT_TRUE(from.fingerprint.empty());
    EXPECT_TRUE(from.writes.empty() && from.resources.empty() && from.selections.empty() && from.errors.empty());
    EXPECT_TRUE(from.packages.empty());

    // Move construction is checked apart from the assignment above, since the two are separate
    // operations and each must reset its source.
    ModResolution constructed(std::move(target));
    EXPECT_TRUE(constructed.valid);
    EXPECT_FALSE(target.valid);
    EXPECT_TRUE(target.fingerprint.empty() && target.writes.empty());
}

TEST(ModPlan, FeatureOptionValueReadsThePlanOverTheSelectedVersion) {
    ModPackageManager manager("");
    // The catalog is keyed by package id and then by version, and is filled directly, so no
    // package is read from disk.
    manager.catalog["widescreen"]["1.2.0"] = widescreen();
    ModResolution plan;
    plan.selections["widescreen"].features["hud"].values["scale"] = "3";
    // The plan carries "9" for a package the catalog lacks, and the lookup must still give the
    // empty string.
    plan.selections["absent"].features["hud"].values["scale"] = "9";
    EXPECT_EQ(manager.feature_option_value(plan, "widescreen", "hud", "scale"), "3");
    EXPECT_EQ(manager.feature_option_value(plan, "absent", "hud", "scale"), "");
    // The manager's own selection does not count, the plan's missing entry gives the default.
    manager.selections["widescreen"].features["hud"].values["scale"] = "5";
    EXPECT_EQ(manager.feature_option_value(ModResolution{}, "widescreen", "hud", "scale"), "1");
}

// Spells out the six lines in their fixed order: disc, package, its features and options, write,
// resource. The resource is loaded, so it prints as format, size 256 and digest in place of its
// path.
TEST(ModPlanText, IllustrationTextAndFingerprint) {
    const Illustration fixture;
    EXPECT_EQ(fixture.text(), "source_disc=" + k_disc +
                                  "\nwidescreen@1.2.0\nfeature:hud=enabled\nfeature:hud:scale=2\n"
                                  "main_exe@1f0:2400>0100:widescreen:hud\n"
                                  "resource:widescreen:hud:atlas=psx-mode2:256:" +
                                  k_zero256 + "\n");
    // sha256sum of the same six lines.
    EXPECT_EQ(fingerprint_text(fixture.text()), "5cbb8391a791a78c74fe04e673c0dac111e0cef6ad7546008cc5067fa0734e54");
}

TEST(ModPlanText, EmptyPlanPrintsOnlyTheSourceLine) {
    // The source line is printed even when the disc digest is empty, so the text itself is never
    // empty.
    EXPECT_EQ(canonical_resolution({}, {}, {}, {}, {}, {}, {}, ""), "source_disc=\n");
    EXPECT_EQ(hex_bytes({}), "");
    EXPECT_EQ(hex_bytes({0x0a, 0xff, 0x00}), "0aff00");
}

TEST(ModPlanText, NumberAndByteForms) {
    using W = ModResolution::Write;
    // Address 0 must print as a single "0", while the byte 0x0a keeps its leading zero.
    W whole{ModPatchTarget::main_exe, 0, {0x0a}, {0xb0}, {}, "p", "f"};
    W raw{ModPatchTarget::disc_raw, 0xABCDEF, {0x01}, {0x02}, {}, "p", "f"};
    // Ten guard bytes print as twenty zeros. The fields at offsets 0 and 8 print as
    // "0=aa,8=bbcc,", where the comma after the last field is part of the format.
    W sparse{ModPatchTarget::disc_user, 0x10, std::vector<std::uint8_t>(10, 0), {}, {{0, {0xaa}}, {8, {0xbb, 0xcc}}}, "p",
             "f"};
    ModResolution::Overlay overlay{ModPatchTarget::disc_user, 0x930, {1}, "aa", "", "p", "f"};
    ModResolution::Overlay raw_overlay{ModPatchTarget::disc_raw, 0, {1}, "aa", "bb", "p", "f"};
    ModResolution::DerivedDisc derived{"vcdiff", "/pkg/x.vcdiff", "cc", 100, "dd", "p"};
    ModResolution::Plugin plugin{"psx.a", "p", "f"};
    // The last flag is host_only, so psx.b must leave no line in the expected text.
    ModResolution::Plugin host_plugin{"psx.b", "p", "f", false, false, false, true};
    ModResolution::Resource unloaded = atlas();
    // Without bytes the resource falls back to printing its path, as the last expected line shows.
    unloaded.bytes.reset();
    const std::string text = canonical_resolution({}, {}, {whole, raw, sparse}, {overlay, raw_overlay}, {derived},
                                                  {plugin, host_plugin}, {unloaded}, "s");
    EXPECT_EQ(text,
              "source_disc=s\n"
              "main_exe@0:0a>b0:p:f\n"
              "disc_raw@abcdef:01>02:p:f\n"
              "sparse_disc_user@10:guard=00000000000000000000:owned=0=aa,8=bbcc,:p:f\n"
              "disc_user_overlay@930:aa::p:f\n"
              "disc_raw_overlay@0:aa:bb:p:f\n"
              "derived_disc:vcdiff:cc:100:dd:p\n"
              "plugin:psx.a:p:f\n"
              "resource:widescreen:hud:atlas=/media/atlas.bin\n");
}

TEST(ModPlanText, SelectionRulesForSwitchesAndValues) {
    ModPackage p = widescreen();
    // The default is switched on so that an entry with enabled false but enabled_set false gives a
    // different answer from one where both count.
    p.features[0].default_enabled = true;
    auto text = [&](const std::map<std::string, ModSelection>& selections) {
        return canonical_resolution({&p}, selections, {}, {}, {}, {}, {}, "");
    };
    // No entry: defaults. A disabled feature still prints its options.
    EXPECT_EQ(text({}), "source_disc=\nwidescreen@1.2.0\nfeature:hud=enabled\nfeature:hud:scale=1\n");
    std::map<std::string, ModSelection> s;
    s["widescreen"].features["hud"].enabled = false;  // enabled_set false: the default holds
    s["widescreen"].features["hud"].values["scale"] = "4";
    EXPECT_EQ(text(s), "source_disc=\nwidescreen@1.2.0\nfeature:hud=enabled\nfeature:hud:scale=4\n");
    // Only this flag changes, and the line turns from enabled to disabled; the value "4" is
    // printed either way.
    s["widescreen"].features["hud"].enabled_set = true;
    EXPECT_EQ(text(s), "source_disc=\nwidescreen@1.2.0\nfeature:hud=disabled\nfeature:hud:scale=4\n");

    ModPackage legacy;
    legacy.id = "old";
    legacy.version = "1";
    ModFeature l;
    l.id = "legacy";
    // A legacy feature takes its switch and values from the package's own entry, not from the
    // per-feature map. The default is off here, so "enabled" can only come from that entry.
    l.implicit_legacy = true;
    l.default_enabled = false;
    legacy.features.push_back(l);
    ModOption level;
    level.feature = "legacy";
    level.id = "level";
    level.default_value = "0";
    legacy.options.push_back(level);
    std::map<std::string, ModSelection> ls;
    ls["old"].enabled = true;
    ls["old"].values["level"] = "7";
    EXPECT_EQ(canonical_resolution({&legacy}, ls, {}, {}, {}, {}, {}, ""),
              "source_disc=\nold@1\nfeature:legacy=enabled\nfeature:legacy:level=7\n");
}

// Adds a host-only package, plugin and resource, and later a host-only feature, and expects the
// same hash after each step.
TEST(ModPlanText, HostOnlyContentLeavesTheFingerprintUnchanged) {
    Illustration fixture;
    const std::string before = fingerprint_text(fixture.text());

    ModPackage host;
    host.id = "host";
    host.version = "2";
    ModFeature h;
    h.id = "view";
    h.host_only = true;
    host.features.push_back(h);
    // The plan stores just the address, so host must live until the last call of text().
    fixture.plan.packages.push_back(&host);
    fixture.plan.plugins.push_back({"psx.host", "host", "view", false, false, false, true});
    ModResolution::Resource r = atlas();
    r.package = "host";
    r.feature = "view";
    fixture.plan.resources.push_back(r);
    EXPECT_EQ(fingerprint_text(fixture.text()), before);

    // A host-only feature beside an ordinary one is skipped alone.
    fixture.package.features.push_back(h);
    // The plan points at fixture.package, so the added feature is seen at once. The package still
    // has an ordinary feature, hence its header line stays.
    EXPECT_EQ(fingerprint_text(fixture.text()), before);
}

TEST(ModPlanText, LoadedAndUnloadedMediaPrintDifferently) {
    Illustration fixture;
    const std::string loaded = fixture.text();
    // Only the bytes are dropped; path, format and digest stay set, so the difference comes from
    // the loaded state alone.
    fixture.plan.resources[0].bytes.reset();
    const std::string unloaded = fixture.text();
    EXPECT_NE(loaded, unloaded);
    EXPECT_NE(unloaded.find("atlas=/media/atlas.bin\n"), std::string::npos);
}

TEST(ModPlanText, OverlapResource) {
    EXPECT_EQ(overlap_resource(ModPatchTarget::main_exe, 0, 0), "main_exe:0x0-0x1");
    EXPECT_EQ(overlap_resource(ModPatchTarget::disc_user, 40000, 40000), "disc_user:0x9c40-0x9c41");
    // The starts differ, so the one-byte ranges share nothing: the later start is 0x20 and the
    // earlier end is also 0x20, which prints as an empty range.
    EXPECT_EQ(overlap_resource(ModPatchTarget::disc_raw, 0x20, 0x1F), "disc_raw:0x20-0x20");
    // A value outside the named targets takes the default branch and prints as disc_user.
    EXPECT_EQ(overlap_resource(static_cast<ModPatchTarget>(7), 0xAB, 0xAB), "disc_user:0xab-0xac");
}

}  // namespace
