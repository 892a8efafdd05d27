// Plan resolution: the effective selections turned into a checked, ordered and fingerprinted
// content plan for one game image. Every problem is reported and the walk goes on, so one call
// reports as much as it can; only a failed package set stops before contributions are collected.
#include <algorithm>
#include <exception>
#include <string_view>

#include "mod_system/mod_files.h"
#include "mod_system/mod_media.h"
#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_plan_steps.h"
#include "mod_system/mod_plan_text.h"
#include "mod_system/mod_registries.h"
#include "mod_system/mod_rules.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/session/disc_content.h"

namespace HalcyneV4 {

namespace {

namespace fs = std::filesystem;

using Selections = std::map<std::string, ModSelection>;
using ActiveMap = std::map<std::string, const ModPackage*>;

// The fallback has static lifetime, so a reference to it from selection_of() can be held as a
// member, as PackageContributions does with s_.
const ModSelection k_no_selection;
constexpr std::string_view k_builtin = "builtin:";

// The resolver id of a "builtin:" package, or empty.
std::string builtin_id(const ModPackage& p) {
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    // "builtin:abc" gives "abc", while "declarative" and a bare "builtin:" both give an empty id.
    return p.resolver.rfind(k_builtin, 0) == 0 ? p.resolver.substr(k_builtin.size()) : std::string();
}

// Null has two causes: the package does not name a built-in resolver, or the id it names is not
// registered. resolve() tells them apart by testing the prefix itself.
const ModBuiltinResolver* builtin_resolver(const ModPackage& p) {
    const std::string id = builtin_id(p);
    return id.empty() ? nullptr : mod_find_builtin_resolver(id);
}

// Looks up without inserting, so the map stays unchanged. The result refers into the map or to the
// shared empty selection, so the map must outlive every use of it.
const ModSelection& selection_of(const Selections& selections, const std::string& id) {
    const auto s = selections.find(id);
    return s == selections.end() ? k_no_selection : s->second;
}

bool targets_image(const ModPackage& package, const std::string& game_id, const std::string& exe_sha256,
                   const std::string& disc_sha256) {
    // One entry has to match on all three points by itself; matches are not combined across
    // entries. An empty digest accepts any image, so an entry with game id "*" and two empty
    // digests fits everything, while a package without entries fits nothing.
    for (const ModTarget& t : package.targets) {
        if ((t.game_id == "*" || t.game_id == game_id) && (t.exe_sha256.empty() || t.exe_sha256 == exe_sha256) &&
            (t.disc_sha256.empty() || t.disc_sha256 == disc_sha256)) {
            return true;
        }
    }
    return false;
}

// Options whose stored value the catalog's rules refuse, for the features that are on.
void check_option_values(const ModPackage& p, const ModSelection& s, std::vector<std::string>& errors) {
    for (const ModOption& option : p.options) {
        const ModFeature* f = find_feature(p, option.feature);
        // Options of a feature that is off are passed over, so a stale value left there cannot
        // refuse the plan.
        if (!f || !is_feature_enabled(p, s, *f)) continue;
        const std::map<std::string, std::string>* values = &s.values;
        // An implicit legacy feature keeps its option values directly in the selection; any other
        // feature keeps them in its own entry, and without that entry there is nothing stored to
        // check.
        if (!f->implicit_legacy) {
            const auto entry = s.features.find(f->id);
            if (entry == s.features.end()) continue;
            values = &entry->second.values;
        }
        const auto value = values->find(option.id);
        // A value that was never stored is no error; only one that is present and refused gets
        // reported.
        if (value == values->end() || valid_option_value(option, value->second)) continue;
        errors.push_back(p.id + "/" + f->id + ": invalid value for " + option.id);
    }
}

// Depth-first walk that appends a package to the plan after all its active dependencies. Both the
// starting ids and each dependency list are taken in sorted order, so equal input gives equal
// order: if "a" needs "c" and "b", the result is b, c, a. Contributions are later collected in
// this order.
class DependencyWalk {
public:
    DependencyWalk(const ActiveMap& active, ModResolution& plan) : active_(active), plan_(plan) {}

