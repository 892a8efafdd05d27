// The manifest's [[overlay]], [[plugin]] and [[derived_disc]] tables and the host-only rule that
// closes the read.
#include <string>
#include <system_error>

#include "mod_system/manifest_reader.h"
#include "mod_system/mod_files.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_selection.h"

namespace HalcyneV4::manifest {

namespace {

namespace fs = std::filesystem;

// A package file named by the manifest: a safe relative name whose target, when it exists, is
// inside the package folder once links are resolved (a link may not lead out of the package).
fs::path package_file(const ModPackage& package, const std::string& name, const char* unsafe) {
    // The name is checked as text before it is joined to the folder. The link check further down
    // covers what text alone cannot show.
    if (!safe_archive_name(name)) fail(unsafe);
    const fs::path path = package.folder / name;
    std::error_code ec;
    // symlink_status does not follow a final link, so a dangling link counts as existing and goes
    // on to the next step. A name with nothing behind it returns here, and the caller reports the
    // missing file when it uses the path.
    if (!fs::exists(fs::symlink_status(path, ec))) return path;
    const fs::path real = fs::canonical(path, ec);
    if (ec) return path;  // a dangling link: the read or status query reports it
    // The folder is resolved as well, since the package may itself be reached through a link and
    // the two paths could then not be compared. An empty folder stands for the current directory,
    // because an empty path cannot be resolved.
    const fs::path folder = fs::canonical(package.folder.empty() ? fs::path(".") : package.folder, ec);
    if (ec) fail(unsafe);
    const auto [f, r] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
    // The paths are compared component by component, not as strings. With the folder /mods/pack, a
    // target of /mods/pack2/a.bin differs at the last folder component and is refused, though a
    // plain prefix test would accept it. Reaching the end of the target means it is the folder
    // itself or something above it, which is refused too.
    if (f != folder.end() || r == real.end()) fail(unsafe);
    return path;
}

void read_resource_slice(const toml::value& entry, const ModPackage& package, ModOverlay& overlay) {
    require_format(package, Gate::resource_overlays);
    overlay.resource = required<std::string>(entry, "resource");
    const ModResource* r = find_resource(package, overlay.feature, overlay.resource);
    // Resources must be in the package before overlays are read. The entry needs a known size,
    // because the slice is bounded against it below.
    if (!r || r->format != "file" || r->input_only || r->size == 0 || !lowercase_sha256(r->sha256)) {
        fail("overlay requires a verified same-feature file resource");
    }
    const std::int64_t offset = lenient<std::int64_t>(entry, "resource_offset", 0);
    const std::int64_t size = required<std::int64_t>(entry, "size");
    // The order of these tests keeps the unsigned arithmetic from wrapping: negatives go first,
    // then an offset past the end, and only then is the offset subtracted. For a resource of 100
    // bytes and an offset of 60, a size of 40 passes and 41 fails.
    if (offset < 0 || size <= 0 || static_cast<std::uint64_t>(offset) > r->size ||
        static_cast<std::uint64_t>(size) > r->size - static_cast<std::uint64_t>(offset)) {
        fail("overlay resource slice is out of bounds");
    }
    overlay.resource_offset = offset;
    overlay.size = static_cast<std::uint64_t>(size);
}

void read_when_feature(const toml::value& entry, const ModPackage& package, ModOverlay& overlay) {
    require_format(package, Gate::overlay_when_feature);
    const toml::value& when = toml::find(entry, "when_feature");
    only_keys(when, {"package", "feature", "enabled"}, "overlay when_feature has unknown field: ");
    overlay.has_when_feature = true;
    overlay.when_feature_package = required<std::string>(when, "package");
    overlay.when_feature_id = required<std::string>(when, "feature");
    overlay.when_feature_enabled = required<bool>(when, "enabled");
    // Only the form of the two ids is checked. Neither is looked up, so a condition on an absent
    // package or feature does not stop this manifest from loading.
    if (!valid_id(overlay.when_feature_package) || !valid_id(overlay.when_feature_id)) {
        fail("overlay when_feature references an invalid id");
    }
}

ModOverlay read_overlay(const toml::value& entry, const ModPackage& package, std::int64_t position) {
    ModOverlay overlay;
    // The feature is set first because the resource lookup and the conditions below are both
    // resolved within it.
    overlay.feature = required<std::string>(entry, "feature");
    if (!find_feature(package, overlay.feature)) fail("overlay references unknown feature");
    const std::string target = required<std::string>(entry, "target");
    if (target == "disc_raw") {
        overlay.target = ModPatchTarget::disc_raw;
    } else if (target == "disc_user") {
        overlay.target = ModPatchTarget::disc_user;
    } else {
        fail("overlay target must be disc_raw or disc_user");
    }
    overlay.offset = required<std::int64_t>(entry, "offset");
    if (overlay.offset < 0) fail("overlay offset is negative");
    const bool from_file = has(entry, "file");
    // The two flags are equal when both keys are present or when neither is, so one comparison
    // refuses both cases.
    if (from_file == has(entry, "resource")) fail("overlay requires exactly one file or resource");
    if (from_file) {
        overlay.file = package_file(package, required<std::string>(entry, "file"), "overlay file path is unsafe");
    } else {
        read_resource_slice(entry, package, overlay);
    }
    overlay.sha256 = required<std::string>(entry, "sha256");
    overlay.expected_sha256 = strict<std::string>(entry, "expected_sha256", "");
    if (!lowercase_sha256(overlay.sha256) ||
        (!overlay.expected_sha256.empty() && !lowercase_sha256(overlay.expected_sha256))) {
        fail("overlay hashes must be lowercase SHA-256");
    }
    // A resource overlay's bytes are not read here, while a file's payload is loaded and hashed
    // below. For a file the expected hash stays optional.
    if (!from_file && overlay.expected_sha256.empty()) fail("resource overlay requires expected_sha256");
    if (from_file) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!read_file(overlay.file, bytes, &error)) fail(error);
        if (bytes.empty()) fail("overlay payload is empty");
        // The view points into bytes without copying it, so it must not be used after that vector
        // is gone.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (fingerprint_text(text) != overlay.sha256) fail("overlay payload checksum failed");
        // A file overlay takes its size from the payload actually read; a resource overlay already
        // got its size from the manifest.
        overlay.size = bytes.size();
    }
    // Makes sure offset + size fits in 64 bits, so later range arithmetic cannot wrap. The cast is
    // exact because a negative offset was refused above.
    if (overlay.size > UINT64_MAX - static_cast<std::uint64_t>(overlay.offset)) fail("overlay range overflows");
    // Without an order key the entry's place in the table is used, counted from zero, so the third
    // overlay gets 2. An explicit order may equal another entry's number.
    overlay.order = lenient<std::int64_t>(entry, "order", position);
    read_conditions(entry, package.options, overlay.feature, overlay.conditions, "overlay");
    if (has(entry, "when_feature")) read_when_feature(entry, package, overlay);
    return overlay;
}

