// One version of a mod package as its manifest describes it: plain value records that refer to
// each other by id text only, so a package (or a whole catalog) copies into a self-contained
// value. Lists keep manifest order; maps are ordered byte by byte on their UTF-8 keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace HalcyneV4 {

// Features on the developer channel are stripped while the manager's keep_developer_features is
// false, its default.
enum class ModChannel : std::int32_t { stable = 0, experimental = 1, developer = 2 };
// When both stores hold the same version of a package, the scan lets the installed one replace the
// bundled one.
enum class ModPackageOrigin : std::int32_t { Bundled = 0, Installed = 1 };
enum class ModOptionType : std::int32_t { boolean = 0, choice = 1, integer = 2, decimal = 3, binding = 4 };
enum class ModConstraintKind : std::int32_t { ordered_integer = 0, requires_feature = 1 };
enum class ModOrderDirection : std::int32_t { nondecreasing = 0, nonincreasing = 1 };
enum class ModPatchTarget : std::int32_t { main_exe = 0, disc_raw = 1, disc_user = 2 };
// u8 (1 byte), u16le (2), u32le (4), mips_lui_ori_u32 (8: a LUI and an ORI instruction).
enum class ModValueEncoding : std::int32_t { u8 = 0, u16le = 1, u32le = 2, mips_lui_ori_u32 = 3 };
enum class ModIntegerPredicateOp : std::int32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };

// Option id -> the value text it must hold for the record to apply; empty means always.
using ModConditions = std::map<std::string, std::string>;

// The defaulted comparison, here and in the records below, covers every member, so a new field
// takes part in equality without further code. Its type must itself be comparable.
struct ModAuthorLink {
    std::string name;
    std::string url;
    friend bool operator==(const ModAuthorLink&, const ModAuthorLink&) = default;
};

// The same three values that ModPackageManager::resolve is given for a game image.
struct ModTarget {
    std::string game_id;
    std::string exe_sha256;
    std::string disc_sha256;
    friend bool operator==(const ModTarget&, const ModTarget&) = default;
};

// A dependency of the whole package; ModFeatureRequirement below is the one tied to a single
// feature.
struct ModRequirement {
    std::string id;
    std::string version = "*";
    friend bool operator==(const ModRequirement&, const ModRequirement&) = default;
};

// The `feature` texts of options, patches, plugins and the other records name this `id`, so
// renaming it means changing them all.
struct ModFeature {
    std::string id;
    std::string name;
    std::string author;
    std::string description;
    std::string group = "General";
    ModChannel channel = ModChannel::stable;
    bool default_enabled = false;
    bool hidden = false;
    bool implicit_legacy = false;
    bool quick = false;
    bool host_only = false;
    bool vsync_off = false;
    friend bool operator==(const ModFeature&, const ModFeature&) = default;
};

struct ModChoice {
    std::string value;
    std::string label;
    friend bool operator==(const ModChoice&, const ModChoice&) = default;
};

// Belongs to one feature, so `feature` and `id` together identify it. The default is text whatever
// the type is: an integer option may hold "3" with the range 0 to 9.
struct ModOption {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group = "General";
    ModOptionType type = ModOptionType::boolean;
    std::string default_value;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 1;
    bool slider = false;
    bool allow_wheel = false;
    // Starts at 1, not 0, so that dividing by it is defined and leaves the number unchanged.
    std::int64_t display_divisor = 1;
    std::vector<ModChoice> choices;
    std::string disabled_by;
    friend bool operator==(const ModOption&, const ModOption&) = default;
};

// Describes a file the feature uses. The path the user picks is not kept here but in the
// selection, so the record stays the same for every user.
struct ModResource {
    std::string feature;
    ModConditions conditions;
    std::string id;
    std::string label;
    std::string description;
    std::string file_patterns;
    std::string file_description;
    std::string texture_game_id;
    std::string format = "file";
    bool required = false;
    std::uint64_t size = 0;
    std::string sha256;
    // A shared source binding is looked up first, ahead of the user's own choice.
    std::string shared_source;
    bool input_only = false;
    bool hidden = false;
    // Comes after the user's choice and must lead to something inside the package folder, links
    // followed; otherwise it counts as empty.
    std::string default_path;
    friend bool operator==(const ModResource&, const ModResource&) = default;
};

// A selection edit is stored only when every constraint of the package holds. The order of
// `options` matters for ordered_integer: with nondecreasing, the values 2, 2, 5 hold and 5, 2 do
// not.
struct ModConstraint {
    std::string feature;
    ModConstraintKind kind = ModConstraintKind::ordered_integer;
    ModOrderDirection direction = ModOrderDirection::nondecreasing;
    std::vector<std::string> options;
    std::string requires_feature;
    std::string requires_option;
    std::string requires_value;
    friend bool operator==(const ModConstraint&, const ModConstraint&) = default;
};