    void visit(const std::string& id) {
        const auto state = state_.find(id);
        if (state != state_.end()) {
            // Meeting a package that is still being visited means the path has led back to it:
            // with a needing b and b needing a, the second arrival at a is reported. A finished
            // package just returns, so shared or repeated dependencies are listed once.
            if (state->second == visiting) plan_.errors.push_back("dependency cycle includes " + id);
            return;
        }
        // The mark has to be set before the recursion below, or a cycle would never end.
        state_[id] = visiting;
        const ModPackage* package = active_.at(id);
        std::vector<std::string> deps;
        for (const ModRequirement& d : package->dependencies) {
            // Inactive dependencies are left out because at() above throws for an id that is not
            // in the map. resolve() has already reported them as missing.
            if (active_.count(d.id)) deps.push_back(d.id);
        }
        std::sort(deps.begin(), deps.end());
        for (const std::string& d : deps) visit(d);
        state_[id] = done;
        plan_.packages.push_back(package);
    }

private:
    // An id with no entry in the map has not been reached yet.
    enum State { visiting, done };
    const ActiveMap& active_;
    ModResolution& plan_;
    std::map<std::string, State> state_;
};

// One package's contributions, with the media it loaded kept for its later records.
class PackageContributions {
public:
    // Everything but the preview flag is held by reference, so the object must not outlive the
    // arguments. resolve() uses it as a temporary, one per package, which also limits the media
    // cache to that package.
    PackageContributions(const ModPackageManager& manager, const ActiveMap& active, const Selections& selections,
                         const ModPackage& package, bool preview, ModResolution& plan)
        : manager_(manager),
          active_(active),
          selections_(selections),
          p_(package),
          s_(selection_of(selections, package.id)),
          preview_(preview),
          plan_(plan) {}

    // Errors go to the plan and do not stop the later steps, so one pass can report faults in
    // writes, overlays, plugins and resources together.
    void collect() {
        if (p_.resolver == "declarative") {
            derived_discs();
            append_patch_writes(p_, s_, plan_.writes, plan_.errors);
        } else if (const ModBuiltinResolver* resolver = builtin_resolver(p_)) {
            const ModBuiltinResolverContext context{&active_, &selections_};
            // A failed resolver must leave at least one error, because resolve() refuses a plan by
            // its error list alone. The general text is added only when the list is wholly empty,
            // and that list also holds errors from packages collected earlier.
            if (!(*resolver)(p_, s_, context, plan_.writes, plan_.errors) && plan_.errors.empty()) {
                plan_.errors.push_back(p_.id + ": built-in resolver failed");
            }
        }
        overlays();
        plugins();
        resources();
    }

private:
    std::string who(const std::string& feature) const { return p_.id + "/" + feature + ": "; }
    // In a preview, a package with a `prepare` id may not have its media yet, so its resources and
    // the overlays cut from them are skipped instead of being reported as missing.
    bool media_left_to_preparation() const { return preview_ && !p_.prepare.empty(); }

    void derived_discs() {
        // Derived discs have no feature of their own here: they belong to the implicit legacy
        // feature, which must come first in the package, and their conditions are evaluated under
        // the id "legacy".
        if (p_.features.empty() || !p_.features.front().implicit_legacy || !s_.enabled) return;
        for (const ModDerivedDisc& d : p_.derived_discs) {
            if (!conditions_match(p_, s_, "legacy", d.conditions)) continue;
            plan_.derived_discs.push_back(
                {d.kind, d.patch, d.patch_sha256, static_cast<std::uint64_t>(d.output_size), d.output_sha256, p_.id});
        }
    }

