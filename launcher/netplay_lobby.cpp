// The lobby room's view of the host's table: the per-frame snapshot, the mod files of the host's
// plan this player still has to select (with their popup) and the game copy picker.
#include "launcher/netplay_lobby.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/launcher_model.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_pick_requests.h"
#include "launcher/netplay_lobby_internal.h"
#include "launcher/netplay_modals.h"

using namespace netplay_lobby_internal;

namespace {

// The popup "Mod files needed": asked for, and the file keys it last saw.
bool s_lobby_files_open = false;
// Kept between frames so the popup can tell a new need from one the player has already put off
// with "Later"; empty means nothing was missing when last looked.
std::string s_lobby_files_seen;

// A table may leave callbacks null, so the caller names the value that stands for a missing one.
int lb_call(const RecompLauncherCNetplayCallbacks* t, int (*fn)(void*), int absent) {
    return fn ? fn(t->user) : absent;
}

// Appends ", " and `item` (just `item` to an empty list); what does not fit is cut.
void lb_append(char* list, size_t capacity, const char* item) {
    size_t len = std::strlen(list);
    const std::string add = std::string(len ? ", " : "") + item;
    // The inner min keeps the subtraction from wrapping when the list is already full. With
    // capacity 160, length 155 and ten characters to add, 4 are copied and the terminator lands at
    // index 159. The list must be terminated on entry and the capacity at least 1.
    const size_t n = std::min(add.size(), capacity - 1 - std::min(len, capacity - 1));
    std::memcpy(list + len, add.data(), n);
    list[len + n] = '\0';
}

const RecompLauncherCModProvider* lb_provider(const LauncherModel* m) {
    return m ? static_cast<const RecompLauncherCModProvider*>(m->mod_provider) : nullptr;
}

// The pieces of `text` between `sep`, empty ones skipped.
std::vector<std::string> lb_split(const char* text, char sep) {
    // Null or empty text gives an empty list, and a separator at the end adds nothing: "a,,b,"
    // yields "a" and "b".
    std::vector<std::string> out;
    const char* p = text;
    while (p && *p) {
        const char* end = std::strchr(p, sep);
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n) out.emplace_back(p, n);
        p = end ? end + 1 : nullptr;
    }
    return out;
}

// The host's records are not trusted to end their texts.
void lb_terminate(RecompLauncherCNetplayMember& r) {
    r.name[sizeof r.name - 1] = '\0';
    r.account_id[sizeof r.account_id - 1] = '\0';
    r.country[sizeof r.country - 1] = '\0';
    r.missing_file_keys[sizeof r.missing_file_keys - 1] = '\0';
}

// Must run before the features are split or the package id becomes a std::string, since both read
// up to the terminator.
void lb_terminate(RecompLauncherCNetplayPlanEntry& e) {
    e.package_id[sizeof e.package_id - 1] = '\0';
    e.version[sizeof e.version - 1] = '\0';
    e.display_name[sizeof e.display_name - 1] = '\0';
    e.status[sizeof e.status - 1] = '\0';
    e.host_runs[sizeof e.host_runs - 1] = '\0';
    e.features[sizeof e.features - 1] = '\0';
}

// One overload per record type; a text field added to the record and read as a C string needs its
// line here too.
void lb_terminate(RecompLauncherCModResource& r) {
    r.id[sizeof r.id - 1] = '\0';
    r.label[sizeof r.label - 1] = '\0';
    r.description[sizeof r.description - 1] = '\0';
    r.path[sizeof r.path - 1] = '\0';
    r.status[sizeof r.status - 1] = '\0';
    r.file_patterns[sizeof r.file_patterns - 1] = '\0';
    r.file_description[sizeof r.file_description - 1] = '\0';
    r.kind[sizeof r.kind - 1] = '\0';
}