ModPlugin read_plugin(const toml::value& entry, const ModPackage& package, std::int64_t position) {
    ModPlugin plugin;
    plugin.feature = required<std::string>(entry, "feature");
    if (!find_feature(package, plugin.feature)) fail("plugin references unknown feature");
    plugin.id = required<std::string>(entry, "id");
    if (!valid_id(plugin.id)) fail("invalid plugin id");
    plugin.order = lenient<std::int64_t>(entry, "order", position);
    // At most one of the four flags is set. A missing or empty netplay leaves all of them false,
    // and such a plugin counts as leaving the host in the check at the end of the read.
    const std::string netplay = lenient<std::string>(entry, "netplay", "");
    if (netplay == "host_only") {
        require_format(package, Gate::plugin_host_only);
        plugin.host_only = true;
    } else if (netplay == "local_view") {
        plugin.local_view = true;
    } else if (netplay == "input") {
        plugin.input = true;
    } else if (netplay == "host_output") {
        plugin.host_output = true;
    } else if (!netplay.empty()) {
        fail("plugin netplay must be \"local_view\", \"input\", \"host_output\" or \"host_only\"");
    }
    read_conditions(entry, package.options, plugin.feature, plugin.conditions, "plugin");
    return plugin;
}

ModDerivedDisc read_derived_disc(const toml::value& entry, const ModPackage& package) {
    ModDerivedDisc disc;
    disc.kind = lenient<std::string>(entry, "kind", "vcdiff");
    const std::string patch = required<std::string>(entry, "patch");
    disc.patch_sha256 = required<std::string>(entry, "patch_sha256");
    disc.output_size = required<std::int64_t>(entry, "output_size");
    disc.output_sha256 = required<std::string>(entry, "output_sha256");
    if (disc.kind != "vcdiff") fail("derived_disc kind must be vcdiff");
    disc.patch = package_file(package, patch, "derived_disc patch path is unsafe");
    if (!lowercase_sha256(disc.patch_sha256) || !lowercase_sha256(disc.output_sha256)) {
        fail("derived_disc hashes must be lowercase SHA-256");
    }
    if (disc.output_size <= 0) fail("derived_disc output_size must be positive");
    // The owner can be fixed as "legacy" because read_derived_discs refuses packages that declare
    // features.
    read_conditions(entry, package.options, "legacy", disc.conditions, "derived_disc");
    // The first condition is also copied into the single when_option and when_value pair. With
    // several conditions, that pair alone does not describe the whole rule.
    if (!disc.conditions.empty()) {
        disc.when_option = disc.conditions.begin()->first;
        disc.when_value = disc.conditions.begin()->second;
    }
    std::error_code ec;
    // With the error code form, a missing file, a directory and a dangling link all give false and
    // fail here. The patch bytes are not read or hashed at this point.
    if (!fs::is_regular_file(disc.patch, ec)) fail("derived_disc patch asset is missing: " + patch);
    return disc;
}