    // The resource's verified media, read once per package.
    bool load(const ModResource& r, ModMediaBytes& bytes, std::string& error) {
        // The key includes the feature because a resource id alone need not be unique within the
        // package. Only successful loads are kept, so a failing resource is tried again, and
        // reported again, by each user.
        const auto key = std::make_pair(r.feature, r.id);
        if (const auto cached = cache_.find(key); cached != cache_.end()) {
            bytes = cached->second;
            return true;
        }
        const fs::path path = effective_resource_path(p_, s_, r.feature, r.id, {});
        if (!load_mod_media(path, r.format, r.size, r.sha256, bytes, &error)) return false;
        cache_[key] = bytes;
        return true;
    }

    // A preview shows whether a plain file is the right one without loading it: its digest is
    // kept per path, size and modification time, so the launcher's redraws after each edit do not
    // read it again. Anything else (and any mismatch, for its message) is loaded in full.
    static bool file_digest_matches(const ModResource& r, const fs::path& path) {
        if (r.format != "file") return false;
        std::error_code ec;
        // The size is compared before any hashing, so a file of the wrong length is turned down
        // without being read.
        if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != r.size || ec) return false;
        std::string digest;
        return cached_file_sha256(path, digest, nullptr) && digest == r.sha256;
    }

    // A package that is not active, or a feature it does not have, counts as off. An overlay that
    // asks for the other feature to be disabled therefore applies when that package is absent, and
    // one that asks for it enabled does not.
    bool when_feature_holds(const ModOverlay& o) const {
        bool state = false;
        if (const auto other = active_.find(o.when_feature_package); other != active_.end()) {
            if (const ModFeature* f = find_feature(*other->second, o.when_feature_id)) {
                state = is_feature_enabled(*other->second, selection_of(selections_, other->first), *f);
            }
        }
        return state == o.when_feature_enabled;
    }