// The table's answer wins when it is above 1 and is remembered in the model uncapped; only the
// returned count is held to 8, the size of the snapshot's seat array. An answer of 12 stores 12
// and returns 8. Otherwise the remembered size is used, then the model's own maximum, and the
// result never drops below 2.
int lb_seat_count(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t) {
    if (t->room_max_players) {
        const int asked = t->room_max_players(t->user);
        if (asked > 1) {
            m->np_room_max_players = asked;
            return std::min(asked, 8);
        }
    }
    int n = m->np_room_max_players;
    if (n <= 0) n = launcher_model_netplay_room_max_players(m, m->np_in_lan_lobby ? 1 : 0);
    return n > 1 ? std::min(n, 8) : 2;
}

}  // namespace

void np_lobby_snapshot(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t, LobbySnapshot* out) {
    // Clearing by memset needs the snapshot to stay flat data; a std::string member would be
    // corrupted here. It also starts every text list as an empty string, which lb_append relies
    // on.
    std::memset(out, 0, sizeof *out);
    out->local_is_host = lb_call(t, t->is_host, 0) != 0;
    const int members = lb_call(t, t->member_count, 0);
    out->seat_count = lb_seat_count(m, t);
    if (t->spectators_supported && t->spectators_supported(t->user) != 0) {
        out->spectator_rows = std::min(lb_call(t, t->spectator_slots, 0), 4);
        out->spectator_base = t->spectator_base ? t->spectator_base(t->user, 0) : 0;
        // Spectator positions must begin above 0 to be told from an absent base. Without a usable
        // base the rows are dropped, and so is every spectator in the loop below.
        if (out->spectator_base <= 0 || out->spectator_rows < 0) out->spectator_rows = 0;
    }
    RecompLauncherCNetplayMember r;
    for (int i = 0; i < members && t->member_get; ++i) {
        // Cleared for each member so that a field the callback leaves alone reads as zero and not
        // as the previous member's value.
        std::memset(&r, 0, sizeof r);
        if (t->member_get(t->user, i, &r) == 0) continue;
        lb_terminate(r);
        if (r.is_spectator) {
            // With base 8 and 4 rows, position 9 is row 1, while 7 and 12 fall outside and are
            // skipped. The wider type keeps the subtraction from overflowing on an extreme
            // position.
            const long long row = static_cast<long long>(r.position) - out->spectator_base;
            if (out->spectator_rows == 0 || row < 0 || row >= out->spectator_rows) continue;
            out->spectators[row] = r;
            // A record with an empty name leaves its row free, though the record itself is kept.
            out->spectator_taken[row] = r.name[0] != '\0';
        } else {
            // The cast turns a negative position into a huge number, so the one comparison below
            // rejects both ends of the range.
            const unsigned seat = static_cast<unsigned>(r.position);
            if (seat > 7) continue;
            out->seats[seat] = r;
            out->seat_taken[seat] = r.name[0] != '\0';
        }
    }
    // Only seats inside the room's size are counted: in a room of 4, a member at position 5 is
    // stored above but adds to none of the totals.
    for (int s = 0; s < out->seat_count; ++s) {
        if (!out->seat_taken[s]) continue;
        ++out->seated;
        const RecompLauncherCNetplayMember& p = out->seats[s];
        // The host counts as seated but is never listed as not ready; a game copy missing on this
        // machine shows in need_game_copy instead.
        if (p.is_host) continue;
        bool not_ready = p.has_game == 0;
        if (p.mods_reported) {
            // Missing files are counted apart from missing mods, and only once the player has all
            // the mods. The local player is left out because their own files are worked out from
            // the plan below. A player without the game copy can land in both lists.
            if (!p.is_self && p.missing_mods == 0 && p.missing_files > 0) {
                ++out->needs_files_count;
                char entry[256];
                std::snprintf(entry, sizeof entry, "%s (%s)", p.name, lobby_files_labels(m, p.missing_file_keys).c_str());
                lb_append(out->needs_files_text, sizeof out->needs_files_text, entry);
            }
            not_ready = not_ready || p.missing_mods > 0;
        }
        if (not_ready) {
            ++out->not_ready_count;
            lb_append(out->not_ready_names, sizeof out->not_ready_names, p.name);
        }
    }
    for (const LobbyMissingFile& f : lobby_local_missing_files(m, t)) {
        ++out->local_missing_count;
        lb_append(out->local_missing_text, sizeof out->local_missing_text, f.resource.label);
    }
    out->need_game_copy = !launcher_model_can_launch(m);
    // Rooms of 2 or 3 seats never count as linked. In larger ones a room_layout of 1 decides at
    // once, and any other answer falls back to link_mode.
    if (out->seat_count > 3) {
        if (t->room_layout && t->room_layout(t->user) == 1)
            out->linked_consoles = true;
        else
            out->linked_consoles = lb_call(t, t->link_mode, 0) != 0;
    }
}

