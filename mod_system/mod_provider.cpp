// The launcher's view of the mod system: one table of plain callbacks over the runtime's catalog,
// selection and preview plan, and the pause service's three entries over the same edits. The
// launcher reads records from its window thread while its commit worker runs, and the pause
// service edits from the emulation side, so every entry takes the one provider lock.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "launcher/recomp_launcher_c.h"
#include "mod_system/mod_netplay.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host.h"
#include "runtime/debug/launch_timing.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/platform/psx_path.h"
#include "runtime/session/disc_content.h"
#include "runtime/texpack/hd_textures.h"

namespace fs = std::filesystem;

namespace HalcyneV4 {

using mod_runtime_internal::RuntimeMods;
using mod_runtime_internal::state;

namespace {

// The function-local static is built on first use, so the lock also exists for a caller that runs
// before main. It is recursive because a thread that already holds it may pass through another
// entry, which a plain mutex would turn into a deadlock.
std::recursive_mutex& provider_mutex() {
    static std::recursive_mutex mu;
    return mu;
}

// N is deduced from the destination array, so this takes real array members and refuses a bare
// pointer at compile time. At most N - 1 bytes are copied and the terminator follows them: a
// 200-character name put into a 128-byte field keeps its first 127 characters.
template <size_t N>
void put(char (&out)[N], const std::string& text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Callers reach this after their argument and range checks, so a call that returns 0 leaves the
// caller's record as it was. Clearing first also gives reserved fields, and the bytes after each
// short string, a defined zero.
template <class Record>
Record* zeroed(Record* out) {
    std::memset(out, 0, sizeof *out);
    return out;
}

int flag(bool b) { return b ? 1 : 0; }

// The id of the index-th package of the catalog.
const std::string* package_id_at(const RuntimeMods& s, int index) {
    if (index < 0 || static_cast<size_t>(index) >= s.manager.catalog.size()) return nullptr;
    // The index is a position in the catalog's own iteration order, so an edit that adds or
    // removes a package can shift it. The returned pointer refers to the key inside the catalog
    // and is good until the catalog is rebuilt, which the provider lock holds off for the length
    // of one entry.
    auto it = s.manager.catalog.begin();
    std::advance(it, index);
    return &it->first;
}

// Counts features that are on implicitly as well as those switched on by the user. The removable
// flags depend on this wider test: a package whose feature is on implicitly must not be offered
// for removal, even where its record says enabled = 0.
bool some_feature_on(const ModPackageManager& m, const ModPackage& p) {
    for (const ModFeature& f : p.features)
        if (m.feature_enabled(p.id, f.id) || m.feature_implicitly_enabled(p.id, f.id)) return true;
    return false;
}

// The count reported is the number of links copied, not the number the manifest declares, so the
// launcher can loop up to it without leaving the array. Eleven declared links give count = 8, with
// the last three dropped.
void put_links(RecompLauncherCModAuthorLink (&out)[8], i32& count, const ModPackage& p) {
    const size_t n = p.author_links.size() < 8 ? p.author_links.size() : 8;
    for (size_t i = 0; i < n; ++i) {
        put(out[i].name, p.author_links[i].name);
        put(out[i].url, p.author_links[i].url);
    }
    count = static_cast<i32>(n);
}

// While the lobby shows a title's loading feature, the feature list is that feature alone.
bool feature_listed(const std::string& package, const std::string& feature) {
    // Each early return lists everything: outside the lobby, with no title profile, or with a
    // profile that lacks either half of its loading feature. The narrowing applies when all of
    // these are present, so a title without a loading feature keeps its full list in the lobby.
    if (!mod_runtime_netplay_lobby_view()) return true;
    const PSXModNetplayProfile* profile = psx_mod_netplay_profile();
    if (!profile || !profile->loading_package || !profile->loading_feature) return true;
    return psx_mod_netplay_loading_feature(package.c_str(), feature.c_str()) != 0;
}

// Both pointers refer into the catalog and hold while the lock is held and no scan runs. A null
// package means that a walk ended without a match, which provider_feature_get uses as its
// out-of-range test.
struct ListedFeature {
    const ModPackage* package = nullptr;
    const ModFeature* feature = nullptr;
};

// Walks the listed features; `visit` returns true to stop.
void walk_features(const RuntimeMods& s, const std::function<bool(const ListedFeature&)>& visit) {
    // provider_feature_count and provider_feature_get both number features through this walk, so
    // they agree on what an index means. A package whose selected version is missing contributes
    // nothing, and an unlisted feature does not reach `visit`, so it takes up no index either.
    for (const auto& [id, versions] : s.manager.catalog) {
        const ModPackage* p = s.manager.selected_package(id);
        if (!p) continue;
        for (const ModFeature& f : p->features)
            if (feature_listed(id, f.id) && visit({p, &f})) return;
    }
}

// A diagnostic names two parties, and it belongs to both. A conflict recorded as aaa/shown against
// bbb/f is therefore found when the launcher asks about either feature.
bool concerns(const ModResolution::Diagnostic& d, const std::string& package, const std::string& feature) {
    return (d.package == package && d.feature == feature) ||
           (d.related_package == package && d.related_feature == feature);
}

// Keeps the manifest's order, and the position in the result is the index used by the
// feature-level entries. It differs from the package-level index: with options a1, a2, a3 of one
// feature followed by b1, b2 of another, b2 is index 4 in the package and index 1 in its feature.
std::vector<const ModOption*> options_of_feature(const ModPackage& p, const std::string& feature) {
    std::vector<const ModOption*> out;
    for (const ModOption& o : p.options)
        if (o.feature == feature) out.push_back(&o);
    return out;
}

// The package-level value of the selection, else the option's default.
std::string selected_value(const ModPackageManager& m, const ModPackage& p, const ModOption& o) {
    // Looked up with find rather than operator[], so reading a record cannot create an empty
    // selection that a later save would write out.
    const auto s = m.selections.find(p.id);
    if (s != m.selections.end()) {
        const auto v = s->second.values.find(o.id);
        if (v != s->second.values.end()) return v->second;
    }
    return o.default_value;
}

// The controlling option is searched for within the same feature, and its value is read at the
// level the caller is showing, so both sides of the comparison come from one view. The match is
// exact: "true" disables the option, while "True" or a controller that does not exist leaves it
// usable.
bool option_is_disabled(const ModPackageManager& m, const ModPackage& p, const ModOption& o, bool feature_level) {
    if (o.disabled_by.empty()) return false;
    for (const ModOption& c : p.options) {
        if (c.feature != o.feature || c.id != o.disabled_by) continue;
        const std::string value = feature_level ? m.feature_option_value(p.id, c.feature, c.id) : selected_value(m, p, c);
        return value == "true";
    }
    return false;
}

// Expects a record already cleared by zeroed. The value is passed in because the callers read it
// from different places: provider_option_get from the package-level selection,
// provider_feature_option_get from the feature's own. `feature_level` has to agree with that
// choice so the disabled flag is judged on the same values.
void fill_option(RecompLauncherCModOption* out, const ModPackageManager& m, const ModPackage& p, const ModOption& o,
                 const std::string& value, bool feature_level) {
    put(out->id, o.id);
    put(out->label, o.label);
    put(out->description, o.description);
    put(out->group, o.group);
    put(out->value, value);
    put(out->default_value, o.default_value);
    const int type = static_cast<int>(o.type);
    // Numbers 0 to 4 pass through unchanged. Anything outside that range is reported as 2, so the
    // launcher does not receive a type number beyond those five.
    out->type = type >= 0 && type <= 4 ? type : 2;
    out->minimum = static_cast<double>(o.min);
    out->maximum = static_cast<double>(o.max);
    out->step = static_cast<double>(o.step);
    out->choice_count = static_cast<i32>(o.choices.size());
    out->disabled = flag(option_is_disabled(m, p, o, feature_level));
    out->slider = flag(o.slider);
    out->allow_wheel = flag(o.allow_wheel);
    out->display_divisor = o.display_divisor;
}

// Callers have already refused a negative index, so the cast to size_t keeps its value. An option
// without choices has size 0 and returns 0 for index 0 as well, with the record left untouched.
int fill_choice(RecompLauncherCModChoice* out, const ModOption& o, int index) {
    if (static_cast<size_t>(index) >= o.choices.size()) return 0;
    zeroed(out);
    put(out->value, o.choices[index].value);
    put(out->label, o.choices[index].label);
    return 1;
}

// Resources the launcher lists for a feature: not hidden, and their conditions hold.
std::vector<const ModResource*> listed_resources(const ModPackageManager& m, const ModPackage& p,
                                                 const std::string& feature) {
    // Conditions are evaluated on each call, so an option edit can lengthen or shorten this list.
    // An index taken before such an edit may then name a different resource, and the count has to
    // be read again after it.
    std::vector<const ModResource*> out;
    for (const ModResource& r : p.resources)
        if (r.feature == feature && !r.hidden && m.feature_resource_active(p.id, feature, r.id)) out.push_back(&r);
    return out;
}

// A texture pack folder checked by the texture code; `message` gets its status text.
bool texture_folder_valid(const std::string& path, const std::string& game_id, std::string& message) {
    // `message` is overwritten when the folder passes as well as when it fails. Callers that hand
    // in their error string can do so because mutate discards that text once the edit and the save
    // succeed. The detail buffer is required by the call and its content is dropped here.
    char detail[4096] = {};
    char text[1024] = {};
    const int ok = gpu_hd_textures_validate_install(path.c_str(), game_id.c_str(), detail, sizeof detail, text,
                                                    sizeof text);
    message = text;
    return ok != 0;
}

// An empty path means that nothing was selected and is answered without touching the disk. stat
// follows symbolic links, so a link to a folder counts as a folder. Every kind other than
// "directory" or "folder" must be a regular file, so a directory chosen for a file resource is
// reported as not present.
bool kind_present(const fs::path& path, const std::string& kind) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (kind == "directory" || kind == "folder") return S_ISDIR(st.st_mode);
    return S_ISREG(st.st_mode);
}

// A plan's packages point into the catalog it was resolved from: their ids and versions, taken
// before a scan rebuilds the catalog, find them again in the new one.
using PackageKeys = std::vector<std::pair<std::string, std::string>>;

PackageKeys package_keys(const ModResolution& plan) {
    PackageKeys keys;
    // The strings are copied, not referenced, because the packages they are read from may be gone
    // by the time the keys are used.
    for (const ModPackage* p : plan.packages) keys.emplace_back(p->id, p->version);
    return keys;
}

void repoint_packages(ModResolution& plan, const PackageKeys& keys, const ModCatalog& catalog) {
    // The old pointers are dropped without being followed, since the scan may already have freed
    // what they point at. The new list keeps the order of the keys, and a package that is no
    // longer in the catalog is left out, so the list can become shorter. The rest of the plan is
    // not changed.
    plan.packages.clear();
    for (const auto& [id, version] : keys) {
        const auto versions = catalog.find(id);
        if (versions == catalog.end()) continue;
        const auto v = versions->second.find(version);
        if (v != versions->second.end()) plan.packages.push_back(&v->second);
    }
}

// The one edit sequence: the edit on the catalog itself, then state.toml, then a fresh preview.
int mutate(const std::function<bool(std::string&)>& edit) {
    // The caller must already hold the provider lock, since nothing here takes it. The edit works
    // on the live catalog and selection, so there is no copy to fall back to once it has been
    // applied.
    RuntimeMods& s = state();
    std::string error;
    // The short circuit keeps a refused edit from being saved. When the edit succeeds but the save
    // fails, the change stays in memory while state.toml and the preview remain as they were, and
    // the caller gets 0 with the save's message.
    if (!edit(error) || !s.manager.save_state(&error)) {
        s.last_error = error;
        return 0;
    }
    ModResolution plan;
    // Without a disc there is nothing to resolve against, and the preview becomes an empty default
    // plan instead of keeping results from an earlier edit. The outcome of the resolve is not part
    // of the return value: an edit that leads to an invalid plan still returns 1, and its problems
    // are read from the preview.
    if (!s.disc_path.empty()) plan = s.manager.resolve(s.game_id, s.exe_sha256, s.disc_sha256, true);
    s.preview_plan = std::move(plan);
    s.last_error.clear();
    return 1;
}

// An unknown package or feature is not refused here. `p` or `f` is then null, the special cases
// are skipped, and the manager call at the end produces the refusal and its message.
bool feature_enable_impl(const std::string& package, const std::string& feature, bool enabled, std::string& error) {
    RuntimeMods& s = state();
    const ModPackage* p = s.manager.selected_package(package);
    const ModFeature* f = p ? find_feature(*p, feature) : nullptr;
    // Checked before anything is changed, and just for switching on, so a feature whose texture
    // pack has gone bad can still be switched off.
    if (enabled && p && !texture_install_check(s.manager, *p, feature, error, false)) return false;
    // An implicit legacy feature has its on/off state kept for the package as a whole, so the edit
    // goes to the package-level setter. feature_set_option_impl routes its values by the same
    // rule, and the two must stay in step.
    if (f && f->implicit_legacy) return s.manager.set_enabled(package, enabled, &error);
    return s.manager.set_feature_enabled(package, feature, enabled, &error);
}

bool feature_set_option_impl(const std::string& package, const std::string& feature, const std::string& option,
                             const std::string& value, std::string& error) {
    RuntimeMods& s = state();
    const ModPackage* p = s.manager.selected_package(package);
    const ModFeature* f = p ? find_feature(*p, feature) : nullptr;
    if (f && f->implicit_legacy) return s.manager.set_option(package, option, value, &error);
    // Turning texture replacements on is the moment the chosen folder starts to matter, so each
    // texture resource of the feature is checked first. A refusal returns before the option is
    // stored, which leaves the old value in force. Other options, and "false", go straight to the
    // manager.
    if (p && option == "replacements" && value == "true") {
        for (const ModResource& r : p->resources) {
            if (r.feature != feature || r.texture_game_id.empty()) continue;
            const std::string path = psx_path::utf8(s.manager.feature_resource_path(package, feature, r.id));
            if (!texture_folder_valid(path, r.texture_game_id, error)) return false;
        }
    }
    return s.manager.set_feature_option(package, feature, option, value, &error);
}

bool resource_set_path_impl(const std::string& package, const std::string& feature, const std::string& resource,
                            const std::string& path, std::string& error) {
    RuntimeMods& s = state();
    const ModPackage* p = s.manager.selected_package(package);
    // An empty path skips the texture check, as there is no folder to look at.
    if (p && !path.empty()) {
        for (const ModResource& r : p->resources) {
            if (r.feature != feature || r.id != resource || r.texture_game_id.empty()) continue;
            // Verdicts are kept by game id and path text, so choosing the same folder again after
            // its contents changed would otherwise bring back the old answer. Every kept verdict
            // is dropped, not just this resource's, and this happens even if the new path is then
            // refused.
            texture_install_status().clear();
            // With replacements off the folder is accepted unchecked. The check is made up for
            // later, by feature_set_option_impl when the option is set to "true".
            if (s.manager.feature_option_value(package, feature, "replacements") == "false") continue;
            if (!texture_folder_valid(path, r.texture_game_id, error)) return false;
        }
    }
    fs::path native;
    // Conversion comes last, after the texture check, which works on the UTF-8 text. A path that
    // cannot be converted is refused here, and the manager keeps the path it had.
    if (!psx_path::from_utf8(path, native)) {
        error = "resource path is not valid UTF-8";
        return false;
    }
    return s.manager.set_feature_resource_path(package, feature, resource, native, &error);
}

// ---- The callbacks ----

using Lock = std::lock_guard<std::recursive_mutex>;

// Counts package ids, not records that can be read. An id whose selected version is not in the
// catalog is included, yet provider_package_get returns 0 for it, so a loop over this count must
// skip failed reads and go on. The unnamed first argument of each entry is the table's user
// pointer, which nothing here uses.
int provider_package_count(void*) {
    Lock lock(provider_mutex());
    return static_cast<int>(state().manager.catalog.size());
}

int provider_package_get(void*, int index, RecompLauncherCModPackage* out) {
    Lock lock(provider_mutex());
    const RuntimeMods& s = state();
    // The null test on `out` is folded into this chain: a null record, a bad index and a missing
    // selected version all leave `p` null and meet at the one return below.
    const std::string* id = out ? package_id_at(s, index) : nullptr;
    const ModPackage* p = id ? s.manager.selected_package(*id) : nullptr;
    if (!p) return 0;
    zeroed(out);
    put(out->id, p->id);
    put(out->version, p->version);
    put(out->name, p->name);
    put(out->author, p->author);
    put_links(out->author_links, out->author_link_count, *p);
    put(out->description, p->description);
    put(out->license, p->license);
    put(out->source_name, p->source_name);
    put(out->source_url, p->source_url);
    bool enabled = false;
    // Looks at explicit enabling, unlike the removable flag below, which also counts implicit
    // enabling. A package that is on by implication alone therefore shows as neither enabled nor
    // removable.
    for (const ModFeature& f : p->features) enabled = enabled || s.manager.feature_enabled(p->id, f.id);
    out->enabled = flag(enabled);
    out->option_count = static_cast<i32>(p->options.size());
    out->removable = flag(!some_feature_on(s.manager, *p) && p->origin == ModPackageOrigin::Installed);
    return 1;
}

int provider_option_get(void*, const char* package, int index, RecompLauncherCModOption* out) {
    Lock lock(provider_mutex());
    if (!package || !out || index < 0) return 0;
    const RuntimeMods& s = state();
    const ModPackage* p = s.manager.selected_package(package);
    if (!p || static_cast<size_t>(index) >= p->options.size()) return 0;
    // The index runs over all options of the package, whichever feature they belong to, which
    // matches option_count in the package record.
    const ModOption& o = p->options[index];
    zeroed(out);
    fill_option(out, s.manager, *p, o, selected_value(s.manager, *p, o), false);
    return 1;
}

int provider_choice_get(void*, const char* package, const char* option, int index, RecompLauncherCModChoice* out) {
    Lock lock(provider_mutex());
    if (!package || !option || !out || index < 0) return 0;
    const ModPackage* p = state().manager.selected_package(package);
    if (!p) return 0;
    // The option is matched by id alone, and the first one in manifest order answers. Where two
    // features use the same option id, provider_feature_choice_get tells them apart.
    for (const ModOption& o : p->options)
        if (o.id == option) return fill_choice(out, o, index);
    return 0;
}

int provider_version_count(void*, const char* package) {
    Lock lock(provider_mutex());
    if (!package) return 0;
    const auto& catalog = state().manager.catalog;
    const auto it = catalog.find(package);
    return it == catalog.end() ? 0 : static_cast<int>(it->second.size());
}

int provider_version_get(void*, const char* package, int index, RecompLauncherCModVersion* out) {
    Lock lock(provider_mutex());
    if (!package || !out || index < 0) return 0;
    const RuntimeMods& s = state();
    const auto it = s.manager.catalog.find(package);
    if (it == s.manager.catalog.end() || static_cast<size_t>(index) >= it->second.size()) return 0;
    auto v = it->second.begin();
    std::advance(v, index);
    // This can be null while the catalog still holds other versions, when the selection names one
    // that is not there. No version is then marked selected, and each is judged by its origin
    // alone.
    const ModPackage* selected = s.manager.selected_package(package);
    const bool is_selected = selected && selected->version == v->first;
    zeroed(out);
    put(out->version, v->first);
    out->selected = flag(is_selected);
    // A feature that is on protects the selected version, the one it runs from. With 1.0.0
    // selected and in use and 1.1.0 also installed, 1.0.0 reports 0 and 1.1.0 reports 1.
    out->removable = is_selected && some_feature_on(s.manager, *selected)
                         ? 0
                         : flag(v->second.origin == ModPackageOrigin::Installed);
    return 1;
}

int provider_install(void*, const char* archive) {
    Lock lock(provider_mutex());
    if (!archive) return 0;
    return mutate([archive](std::string& error) {
        ModPackageManager& m = state().manager;
        fs::path path;
        if (!psx_path::from_utf8(archive, path)) {
            error = "archive path is not valid UTF-8";
            return false;
        }
        std::string id, version;
        if (!m.install_archive(path, &id, &version, &error)) return false;
        RuntimeMods& s = state();
        // The keys have to be taken before the scan, while the plans' package pointers are still
        // valid. Both plans need this: the committed one stays in force after an install, and the
        // preview is kept if a later step fails.
        const PackageKeys committed = package_keys(s.committed_plan), preview = package_keys(s.preview_plan);
        const bool scanned = m.scan(&error);
        // Done whether or not the scan succeeded, since a scan that stops partway may already have
        // replaced catalog entries.
        repoint_packages(s.committed_plan, committed, m.catalog);
        repoint_packages(s.preview_plan, preview, m.catalog);
        // The new version becomes the selected one, and mutate then writes that choice to
        // state.toml. After a failed scan the selection is left alone and the scan's message is
        // reported.
        return scanned && m.select_version(id, version, &error);
    });
}

int provider_remove(void*, const char* package, const char* version) {
    Lock lock(provider_mutex());
    if (!package || !version) return 0;
    return mutate([&](std::string& error) { return state().manager.remove_version(package, version, &error); });
}

int provider_enable(void*, const char* package, int enabled) {
    Lock lock(provider_mutex());
    if (!package) return 0;
    return mutate([&](std::string& error) { return state().manager.set_enabled(package, enabled != 0, &error); });
}

int provider_select(void*, const char* package, const char* version) {
    Lock lock(provider_mutex());
    if (!package || !version) return 0;
    return mutate([&](std::string& error) { return state().manager.select_version(package, version, &error); });
}

int provider_set_option(void*, const char* package, const char* option, const char* value) {
    Lock lock(provider_mutex());
    if (!package || !option || !value) return 0;
    return mutate([&](std::string& error) { return state().manager.set_option(package, option, value, &error); });
}

fs::path disc_argument(const char* disc) {
    fs::path path;
    // A null disc and a name that is not valid UTF-8 both become an empty path. Clearing on
    // failure keeps a half-converted path from being used.
    if (disc && !psx_path::from_utf8(disc, path)) path.clear();
    return path;
}

int provider_commit(void*, const char* disc) {
    Lock lock(provider_mutex());
    // Opened after the lock is taken, so time spent waiting for another thread falls outside the
    // measured stage. A commit does not go through mutate: this entry neither saves state.toml nor
    // renews the preview.
    HostLaunchTimingScope scope(k_launch_stage_provider_commit);
    std::string error;
    // An empty reporter, as a launcher without a progress view would pass.
    const bool ok = mod_runtime_prepare_for_launcher(disc_argument(disc), &error, ModPrepareProgress{});
    state().last_error = ok ? std::string() : error;
    scope.set_ok(ok);
    return flag(ok);
}

const char* provider_error(void*) {
    Lock lock(provider_mutex());
    // The pointer leads into last_error itself, and entries that succeed may empty that string.
    // The text has to be read or copied before the next entry that writes it.
    return state().last_error.c_str();
}

int provider_feature_count(void*) {
    Lock lock(provider_mutex());
    int count = 0;
    walk_features(state(), [&count](const ListedFeature&) {
        ++count;
        return false;
    });
    return count;
}

int provider_feature_get(void*, int index, RecompLauncherCModFeature* out) {
    Lock lock(provider_mutex());
    if (!out || index < 0) return 0;
    const RuntimeMods& s = state();
    ListedFeature found;
    int at = 0;
    walk_features(s, [&](const ListedFeature& f) {
        // The counter moves on after the comparison, so index 2 skips two features and stops at
        // the third. If the walk ends first, `found` keeps its null package.
        if (at++ != index) return false;
        found = f;
        return true;
    });
    if (!found.package) return 0;
    const ModPackage& p = *found.package;
    const ModFeature& f = *found.feature;
    zeroed(out);
    put(out->feature_id, f.id);
    put(out->package_id, p.id);
    put(out->package_version, p.version);
    put(out->package_name, p.name);
    put(out->feature_name, f.name);
    put(out->author, f.author.empty() ? p.author : f.author);
    put_links(out->author_links, out->author_link_count, p);
    put(out->description, f.description);
    put(out->source_name, p.source_name);
    put(out->source_url, p.source_url);
    put(out->group, f.group);
    // The record has room for one message, so the first diagnostic that concerns the feature is
    // used. The full list comes from provider_diagnostic_count and provider_diagnostic_get, which
    // read the same preview in the same order.
    for (const ModResolution::Diagnostic& d : s.preview_plan.diagnostics) {
        if (!concerns(d, p.id, f.id)) continue;
        put(out->diagnostic, d.message);
        out->has_diagnostic = 1;
        break;
    }
    out->enabled = flag(s.manager.feature_enabled(p.id, f.id));
    out->option_count = static_cast<i32>(options_of_feature(p, f.id).size());
    out->hidden = flag(f.hidden);
    const int channel = static_cast<int>(f.channel);
    // Channels 0 to 2 pass through, and any other number is shown as 0.
    out->channel = channel >= 0 && channel <= 2 ? channel : 0;
    out->quick_visible = flag(s.manager.quick_visible(p.id, f.id));
    // Either source is enough: the manifest's own flag, or an entry in the forced set, whose keys
    // have the form package/feature, such as "aaa/shown".
    out->forces_vsync_off = flag(f.vsync_off || mod_vsync_forced_features().count(p.id + "/" + f.id) != 0);
    return 1;
}

int provider_feature_option_get(void*, const char* package, const char* feature, int index,
                                RecompLauncherCModOption* out) {
    Lock lock(provider_mutex());
    if (!package || !feature || !out || index < 0) return 0;
    const RuntimeMods& s = state();
    const ModPackage* p = s.manager.selected_package(package);
    if (!p) return 0;
    const std::vector<const ModOption*> options = options_of_feature(*p, feature);
    if (static_cast<size_t>(index) >= options.size()) return 0;
    const ModOption& o = *options[index];
    zeroed(out);
    fill_option(out, s.manager, *p, o, s.manager.feature_option_value(package, feature, o.id), true);
    return 1;
}

int provider_feature_choice_get(void*, const char* package, const char* feature, const char* option, int index,
                                RecompLauncherCModChoice* out) {
    Lock lock(provider_mutex());
    if (!package || !feature || !option || !out || index < 0) return 0;
    const ModPackage* p = state().manager.selected_package(package);
    if (!p) return 0;
    for (const ModOption& o : p->options)
        if (o.feature == feature && o.id == option) return fill_choice(out, o, index);
    return 0;
}

int provider_feature_enable(void*, const char* package, const char* feature, int enabled) {
    Lock lock(provider_mutex());
    if (!package || !feature) return 0;
    return mutate([&](std::string& error) { return feature_enable_impl(package, feature, enabled != 0, error); });
}

int provider_feature_set_option(void*, const char* package, const char* feature, const char* option,
                                const char* value) {
    Lock lock(provider_mutex());
    if (!package || !feature || !option || !value) return 0;
    return mutate([&](std::string& error) { return feature_set_option_impl(package, feature, option, value, error); });
}

// The pointers refer into the current preview plan, which mutate replaces after each edit, so a
// caller must finish with them before it releases the lock. Both names must be non-null, because
// they are converted to std::string for the comparison.
std::vector<const ModResolution::Diagnostic*> diagnostics_of(const char* package, const char* feature) {
    std::vector<const ModResolution::Diagnostic*> out;
    for (const ModResolution::Diagnostic& d : state().preview_plan.diagnostics)
        if (concerns(d, package, feature)) out.push_back(&d);
    return out;
}

int provider_diagnostic_count(void*, const char* package, const char* feature) {
    Lock lock(provider_mutex());
    if (!package || !feature) return 0;
    return static_cast<int>(diagnostics_of(package, feature).size());
}

int provider_diagnostic_get(void*, const char* package, const char* feature, int index,
                            RecompLauncherCModDiagnostic* out) {
    Lock lock(provider_mutex());
    if (!package || !feature || !out || index < 0) return 0;
    const auto list = diagnostics_of(package, feature);
    if (static_cast<size_t>(index) >= list.size()) return 0;
    const ModResolution::Diagnostic& d = *list[index];
    // The record names the other party, so its side depends on who asks. For a conflict stored as
    // aaa/shown against bbb/f, a question about aaa/shown yields bbb/f, and a question about bbb/f
    // yields aaa/shown.
    const bool own = d.package == package && d.feature == feature;
    zeroed(out);
    out->severity = 2;
    put(out->code, d.code);
    put(out->message, d.message);
    put(out->other_package, own ? d.related_package : d.package);
    put(out->other_feature, own ? d.related_feature : d.feature);
    return 1;
}

int provider_commit_netplay(void*, const char* disc) {
    Lock lock(provider_mutex());
    HostLaunchTimingScope scope(k_launch_stage_provider_netplay_commit);
    const fs::path path = disc_argument(disc);
    std::string error;
    // The disc is checked before any plan is touched, so an unsupported image leaves the committed
    // plan as it was and the session keeps what it had.
    bool ok = required_disc_content_matches(path, required_disc_sha256(), &error, required_disc_fps());
    if (ok) {
        // A title profile takes precedence over content negotiation, and the mods are cleared when
        // neither applies. The order matters when both are present: the profile's commit is used
        // and negotiation is not consulted.
        if (psx_mod_netplay_profile()) {
            ok = mod_runtime_commit_netplay(path, error);
        } else if (mod_runtime_netplay_content_negotiation()) {
            ok = mod_runtime_commit_for_netplay(path, error);
        } else {
            mod_runtime_clear_for_netplay(&error);
        }
    }
    state().last_error = ok ? std::string() : error;
    scope.set_ok(ok);
    return flag(ok);
}

int provider_feature_resource_count(void*, const char* package, const char* feature) {
    Lock lock(provider_mutex());
    if (!package || !feature) return 0;
    const RuntimeMods& s = state();
    const ModPackage* p = s.manager.selected_package(package);
    return p ? static_cast<int>(listed_resources(s.manager, *p, feature).size()) : 0;
}

int provider_feature_resource_get(void*, const char* package, const char* feature, int index,
                                  RecompLauncherCModResource* out) {
    Lock lock(provider_mutex());
    if (!package || !feature || !out || index < 0) return 0;
    const RuntimeMods& s = state();
    const ModPackage* p = s.manager.selected_package(package);
    if (!p) return 0;
    const std::vector<const ModResource*> list = listed_resources(s.manager, *p, feature);
    if (static_cast<size_t>(index) >= list.size()) return 0;
    const ModResource& r = *list[index];
    const fs::path path = s.manager.feature_resource_path(package, feature, r.id);
    const std::string text = psx_path::utf8(path);
    bool present = kind_present(path, r.format);
    std::string status = text.empty() ? "Not selected" : present ? "Selected" : "Selected path is missing";
    // For a texture pack the verdict replaces both the status text and the presence found above. A
    // folder that exists but holds no usable pack is therefore shown as not present.
    if (!r.texture_game_id.empty()) {
        // The game id is part of the key because one folder can be valid for one game and not for
        // another. The line break keeps the two parts distinct, as in "SLUS-01234", a line break,
        // then the path.
        const std::string key = r.texture_game_id + "\n" + text;
        auto& cache = texture_install_status();
        auto it = cache.find(key);
        // The folder is examined on the first read, and the verdict then answers later reads until
        // resource_set_path_impl empties the cache. Changes made inside the folder meanwhile do
        // not show up here.
        if (it == cache.end()) {
            std::string message;
            const bool ok = texture_folder_valid(text, r.texture_game_id, message);
            it = cache.emplace(key, TextureInstallVerdict{ok, message}).first;
        }
        present = it->second.ok;
        status = it->second.message;
    }
    zeroed(out);
    put(out->id, r.id);
    put(out->label, r.label);
    put(out->description, r.description);
    put(out->path, text);
    put(out->status, status);
    put(out->file_patterns, r.file_patterns);
    put(out->file_description, r.file_description);
    out->required = flag(r.required);
    out->present = flag(present);
    put(out->kind, r.format);
    return 1;
}

int provider_feature_resource_set_path(void*, const char* package, const char* feature, const char* resource,
                                       const char* path) {
    Lock lock(provider_mutex());
    if (!package || !feature || !resource || !path) return 0;
    return mutate([&](std::string& error) { return resource_set_path_impl(package, feature, resource, path, error); });
}

int provider_feature_set_quick(void*, const char* package, const char* feature, int visible) {
    Lock lock(provider_mutex());
    if (!package || !feature) return 0;
    std::string error;
    // Does not go through mutate: the manager call stores the change itself, and which features
    // are on the quick list does not call for a new preview. On success last_error keeps its
    // earlier text, unlike after the other edits.
    if (state().manager.set_quick_visible(package, feature, visible != 0, &error)) return 1;
    state().last_error = error;
    return 0;
}

// The initialisers are matched to the struct's fields by position, so the null and zero entries
// must stay to hold their slots. Two neighbours with the same signature, such as provider_remove
// and provider_select, could be swapped without a compile error. The slot for feature_set_quick is
// filled in later, by mod_runtime_launcher_provider.
RecompLauncherCModProvider s_provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    nullptr,
    nullptr,
    provider_commit_netplay,
    provider_feature_resource_count,
    provider_feature_resource_get,
    provider_feature_resource_set_path,
    nullptr,
    nullptr,
    0,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

const RecompLauncherCModProvider* mod_runtime_launcher_provider() {
    Lock lock(provider_mutex());
    // Repeating this on each call stores the same pointer again, and the returned address stays
    // the same for the whole run, so the launcher may keep it.
    s_provider.feature_set_quick = provider_feature_set_quick;
    return &s_provider;
}

void mod_runtime_set_hide_hidden_features(bool hide) {
    Lock lock(provider_mutex());
    // Changes just the flag in the table. The feature entries go on listing hidden features with
    // hidden = 1, and leaving them out is up to the reader of the flag. A launcher that already
    // holds the table sees the new value.
    s_provider.hide_hidden_features = hide ? 1 : 0;
}

}  // namespace HalcyneV4

// Takes no lock of its own, as the provider entry does that. The pause service thus gets the same
// checks, save and new preview as the launcher, and a refusal's text lands in the shared
// last_error.
int psx_mod_feature_set_option(const char* package, const char* feature, const char* key, const char* value) {
    return HalcyneV4::provider_feature_set_option(nullptr, package, feature, key, value);
}

int psx_mod_feature_enable(const char* package, const char* feature, int on) {
    return HalcyneV4::provider_feature_enable(nullptr, package, feature, on);
}

int psx_mod_save_selection() {
    using namespace HalcyneV4;
    Lock lock(provider_mutex());
    // Before initialisation there is no loaded selection, and saving then could overwrite the
    // user's state.toml with an empty one.
    if (!state().initialized) return 0;
    std::string error;
    if (state().manager.save_state(&error)) return 1;
    // The failure goes to stderr and not to last_error, so the launcher's error text stays as it
    // was.
    std::fprintf(stderr, "halcyne: mods: could not save state.toml: %s\n", error.c_str());
    return 0;
}