    void overlays() {
        std::vector<const ModOverlay*> chosen;
        for (const ModOverlay& o : p_.overlays) {
            if (!o.resource.empty() && media_left_to_preparation()) continue;
            if (!mod_feature_takes_part(p_, s_, o.feature, o.conditions)) continue;
            if (o.has_when_feature && !when_feature_holds(o)) continue;
            chosen.push_back(&o);
        }
        // The sort is stable, so overlays of equal order keep their manifest sequence: orders 5,
        // 1, 5 come out as the second, the first, the third. This ranks overlays within one
        // package only; between packages the dependency order decides.
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const ModOverlay* a, const ModOverlay* b) { return a->order < b->order; });
        for (const ModOverlay* o : chosen) {
            std::vector<std::uint8_t> payload;
            if (o->resource.empty()) {
                std::string error;
                if (!read_file(o->file, payload, &error)) {
                    plan_.errors.push_back(who(o->feature) + error);
                    continue;
                }
            } else if (!slice(*o, payload)) {
                continue;
            }
            const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
            // For an overlay cut from a resource, the size and digest describe the slice, not the
            // whole resource. The text view points into the payload, so it must be used before the
            // payload is moved into the plan below.
            if (payload.size() != o->size || fingerprint_text(text) != o->sha256) {
                plan_.errors.push_back(who(o->feature) + "overlay payload changed after installation");
                continue;
            }
            plan_.overlays.push_back({o->target, static_cast<std::uint64_t>(o->offset), std::move(payload), o->sha256,
                                      o->expected_sha256, p_.id, o->feature});
        }
    }

    // Reports its own failure before returning false, so the caller only has to skip the overlay.
    bool slice(const ModOverlay& o, std::vector<std::uint8_t>& payload) {
        const ModResource* r = find_resource(p_, o.feature, o.resource);
        ModMediaBytes bytes;
        std::string error;
        const std::uint64_t offset = static_cast<std::uint64_t>(o.resource_offset);
        // The order of these tests matters. Once the offset is known to be within the data, the
        // subtraction cannot wrap, whereas adding offset and size could. With 100 bytes and offset
        // 96, a size of 4 fits and a size of 8 is refused because only 4 remain.
        if (!r || !load(*r, bytes, error) || !bytes || o.resource_offset < 0 || offset > bytes->size() ||
            o.size > bytes->size() - offset) {
            plan_.errors.push_back(who(o.feature) +
                                   (error.empty() ? "overlay resource is unavailable or out of bounds" : error));
            return false;
        }
        payload.assign(bytes->begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes->begin() + static_cast<std::ptrdiff_t>(offset + o.size));
        return true;
    }

    void plugins() {
        std::vector<const ModPlugin*> chosen;
        for (const ModPlugin& p : p_.plugins) {
            if (mod_feature_takes_part(p_, s_, p.feature, p.conditions)) chosen.push_back(&p);
        }
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const ModPlugin* a, const ModPlugin* b) { return a->order < b->order; });
        for (const ModPlugin* p : chosen) {
            // The debug server opens a port: only the bundled package the user switches on in
            // their own selection may ask for it, never a package that merely names the plugin.
            if (p->id == "psx.debug-server" &&
                (p_.id != "psx.feature.debug-server" || p_.origin != ModPackageOrigin::Bundled)) {
                plan_.errors.push_back(who(p->feature) +
                                       "the debug-server plugin is only for the bundled psx.feature.debug-server package");
                continue;
            }
            // The plan carries only the plugin's id, so its registration is checked here, and an
            // unknown id refuses the plan.
            if (!mod_plugin_registered(p->id)) {
                plan_.errors.push_back(who(p->feature) + "trusted plugin is unavailable: " + p->id);
                continue;
            }
            plan_.plugins.push_back({p->id, p_.id, p->feature, p->local_view, p->input, p->host_output, p->host_only});
        }
    }

    void resources() {
        if (media_left_to_preparation()) return;
        for (const ModResource& r : p_.resources) {
            if (r.input_only || !mod_feature_takes_part(p_, s_, r.feature, r.conditions)) continue;
            fs::path path = effective_resource_path(p_, s_, r.feature, r.id,
                                                    manager_.generated_resource_default(p_.id, r.feature, r.id));
            // No path means that neither the user's choice nor a generated default exists. That is
            // an error for a required resource, while an optional one is simply left out of the
            // plan.
            if (path.empty()) {
                if (r.required) plan_.errors.push_back(who(r.feature) + "required resource not selected: " + r.id);
                continue;
            }
            ModResolution::Resource record{p_.id, r.feature, r.id, std::move(path), r.format, r.sha256, nullptr};
            // The record's bytes stay null in two cases: the manifest gives no digest to verify
            // against, or a preview has matched the file by digest alone. Users of the plan must
            // therefore be ready for a path without bytes.
            if (!r.sha256.empty() && !(preview_ && file_digest_matches(r, record.path))) {
                std::string error;
                if (!load(r, record.bytes, error)) {
                    plan_.errors.push_back(who(r.feature) + r.id + ": " + error);
                    continue;
                }
            }
            plan_.resources.push_back(std::move(record));
        }
    }

    const ModPackageManager& manager_;
    const ActiveMap& active_;
    const Selections& selections_;
    const ModPackage& p_;
    const ModSelection& s_;
    const bool preview_;
    ModResolution& plan_;
    std::map<std::pair<std::string, std::string>, ModMediaBytes> cache_;
};

// Errors, diagnostics and implicit features are kept, so a refused plan can still explain itself.
void strip_content(ModResolution& plan) {
    plan.packages.clear();
    plan.writes.clear();
    plan.overlays.clear();
    plan.derived_discs.clear();
    plan.plugins.clear();
    plan.resources.clear();
}

}  // namespace

