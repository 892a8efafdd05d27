// The manifest's [[resource]], [[constraint]] and [[requirement]] tables, and the condition keys
// that resources, requirements, patches, overlays, plugins and derived discs share.
#include <cstring>
#include <string>

#include "mod_system/manifest_reader.h"
#include "mod_system/mod_files.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_selection.h"

namespace HalcyneV4::manifest {

namespace {

// Puts the caller's table name before a fixed tail, so read_conditions can report for several
// tables: "resource" and " references unknown option" give "resource references unknown option".
// The tail has to carry its own leading space.
std::string message(const char* name, const char* rest) { return std::string(name) + rest; }

// Resource formats; the last three are always verified media.
bool media_format(const std::string& format) {
    return format == "n64-rom" || format == "psx-disc" || format == "psx-mode2";
}
bool folder_format(const std::string& format) { return format == "directory" || format == "folder"; }

// 450,000 sectors of 2,336 bytes for a Mode 2 image, 512 MiB for anything else.
std::uint64_t media_size_limit(const std::string& format) {
    return format == "psx-mode2" ? 1051200000u : 536870912u;
}

// One of size, sha256 or a media format is enough to make both size and sha256 required; with none
// of them the resource keeps its initial size and hash. resource.format must already be filled in,
// as both the choice and the limit depend on it.
void read_verified_media(const toml::value& entry, const ModPackage& package, ModResource& resource) {
    const bool verified = has(entry, "size") || has(entry, "sha256") || media_format(resource.format);
    if (!verified) return;
    require_format(package, Gate::verified_media);
    const std::int64_t size = required<std::int64_t>(entry, "size");
    const std::string sha256 = required<std::string>(entry, "sha256");
    // The size is read as signed and tested below 1 first, so -1 is refused before the cast could
    // turn it into a huge number. A folder format with a size fails here too, and so does an
    // unknown format, before read_resource reaches its own format test.
    if (size < 1 || static_cast<std::uint64_t>(size) > media_size_limit(resource.format) ||
        !lowercase_sha256(sha256) || !(resource.format == "file" || media_format(resource.format))) {
        fail("invalid verified media identity or format");
    }
    resource.size = static_cast<std::uint64_t>(size);
    resource.sha256 = sha256;
}

void check_source_binding(const ModPackage& package, const ModResource& resource) {
    const GateRule& bindings = gate_rule(Gate::source_bindings);
    const bool old = package.format_version < bindings.version;
    // Three exclusive cases: a resource with a default path, an input, or neither. The default
    // path itself has no format gate; beside it, only hidden needs the newer format, while
    // input_only and shared_source are refused in any format.
    if (!resource.default_path.empty()) {
        if (!safe_archive_name(resource.default_path) || resource.input_only || !resource.shared_source.empty() ||
            !(resource.format == "file" || folder_format(resource.format))) {
            fail("resource default must be a safe package-relative file or folder");
        }
        if (resource.hidden && old) fail(bindings.message);
    } else if (resource.input_only) {
        if (old) fail(bindings.message);
        if (!resource.shared_source.empty() && !valid_id(resource.shared_source)) {
            fail("shared_source requires an input resource and valid id");
        }
        if (package.prepare.empty()) fail("source inputs require a trusted preparer");
    } else {
        // The gate is tested first, so shared_source on a plain resource gives the format message
        // in an old package and the message below in a new one. Hidden alone passes once the
        // format is new enough.
        if ((resource.hidden || !resource.shared_source.empty()) && old) fail(bindings.message);
        if (!resource.shared_source.empty()) fail("shared_source requires an input resource and valid id");
    }
}

// Builds one entry against what the package already holds: features, options, prepare and earlier
// resources must be in place. The entry is not yet in package.resources, so the duplicate test
// cannot match it against itself.
ModResource read_resource(const toml::value& root, const toml::value& entry, const ModPackage& package) {
    ModResource resource;
    resource.feature = owning_feature(root, entry);
    resource.id = required<std::string>(entry, "id");
    resource.label = required<std::string>(entry, "label");
    resource.description = lenient<std::string>(entry, "description", "");
    resource.file_patterns = lenient<std::string>(entry, "file_patterns", "");
    resource.file_description = lenient<std::string>(entry, "file_description", "");
    resource.texture_game_id = lenient<std::string>(entry, "texture_game_id", "");
    resource.format = lenient<std::string>(entry, "format", "file");
    resource.required = lenient<bool>(entry, "required", false);
    read_conditions(entry, package.options, resource.feature, resource.conditions, "resource");
    // Tested on the merged conditions rather than on the keys, so an empty when table needs no
    // newer format, and a faulty condition is reported before the format is.
    if (!resource.conditions.empty()) require_format(package, Gate::conditional_resources);
    read_verified_media(entry, package, resource);
    resource.shared_source = lenient<std::string>(entry, "shared_source", "");
    resource.input_only = lenient<bool>(entry, "input_only", false);
    resource.hidden = lenient<bool>(entry, "hidden", false);
    resource.default_path = lenient<std::string>(entry, "default", "");
    check_source_binding(package, resource);
    if (!find_feature(package, resource.feature)) fail("resource references unknown feature");
    // Ids are unique within a feature, not within the package: f and g may both have a resource r.
    if (!valid_id(resource.id) || find_resource(package, resource.feature, resource.id)) {
        fail("invalid or duplicate resource id");
    }
    if (resource.label.empty()) fail("resource label is empty");
    if (!(resource.format == "file" || folder_format(resource.format) || media_format(resource.format))) {
        fail("unsupported resource format");
    }
    return resource;
}

ModConstraint read_constraint(const toml::value& entry, const ModPackage& package) {
    ModConstraint constraint;
    constraint.feature = required<std::string>(entry, "feature");
    const std::string kind = required<std::string>(entry, "kind");
    if (!find_feature(package, constraint.feature)) fail("constraint references unknown feature");
    if (kind == "ordered_integer") {
        const std::string direction = required<std::string>(entry, "direction");
        constraint.options = required<std::vector<std::string>>(entry, "options");
        // nondecreasing stores nothing and relies on the initial value of direction in
        // ModConstraint; changing that initial value would alter such constraints.
        if (direction == "nonincreasing") {
            constraint.direction = ModOrderDirection::nonincreasing;
        } else if (direction != "nondecreasing") {
            fail("ordered_integer direction must be nondecreasing or nonincreasing");
        }
        if (constraint.options.size() < 2) fail("ordered_integer requires at least two options");
        // Compares each option with those before it, so lo, hi, lo fails at i = 2 against j = 0.
        // The integer test comes first, which means each id is known to exist by the time the
        // defaults are looked up.
        for (std::size_t i = 0; i < constraint.options.size(); ++i) {
            if (!integer_option(package, constraint.feature, constraint.options[i])) {
                fail("ordered_integer must reference same-feature integer options");
            }
            for (std::size_t j = 0; j < i; ++j) {
                if (constraint.options[j] == constraint.options[i]) fail("ordered_integer contains a duplicate option");
            }
        }
        std::string error;
        const auto defaults = [&](const std::string& id) {
            const ModOption* o = find_option(package, constraint.feature, id);
            return o ? o->default_value : std::string();
        };
        // Runs the normal constraint test with default values in place of chosen ones, so a
        // package cannot ship defaults that break its own rule: defaults 5 and 3 fail as
        // nondecreasing and pass as nonincreasing.
        if (!constraint_satisfied(package, constraint, defaults, &error)) {
            fail("constraint defaults are invalid: " + error);
        }
    } else if (kind == "requires_feature") {
        require_format(package, Gate::requires_feature_constraints);
        constraint.kind = ModConstraintKind::requires_feature;
        constraint.requires_feature = required<std::string>(entry, "requires_feature");
        if (!find_feature(package, constraint.requires_feature)) fail("requires_feature references unknown feature");
        constraint.requires_option = lenient<std::string>(entry, "requires_option", "");
        constraint.requires_value = lenient<std::string>(entry, "requires_value", "");
        // Comparing the two empty() results catches one key without the other; both absent is a
        // plain dependency on the feature.
        if (constraint.requires_option.empty() != constraint.requires_value.empty()) {
            fail("requires_feature option constraint requires both requires_option and requires_value");
        }
        if (!constraint.requires_option.empty()) {
            // The option is looked up in the required feature, not in the one that owns the
            // constraint. fail has to leave the function, since the value test below dereferences
            // o.
            const ModOption* o = find_option(package, constraint.requires_feature, constraint.requires_option);
            if (!o) fail("requires_feature references unknown option");
            if (!valid_option_value(*o, constraint.requires_value)) {
                fail("requires_feature references invalid option value");
            }
        }
    } else {
        fail("unknown constraint kind");
    }
    return constraint;
}

ModFeatureRequirement read_requirement(const toml::value& entry, const ModPackage& package) {
    only_keys(entry, {"feature", "package", "version", "requires_feature", "when", "when_option", "when_value"},
              "requirement has unknown field: ");
    ModFeatureRequirement requirement;
    requirement.feature = required<std::string>(entry, "feature");
    if (!find_feature(package, requirement.feature)) fail("requirement references unknown feature");
    requirement.package = required<std::string>(entry, "package");
    requirement.requires_feature = required<std::string>(entry, "requires_feature");
    requirement.version = lenient<std::string>(entry, "version", "*");
    if (!valid_id(requirement.package) || !valid_id(requirement.requires_feature)) {
        fail("requirement references an invalid id");
    }
    if (requirement.package == package.id) {
        fail("requirement names its own package; use a requires_feature [[constraint]] instead");
    }
    // A missing version has already become "*", so this refuses one that was written as an empty
    // string.
    if (requirement.version.empty()) fail("requirement version is empty");
    // Checks the conditions against this package's options of the requiring feature, not against
    // the other package, which is not looked at here.
    read_conditions(entry, package.options, requirement.feature, requirement.conditions, "requirement");
    return requirement;
}

}  // namespace

// A legacy package has one implicit feature, so a feature key on its entries is ignored rather
// than checked.
std::string owning_feature(const toml::value& root, const toml::value& entry) {
    return feature_style(root) ? required<std::string>(entry, "feature") : std::string("legacy");
}

const ModOption* integer_option(const ModPackage& package, const std::string& feature, const std::string& id) {
    const ModOption* o = find_option(package, feature, id);
    return o && o->type == ModOptionType::integer ? o : nullptr;
}

void only_keys(const toml::value& table, std::initializer_list<const char*> allowed, const char* message) {
    for (const auto& entry : toml::get<toml::table>(table)) {
        const std::string& key = entry.first;
        bool known = false;
        for (const char* a : allowed) known = known || key == a;
        if (!known) fail(message + key);
    }
}

// Merges the when_option/when_value pair and the when table into one map, then checks the result,
// so both spellings obey the same rules. On failure conditions may be partly filled.
void read_conditions(const toml::value& entry, const std::vector<ModOption>& options, const std::string& feature,
                     ModConditions& conditions, const char* name) {
    const std::string when_option = strict<std::string>(entry, "when_option", "");
    const std::string when_value = strict<std::string>(entry, "when_value", "");
    if (when_option.empty() != when_value.empty()) {
        fail(message(name, " condition requires both when_option and when_value"));
    }
    if (!when_option.empty()) conditions[when_option] = when_value;
    if (has(entry, "when")) {
        for (const auto& [key, value] : required<std::map<std::string, std::string>>(entry, "when")) {
            // emplace leaves an existing value alone and returns its position, so b = "true"
            // written both ways is accepted, while "true" and "false" for b conflict.
            const auto [at, inserted] = conditions.emplace(key, value);
            if (!inserted && at->second != value) fail(message(name, " has conflicting conditions for ") + key);
        }
    }
    for (const auto& [key, value] : conditions) {
        const ModOption* option = nullptr;
        for (const ModOption& o : options) {
            // Both parts must match: an option b of feature g does not satisfy a condition on
            // feature f.
            if (o.feature == feature && o.id == key) {
                option = &o;
                break;
            }
        }
        if (!option) fail(message(name, " references unknown option"));
        if (!valid_option_value(*option, value)) fail(message(name, " condition has invalid option value"));
    }
}

// An empty array still counts as present, so it needs the format too. Entries are appended one at
// a time, which lets each be checked against those before it.
void read_resources(const toml::value& root, ModPackage& package) {
    if (!has(root, "resource")) return;
    require_format(package, Gate::resources);
    for (const toml::value& entry : required<toml::array>(root, "resource")) {
        package.resources.push_back(read_resource(root, entry, package));
    }
}

void read_constraints(const toml::value& root, ModPackage& package) {
    if (!has(root, "constraint")) return;
    require_format(package, Gate::constraints);
    for (const toml::value& entry : required<toml::array>(root, "constraint")) {
        package.constraints.push_back(read_constraint(entry, package));
    }
}

void read_requirements(const toml::value& root, ModPackage& package) {
    if (!has(root, "requirement")) return;
    if (!feature_style(root)) fail("requirements require explicit [[feature]] ownership");
    require_format(package, Gate::requirements);
    for (const toml::value& entry : required<toml::array>(root, "requirement")) {
        package.requirements.push_back(read_requirement(entry, package));
    }
}

}  // namespace HalcyneV4::manifest