// While `feature` is enabled, the effective selections turn the required feature on as well. The
// user's own selection is not edited, so the required feature can be on without having been
// chosen.
struct ModFeatureRequirement {
    std::string feature;
    std::string package;
    std::string version = "*";
    std::string requires_feature;
    ModConditions conditions;
    friend bool operator==(const ModFeatureRequirement&, const ModFeatureRequirement&) = default;
};

struct ModPatchField {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> replace;
    std::string option;
    ModValueEncoding encoding = ModValueEncoding::u8;
    // Signed, so a value can be shifted down as well as up: 300 with an addend of -1 gives 299,
    // which u16le stores as the bytes 2B 01.
    std::int64_t addend = 0;
    friend bool operator==(const ModPatchField&, const ModPatchField&) = default;
};

struct ModPatch {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::main_exe;
    std::uint64_t address = 0;
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> replace;
    std::string replace_from_option;
    ModValueEncoding replace_from_encoding = ModValueEncoding::u8;
    std::uint64_t replace_from_offset = 0;
    std::int64_t replace_from_addend = 0;
    bool omit_when_default = false;
    // The first entry of `conditions` (its smallest option id), or both empty.
    std::string when_option;
    std::string when_value;
    // Holds all conditions, including the one repeated above: b=1 and a=2 give the when_option "a"
    // and the when_value "2".
    ModConditions conditions;
    // Needed because the defaults below already read as a valid test, "equal to 0"; without the
    // flag an absent test could not be told from that one.
    bool has_when_integer = false;
    std::string when_integer_option;
    ModIntegerPredicateOp when_integer_op = ModIntegerPredicateOp::eq;
    std::int64_t when_integer_value = 0;
    std::vector<ModPatchField> fields;
    std::int64_t order = 0;
    friend bool operator==(const ModPatch&, const ModPatch&) = default;
};

// The data comes from a package file or from a resource. A preview plan leaves out overlays backed
// by resources whose package needs preparation to make its media ready.
struct ModOverlay {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::disc_raw;
    std::int64_t offset = 0;
    std::filesystem::path file;
    std::string resource;
    std::int64_t resource_offset = 0;
    std::string sha256;
    std::string expected_sha256;
    std::uint64_t size = 0;
    ModConditions conditions;
    // Tells "no condition" apart from a condition on another feature, which may also ask for that
    // feature to be off.
    bool has_when_feature = false;
    std::string when_feature_package;
    std::string when_feature_id;
    bool when_feature_enabled = true;
    std::int64_t order = 0;
    friend bool operator==(const ModOverlay&, const ModOverlay&) = default;
};

// With all four role flags false the plugin has no netplay role, and one such plugin is enough to
// keep its feature out of the view features.
struct ModPlugin {
    std::string feature;
    std::string id;
    ModConditions conditions;
    std::int64_t order = 0;
    // The netplay role: at most one is set.
    bool local_view = false;
    bool input = false;
    bool host_output = false;
    bool host_only = false;
    friend bool operator==(const ModPlugin&, const ModPlugin&) = default;
};

// Has no `feature` member, so it applies to the package as a whole.
struct ModDerivedDisc {
    std::string kind = "vcdiff";
    std::filesystem::path patch;
    std::string patch_sha256;
    std::int64_t output_size = 0;
    std::string output_sha256;
    // The first entry of `conditions`, or both empty.
    std::string when_option;
    std::string when_value;
    ModConditions conditions;  // over the options of the feature "legacy"
    friend bool operator==(const ModDerivedDisc&, const ModDerivedDisc&) = default;
};

// The catalog finds it by `id`, then `version`. Equality also covers the origin and folder, so the
// same manifest found in two places compares unequal.
struct ModPackage {
    std::int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::vector<ModAuthorLink> author_links;
    std::string description;
    std::string license;
    std::string source_name;
    std::string source_url;
    std::string resolver = "declarative";
    std::string prepare;
    std::string save_compatibility = "shared";
    ModChannel channel = ModChannel::stable;
    // Derived by the store, not read: where the catalog found this version.
    ModPackageOrigin origin = ModPackageOrigin::Installed;
    // `origin` alone cannot tell this, since an installed copy takes the bundled one's place in
    // the catalog.
    bool has_bundled_version = false;
    std::filesystem::path folder;
    std::vector<ModTarget> targets;
    std::vector<ModRequirement> dependencies;
    std::vector<std::string> conflicts;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModConstraint> constraints;
    std::vector<ModFeatureRequirement> requirements;
    std::vector<ModPatch> patches;
    std::vector<ModOverlay> overlays;
    std::vector<ModPlugin> plugins;
    std::vector<ModResource> resources;
    std::vector<ModDerivedDisc> derived_discs;
    friend bool operator==(const ModPackage&, const ModPackage&) = default;
};

}  // namespace HalcyneV4