// ---- Mod files ----

std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* m, const RecompLauncherCNetplayCallbacks* t) {
    // Walks the host's plan entry by entry, then each feature's resources as the local mod
    // provider knows them, and keeps those that are required and not present. Any missing callback
    // gives an empty list, which callers read as nothing to select.
    std::vector<LobbyMissingFile> files;
    const RecompLauncherCModProvider* p = lb_provider(m);
    if (!p || !t || !t->plan_count || !t->plan_get || !p->feature_resource_count || !p->feature_resource_get)
        return files;
    const int n = t->plan_count(t->user);
    RecompLauncherCNetplayPlanEntry e;
    // One record on the heap serves every query, which keeps it off the stack; it is cleared
    // before each call so no old field survives.
    auto res = std::make_unique<RecompLauncherCModResource>();
    for (int i = 0; i < n; ++i) {
        std::memset(&e, 0, sizeof e);
        // Entries not installed here are passed over, so a mod the player lacks asks for no files.
        if (t->plan_get(t->user, i, &e) == 0 || !e.installed) continue;
        lb_terminate(e);
        for (const std::string& feature : lb_split(e.features, ',')) {
            const int count = p->feature_resource_count(p->user, e.package_id, feature.c_str());
            for (int k = 0; k < count; ++k) {
                std::memset(res.get(), 0, sizeof *res);
                if (p->feature_resource_get(p->user, e.package_id, feature.c_str(), k, res.get()) == 0) continue;
                lb_terminate(*res);
                if (!res->required || res->present) continue;
                // The label is the identity: if two features need a file labelled the same, one
                // row is kept and it carries the package and feature met first.
                const bool seen = std::any_of(files.begin(), files.end(), [&](const LobbyMissingFile& f) {
                    return std::strcmp(f.resource.label, res->label) == 0;
                });
                if (seen) continue;
                files.push_back(LobbyMissingFile{e.package_id, feature, e.display_name, *res});
            }
        }
    }
    return files;
}

// The keys come from a member's report, so they may name packages this machine does not know.
// Presence is not looked at, since it would describe the local copy and not that member's.
std::string lobby_files_labels(const LauncherModel* m, const char* keys) {
    std::vector<std::string> labels;
    if (!keys || !*keys) return {};
    const RecompLauncherCModProvider* p = lb_provider(m);
    const bool asks = p && p->feature_resource_count && p->feature_resource_get;
    auto res = std::make_unique<RecompLauncherCModResource>();
    auto add = [&](const std::string& label) {
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    };
    for (const std::string& key : lb_split(keys, ';')) {
        const size_t slash = key.find('/');
        if (slash == std::string::npos) continue;
        // Split at the first slash, so "pack/feat" becomes package "pack" and feature "feat"; a
        // key without a slash was skipped above.
        const std::string package = key.substr(0, slash), feature = key.substr(slash + 1);
        bool found = false;
        const int count = asks ? p->feature_resource_count(p->user, package.c_str(), feature.c_str()) : 0;
        for (int k = 0; k < count; ++k) {
            std::memset(res.get(), 0, sizeof *res);
            if (p->feature_resource_get(p->user, package.c_str(), feature.c_str(), k, res.get()) == 0) continue;
            lb_terminate(*res);
            if (!res->required) continue;
            add(res->label);
            found = true;
        }
        // With no provider or no required resource found, the bare feature id is shown, so the
        // member's need is still named.
        if (!found) add(feature);
    }
    std::string out;
    for (const std::string& l : labels) out += (out.empty() ? "" : ", ") + l;
    return out;
}

