// Netplay feature lists, title settings and view features.
#include "mod_system/mod_netplay_features.h"

#include <map>

#include "mod_system/mod_runtime_state.h"
#include "mod_system/mod_selection.h"
#include "runtime/isa/digest.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"

namespace HalcyneV4 {

namespace {

// The tokens at each `sep`, empty ones included.
std::vector<std::string> split(const std::string& text, char sep) {
    // The tail is pushed before the return, so there is at least one token: "" gives one empty
    // token, and "a," gives "a" and "".
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(sep, at);
        out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return out;
        at = next + 1;
    }
}

// Callers may pass a null `error` when they need no message.
void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Two lowercase digits for each byte, high half first, so a byte of 0xA7 becomes "a7" and the
// result has 64 characters.
std::string hex_sha256(const std::string& text) {
    u8 digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    static const char k_hex[] = "0123456789abcdef";
    std::string out;
    for (u8 b : digest) {
        out += k_hex[b >> 4];
        out += k_hex[b & 15];
    }
    return out;
}

// The pointers refer into package.options, so the package must outlive the result and its option
// list must not change meanwhile.
std::vector<const ModOption*> feature_options(const ModPackage& package, const std::string& feature) {
    std::vector<const ModOption*> out;
    for (const ModOption& o : package.options)
        if (o.feature == feature) out.push_back(&o);
    return out;
}

}  // namespace

// Cuts at the first '=': "g=level~4" gives "g" and "level~4", and "f" gives "f" and an empty
// value. Further '=' signs stay in the value.
void feat_token_split(const std::string& token, std::string* key, std::string* value) {
    const size_t eq = token.find('=');
    *key = token.substr(0, eq);
    *value = eq == std::string::npos ? std::string() : token.substr(eq + 1);
}

// An empty list wants everything. Otherwise the name must match a whole key: "f,g=level~4" wants f
// and g, but not "level".
bool feat_csv_wants(const std::string& list, const std::string& feature) {
    if (list.empty()) return true;
    std::string key, value;
    for (const std::string& token : split(list, ',')) {
        feat_token_split(token, &key, &value);
        if (key == feature) return true;
    }
    return false;
}

// With "f,g=level~4+speed~2" and feature g, sets level to 4 and speed to 2. Only the first token
// with this key and a non-empty value is used; a feature without one succeeds unchanged. Options
// set before a bad item stay set, so pass a manager that can be discarded on failure.
bool feat_csv_apply_options(ModPackageManager& manager, const std::string& package, const std::string& feature,
                            const std::string& list, std::string* error) {
    std::string key, value;
    for (const std::string& token : split(list, ',')) {
        feat_token_split(token, &key, &value);
        if (key != feature || value.empty()) continue;
        std::vector<std::string> items = split(value, '+');
        // "level~4+" therefore counts as one item, while a lone "+" leaves one empty item that is
        // refused below.
        if (items.size() > 1 && items.back().empty()) items.pop_back();  // a '+' at the very end
        for (const std::string& item : items) {
            // The name before the first '~' must not be empty. The value may be: "level~" hands an
            // empty string to the manager.
            const size_t tilde = item.find('~');
            if (tilde == std::string::npos || tilde == 0) {
                fail(error, package + "/" + feature + ": malformed option in netplay mod plan");
                return false;
            }
            const std::string option = item.substr(0, tilde);
            std::string why;
            if (!manager.set_feature_option(package, feature, option, item.substr(tilde + 1), &why)) {
                fail(error, why.empty() ? package + "/" + feature + ": unsupported netplay option " + option : why);
                return false;
            }
        }
        return true;
    }
    return true;
}

