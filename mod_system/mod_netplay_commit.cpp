// Netplay commits: every machine of a shared session must run the same content, so the ordinary
// Play commit gives way to one that decides what the session may carry. The player's own catalog
// is set aside while a session rewrites it and comes back when the session ends.
#include <cstdio>

#include "mod_system/mod_netplay.h"
#include "mod_system/mod_netplay_features.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/session/disc_content.h"

namespace fs = std::filesystem;

namespace HalcyneV4 {

using mod_runtime_internal::offline_manager_before_netplay;
using mod_runtime_internal::RuntimeMods;
using mod_runtime_internal::session_plan_fp;
using mod_runtime_internal::state;

namespace {

// Both flags are plain process-wide switches, written and read through the accessors at the end;
// no commit below consults them.
bool s_lobby_view = false;
bool s_content_negotiation = false;

bool refuse(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// A profile offers a loading option only when package, feature and plugin are all set; one null
// pointer turns it off. The title commit tests this before the settings, so a profile with both
// takes the loading path.
bool has_loading(const PSXModNetplayProfile& p) { return p.loading_package && p.loading_feature && p.loading_plugin; }
bool has_settings(const PSXModNetplayProfile& p) { return p.settings_package && p.settings_feature; }

// Such a package is switched as a whole through set_enabled, and an offer's feature list is not
// consulted for it.
bool legacy_only(const ModPackage& p) { return p.features.size() == 1 && p.features.front().implicit_legacy; }

// What the session set aside comes back; the catalog stays, since the committed plan points into
// it and these commits never change it.
void restore_choices(ModPackageManager& to, ModPackageManager& saved) {
    // The members are moved out, so `saved` is spent afterwards; each caller does this once, on
    // its way to returning false.
    to.generated_defaults = std::move(saved.generated_defaults);
    to.excluded_packages = std::move(saved.excluded_packages);
    to.selections = std::move(saved.selections);
    to.quick_mods = std::move(saved.quick_mods);
    to.sources = std::move(saved.sources);
}

void keep_offline(const ModPackageManager& before) {
    // The first copy wins. A second commit in the same session would otherwise store the session's
    // selection as the player's own; mod_runtime_end_netplay empties the slot again.
    if (!offline_manager_before_netplay()) offline_manager_before_netplay() = before;
}

const PsxLobbyMatchCapsEntry* entry_for(const PsxLobbyMatchCaps& offer, const std::string& package) {
    // At most the first four entries count: an entry_count of 7 is read as 4, and a negative one
    // skips the loop and yields null.
    const int count = offer.entry_count < 4 ? offer.entry_count : 4;
    for (int i = 0; i < count; ++i)
        if (package == offer.entries[i].package) return &offer.entries[i];
    return nullptr;
}

// A peer's entry lists the features it wants on; an empty list wants all of them. A package
// without an entry wants none.
bool entry_wants(const PsxLobbyMatchCapsEntry* entry, const std::string& feature) {
    return entry && feat_csv_wants(entry->features, feature);
}

// Switches a feature to `on` when it is not already; `changed` records a change.
bool switch_feature(ModPackageManager& m, const std::string& package, const std::string& feature, bool on,
                    bool& changed, std::string& error) {
    // A feature already in the wanted state is not touched and does not set `changed`. Neither
    // does a refused switch-off, so a feature that cannot be turned off does not keep the caller's
    // passes going.
    if (m.feature_enabled(package, feature) == on) return true;
    std::string why;
    if (!m.set_feature_enabled(package, feature, on, &why)) {
        if (!on) return true;  // a refused switch-off leaves the feature as it was
        error = why;
        return false;
    }
    changed = true;
    return true;
}

// Rebuilds the selection so that it carries what the host's offer lists.
bool rebuild_from_offer(ModPackageManager& m, const PsxLobbyMatchCaps& offer, std::string& error) {
    // Works in three stages: select the offered versions, switch features across the whole catalog
    // until nothing moves, then go through the offer again to confirm each entry and apply its
    // option values. It edits `m` in place and may stop halfway, so the caller must restore the
    // choices on false.
    const int count = offer.entry_count < 4 ? offer.entry_count : 4;
    for (int i = 0; i < count; ++i) {
        const PsxLobbyMatchCapsEntry& e = offer.entries[i];
        // An entry without a version keeps whatever version is selected; the last stage still
        // checks that its package is there.
        if (!e.package[0] || !e.version[0]) continue;
        std::string why;
        if (!m.select_version(e.package, e.version, &why))
            return refuse(error, why.empty() ? std::string(e.package) + " " + e.version + " is not installed" : why);
    }
    // A switch may affect a feature that was already visited, so the walk repeats until a pass
    // changes nothing. Eight passes bound it should two features keep undoing each other.
    for (int pass = 0; pass < 8; ++pass) {
        bool changed = false;
        for (const auto& [id, versions] : m.catalog) {
            const ModPackage* p = m.selected_package(id);
            if (!p) continue;
            // The walk covers packages the offer does not name as well. Their entry is null, which
            // wants nothing, so their shared features are switched off.
            const PsxLobbyMatchCapsEntry* entry = entry_for(offer, id);
            if (legacy_only(*p)) {
                const bool want = entry != nullptr;
                if (m.feature_enabled(id, p->features.front().id) == want) continue;
                std::string why;
                if (!m.set_enabled(id, want, &why) && want) return refuse(error, why);
                changed = true;
                continue;
            }
            // The selection's lists may be rebuilt by a switch: walk a copy of the ids.
            std::vector<std::pair<std::string, bool>> features;
            for (const ModFeature& f : p->features) features.emplace_back(f.id, f.host_only);
            for (const auto& [feature, host_only] : features) {
                // Host-only features stay as this player set them; the offer does not decide them.
                if (host_only) continue;
                if (!switch_feature(m, id, feature, entry_wants(entry, feature), changed, error)) return false;
            }
        }
        if (!changed) break;
    }
    // The catalog walk passes over packages without a selected version, so an offered package that
    // is not installed is reported here.
    for (int i = 0; i < count; ++i) {
        const PsxLobbyMatchCapsEntry& e = offer.entries[i];
        if (!e.package[0]) continue;
        const ModPackage* p = m.selected_package(e.package);
        if (!p) return refuse(error, std::string(e.package) + " is not installed");
        if (legacy_only(*p)) {
            std::string why;
            if (!m.set_enabled(e.package, true, &why)) return refuse(error, why);
            continue;
        }
        // Each listed name must exist in the package, or this machine would drop it silently. For
        // "a,b" the first round checks "a" and moves to position 2; the second finds no comma,
        // checks "b" and then leaves. The end test follows the check so that the last name is
        // covered. An empty list means all features and has no names to check.
        if (e.features[0]) {
            std::string token;
            const std::string list = e.features;
            size_t at = 0;
            for (;;) {
                const size_t comma = list.find(',', at);
                token = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                std::string key, value;
                feat_token_split(token, &key, &value);
                if (!find_feature(*p, key)) return refuse(error, std::string(e.package) + ": unknown netplay feature " + key);
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
        }
        std::vector<std::pair<std::string, bool>> features;
        for (const ModFeature& f : p->features) features.emplace_back(f.id, f.host_only);
        for (const auto& [feature, host_only] : features) {
            if (host_only) continue;
            const bool want = entry_wants(&e, feature);
            // The flag only satisfies switch_feature here; no further pass depends on it.
            bool changed = false;
            if (!switch_feature(m, e.package, feature, want, changed, error)) return false;
            // Option values follow the switch and apply only to features the offer wants on.
            if (want && !feat_csv_apply_options(m, e.package, feature, e.features, &error)) return false;
        }
    }
    return true;
}

void disarm_function_overrides() {
    func_override_reset_package_armed();
    // Only the armed flags are dropped; the registered overrides stay in the list.
    for (plugin_host::FunctionOverridePlugin& r : plugin_host::function_override_plugins()) r.armed = false;
}

// Shortens a fingerprint for messages; a shorter text comes back whole.
std::string prefix16(const std::string& text) { return text.substr(0, 16); }

}  // namespace

int mod_runtime_clear_for_netplay(std::string* error) {
    // These resets run even when the mod runtime was not initialized; the rest needs its state.
    mod_reset_plugin_sessions();
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_loading(0);
    psx_mod_netplay_set_options_identity("");
    RuntimeMods& s = state();
    if (s.initialized) {
        clear_function_entry_hooks();
        s.clear_plugin_disc_content();
        s.committed_plan = ModResolution{};
        // An empty plan marked as committed makes vanilla the session's actual plan. The package
        // manager is not touched, so the player's choices survive this reset and are brought back
        // separately by mod_runtime_end_netplay.
        s.plan_committed = true;
        reset_live_option_overrides();
        psx_mod_clear_function_replacements();
        disarm_function_overrides();
        s.preview_plan = ModResolution{};
        s.clear_disc_indexes();
        s.derived_disc_path.clear();
        s.main_writes_handled = false;
        s.last_error.clear();
        if (error) error->clear();
        std::printf("halcyne: mods cleared for netplay (vanilla session)\n");
    } else if (error) {
        error->clear();
    }
    return 1;
}

bool commit_netplay_with_offer(const fs::path& disc, std::string& error, const PsxLobbyMatchCaps* offer) {
    // Starts from vanilla. This function replaces committed_plan only after its last check, so its
    // refusals leave the empty plan of this reset in place.
    mod_runtime_clear_for_netplay(&error);
    const PSXModNetplayProfile* profile = psx_mod_netplay_profile();
    // Without a title profile there is nothing to add, and the vanilla session counts as success.
    if (!profile) return true;
    RuntimeMods& s = state();
    if (!s.initialized || !mod_plugin_registered(profile->id))
        return refuse(error, "Title netplay simulation plugin is not registered");
    const bool offered = offer && offer->present;
    const bool loading = has_loading(*profile);

    // Versions and features are tried on this separate manager; s.manager is replaced only once
    // the plan is accepted.
    ModPackageManager trial{fs::path{}};
    ModResolution plan;
    std::string settings_fp;
    bool loading_on = false;
    if (loading) {
        trial = title_loading_selection(s.manager);
        const std::string package = profile->loading_package, feature = profile->loading_feature;
        if (offered) {
            const PsxLobbyMatchCapsEntry& e = offer->entries[0];
            // The host may offer nothing, meaning loading off, or exactly the profile's one
            // feature. The whole feature list is compared with the feature's id, so a second name
            // or an attached option is refused too.
            if ((offer->entry_count != 0 && offer->entry_count != 1) ||
                (offer->entry_count == 1 && (package != e.package || feature != e.features)))
                return refuse(error, "Unsupported mod in the title netplay loading plan");
            std::string why;
            // The host's version is selected first, so that the switch below acts on that version.
            // One entry turns the feature on and none turns it off.
            if (offer->entry_count == 1 && !trial.select_version(package, e.version, &why)) return refuse(error, why);
            if (!trial.set_feature_enabled(package, feature, offer->entry_count == 1, &why)) return refuse(error, why);
        }
        loading_on = trial.feature_enabled(package, feature);
        s.disc_path = disc;
        // Cleared before measuring, so a failed measurement cannot leave the previous disc's
        // digest beside the new path.
        s.disc_sha256.clear();
        std::string digest;
        if (!measured_disc_digest(disc, digest, &error)) return false;
        s.disc_sha256 = digest;
        plan = trial.resolve(s.game_id, s.exe_sha256, s.disc_sha256, false);
        // With loading on, the plan must hold exactly one plugin, the profile's own, and it must
        // be registered; with loading off it must hold none.
        const bool native = plan.plugins.size() == (loading_on ? 1u : 0u) &&
                            (!loading_on || (plan.plugins[0].id == profile->loading_plugin &&
                                             mod_plugin_registered(profile->loading_plugin)));
        // The option may contribute its plugin and nothing else: a single write, overlay, derived
        // disc or resource refuses the session.
        if (!plan.valid || !plan.writes.empty() || !plan.overlays.empty() || !plan.derived_discs.empty() ||
            !plan.resources.empty() || !native)
            return refuse(error, "Title loading option must resolve to its native plugin");
        // An offer without entries has loading off and brings no plan to compare.
        if (offered && offer->entry_count == 1 && plan.fingerprint != offer->fingerprint)
            return refuse(error, "Title loading option differs from the host's verified plan");
        settings_fp = plan.fingerprint;
    } else {
        if (!prepare_profile_settings(profile, offer, plan, &settings_fp, &error)) return false;
        // Settings are compared only when the host listed an entry; an empty offer skips the
        // comparison.
        if (has_settings(*profile) && offered && offer->entry_count != 0 && settings_fp != offer->fingerprint)
            return refuse(error, "Title netplay settings fingerprint does not match the host offer");
    }
    // A nonzero aspect requires the renderer by itself. Otherwise the profile's renderer option
    // must hold the value the profile names, and the pointers are tested first because the
    // comparison reads that value as a string.
    bool renderer = psx_mod_netplay_aspect() != 0;
    if (!renderer && profile->renderer_option && profile->renderer_option_value && has_settings(*profile)) {
        renderer = s.manager.feature_option_value(plan, profile->settings_package, profile->settings_feature,
                                                  profile->renderer_option) == profile->renderer_option_value;
    }
    if (renderer && profile->renderer_plugin && !mod_plugin_registered(profile->renderer_plugin))
        return refuse(error, "Title netplay renderer plugin is not registered");
    // A profile with neither settings nor loading has nowhere to put a package plan, so any
    // offered entry refuses the session.
    if (!has_settings(*profile) && !loading && offered && offer->entry_count != 0)
        return refuse(error, "Title netplay profile does not accept package mod plans");
    if (!psx_mod_netplay_set_options_identity(settings_fp.c_str()))
        return refuse(error, "Title netplay settings identity is invalid");
    if (loading) psx_mod_netplay_set_loading(loading_on ? 1 : 0);

    plan.valid = true;
    // The profile's version is the fallback. With a settings fingerprint the content identity
    // replaces it, provided the call succeeds; the buffer holds 64 characters and the terminator.
    plan.fingerprint = profile->version;
    if (!settings_fp.empty()) {
        char identity[65] = {};
        if (psx_mod_netplay_content_identity("", identity)) plan.fingerprint = identity;
    }
    ModResolution::Plugin simulation;
    simulation.id = profile->id;
    simulation.package = has_settings(*profile) ? profile->settings_package : "";
    simulation.feature = has_settings(*profile) ? profile->settings_feature : "";
    // The simulation plugin goes behind whatever the loading or settings plan brought, and the
    // renderer, if needed, comes last.
    plan.plugins.push_back(simulation);
    if (renderer && profile->renderer_plugin) {
        ModResolution::Plugin view;
        view.id = profile->renderer_plugin;
        plan.plugins.push_back(view);
    }
    s.disc_path = disc;
    s.committed_plan = std::move(plan);
    s.plan_committed = true;
    reset_live_option_overrides();
    if (loading) {
        // The player's manager must be copied before the next line overwrites it; otherwise
        // nothing would be left to restore.
        keep_offline(s.manager);
        s.manager = std::move(trial);  // the plan's packages move along with its catalog
        session_plan_fp() = settings_fp;
        std::printf("halcyne: title netplay loading = %s\n", loading_on ? "resident assets" : "original disc loader");
    } else {
        // With no session fingerprint, mod_runtime_verify_session_plan_fp has nothing to compare
        // and passes.
        session_plan_fp().clear();
    }
    // Raised last, once the plan is in place. mod_runtime_end_netplay uses it to recognize a title
    // session, including one that set no catalog aside.
    psx_mod_netplay_set_active(1);
    std::printf("halcyne: title netplay profile %s (%s)\n", profile->version, profile->id);
    return true;
}

bool mod_runtime_commit_netplay(const fs::path& disc, std::string& error) {
    return commit_netplay_with_offer(disc, error, psx_lobby_match_caps());
}

bool mod_runtime_commit_for_direct_netplay(const fs::path& disc, std::string& error) {
    // A title profile takes over here as well, so the package commit below serves titles without
    // one.
    if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc, error);
    RuntimeMods& s = state();
    if (!s.initialized) {
        session_plan_fp().clear();
        return true;
    }
    // This copy has two uses: it undoes the choices on failure and becomes the player's saved
    // catalog on success.
    ModPackageManager before = s.manager;
    const std::string before_fp = session_plan_fp();
    session_plan_fp().clear();
    // Returning false from the lambda lets each failure undo and report in one statement.
    const auto restore = [&] {
        restore_choices(s.manager, before);
        session_plan_fp() = before_fp;
        return false;
    };
    if (!mod_runtime_commit(disc, error, 0)) return restore();
    const std::string fp = mod_runtime_plan_fingerprint_portable(s.disc_path, nullptr);
    // The portable fingerprint is empty when the plan is not fully verified. Without 64 digits the
    // machines would have nothing to compare, so the commit fails.
    if (fp.size() != 64) {
        error = "LAN mods did not produce a verified content fingerprint.";
        return restore();
    }
    // No host dictates a value here: the session fingerprint is the one this machine worked out
    // itself.
    session_plan_fp() = fp;
    keep_offline(before);
    return true;
}

bool commit_for_netplay_with_offer(const fs::path& disc, std::string& error, const PsxLobbyMatchCaps* offer) {
    // The cases are tried in order: title profile, no offer (each machine's own selection), an
    // offer without entries, and last an offer to rebuild from.
    if (psx_mod_netplay_profile()) return commit_netplay_with_offer(disc, error, offer);
    if (!offer || !offer->present) return mod_runtime_commit_for_direct_netplay(disc, error);
    // The host shares no mods, so the session is vanilla apart from this player's host-only
    // features. It succeeds even when none of those can be installed.
    if (offer->entry_count <= 0) {
        session_plan_fp().clear();
        commit_netplay_own_features(disc, &error, true);
        return true;
    }
    // Checked before anything is changed, so there is nothing to restore yet.
    if (!offer->fingerprint[0]) return refuse(error, "Netplay mod plan is missing its fingerprint.");
    RuntimeMods& s = state();
    ModPackageManager before = s.manager;
    const std::string before_fp = session_plan_fp();
    // The host's value is stored, not a local one; mod_runtime_verify_session_plan_fp later
    // compares this machine's plan with it.
    session_plan_fp() = offer->fingerprint;
    const auto restore = [&] {
        restore_choices(s.manager, before);
        session_plan_fp() = before_fp;
        return false;
    };
    if (s.initialized && !rebuild_from_offer(s.manager, *offer, error)) return restore();
    if (!mod_runtime_commit(disc, error, 0)) return restore();
    keep_offline(before);
    return true;
}

bool mod_runtime_commit_for_netplay(const fs::path& disc, std::string& error) {
    return commit_for_netplay_with_offer(disc, error, psx_lobby_match_caps());
}

bool mod_runtime_commit_netplay_view(const fs::path& disc, std::string& error) {
    if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc, error);
    // The result is not checked: if the player's view features cannot be installed, the session
    // goes on vanilla.
    commit_netplay_own_features(disc, &error, false);
    return true;
}

void commit_netplay_own_features(const fs::path& disc, std::string* error, bool host_only_only) {
    std::string scratch;
    // The reset empties the string it is given. A scratch string keeps the caller's text unchanged
    // on the early returns below.
    mod_runtime_clear_for_netplay(&scratch);
    RuntimeMods& s = state();
    if (!s.initialized) return;
    // The disc is hashed again only for another path or a missing digest. A failure is not fatal
    // here: the digest stays empty and the plan is resolved with that.
    if (disc != s.disc_path || s.disc_sha256.empty()) {
        std::string digest;
        if (!disc_content_sha256(disc, digest, nullptr)) digest.clear();
        s.disc_path = disc;
        s.disc_sha256 = digest;
    }
    // This first resolution uses the player's full selection, only to learn which of its features
    // concern the view.
    const ModResolution plan = s.manager.resolve(s.game_id, s.exe_sha256, s.disc_sha256, false);
    if (!plan.valid) return;
    std::vector<std::string> keep = mod_runtime_netplay_view_features(plan);
    if (host_only_only) {
        std::erase_if(keep, [](const std::string& key) {
            // Keys have the form package/feature and are split at the first slash: "pkg/wide"
            // gives "pkg" and "wide".
            const size_t slash = key.find('/');
            return !mod_runtime_feature_host_only(key.substr(0, slash), key.substr(slash + 1));
        });
    }
    if (keep.empty()) return;
    // The features to drop are switched off in a copy, so the player's own selection does not
    // change.
    std::map<std::string, ModSelection> trial = s.manager.selections;
    for (const auto& [id, versions] : s.manager.catalog) {
        const ModPackage* p = s.manager.selected_package(id);
        if (!p) continue;
        for (const ModFeature& f : p->features) {
            if (f.implicit_legacy || std::find(keep.begin(), keep.end(), id + "/" + f.id) != keep.end()) continue;
            ModFeatureSelection& chosen = trial[id].features[f.id];
            chosen.enabled = false;
            chosen.enabled_set = true;
        }
    }
    // resolve reads the manager's own selections, so the trimmed set is swapped in for this one
    // call and swapped out right after. A return between the swaps would leave the player with the
    // trimmed set.
    std::swap(s.manager.selections, trial);
    ModResolution own = s.manager.resolve(s.game_id, s.exe_sha256, s.disc_sha256, false);
    std::swap(s.manager.selections, trial);
    std::string why;
    // A plan that cannot be installed is reported on stderr and the runtime is reset again, so the
    // session continues vanilla.
    if (!install_plan(s, std::move(own), false, false, &why)) {
        std::fprintf(stderr, "halcyne: netplay own-view mods unavailable (%s)\n", why.c_str());
        mod_runtime_clear_for_netplay(error);
        return;
    }
    s.netplay_plan_active = true;
    for (const std::string& key : keep)
        std::printf("halcyne: netplay keeps %s for this player's own view only\n", key.c_str());
    if (error) error->clear();
}

// An empty result stands for any failure: runtime not initialized, disc not measured, plan invalid
// or a resource unverified. The call also has a side effect: it can replace the runtime's disc
// path and digest.
std::string mod_runtime_plan_fingerprint_portable(const fs::path& disc, std::string* error) {
    RuntimeMods& s = state();
    if (!s.initialized) return {};
    const PSXModNetplayProfile* profile = psx_mod_netplay_profile();
    ModResolution plan;
    if (profile && has_loading(*profile)) {
        s.disc_path = disc;
        s.disc_sha256.clear();
        std::string digest;
        if (!measured_disc_digest(disc, digest, error)) return {};
        s.disc_sha256 = digest;
        // Uses the same loading selection as the title commit, so the fingerprint describes what
        // that commit would run.
        const ModPackageManager trial = title_loading_selection(s.manager);
        plan = trial.resolve(s.game_id, s.exe_sha256, s.disc_sha256, false);
    } else {
        // An empty path keeps the current disc when its digest is known, and an unchanged disc is
        // not hashed again.
        if ((!disc.empty() && disc != s.disc_path) || s.disc_sha256.empty()) {
            std::string digest;
            if (!measured_disc_digest(disc, digest, error)) return {};
            s.disc_path = disc;
            s.disc_sha256 = digest;
        }
        // Resolution only reads the catalog: the runtime's own stands in for a copy.
        plan = s.manager.resolve(s.game_id, s.exe_sha256, s.disc_sha256, false);
    }
    if (!plan.valid) return {};
    // A resource without bytes or a full 64-digit digest was not verified on this machine, so the
    // plan gets no fingerprint at all.
    for (const ModResolution::Resource& r : plan.resources)
        if (!r.bytes || r.sha256.size() != 64) return {};
    return plan.fingerprint;
}

std::string mod_runtime_plan_fingerprint_portable() {
    return mod_runtime_plan_fingerprint_portable(state().disc_path, nullptr);
}

bool mod_runtime_verify_session_plan_fp(std::string* error) {
    const std::string host = session_plan_fp();
    if (host.empty()) return true;
    // Resolved anew on each call, so later changes to the selection show up. An empty local value
    // never matches, and the message then leaves out the two prefixes.
    const std::string local = mod_runtime_plan_fingerprint_portable(state().disc_path, nullptr);
    if (!local.empty() && local == host) return true;
    if (error) {
        *error = "this machine resolves the session's mods differently from the host";
        if (!local.empty()) *error += " (host " + prefix16(host) + ", here " + prefix16(local) + ")";
    }
    return false;
}

void mod_runtime_end_netplay() {
    // Title sessions without a loading option save no catalog, so they must be cleared before the
    // return below.
    if (psx_mod_netplay_is_active()) mod_runtime_clear_for_netplay(nullptr);
    std::optional<ModPackageManager>& saved = offline_manager_before_netplay();
    if (!saved) return;
    // The committed plan may point into the session's catalog, so it is dropped before that
    // catalog is replaced.
    mod_runtime_clear_for_netplay(nullptr);
    RuntimeMods& s = state();
    s.manager = std::move(*saved);
    // Moving the value out leaves the optional engaged; without the reset, keep_offline would skip
    // saving the catalog in the next session.
    saved.reset();
    session_plan_fp().clear();
    // Only the preview is resolved again; the committed plan stays empty until the next commit.
    s.preview_plan = s.manager.resolve(s.game_id, s.exe_sha256, s.disc_sha256, true);
}

void mod_runtime_set_netplay_lobby_view(bool on) { s_lobby_view = on; }
bool mod_runtime_netplay_lobby_view() { return s_lobby_view; }
void mod_runtime_set_netplay_content_negotiation(bool on) { s_content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return s_content_negotiation; }

bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature) {
    const RuntimeMods& s = state();
    if (!s.initialized) return false;
    const ModFeature* f = s.manager.selected_feature(package, feature);
    // An unknown package or feature gives null and counts as not host-only.
    return f && f->host_only;
}

bool mod_runtime_netplay_input_active() {
    const RuntimeMods& s = state();
    // Only an own-view session raises this flag, and the plan must still be valid; one plugin that
    // handles input is then enough.
    if (!s.netplay_plan_active || !s.committed_plan.valid) return false;
    for (const ModResolution::Plugin& p : s.committed_plan.plugins)
        if (p.input) return true;
    return false;
}

bool mod_runtime_netplay_view_active() {
    const RuntimeMods& s = state();
    // The plugin list is tested too, so after a vanilla reset the answer is false whatever the
    // flag holds.
    return s.netplay_plan_active && s.committed_plan.valid && !s.committed_plan.plugins.empty();
}

}  // namespace HalcyneV4
