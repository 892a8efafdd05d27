/*
 * Checks the value behaviour of the mod package types with GoogleTest: what a newly made object
 * holds, that a copy shares no storage with its source, and that move assignment replaces what the
 * target held. populated() builds one package with nested vectors and maps, and filled() puts that
 * package into a manager. Both give the same value on each call, so a test can edit or move one
 * object and compare it with a second, newly built one.
 */
#include "mod_system/mod_package_manager.h"

#include <gtest/gtest.h>

#include <utility>

namespace HalcyneV4 {
namespace {

TEST(ModPackage, Defaults) {
    const ModPackage p;
    EXPECT_EQ(p.format_version, 0);
    EXPECT_EQ(p.resolver, "declarative");
    EXPECT_EQ(p.save_compatibility, "shared");
    EXPECT_EQ(p.channel, ModChannel::stable);
    EXPECT_EQ(p.origin, ModPackageOrigin::Installed);
    EXPECT_FALSE(p.has_bundled_version);
    EXPECT_TRUE(p.id.empty() && p.version.empty() && p.name.empty() && p.prepare.empty() && p.folder.empty());
    EXPECT_TRUE(p.author_links.empty() && p.targets.empty() && p.dependencies.empty() && p.conflicts.empty() &&
                p.features.empty() && p.options.empty() && p.constraints.empty() && p.requirements.empty() &&
                p.patches.empty() && p.overlays.empty() && p.plugins.empty() && p.resources.empty() &&
                p.derived_discs.empty());

    EXPECT_EQ(ModRequirement{}.version, "*");
    EXPECT_EQ(ModFeatureRequirement{}.version, "*");
    EXPECT_EQ(ModFeature{}.group, "General");
    const ModOption o;
    EXPECT_EQ(o.group, "General");
    EXPECT_EQ(o.type, ModOptionType::boolean);
    EXPECT_EQ(o.step, 1);
    EXPECT_EQ(o.display_divisor, 1);
    EXPECT_EQ(ModResource{}.format, "file");
    // Overlays and patches start with different targets, disc_raw here and main_exe below, so code
    // that leaves target unset gets a result that depends on the type.
    EXPECT_EQ(ModOverlay{}.target, ModPatchTarget::disc_raw);
    EXPECT_TRUE(ModOverlay{}.when_feature_enabled);
    EXPECT_EQ(ModPatch{}.target, ModPatchTarget::main_exe);
    EXPECT_EQ(ModPatchField{}.encoding, ModValueEncoding::u8);
    EXPECT_EQ(ModDerivedDisc{}.kind, "vcdiff");
}

// Fills vectors inside vectors (choices, fields) and maps inside vector elements (conditions), the
// depths that CopiesAreDeep edits. The tests compare this package but do not resolve it: "level"
// appears as a condition although no option of that id is declared.
ModPackage populated() {
    ModPackage p;
    p.id = "pkg";
    p.version = "1.0.0";
    p.folder = "/mods/installed/pkg/1.0.0";
    p.features.push_back({});
    p.features[0].id = "f";
    ModOption choice;
    choice.feature = "f";
    choice.id = "mode";
    choice.type = ModOptionType::choice;
    choice.choices = {{"a", "A"}, {"b", "B"}};
    p.options.push_back(choice);
    ModPatch patch;
    patch.feature = "f";
    patch.expected = {1, 2, 3, 4};
    patch.conditions = {{"mode", "a"}, {"level", "2"}};
    patch.when_option = "level";
    patch.when_value = "2";
    ModPatchField field;
    field.offset = 2;
    field.replace = {9, 9};
    patch.fields.push_back(field);
    p.patches.push_back(patch);
    ModResource resource;
    resource.feature = "f";
    resource.conditions = {{"mode", "b"}};
    p.resources.push_back(resource);
    ModOverlay overlay;
    overlay.file = "data/overlay.bin";
    overlay.conditions = {{"mode", "a"}};
    p.overlays.push_back(overlay);
    return p;
}

TEST(ModPackage, CopiesAreDeep) {
    const ModPackage source = populated();
    ModPackage copy = source;
    EXPECT_EQ(copy, source);
    // Different data() pointers prove separate buffers. This needs non-empty vectors, since two
    // empty ones may both return null and compare equal.
    EXPECT_NE(copy.patches[0].expected.data(), source.patches[0].expected.data());
    EXPECT_NE(copy.options[0].choices.data(), source.options[0].choices.data());

    // Each edit works at another depth: a grown vector, a byte three containers down, a map value,
    // a cleared map and a string.
    copy.options[0].choices.push_back({"c", "C"});
    copy.patches[0].fields[0].replace[0] = 0;
    copy.patches[0].conditions["mode"] = "b";
    copy.resources[0].conditions.clear();
    copy.overlays[0].file = "other.bin";
    EXPECT_EQ(source, populated()) << "the source is untouched by edits of its copy";

    ModPackage assigned;
    assigned = source;
    EXPECT_EQ(assigned, source);
    ModPackage moved = std::move(assigned);
    EXPECT_EQ(moved, source);
}

// The nine fields of a manager, compared one by one.
void expect_same(const ModPackageManager& a, const ModPackageManager& b) {
    // EXPECT_EQ carries on after a mismatch, so one run lists each differing field. A field added
    // to the manager needs a line here, or the copy and move tests pass without looking at it.
    EXPECT_EQ(a.generated_defaults, b.generated_defaults);
    EXPECT_EQ(a.root, b.root);
    EXPECT_EQ(a.keep_developer_features, b.keep_developer_features);
    EXPECT_EQ(a.scan_messages, b.scan_messages);
    EXPECT_EQ(a.catalog, b.catalog);
    EXPECT_EQ(a.excluded_packages, b.excluded_packages);
    EXPECT_EQ(a.selections, b.selections);
    EXPECT_EQ(a.quick_mods, b.quick_mods);
    EXPECT_EQ(a.sources, b.sources);
}

// Gives each field a value that an empty manager does not have, so a copy or move that forgets one
// fails in expect_same.
ModPackageManager filled(const char* root) {
    ModPackageManager m(root);
    m.generated_defaults[{"pkg", "f", "disc"}] = "/cache/disc.bin";
    m.keep_developer_features = true;
    m.scan_messages = {"bundled/x: invalid package id"};
    m.catalog["pkg"]["1.0.0"] = populated();
    m.excluded_packages = {"skip"};
    ModSelection s;
    s.version = "1.0.0";
    s.features["f"].enabled = true;
    s.features["f"].enabled_set = true;
    s.features["f"].values["mode"] = "b";
    m.selections["pkg"] = s;
    m.selections["gone"].enabled = true;  // a package id with no installed version
    // A stored false is not the same as a missing key: the map has one entry and differs from an
    // empty one.
    m.quick_mods["pkg/f"] = false;
    m.sources["disc"] = "/games/disc.bin";
    return m;
}

TEST(ModPackageManager, ConstructedEmptyAroundItsRoot) {
    // Construction records the root and nothing more: catalog and scan_messages are expected to be
    // empty right after it.
    const ModPackageManager m("/home/u/.local/share/halcyne/mods");
    EXPECT_EQ(m.root, "/home/u/.local/share/halcyne/mods");
    EXPECT_TRUE(m.catalog.empty() && m.selections.empty() && m.quick_mods.empty() && m.sources.empty() &&
                m.generated_defaults.empty() && m.scan_messages.empty() && m.excluded_packages.empty());
    EXPECT_FALSE(m.keep_developer_features);

    const ModFeatureSelection fs;
    EXPECT_FALSE(fs.enabled || fs.enabled_set);
    const ModSelection s;
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.version.empty() && s.values.empty() && s.features.empty());
}

TEST(ModPackageManager, CopyEvolvesOnItsOwn) {
    const ModPackageManager source = filled("/mods");
    // Taken before the copy is made, so the check near the end can show that neither copying nor
    // editing the copy moved the source's package.
    const ModPackage* entry = &source.catalog.at("pkg").at("1.0.0");
    ModPackageManager copy(source);
    expect_same(copy, source);
    EXPECT_NE(&copy.catalog.at("pkg").at("1.0.0"), entry);

    copy.selections["pkg"].features["f"].values["mode"] = "a";
    copy.selections.erase("gone");
    copy.catalog["pkg"].erase("1.0.0");
    copy.generated_defaults.clear();
    EXPECT_EQ(source.selections.at("pkg").features.at("f").values.at("mode"), "b");
    EXPECT_EQ(source.selections.count("gone"), 1u);
    EXPECT_EQ(&source.catalog.at("pkg").at("1.0.0"), entry) << "the source's entries stay where they were";
    EXPECT_EQ(source.generated_defaults.size(), 1u);
}

TEST(ModPackageManager, MoveAssignmentTakesEveryField) {
    ModPackageManager a("/old");
    // The target starts with keys that filled() does not use. A move that merged the maps would
    // leave "old" behind.
    a.catalog["old"]["9.9.9"] = populated();
    a.selections["old"].enabled = true;
    ModPackageManager b = filled("/new");
    // The state of b is not relied on after the move, so the reference is a second manager built
    // the same way.
    const ModPackageManager expected = filled("/new");
    a = std::move(b);
    expect_same(a, expected);
    EXPECT_EQ(a.catalog.count("old"), 0u);
    EXPECT_EQ(a.selections.count("old"), 0u);
}

}  // namespace
}  // namespace HalcyneV4
