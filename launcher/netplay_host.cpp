// Hosting a lobby, joining the selected one, and automatch: the "Host Lobby", "Automatch" and
// "Match found" popups over the netplay host's table.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_udp_port.h"
#include "launcher/netplay_modals.h"
#include "launcher/netplay_view.h"
#include "launcher/recomp_emoji.h"
#include "launcher/recomp_launcher_netplay_c.h"

namespace {

// Holds the sentence drawn in the warning colour at the foot of the Host Lobby popup, or an empty
// string when there is none. It lives outside the model and survives between frames. A successful
// creation, Cancel, or a frame in which the popup is no longer wanted empties it. A refused lobby
// name goes to np_host_name_error instead, next to its field.
char s_nh_host_error[160];

ImVec4 nh_col(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Draws the text literally, so a percent sign in a player or queue name is not taken for a format
// specifier.
void nh_colored(const LauncherColor& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, nh_col(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// The wrap position counts from the window's left edge rather than from the cursor, so the
// cursor's x is added to make width the width of the text column itself.
void nh_wrapped(const LauncherColor& c, const char* text, float width) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    nh_colored(c, text);
    ImGui::PopTextWrapPos();
}

// Null and empty both take the fallback, so callers can pass unset fields and missing answers
// alike.
const char* nh_text_or(const char* text, const char* fallback) { return text && *text ? text : fallback; }

int nh_room_limit(const LauncherModel* m, bool lan) { return launcher_model_netplay_room_max_players(m, lan ? 1 : 0); }

// Gives the player count that may really be used, without changing the stored choice. The choice
// is held to 2..8 and then to the room limit, and the inner max keeps a limit below 2 from pulling
// the result under 2. A stored 6 with a limit of 4 gives 4, and with a limit of 1 gives 2.
int nh_host_players(const LauncherModel* m) {
    const int v = std::clamp(m->np_host_max_players, 2, 8);
    return std::min(v, std::max(2, nh_room_limit(m, m->np_host_lan_only)));
}

// The two cases differ because a LAN lobby insists on the typed port, while an online one has
// already looked for a free port nearby.
void nh_port_message(char* out, size_t capacity, bool lan_only, const char* port) {
    if (lan_only)
        std::snprintf(out, capacity, "Port %s is already in use. Choose a different port for this LAN lobby.", port);
    else
        std::snprintf(out, capacity, "No free UDP port near %s. Try again.", port);
}

// Draws the player count as a combo, or greyed out with a note saying why it can't be changed.
// With kind_shown the count belongs to the lobby type, and linked only selects the wording of that
// note.
void nh_max_players_row(LauncherModel* m, const LauncherTheme& th, bool kind_shown, bool linked) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    const int limit = nh_room_limit(m, m->np_host_lan_only);
    const int online_limit = nh_room_limit(m, false);
    // A limit below 3 leaves 2 as the single choice, so the combo would offer nothing to pick.
    const bool disabled = kind_shown || limit < 3;
    nh_colored(th.text_dim, "Max players");
    const int current = nh_host_players(m);
    char shown[16];
    // The buffer first holds the combo's preview and is then reused for each entry's label. The
    // selected entry is found by comparing numbers, so overwriting the text does no harm.
    std::snprintf(shown, sizeof shown, "%d", current);
    ImGui::SetNextItemWidth(120.0f);
    ImGui::BeginDisabled(disabled);
    if (ImGui::BeginCombo("##host_max_players", shown)) {
        for (int n = 2; n <= std::min(limit, 8); ++n) {
            std::snprintf(shown, sizeof shown, "%d", n);
            if (ImGui::Selectable(shown, n == current)) {
                m->np_host_max_players = n;
                // Whether rollback is allowed can depend on the player count, so the host is asked
                // again on each pick. A negative answer leaves the user's rollback choice as it
                // was; 0 switches it off and a positive one switches it on.
                if (t->rollback_allowed) {
                    const int r = t->rollback_allowed(t->user, n);
                    if (r >= 0) m->np_rollback = r != 0;
                }
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    if (!disabled) return;
    ImGui::SameLine();
    const int lan_limit = std::min(limit, 8);
    // Applies when the LAN limit alone is what greys out the combo. With a LAN limit of 2 and an
    // online limit of 4, the notes say that LAN rooms are 2-player and that hosting online allows
    // up to 4. The first note shares the combo's line and the second starts a new one.
    if (m->np_host_lan_only && !kind_shown && lan_limit < online_limit) {
        char note[64];
        std::snprintf(note, sizeof note, "(LAN / Direct IP rooms are %d-player)", lan_limit);
        nh_colored(th.text_dim, note);
        std::snprintf(note, sizeof note, "Host online for up to %d players.", online_limit);
        nh_colored(th.text_dim, note);
    } else {
        nh_colored(th.text_dim, kind_shown ? (linked ? "(set by lobby type)" : "(one console seats 2)")
                                        : "(this game is 2-player)");
    }
}

void nh_address_row(LauncherModel* m, const LauncherTheme& th) {
    // EndTable may be called only after BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("##host_lan_conn", 2)) return;
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300.0f);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    nh_colored(th.text_dim, "Advertised IP Address");
    ImGui::TableSetColumnIndex(1);
    nh_colored(th.text_dim, "Port");
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-1.0f);
    // With no address or a single one there is nothing to choose, so the text is shown as a field
    // that can be copied but not edited.
    if (m->np_host_address_count < 2) {
        np_copyable_readonly_input("##host_ip", m->np_advertised_ip, sizeof m->np_advertised_ip, th);
    } else if (ImGui::BeginCombo("##host_ip", m->np_advertised_ip)) {
        for (int i = 0; i < m->np_host_address_count; ++i) {
            const HostAddress& a = m->np_host_addresses[i];
            char label[140];
            if (a.label[0])
                std::snprintf(label, sizeof label, "%s (%s)", a.label, a.address);
            else
                std::snprintf(label, sizeof label, "%s", a.address);
            // ImGui derives an item's identity from its label, so the index keeps two entries with
            // equal labels apart.
            ImGui::PushID(i);
            if (ImGui::Selectable(label, std::strcmp(a.address, m->np_advertised_ip) == 0)) {
                // The address in use and the preferred one change together, before the settings
                // are saved.
                safe_copy(m->np_advertised_ip, a.address);
                safe_copy(m->np_preferred_ip, a.address);
                np_save_network_settings(m);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##host_port", m->np_preferred_port, sizeof m->np_preferred_port,
                     ImGuiInputTextFlags_CharsDecimal);
    // Saves once, when the field is left after a change, rather than on each typed digit. The
    // check refers to the last item, so it must stay directly below the input.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
    ImGui::EndTable();
}

// The "Create Lobby" press; true when the lobby was created.
bool nh_create_lobby(LauncherModel* m) {
    // Checks run before anything is created, in the order name, disc, port. A false return leaves
    // the popup open so that the user can correct the input and press again; the model's lobby
    // fields are updated only after the host has accepted.
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // An empty name isn't put to the host's check, because it is replaced by the default name
    // further down.
    if (t->name_rejected && m->np_host_lobby_name[0] && t->name_rejected(t->user, m->np_host_lobby_name) != 0) {
        safe_copy(m->np_host_name_error, "That lobby name can't be used. Please rename the lobby.");
        return false;
    }
    if (!launcher_model_netplay_disc_ok(m)) {
        safe_copy(s_nh_host_error, nh_text_or(m->disc_note, "Disc TOC not valid for netplay."));
        return false;
    }
    if (!t->host_lobby) return false;
    const bool lan_only = m->np_host_lan_only;
    // Only an online lobby contacts the server first. Whether that gave a connection is looked up
    // after the lobby exists.
    if (!lan_only) np_connect_and_list(m);
    char endpoint[96];
    std::snprintf(endpoint, sizeof endpoint, "%s:%s", nh_text_or(m->np_advertised_ip, "127.0.0.1"),
                  nh_text_or(m->np_preferred_port, "7777"));
    const int port = launcher_endpoint_port(endpoint);
    if (!lan_only) {
        // An online lobby may move to another port, and the endpoint is rewritten to match. If
        // 7777 is taken and the search returns 7779, the lobby is hosted on 7779. A negative
        // result or a failed rewrite ends the attempt.
        const int free_port = launcher_udp_find_free_port(port, 32);
        if (free_port < 0 ||
            (free_port != port && launcher_endpoint_set_port(endpoint, sizeof endpoint, free_port) != 0)) {
            nh_port_message(s_nh_host_error, sizeof s_nh_host_error, false, m->np_preferred_port);
            return false;
        }
    } else if (launcher_udp_port_available(port) == 0) {
        nh_port_message(s_nh_host_error, sizeof s_nh_host_error, true, m->np_preferred_port);
        return false;
    }
    const char* name = nh_text_or(m->np_host_lobby_name, "Netplay Lobby");
    const int players = nh_host_players(m);
    // Writes the limited count back, so the popup and the host agree on the number in use.
    m->np_host_max_players = players;
    // These optional settings go to the host before host_lobby, so they are already in place when
    // the lobby is created.
    if (t->set_rollback_enabled) t->set_rollback_enabled(t->user, m->np_rollback ? 1 : 0);
    if (t->set_input_prediction) t->set_input_prediction(t->user, m->np_input_prediction);
    if (t->set_input_delay) t->set_input_delay(t->user, m->np_input_delay);
    const int rc = t->host_lobby(t->user, name, endpoint, m->np_host_password, &m->settings, lan_only ? 1 : 0, players);
    // The port can still be taken between the check above and this call, so code -4 gets the same
    // port message as a failed check.
    if (rc == -4) {
        nh_port_message(s_nh_host_error, sizeof s_nh_host_error, lan_only, m->np_preferred_port);
        return false;
    }
    if (rc != 0) {
        safe_copy(s_nh_host_error, "Could not create lobby.");
        return false;
    }
    // Takes the port from the endpoint, not from the input field, because the search may have
    // changed it. The last colon is the one in front of the port. In the 7777 to 7779 case, 7779
    // is what gets stored and saved.
    if (const char* colon = std::strrchr(endpoint, ':')) safe_copy(m->np_preferred_port, colon + 1);
    safe_copy(m->np_lan_host, endpoint);
    safe_copy(m->np_preferred_ip, m->np_advertised_ip);
    np_save_network_settings(m);
    m->np_room_max_players = players;
    s_nh_host_error[0] = '\0';
    const bool connected = t->is_connected && t->is_connected(t->user) != 0;
    // An online lobby made without a server connection is treated as a LAN lobby from here on.
    if (lan_only || !connected) m->np_in_lan_lobby = true;
    m->np_host_modal_open = false;
    return true;
}

// Follows the host's automatch state, where 2 is an offer still to be answered and 3 one that this
// player has accepted. np_match_found_opened remembers that the popup was opened, so it is opened
// once per offer and closed once when the offer ends.
void nh_match_found(LauncherModel* m, const LauncherTheme& th) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    const int state = t->automatch_state ? t->automatch_state(t->user) : 0;
    const bool offered = state == 2 || state == 3;
    if (!offered) {
        if (m->np_match_found_opened) {
            // CloseCurrentPopup acts on the popup being drawn, so the popup has to be begun once
            // more just to be closed.
            if (ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
                ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            m->np_match_found_opened = false;
        }
        return;
    }
    if (!m->np_match_found_opened) {
        ImGui::OpenPopup("Match found");
        m->np_match_found_opened = true;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5 puts the window's own centre on the screen's centre. The position is
    // applied only when the window appears, so it can be dragged afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    MatchInfo info;
    // The host fills fixed-size arrays, and a text that takes up a whole array would have no
    // terminator. The struct is zeroed first and the last byte of each text is set to zero
    // afterwards, so the reads below stay inside the arrays.
    std::memset(&info, 0, sizeof info);
    const bool has_info = t->match_info && t->match_info(t->user, &info) != 0;
    info.opponent_name[sizeof info.opponent_name - 1] = '\0';
    info.opponent_handle[sizeof info.opponent_handle - 1] = '\0';
    info.country[sizeof info.country - 1] = '\0';
    info.queue_name[sizeof info.queue_name - 1] = '\0';
    char line[160];
    if (has_info) {
        np_draw_country_flag(th, info.country);
        ImGui::SameLine();
        char name[128];
        emoji_display(nh_text_or(info.opponent_name, "Opponent"), name, sizeof name);
        nh_colored(th.text, name);
        if (info.opponent_handle[0]) {
            std::snprintf(line, sizeof line, "@%s", info.opponent_handle);
            nh_colored(th.text_dim, line);
        }
        if (info.queue_name[0]) {
            std::snprintf(line, sizeof line, "Queue: %s", info.queue_name);
            nh_colored(th.text_dim, line);
        }
        // A negative latency means unknown, while 0 is a real value and is shown as "~0 ms".
        if (info.latency_ms >= 0)
            std::snprintf(line, sizeof line, "Estimated latency: ~%d ms", info.latency_ms);
        else
            std::snprintf(line, sizeof line, "%s", "Estimated latency: unknown");
        nh_colored(th.text_dim, line);
    } else {
        nh_colored(th.text, "An opponent is ready.");
    }
    // Once this side has accepted there is nothing left to press, so the buttons and the countdown
    // give way to a waiting line.
    if (state == 3) {
        std::snprintf(line, sizeof line, "Waiting for %s to accept...",
                      has_info ? nh_text_or(info.opponent_name, "the other player") : "the other player");
        nh_colored(th.highlight, line);
        nh_colored(th.text_dim, "If they decline you go back to the front of the queue, not the back.");
    } else {
        if (has_info) {
            std::snprintf(line, sizeof line, "Auto-declines in %ds", info.auto_decline_seconds);
            nh_colored(info.auto_decline_seconds <= 5 ? th.warn : th.text, line);
        }
        // The button comes first in the condition, so it is drawn even when the host has no
        // match_respond. Neither answer closes the popup here; it goes away when the host's state
        // leaves 2 and 3.
        if (ImGui::Button("Accept", ImVec2(140.0f, 34.0f)) && t->match_respond) t->match_respond(t->user, 1);
        ImGui::SameLine();
        if (ImGui::Button("Decline", ImVec2(140.0f, 34.0f)) && t->match_respond) t->match_respond(t->user, 0);
        nh_colored(th.text_dim, "Declining or letting this lapse puts you on a short queue cooldown.");
    }
    ImGui::EndPopup();
}

}  // namespace

// Digits are checked by hand because strtol would also accept leading spaces or a sign and would
// stop quietly at a letter. The limit of five characters keeps the value at 99999 or less, so it
// can't overflow. "65535" passes, while "65536", "0" and "80a" do not.
bool np_host_port_ok(const char* port) {
    if (!port || !*port || std::strlen(port) > 5) return false;
    for (const char* p = port; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    const long v = std::strtol(port, nullptr, 10);
    return v >= 1 && v <= 65535;
}

// Rejects the two placeholder texts that can stand in the address field in place of an address.
// Other non-empty text passes, since its form isn't examined here.
bool np_host_ip_ok(const char* ip) {
    return ip && *ip && std::strcmp(ip, "Unavailable") != 0 && std::strcmp(ip, "Detecting...") != 0;
}

void draw_netplay_host_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!np_available(m)) return;
    if (!np_begin_modal("Host Lobby", m->np_host_modal_open, 520.0f)) {
        // The error is dropped once the popup is no longer wanted, so the next opening doesn't
        // begin with an old message.
        if (!m->np_host_modal_open) s_nh_host_error[0] = '\0';
        return;
    }
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    nh_colored(th.text_dim, "Lobby name");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_lobby_name", m->np_host_lobby_name, sizeof m->np_host_lobby_name);
    // Editing the name removes the refusal at once, because it was about the previous text. The
    // test refers to the input directly above.
    if (ImGui::IsItemEdited())
        m->np_host_name_error[0] = '\0';
    else if (m->np_host_name_error[0])
        nh_wrapped(th.warn, m->np_host_name_error, 430.0f);

    const bool kind_shown = t->link_mode && t->link_mode(t->user) != 0;
    bool linked = false;
    if (kind_shown) {
        // The layout is read before the combo is drawn, so a new choice takes effect on the next
        // frame: picking the link entry still stores 2 players in this frame and 4 in the
        // following one.
        linked = t->room_layout && t->room_layout(t->user) == 1;
        nh_colored(th.text_dim, "Lobby Type");
        const char* standard = "Standard — 1 console, 2 players";
        const char* link = "PSX-Link — 2 consoles, 4 players";
        ImGui::SetNextItemWidth(220.0f);
        if (ImGui::BeginCombo("##host_lobby_kind", linked ? link : standard)) {
            if (ImGui::Selectable(standard, !linked) && t->set_room_layout) t->set_room_layout(t->user, 0);
            if (ImGui::Selectable(link, linked) && t->set_room_layout) t->set_room_layout(t->user, 1);
            ImGui::EndCombo();
        }
        if (linked) nh_colored(th.text_dim, "P1/P2 on console A, P3/P4 on console B");
        // Set on each frame while the lobby type is shown, which is why the player combo below is
        // greyed out then.
        m->np_host_max_players = linked ? 4 : 2;
    }
    nh_max_players_row(m, th, kind_shown, linked);

    // Both slots are needed, one to read the setting and one to change it. The host owns the
    // value, so it is read afresh on each frame, and LAN lobbies don't show it.
    if (t->spectators_allowed && t->set_spectators_allowed && !m->np_host_lan_only) {
        bool allowed = t->spectators_allowed(t->user) != 0;
        if (ImGui::Checkbox("Allow Spectators", &allowed)) t->set_spectators_allowed(t->user, allowed ? 1 : 0);
        ImGui::SameLine();
        char note[48];
        std::snprintf(note, sizeof note, "up to %d, on top of the players", 4);
        nh_colored(th.text_dim, note);
    }
    nh_address_row(m, th);
    nh_colored(th.text_dim, "Password (optional)");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_password", m->np_host_password, sizeof m->np_host_password, ImGuiInputTextFlags_Password);

    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        // The flag is cleared together with the popup, because np_begin_modal is handed that flag
        // on each frame.
        m->np_host_modal_open = false;
        s_nh_host_error[0] = '\0';
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool disc_ok = launcher_model_netplay_disc_ok(m);
    // Worked out after the inputs above, so an edit made in this frame already counts.
    const bool enabled = np_host_port_ok(m->np_preferred_port) && np_host_ip_ok(m->np_advertised_ip) && disc_ok;
    ImGui::BeginDisabled(!enabled);
    const bool create = ImGui::Button("Create Lobby", ImVec2(150.0f, 0.0f));
    ImGui::EndDisabled();
    // A greyed-out item normally doesn't report hovering, so the flag is needed to show the reason
    // on the disabled button.
    if (!disc_ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", nh_text_or(m->disc_note, "Mount the supported .cue dump for netplay."));
    // The popup closes only if the lobby was created. Otherwise it stays and the message below
    // appears in the same frame.
    if (create && enabled && nh_create_lobby(m)) ImGui::CloseCurrentPopup();
    if (s_nh_host_error[0]) nh_wrapped(th.warn, s_nh_host_error, 480.0f);
    ImGui::EndPopup();
}

const char* np_host_error_for_tests() { return s_nh_host_error; }

void np_join_selected(LauncherModel* m) {
    if (!np_available(m)) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    if (m->np_selected_lobby < 0) {
        safe_copy(m->np_status, "Select a lobby from the server list.");
        return;
    }
    LobbyRow row;
    std::memset(&row, 0, sizeof row);
    // The selection is only an index, and the list may have changed since it was made, so a 0
    // answer is reported as a lobby that has gone.
    if (!t->lobby_get || t->lobby_get(t->user, m->np_selected_lobby, &row) == 0) {
        safe_copy(m->np_status, "Selected lobby is no longer available.");
        return;
    }
    row.lobby_id[sizeof row.lobby_id - 1] = '\0';
    if (row.locked) {
        // Joining a locked lobby stops here until a password is entered. The field is emptied
        // first so that a password typed for another lobby isn't offered again.
        m->np_join_password[0] = '\0';
        m->np_join_modal_open = true;
        return;
    }
    np_join_row(m, row, nullptr);
}

// A null password means none was asked for. The host receives an empty string then, but the
// difference decides how a refusal is worded below.
void np_join_row(LauncherModel* m, const LobbyRow& row, const char* password) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    if (!t->join_lobby) return;
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        safe_copy(m->np_status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int rc = t->join_lobby(t->user, &row, password ? password : "", bind);
    if (rc == 0) {
        // LAN rows carry their endpoint in the id behind the four characters "lan:". An id of
        // "lan:myhost:7777" gives a np_lan_host of "myhost:7777"; for other rows the field is
        // emptied, so no older LAN endpoint remains.
        const bool lan = std::strncmp(row.lobby_id, "lan:", 4) == 0;
        m->np_in_lan_lobby = lan;
        safe_copy(m->np_lan_host, lan ? row.lobby_id + 4 : "");
        // A row stating 1 player or fewer isn't taken as a real size, and the room limit is used
        // instead.
        m->np_room_max_players = row.max_players > 1 ? row.max_players : nh_room_limit(m, lan);
    } else if (rc == -2 && password) {
        safe_copy(m->np_status, "Wrong lobby password.");
    } else if (rc == -3) {
        safe_copy(m->np_status,
                  "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    } else {
        safe_copy(m->np_status, "Could not join lobby.");
    }
}

void np_automatch_queue(LauncherModel* m, const char* key) {
    if (!np_available(m) || !m->netplay->automatch_join) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // Here 0 means success, unlike lobby_get and match_info, where 0 means failure. Success also
    // removes an older message from the status line.
    if (t->automatch_join(t->user, key ? key : "") != 0) {
        const char* why = t->automatch_message ? t->automatch_message(t->user) : nullptr;
        safe_copy(m->np_status, nh_text_or(why, "Could not join the automatch queue."));
    } else {
        m->np_status[0] = '\0';
    }
}

void draw_netplay_automatch_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!np_available(m)) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    if (np_begin_modal("Automatch", m->np_automatch_open, 0.0f)) {
        nh_wrapped(th.text,
                "Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
                "queueing here, so neither side can change them once a pair is found.",
                420.0f);
        const int n = t->automatch_queue_count ? t->automatch_queue_count(t->user) : 0;
        AutomatchQueue q;
        for (int i = 0; i < n; ++i) {
            std::memset(&q, 0, sizeof q);
            if (!t->automatch_queue_get || t->automatch_queue_get(t->user, i, &q) == 0) continue;
            q.key[sizeof q.key - 1] = '\0';
            q.name[sizeof q.name - 1] = '\0';
            q.description[sizeof q.description - 1] = '\0';
            q.release[sizeof q.release - 1] = '\0';
            ImGui::PushID(i);
            // A queue without a name is labelled with its key. The pushed index keeps queues with
            // equal labels apart.
            if (ImGui::Button(nh_text_or(q.name, q.key), ImVec2(280.0f, 34.0f))) {
                np_automatch_queue(m, q.key);
                // The picker closes whether or not the queue accepted the player; a refusal can
                // then be read in the status line.
                m->np_automatch_open = false;
                ImGui::CloseCurrentPopup();
            }
            ImGui::PopID();
            if (q.description[0]) nh_colored(th.text_dim, q.description);
            if (q.release[0]) {
                char line[64];
                std::snprintf(line, sizeof line, "Release %s", q.release);
                nh_colored(th.text_dim, line);
            }
        }
        if (n == 0) nh_colored(th.warn, "This server has no automatch queues.");
        if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
            m->np_automatch_open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // Runs outside the picker's block, so an offer appears even after the picker has been closed.
    nh_match_found(m, th);
}

// A read-only input still lets the user select and copy the text, which a plain label would not.
// The three frame states share one darker colour so that the field doesn't light up as if
// editable: a channel of 0.4 becomes 0.26. The final pop must match the four pushes.
void np_copyable_readonly_input(const char* label, char* text, size_t capacity, const LauncherTheme& th) {
    const LauncherColor& c = th.control;
    const ImVec4 frame(c.r * 0.65f, c.g * 0.65f, c.b * 0.65f, c.a);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::PushStyleColor(ImGuiCol_Text, nh_col(th.text_dim));
    ImGui::InputText(label, text, capacity, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}