// Whether feature `id` contributes anything but host_only plugins and local files.
bool leaves_the_host(const ModPackage& package, const std::string& id) {
    for (const ModPlugin& p : package.plugins) {
        if (p.feature == id && !p.host_only) return true;
    }
    for (const ModResource& r : package.resources) {
        // A resource is acceptable for a host-only feature just when its format is "file" and it
        // is not input_only.
        if (r.feature == id && (r.format != "file" || r.input_only)) return true;
    }
    // Patches, overlays and requirements have no host-only form, so a single one owned by the
    // feature is enough.
    for (const ModPatch& p : package.patches) {
        if (p.feature == id) return true;
    }
    for (const ModOverlay& o : package.overlays) {
        if (o.feature == id) return true;
    }
    for (const ModFeatureRequirement& r : package.requirements) {
        if (r.feature == id) return true;
    }
    return false;
}

}  // namespace

void read_overlays(const toml::value& root, ModPackage& package) {
    if (!has(root, "overlay")) return;
    if (!feature_style(root)) fail("disc overlays require explicit [[feature]] ownership");
    std::int64_t position = 0;
    for (const toml::value& entry : required<toml::array>(root, "overlay")) {
        package.overlays.push_back(read_overlay(entry, package, position++));
    }
    // An empty overlay array puts no demand on the targets. One overlay is enough to require an
    // exact disc hash on each of them, so the targets must already be loaded.
    if (package.overlays.empty()) return;
    for (const ModTarget& target : package.targets) {
        if (!lowercase_sha256(target.disc_sha256)) {
            fail("feature disc overlays require an exact disc_sha256 on every [[target]]");
        }
    }
}

void read_plugins(const toml::value& root, ModPackage& package) {
    if (!has(root, "plugin")) return;
    if (!feature_style(root)) fail("plugins require explicit [[feature]] ownership");
    // The format gate applies as soon as the table is present, even if it has no entries.
    require_format(package, Gate::plugins);
    std::int64_t position = 0;
    for (const toml::value& entry : required<toml::array>(root, "plugin")) {
        package.plugins.push_back(read_plugin(entry, package, position++));
    }
}

void read_derived_discs(const toml::value& root, ModPackage& package) {
    if (!has(root, "derived_disc")) return;
    if (feature_style(root)) {
        fail("derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
    }
    for (const toml::value& entry : required<toml::array>(root, "derived_disc")) {
        package.derived_discs.push_back(read_derived_disc(entry, package));
    }
}

// Has to run after plugins, resources, patches, overlays and requirements are all loaded. Run
// earlier, it would miss contributions not yet stored and mark a feature that should have been
// refused.
void mark_host_only_features(ModPackage& package) {
    for (ModFeature& feature : package.features) {
        bool host_only = false;
        // One host_only plugin is enough to put the feature under the rule. If the same feature
        // also has a local_view plugin, the check below fails the package instead of leaving the
        // feature unmarked.
        for (const ModPlugin& p : package.plugins) host_only = host_only || (p.feature == feature.id && p.host_only);
        if (!host_only) continue;
        if (leaves_the_host(package, feature.id)) {
            fail("feature " + feature.id +
                 ": a netplay = \"host_only\" plugin's feature may contribute only host_only plugins and local files");
        }
        feature.host_only = true;
    }
}

}  // namespace HalcyneV4::manifest