// Works in stages: pick the active packages, check them against each other, order them, collect
// their contributions, then filter and fingerprint. The error list is the only gate between
// stages, and every early return leaves `valid` false.
ModResolution ModPackageManager::resolve(const std::string& game_id, const std::string& exe_sha256,
                                         const std::string& disc_sha256, bool preview) const {
    ModResolution plan;
    // This may already put errors into the plan. The map stays local until the end because the
    // stages below hold references into it.
    Selections effective = effective_selections(&plan.implicit_features, &plan.diagnostics, &plan.errors);

    ActiveMap active;
    for (const auto& [id, versions] : catalog) {
        const ModSelection& s = selection_of(effective, id);
        const ModPackage* p = find_selected(catalog, id, s);
        if (!p) {
            if (effective.count(id)) plan.errors.push_back("selected package/version is not installed: " + id);
            continue;
        }
        // Tested before the image check, so an installed package for another game causes no error
        // while it is switched off.
        if (!has_enabled_feature(*p, s)) continue;
        if (!targets_image(*p, game_id, exe_sha256, disc_sha256)) {
            plan.errors.push_back("package does not target this game/image: " + id);
            continue;
        }
        active[id] = p;
    }

    // Needs the finished active map, hence a second loop: "a" may require "z", which the first
    // loop reaches later.
    for (const auto& [id, p] : active) {
        const ModSelection& s = selection_of(effective, id);
        for (const ModRequirement& d : p->dependencies) {
            const auto dep = active.find(d.id);
            if (dep == active.end()) {
                plan.errors.push_back(id + " requires enabled package " + d.id);
            } else if (!version_satisfies(dep->second->version, d.version)) {
                plan.errors.push_back(id + " requires " + d.id + " " + d.version);
            }
        }
        for (const std::string& other : p->conflicts) {
            // One side naming the other is enough for a conflict; if both do, it is reported from
            // each side.
            if (active.count(other)) plan.errors.push_back(id + " conflicts with " + other);
        }
        std::string feature, message;
        if (!package_constraints_satisfied(*p, s, feature, message)) {
            plan.errors.push_back(id + "/" + feature + ": " + message);
        }
        if (effective.count(id)) check_option_values(*p, s, plan.errors);
        // Checked before collection because collect() passes over a missing resolver without a
        // message.
        if (p->resolver.rfind(k_builtin, 0) == 0 && !builtin_resolver(*p)) {
            plan.errors.push_back(id + ": built-in resolver is unavailable: " + builtin_id(*p));
        }
    }

    DependencyWalk walk(active, plan);
    for (const auto& entry : active) walk.visit(entry.first);
    // The walk runs even after earlier errors so that cycles are reported too. It has filled the
    // package list by then, and the list is emptied because a refused plan carries no content.
    if (!plan.errors.empty()) {
        plan.packages.clear();
        return plan;
    }

    // The loop iterates the plan's own package list, so collecting must never add to or remove
    // from it.
    for (const ModPackage* p : plan.packages) PackageContributions(*this, active, effective, *p, preview, plan).collect();

    // Records are counted, not packages, so a single package with two matching records is refused
    // as well and its id is listed twice.
    if (plan.derived_discs.size() > 1) {
        std::string ids;
        for (const ModResolution::DerivedDisc& d : plan.derived_discs) ids += (ids.empty() ? "" : ", ") + d.package;
        plan.errors.push_back("more than one derived-disc provider is active: " + ids);
    }
    // Runs before the fingerprint is taken, so that the fingerprint describes the contributions
    // the plan really carries.
    filter_plan_contributions(plan);

    if (plan.errors.empty()) {
        try {
            plan.fingerprint = fingerprint_text(canonical_resolution(plan.packages, effective, plan.writes, plan.overlays,
                                                                     plan.derived_discs, plan.plugins, plan.resources,
                                                                     disc_sha256));
        } catch (const std::exception& e) {
            // A resource path without a text form cannot be fingerprinted: the plan is refused.
            plan.errors.push_back(e.what());
        }
    }
    // A second look at the list is needed because the fingerprint step can itself add an error.
    if (!plan.errors.empty()) {
        strip_content(plan);
        plan.fingerprint.clear();
        return plan;
    }
    // Moved last, after the fingerprint has read the map and no collector refers to it any more. A
    // refused plan therefore has no selections.
    plan.selections = std::move(effective);
    plan.valid = true;
    return plan;
}

}  // namespace HalcyneV4