// Settles the option values of the title's settings feature, adds them to `plan` and hashes them
// into `fingerprint`. A profile without settings succeeds with an empty fingerprint. The plan is
// written only after every check has passed.
bool prepare_profile_settings(const PSXModNetplayProfile* profile, const PsxLobbyMatchCaps* offer,
                              ModResolution& plan, std::string* fingerprint, std::string* error) {
    auto& rt = mod_runtime_internal::state();
    if (!rt.initialized) {
        fail(error, "Title netplay settings catalog is not initialized");
        return false;
    }
    fingerprint->clear();
    if (!profile || !profile->settings_package || !profile->settings_feature) return true;
    const std::string pkg = profile->settings_package, feat = profile->settings_feature;
    const ModPackage* selected = rt.manager.selected_package(pkg);
    if (!selected || !find_feature(*selected, feat)) {
        fail(error, "Title netplay settings feature is not installed");
        return false;
    }
    // All changes go to this copy, so neither a refusal nor a success alters the player's
    // selection.
    ModPackageManager trial = rt.manager;
    std::string why;
    if (!trial.set_feature_enabled(pkg, feat, true, &why)) {
        fail(error, why);
        return false;
    }
    const std::vector<const ModOption*> options = feature_options(*selected, feat);
    // With an entry in the offer the host's values count; without one, the player's own.
    if (offer && offer->present && offer->entry_count != 0) {
        const PsxLobbyMatchCapsEntry& e = offer->entries[0];
        if (offer->entry_count != 1 || pkg != e.package || selected->version != e.version) {
            fail(error, "Title netplay profile accepts only its declared settings package");
            return false;
        }
        const std::string features = e.features;
        std::string key, value;
        feat_token_split(features, &key, &value);
        // In "g=level~2,f" the key is g and would pass, so the comma has to be looked for
        // separately.
        if (features.find(',') != std::string::npos || key != feat) {
            fail(error, "Title netplay profile accepts only its declared settings feature");
            return false;
        }
        // Defaults first, so an option the host leaves out gets its declared default and not the
        // player's value, which could differ on each machine.
        for (const ModOption* o : options) {
            if (!trial.set_feature_option(pkg, feat, o->id, o->default_value, &why)) {
                fail(error, why);
                return false;
            }
        }
        if (!feat_csv_apply_options(trial, pkg, feat, features, error)) return false;
    } else {
        for (const ModOption* o : options) {
            // Setting the player's own value again on the copy lets the manager refuse one it does
            // not accept.
            if (!trial.set_feature_option(pkg, feat, o->id, rt.manager.feature_option_value(pkg, feat, o->id), &why)) {
                fail(error, why);
                return false;
            }
        }
    }
    std::map<std::string, std::string> values;  // ascending option id
    for (const ModOption* o : options) values[o->id] = trial.feature_option_value(pkg, feat, o->id);
    ModSelection s;
    s.enabled = false;
    s.version = selected->version;
    ModFeatureSelection& f = s.features[feat];
    f.enabled = f.enabled_set = true;
    f.values = values;
    // Replaces any selection the plan already had for this package.
    plan.selections[pkg] = s;
    // Both machines must build this text byte for byte. For lan 1.0.0, feature g and level 6, the
    // lines after the first are "lan", "1.0.0", "g" and "level=6". The sorted map keeps the order
    // in the manifest from mattering.
    std::string text = "psx-trusted-settings-v1\n" + pkg + "\n" + selected->version + "\n" + feat + "\n";
    for (const auto& [id, v] : values) text += id + "=" + v + "\n";
    *fingerprint = hex_sha256(text);
    return true;
}

// Stricter than prepare_profile_settings: the offer must hold exactly one entry, so the player's
// own values are never hashed here. The plan it fills is thrown away.
bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps* offer, std::string* fingerprint,
                                              std::string* error) {
    fingerprint->clear();
    const PSXModNetplayProfile* profile = psx_mod_netplay_profile();
    if (!profile || !profile->settings_package || !profile->settings_feature || !offer || !offer->present ||
        offer->entry_count != 1) {
        fail(error, "Title netplay settings offer is missing");
        return false;
    }
    ModResolution scratch;
    return prepare_profile_settings(profile, offer, scratch, fingerprint, error);
}

// Returns a copy with everything but the loading feature switched off. It switches nothing on, so
// the loader stays off if the player had it off. Without a profile no package is exempt.
ModPackageManager title_loading_selection(const ModPackageManager& manager) {
    ModPackageManager out = manager;
    const PSXModNetplayProfile* profile = psx_mod_netplay_profile();
    for (const auto& [id, versions] : manager.catalog) {
        const ModPackage* p = out.selected_package(id);
        if (!p || versions.empty()) continue;
        const bool loading = profile && profile->loading_package && id == profile->loading_package;
        if (!loading) out.set_enabled(id, false);
        for (const ModFeature& f : p->features)
            if (!psx_mod_netplay_loading_feature(id.c_str(), f.id.c_str())) out.set_feature_enabled(id, f.id, false);
    }
    return out;
}

// Lists "package/feature" keys in ascending order. A feature qualifies when all its plugins have
// one of the roles below and it adds no write, overlay or derived disc.
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan) {
    std::map<std::string, bool> view;
    for (const ModResolution::Plugin& p : plan.plugins) {
        const bool role = p.local_view || p.input || p.host_output || p.host_only;
        const std::string key = p.package + "/" + p.feature;
        const auto [it, fresh] = view.emplace(key, role);
        // One plugin without a role rules out the whole feature, whatever the order of the
        // plugins.
        if (!fresh) it->second = it->second && role;
    }
    for (const ModResolution::Write& w : plan.writes) view[w.package + "/" + w.feature] = false;
    for (const ModResolution::Overlay& o : plan.overlays) view[o.package + "/" + o.feature] = false;
    for (const ModResolution::DerivedDisc& d : plan.derived_discs) view[d.package + "/*"] = false;
    std::vector<std::string> out;
    for (const auto& [key, on] : view) {
        if (!on) continue;
        if (view.count(key.substr(0, key.find('/')) + "/*")) continue;
        out.push_back(key);
    }
    return out;
}

}  // namespace HalcyneV4