void draw_lobby_mod_files_popup(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t,
                                bool local_host) {
    // Worked out again on every draw, so a row disappears as soon as the provider reports its file
    // present.
    const std::vector<LobbyMissingFile> files = lobby_local_missing_files(m, t);
    std::string key;
    // Selecting a file shortens this key and so does not reopen the popup, while a first missing
    // file makes it longer than the empty one and does.
    for (const LobbyMissingFile& f : files) key += f.package_id + "/" + f.feature_id + "/" + f.resource.id + ";";
    if (key != s_lobby_files_seen) {
        // A longer key means the set grew: the popup opens by itself.
        if (key.size() > s_lobby_files_seen.size()) s_lobby_files_open = true;
        s_lobby_files_seen = key;
    }
    if (files.empty()) s_lobby_files_open = false;
    // While the picker is open the popup is held back but stays asked for, so it returns when the
    // picker closes.
    const bool want = s_lobby_files_open && !g_picker.open;
    if (!np_begin_modal("Mod files needed", want, 0.0f, &s_lobby_files_open)) return;
    lb_wrapped(th.text,
               local_host ? "Mods enabled for this lobby use files from your own copy of other games. Select them "
                            "before you start the match."
                          : "The host enabled mods that use files from your own copy of other games. Select them so "
                            "the match can start.",
               520.0f);
    ImGui::Spacing();
    for (const LobbyMissingFile& f : files) {
        const std::string scope = f.package_id + "/" + f.feature_id + "/" + f.resource.id;
        // Every row has a button with the same text; the pushed id keeps ImGui from treating them
        // as one widget. It needs the matching PopID at the end of the row.
        ImGui::PushID(scope.c_str());
        ImGui::Separator();
        ImGui::TextUnformatted(f.resource.label);
        ImGui::SameLine();
        ImGui::TextColored(lb_col(th.text_dim), "(%s)", f.package_name.c_str());
        if (f.resource.description[0]) lb_wrapped(th.text_dim, f.resource.description, 520.0f);
        lb_wrapped(th.warn, lb_text_or(f.resource.status, "Not selected"), 520.0f);
        if (ImGui::Button(f.resource.path[0] ? "Change file" : "Select file"))
            pick_mod_feature_resource(m, f.package_id.c_str(), f.feature_id.c_str(), &f.resource, nullptr);
        ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Later", ImVec2(120.0f, 0.0f))) {
        // The seen key is left as it is, so the same set does not bring the popup back on the next
        // frame.
        s_lobby_files_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Stays true while the picker holds the popup back, so it tells what is wanted and not what is on
// screen.
bool netplay_lobby_internal::lobby_mod_files_popup_asked() { return s_lobby_files_open; }

void lobby_pick_game_rom(LauncherModel* m) {
    char title[64];
    std::snprintf(title, sizeof title, "Select %s", lb_text_or(m->media_word, "ROM"));
    // Patterns, count and description are taken together from one source, the model first and then
    // its profile, so the label matches the filter. With neither, the request goes out with null
    // patterns and a count of 0.
    const char* const* patterns = nullptr;
    int count = 0;
    const char* description = nullptr;
    if (m->media_patterns && m->media_pattern_count > 0) {
        patterns = m->media_patterns;
        count = m->media_pattern_count;
        description = m->media_filter_label;
    } else if (m->profile && m->profile->media_patterns && m->profile->media_pattern_count > 0) {
        patterns = m->profile->media_patterns;
        count = m->profile->media_pattern_count;
        description = m->profile->media_filter_label;
    }
    request_rom_picker(m, title, patterns, count, description, false);
}

// Forgetting the seen key matters as much as closing: the next room's missing files are then
// compared with an empty key and open the popup, even if they are the same files.
void netplay_lobby_internal::np_lobby_files_reset() {
    s_lobby_files_open = false;
    s_lobby_files_seen.clear();
}
