// The built-in resolver and media preparer registries, and the preparation that runs the
// preparers of the selected packages before a plan is resolved.
#include <stdexcept>
#include <utility>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_registries.h"
#include "mod_system/mod_rules.h"
#include "runtime/debug/launch_timing.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// Registration guarantees a primary, while the secondary may be unset and is checked before it is
// run.
struct MediaPreparer {
    ModMediaPreparer primary;
    ModMediaPreparer secondary;
};

// The function-local static is built on first use, so a registration made during static
// initialisation finds a ready map.
std::map<std::string, ModBuiltinResolver>& builtin_resolvers() {
    static std::map<std::string, ModBuiltinResolver> registry;
    return registry;
}

std::map<std::string, MediaPreparer>& media_preparers() {
    static std::map<std::string, MediaPreparer> registry;
    return registry;
}

// Gives the selection reference something to bind to when a package has no effective entry.
const ModSelection k_no_selection;

// A preparation failure: its text goes to the caller and the selections stay as they were.
struct PrepareFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One matching target is enough; a package that lists no targets matches no game.
bool targets_game_id(const ModPackage& package, const std::string& game_id) {
    for (const ModTarget& t : package.targets) {
        if (t.game_id == "*" || t.game_id == game_id) return true;
    }
    return false;
}

}  // namespace

bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolver resolver) {
    if (!valid_id(id) || !resolver) return false;
    // emplace leaves an existing entry alone and reports false, so the first registration of an id
    // wins.
    return builtin_resolvers().emplace(id, std::move(resolver)).second;
}

void mod_clear_builtin_resolvers_for_tests() { builtin_resolvers().clear(); }

// The pointer leads into a map node, so it survives later registrations but not a clear of the
// registry.
const ModBuiltinResolver* mod_find_builtin_resolver(const std::string& id) {
    const auto found = builtin_resolvers().find(id);
    return found == builtin_resolvers().end() ? nullptr : &found->second;
}

bool mod_register_media_preparer(const std::string& id, ModMediaPreparer primary, ModMediaPreparer secondary) {
    if (!valid_id(id) || !primary) return false;
    return media_preparers().emplace(id, MediaPreparer{std::move(primary), std::move(secondary)}).second;
}

// Works on a copy of the selections and commits it only after every provider, output check and
// progress call has passed. Any failure or cancellation before that leaves the manager's
// selections untouched.
bool ModPackageManager::prepare_resources(const std::string& game_id, const fs::path& source_disc,
                                          const fs::path& imports_dir, std::string* error, bool secondary,
                                          const ModProgressCallback& progress) {
    // The effective selections decide which features run, including those needed only by another
    // package, while outputs are recorded in the copy of the user's own selections.
    const std::map<std::string, ModSelection> effective = effective_selections(nullptr, nullptr, nullptr);
    std::map<std::string, ModSelection> working = selections;
    try {
        for (const auto& [id, versions] : catalog) {
            const ModPackage* package = selected_package(id);
            if (!package || package->prepare.empty() || !targets_game_id(*package, game_id)) continue;
            const auto entry = effective.find(id);
            const ModSelection& selection = entry == effective.end() ? k_no_selection : entry->second;
            for (const ModFeature& feature : package->features) {
                if (!is_feature_enabled(*package, selection, feature)) continue;
                // Looked up only once an enabled feature is found, so a package whose features are
                // all off does not need its preparer installed.
                const auto preparer = media_preparers().find(package->prepare);
                if (preparer == media_preparers().end()) {
                    throw PrepareFailure(package->name + ": media preparer is not installed");
                }
                // Asked before the provider starts, so a cancellation here costs no work for this
                // feature.
                if (progress && !progress(-1.0, "Preparing " + feature.name)) {
                    throw PrepareFailure("Preparation canceled.");
                }
                ModPrepareContext context{*package, feature.id, source_disc, imports_dir, root.parent_path(), {},
                                          progress};
                const auto holds = [&](const ModResource& r) {
                    return conditions_match(*package, selection, feature.id, r.conditions);
                };
                for (const ModResource& r : package->resources) {
                    if (r.feature != feature.id || !r.input_only || !holds(r)) continue;
                    fs::path path = feature_resource_path(id, feature.id, r.id);
                    // Only a required input stops the run. An optional one without a path is still
                    // handed over, as an empty path under its id.
                    if (path.empty() && r.required) throw PrepareFailure(package->name + ": select " + r.label);
                    context.inputs[r.id] = std::move(path);
                }

                std::map<std::string, fs::path> outputs;
                std::string message;
                {
                    // The inner scope ends the timing before the outputs are checked, so the stage
                    // covers the provider alone. The result is set before the throw, so a failed
                    // run is marked as such.
                    HostLaunchTimingScope timing(k_launch_stage_media_provider);
                    timing.set_package(id.c_str());
                    timing.set_feature(feature.id.c_str());
                    const ModMediaPreparer& run = secondary ? preparer->second.secondary : preparer->second.primary;
                    // An unset secondary counts as a failed run instead of being called.
                    const bool ok = run && run(context, outputs, message);
                    timing.set_ok(ok);
                    if (!ok) throw PrepareFailure(package->name + ": " + message);
                }
                for (const auto& [resource, path] : outputs) {
                    const ModResource* r = find_resource(*package, feature.id, resource);
                    // An output must name a declared resource of this feature that is not an
                    // input, carries a digest and has matching conditions. One bad entry refuses
                    // the whole preparation.
                    if (!r || r->input_only || r->sha256.empty() || !holds(*r)) {
                        throw PrepareFailure("preparer returned an undeclared or unverified output");
                    }
                    // Creates the package and feature entries if they are missing, but touches
                    // only the path: the feature's switch stays as it was.
                    working[id].features[feature.id].resources[resource] = psx_path::utf8(path);
                }
                for (const ModResource& r : package->resources) {
                    if (r.feature != feature.id || !r.required || r.input_only || !holds(r)) continue;
                    // Checked in the other direction too: each required output whose conditions
                    // hold must be among those returned.
                    if (!outputs.count(r.id)) throw PrepareFailure(package->name + ": preparer omitted " + r.label);
                }
            }
        }
    } catch (const std::exception& e) {
        return refuse(error, e.what());
    }
    // The last point at which the caller can cancel; after it the paths are committed in one move.
    if (progress && !progress(-1.0, "Verifying prepared content")) return refuse(error, "Preparation canceled.");
    selections = std::move(working);
    return true;
}

}  // namespace HalcyneV4
