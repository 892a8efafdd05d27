// "manifest.toml": the frame of the reader and the package header (identity, authorship,
// targets, dependencies, conflicts). The tables after the header have their own sources.
#include "mod_system/manifest_reader.h"

#include <exception>
#include <string_view>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"
#include "runtime/config/toml_input.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace manifest {

namespace {

// The table is searched by gate, so row order carries no meaning, but a gate without a row ends
// the process in gate_rule. Each text is thrown as it stands, so the number in it has to agree
// with the version beside it.
constexpr GateRule k_gates[] = {
    {Gate::replace_from, 2, "replace_from requires format_version 2"},
    {Gate::constraints, 3, "constraints require format_version 3"},
    {Gate::typed_mips_encodings, 3, "typed MIPS encodings and omit_when_default require format_version 3"},
    {Gate::requires_feature_constraints, 4, "requires_feature constraints require format_version 4"},
    {Gate::sparse_fields, 4, "sparse patch fields require format_version 4"},
    {Gate::when_integer, 4, "when_integer requires format_version 4"},
    {Gate::overlay_when_feature, 4, "overlay when_feature requires format_version 4"},
    {Gate::resources, 5, "resources require format_version 5"},
    {Gate::plugins, 5, "plugins require format_version 5"},
    {Gate::feature_channel, 6, "per-feature channel requires format_version 6"},
    {Gate::requirements, 7, "requirements require format_version 7"},
    {Gate::verified_media, 8, "verified media requires format_version 8"},
    {Gate::media_preparation, 9, "media preparation requires format_version 9 and a valid provider id"},
    {Gate::source_bindings, 9, "source bindings require format_version 9"},
    {Gate::conditional_resources, 10, "conditional resources require format_version 10"},
    {Gate::resource_overlays, 10, "resource overlays require format_version 10"},
    {Gate::feature_vsync, 11, "feature vsync requires format_version 11"},
    {Gate::plugin_host_only, 11, "plugin netplay = \"host_only\" requires format_version 11"},
    {Gate::binding_slider, 12, "binding/slider options require format_version 12"},
    {Gate::display_divisor, 13, "display_divisor requires a format-13 integer slider"},
};

bool web_url(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

// Both keys are read before either is judged, so a link without a url fails with the library's
// text even when its name is empty.
void read_author_links(const toml::value& root, ModPackage& package) {
    if (!has(root, "author_link")) return;
    for (const toml::value& entry : required<toml::array>(root, "author_link")) {
        ModAuthorLink link;
        link.name = required<std::string>(entry, "name");
        link.url = required<std::string>(entry, "url");
        // An empty name starts out as seen, which gives it the same message as a repeated one.
        // Each name is compared exactly with the links accepted so far, so "a" and "A" can stand
        // side by side.
        bool seen = link.name.empty();
        for (const ModAuthorLink& earlier : package.author_links) seen = seen || earlier.name == link.name;
        if (seen) fail("empty or duplicate author link name");
        if (!web_url(link.url)) fail("author link URL must use http or https");
        package.author_links.push_back(std::move(link));
    }
}

// Takes the 64-bit number as read, because package.format_version already holds 0 for a version
// out of range. The order of the tests decides which message a manifest with several faults gets:
// a bad id is reported before an empty name.
void check_header(const ModPackage& package, std::int64_t format_version) {
    if (format_version < k_first_format || format_version > k_last_format) fail("unsupported format_version");
    if (!valid_id(package.id)) fail("invalid package id");
    if (!parse_semver(package.version).valid) fail("invalid semantic version");
    if (package.name.empty()) fail("package name is empty");
    // The prefix is enough here, so a bare "builtin:" with nothing after the colon passes.
    if (package.resolver != "declarative" && !package.resolver.starts_with("builtin:")) {
        fail("resolver must be declarative or builtin:<id>");
    }
    if (package.save_compatibility != "shared" && package.save_compatibility != "isolated") {
        fail("save_compatibility must be shared or isolated");
    }
}

// The hashes are optional text: strict refuses another type, but their length and digits are not
// examined here.
void read_targets(const toml::value& root, ModPackage& package) {
    if (has(root, "target")) {
        for (const toml::value& entry : required<toml::array>(root, "target")) {
            ModTarget target;
            target.game_id = required<std::string>(entry, "game_id");
            target.exe_sha256 = strict<std::string>(entry, "exe_sha256", "");
            target.disc_sha256 = strict<std::string>(entry, "disc_sha256", "");
            if (target.game_id.empty()) fail("target game_id is empty");
            package.targets.push_back(std::move(target));
        }
    }
    // Stands outside the key test so that a missing target key and an empty array end in the same
    // failure.
    if (package.targets.empty()) fail("package has no [[target]] entries");
}

// An absent version becomes "*". Repeated ids and the package's own id are accepted, and each
// entry is kept.
void read_dependencies(const toml::value& root, ModPackage& package) {
    if (!has(root, "dependency")) return;
    for (const toml::value& entry : required<toml::array>(root, "dependency")) {
        ModRequirement dependency;
        dependency.id = required<std::string>(entry, "id");
        dependency.version = strict<std::string>(entry, "version", "*");
        if (!valid_id(dependency.id)) fail("invalid dependency id");
        package.dependencies.push_back(std::move(dependency));
    }
}

void read_conflicts(const toml::value& root, ModPackage& package) {
    if (!has(root, "conflicts")) return;
    package.conflicts = required<std::vector<std::string>>(root, "conflicts");
    // The list is already stored when its ids are checked; that does no harm, since a failure here
    // discards the whole package being filled.
    for (const std::string& id : package.conflicts) {
        if (!valid_id(id)) fail("invalid conflict id");
    }
}

// Everything after the parse, in the format's reading order; the first broken rule throws.
void read_package(const toml::value& root, const std::filesystem::path& manifest_path, ModPackage& package) {
    // Read as 64 bits so that a large number cannot wrap into the valid range: 4294967297 is 2^32
    // + 1 and would become 1 in 32 bits.
    const std::int64_t format_version = required<std::int64_t>(root, "format_version");
    // Out-of-range versions are refused below; the field keeps only the ones that fit.
    package.format_version = format_version >= k_first_format && format_version <= k_last_format
                                 ? static_cast<std::int32_t>(format_version)
                                 : 0;
    package.id = required<std::string>(root, "id");
    package.version = required<std::string>(root, "version");
    package.name = required<std::string>(root, "name");
    package.author = strict<std::string>(root, "author", "");
    read_author_links(root, package);
    package.description = strict<std::string>(root, "description", "");
    package.license = strict<std::string>(root, "license", "");
    package.source_name = strict<std::string>(root, "source_name", "");
    package.source_url = strict<std::string>(root, "source_url", "");
    // The default name is given only together with a URL; a source_name without a URL stays as
    // written.
    if (!package.source_url.empty()) {
        if (!web_url(package.source_url)) fail("source URL must use http or https");
        if (package.source_name.empty()) package.source_name = "Project page";
    }
    package.resolver = strict<std::string>(root, "resolver", "declarative");
    package.save_compatibility = strict<std::string>(root, "save_compatibility", "shared");
    // An absent key leaves the channel the package was constructed with. A present one must be a
    // string, or required fails with the library's text before the name is looked up.
    if (has(root, "channel") && !mod_channel_from_name(required<std::string>(root, "channel"), package.channel)) {
        fail("channel must be stable, experimental or developer");
    }
    package.folder = manifest_path.parent_path();
    // Runs after the header keys are read, so a bad channel is reported before an unsupported
    // version. Once it returns, package.format_version is between 1 and 13, and the gates below
    // compare against a real version.
    check_header(package, format_version);

    package.prepare = lenient<std::string>(root, "prepare", "");
    // A prepare of another type was read as empty and skips this test. Version and id share one
    // message, so the rule is fetched directly instead of through require_format.
    if (!package.prepare.empty()) {
        const GateRule& gate = gate_rule(Gate::media_preparation);
        if (package.format_version < gate.version || !valid_id(package.prepare)) fail(gate.message);
    }
    read_targets(root, package);
    read_dependencies(root, package);
    read_conflicts(root, package);
    // Features come before options, because an option has to name a feature the package already
    // holds.
    read_features(root, package);
    read_options(root, package);
    read_resources(root, package);
    read_constraints(root, package);
    read_requirements(root, package);
    read_patches(root, package);
    read_overlays(root, package);
    read_plugins(root, package);
    read_derived_discs(root, package);
    mark_host_only_features(package);
}

}  // namespace

// The returned reference points into the constant table and stays valid for the life of the
// program.
const GateRule& gate_rule(Gate gate) {
    for (const GateRule& rule : k_gates) {
        if (rule.gate == gate) return rule;
    }
    std::terminate();  // every gate has a row
}

// The gate's own version is admitted: plugins pass in format 5 and fail in format 4.
void require_format(const ModPackage& package, Gate gate) {
    const GateRule& rule = gate_rule(gate);
    if (package.format_version < rule.version) fail(rule.message);
}

}  // namespace manifest

// Returns false for any standard exception, whether a broken rule or an error of the parser. On
// success the error text is not touched, so the return value is what tells the outcome.
bool ModPackageManager::read_manifest(const std::filesystem::path& manifest_path, ModPackage& package,
                                      std::string* error) {
    const std::string shown = psx_path::utf8(manifest_path);
    // The package is filled apart and handed over whole, so a refused manifest leaves the
    // caller's value as it was.
    try {
        const toml::value root = parse_config_file(manifest_path);
        ModPackage read;
        manifest::read_package(root, manifest_path, read);
        package = std::move(read);
        return true;
    } catch (const std::exception& e) {
        // A caller that wants no text may pass null. Otherwise a broken rule gains the path:
        // "invalid package id" in a/manifest.toml becomes "a/manifest.toml: invalid package id".
        if (error) {
            // The file reader's own messages already begin with the path.
            const std::string_view message = e.what();
            *error = message.starts_with(shown + ": ") ? std::string(message) : shown + ": " + std::string(message);
        }
        return false;
    }
}

}  // namespace HalcyneV4
