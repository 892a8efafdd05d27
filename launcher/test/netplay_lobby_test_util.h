// The lobby room's fixtures over the fake host: members and plan entries it hands out, and a mod
// provider whose features need files.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/netplay_lobby.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/test/netplay_fake_host_test_util.h"

// Zeroing leaves is_host, is_self and is_spectator off until the test sets them. The position is a
// seat number, not an index into the member list: a member at position 3 may well be third in the
// list.
inline RecompLauncherCNetplayMember lobby_member(int position, const char* name, int has_game = 1) {
    RecompLauncherCNetplayMember r;
    std::memset(&r, 0, sizeof r);
    r.position = position;
    safe_copy(r.name, name);
    r.has_game = has_game;
    // Set after the zeroing, which would leave a latency of 0.
    r.latency_ms = -1;
    return r;
}

// The host lists these members (read afresh on every call: a test may change them between frames).
inline void lobby_offer_members(FakeNetplayHost& host, std::vector<RecompLauncherCNetplayMember>* members) {
    // The vector is held by pointer, so it must outlive the host's use of it. These handlers take
    // precedence over an ints entry for member_count.
    host.on(&RecompLauncherCNetplayCallbacks::member_count, [members] { return static_cast<int>(members->size()); });
    host.on(&RecompLauncherCNetplayCallbacks::member_get, [members](int i, RecompLauncherCNetplayMember* out) {
        // With three members, indexes 0 to 2 are answered; others return 0 and leave *out
        // untouched.
        if (i < 0 || i >= static_cast<int>(members->size())) return 0;
        *out = (*members)[static_cast<size_t>(i)];
        return 1;
    });
}

// The package id doubles as the display name. Pass installed as 0 for a package the player lacks.
inline RecompLauncherCNetplayPlanEntry lobby_plan_entry(const char* package, const char* features, int installed = 1) {
    RecompLauncherCNetplayPlanEntry e;
    std::memset(&e, 0, sizeof e);
    safe_copy(e.package_id, package);
    // The same version text add_feature() gives, so a plan entry and a listed feature of one
    // package agree.
    safe_copy(e.version, "1.0");
    safe_copy(e.display_name, package);
    safe_copy(e.features, features);
    e.installed = installed;
    return e;
}

// Only the entries are served. plan_unavailable_count is not derived from their installed flags,
// so a test with two missing packages sets that int to 2 itself.
inline void lobby_offer_plan(FakeNetplayHost& host, std::vector<RecompLauncherCNetplayPlanEntry>* plan) {
    host.on(&RecompLauncherCNetplayCallbacks::plan_count, [plan] { return static_cast<int>(plan->size()); });
    host.on(&RecompLauncherCNetplayCallbacks::plan_get, [plan](int i, RecompLauncherCNetplayPlanEntry* out) {
        if (i < 0 || i >= static_cast<int>(plan->size())) return 0;
        *out = (*plan)[static_cast<size_t>(i)];
        return 1;
    });
}

// A mod provider that only knows the files of features ("package/feature" keys).
struct LobbyFileProvider {
    // Filled by brace lists, so the order of the members matters. present is set on its own and
    // does not follow from path.
    struct File {
        std::string id, label;
        bool required, present;
        std::string path;
    };
    // Independent of features: a feature listed without an entry here simply has no files.
    std::map<std::string, std::vector<File>> files;
    // Features the provider lists, and what was switched ("package/feature=0|1").
    std::vector<RecompLauncherCModFeature> features;
    // Grows on each feature_enable call, even when the value stays the same or no feature matches.
    std::vector<std::string> switched;
    RecompLauncherCModProvider provider;

    // Duplicates are not checked, and switching such a feature changes each copy. Files are added
    // separately through the files map.
    void add_feature(const char* package, const char* feature, int enabled = 0, int hidden = 0) {
        RecompLauncherCModFeature f;
        std::memset(&f, 0, sizeof f);
        safe_copy(f.package_id, package);
        safe_copy(f.feature_id, feature);
        safe_copy(f.feature_name, feature);
        safe_copy(f.package_version, "1.0");
        f.enabled = enabled;
        f.hidden = hidden;
        features.push_back(f);
    }

    LobbyFileProvider() {
        // Callbacks not assigned below stay null, among them feature_resource_set_path, which a
        // test assigns itself when it needs it.
        std::memset(&provider, 0, sizeof provider);
        provider.user = this;
        // Lambdas without captures convert to the plain function pointers the table needs; the
        // object comes back through the user word.
        provider.feature_count = [](void* u) { return static_cast<int>(static_cast<LobbyFileProvider*>(u)->features.size()); };
        provider.feature_get = [](void* u, int i, RecompLauncherCModFeature* out) {
            auto& list = static_cast<LobbyFileProvider*>(u)->features;
            if (i < 0 || i >= static_cast<int>(list.size())) return 0;
            *out = list[static_cast<size_t>(i)];
            return 1;
        };
        // Switching "skin" of "skin.pack" on logs "skin.pack/skin=1" and updates the listed flag
        // that feature_get then reports. A test that wraps this callback must pass the same user
        // word on.
        provider.feature_enable = [](void* u, const char* p, const char* f, int on) {
            auto* self = static_cast<LobbyFileProvider*>(u);
            self->switched.push_back(std::string(p) + "/" + f + "=" + std::to_string(on));
            for (auto& feature : self->features)
                if (std::string(feature.package_id) == p && std::string(feature.feature_id) == f) feature.enabled = on;
            return 1;
        };
        provider.feature_resource_count = [](void* u, const char* p, const char* f) {
            auto& map = static_cast<LobbyFileProvider*>(u)->files;
            // find() rather than operator[], so asking about an unknown feature answers 0 without
            // creating an entry.
            auto it = map.find(std::string(p) + "/" + f);
            return it == map.end() ? 0 : static_cast<int>(it->second.size());
        };
        provider.feature_resource_get = [](void* u, const char* p, const char* f, int i, RecompLauncherCModResource* out) {
            auto& map = static_cast<LobbyFileProvider*>(u)->files;
            auto it = map.find(std::string(p) + "/" + f);
            // The end check must come first, as the size is read through the iterator.
            if (it == map.end() || i < 0 || i >= static_cast<int>(it->second.size())) return 0;
            const File& file = it->second[static_cast<size_t>(i)];
            safe_copy(out->id, file.id.c_str());
            safe_copy(out->label, file.label.c_str());
            safe_copy(out->path, file.path.c_str());
            // Besides the three texts only these two flags are written; other fields keep what the
            // caller had in them.
            out->required = file.required;
            out->present = file.present;
            return 1;
        };
    }
    // provider.user points at this object, so a copy's callbacks would work on the first object's
    // lists.
    LobbyFileProvider(const LobbyFileProvider&) = delete;
    LobbyFileProvider& operator=(const LobbyFileProvider&) = delete;
};
