// The netplay view (view 3) and the netplay mode page (view 8), their footer buttons and dialogs,
// the network settings file and the hand-off of a settled launch.
#include "launcher/netplay_view.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_save_row.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_udp_port.h"
#include "launcher/launcher_view.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_intake.h"
#include "launcher/netplay_modals.h"
#include "launcher/recomp_emoji.h"
#include "launcher/recomp_launcher_netplay_c.h"
#include "launcher/recomp_moderation.h"
#include "runtime/platform/atomic_file.h"

// The path is relative, so it is resolved against the process's working directory.
const char* const kNpNetworkSettingsPath = "saves/netplay/network settings";

namespace {

// draw_netplay recognises this status by its first word, "Connecting", to clear or replace it
// later. Rewording the start of the text would leave it on screen.
constexpr const char* k_nv_connecting = "Connecting to lobby server…";
constexpr const char* k_nv_sign_in_unavailable = "Online play requires Discord sign-in. Sign-in is currently unavailable.";
constexpr const char* k_nv_not_in_build = "Online play is not available in this build.";
constexpr const char* k_nv_checking = "Checking your saved sign-in…";
constexpr const char* k_nv_find_players =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
// How long a saved sign-in check may hold the online card disabled before the card opens anyway.
constexpr double k_nv_sign_in_check_seconds = 5.0;

// Kept for the process, not for a model: the settings file is read on the first draw of view 3 and
// not again until np_view_reset_for_tests.
bool s_network_settings_loaded = false;
// The rows of this frame, kept to spare an allocation a frame.
std::vector<std::pair<int, LobbyRow>> s_nv_lobby_rows;
// The int beside each row is the host's index. It differs from the position in the vector as soon
// as a row has been skipped.
std::vector<std::pair<int, OnlinePlayer>> s_nv_online_rows;
// ImGui time at which the running sign-in check was first seen; a negative value means no check is
// being timed. nv_online_card_state writes it and nv_below_cards reads it.
double s_sign_in_check_start = -1.0;

ImVec4 nv_col(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void nv_colored(const LauncherColor& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, nv_col(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// ImGui takes the wrap position as an x inside the window, so the width is added to the cursor.
void nv_wrapped(const LauncherColor& c, const char* text, float width) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    nv_colored(c, text);
    ImGui::PopTextWrapPos();
}

template <size_t N>
bool nv_starts_with(const char (&text)[N], const char* prefix) {
    // The compare stops at the terminator, so a text shorter than the prefix simply does not
    // match.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A null callback counts as 0, which callers read as "no" or "none". The table itself has to be
// non-null.
int nv_call_int(const RecompLauncherCNetplayCallbacks* t, int (*fn)(void*)) { return fn ? fn(t->user) : 0; }

// Null and empty are treated alike. The result points at one of the two arguments, so it lives no
// longer than they do.
const char* nv_text_or(const char* text, const char* fallback) { return text && *text ? text : fallback; }


// One key's value from a settings line, "\r" and "\n" already cut.
void nv_apply_setting(LauncherModel* m, const char* line) {
    const char* eq = std::strchr(line, '=');
    if (!eq) return;
    const std::string key(line, static_cast<size_t>(eq - line));
    const char* value = eq + 1;
    // An empty value leaves the model's field as it is, so a saved "preferred_ip=" wipes nothing.
    if (!*value) return;
    if (key == "lobby_url") {
        safe_copy(m->np_lobby_url, value);
    } else if (key == "preferred_ip") {
        // The saved address fills both fields: the advertised one for use until the addresses are
        // refreshed, and the preferred one for np_refresh_host_ip to look for.
        safe_copy(m->np_advertised_ip, value);
        safe_copy(m->np_preferred_ip, value);
    } else if (key == "preferred_port") {
        safe_copy(m->np_preferred_port, value);
    }
}

// ---- The lobby list, the players online and the server chat ----

void nv_lobby_row(LauncherModel* m, const LauncherTheme& th, int i, const LobbyRow& row) {
    // Every row uses the same widget labels, so the host's index is pushed to keep their ImGui ids
    // apart.
    ImGui::PushID(i);
    ImGui::TableNextRow(0, 32.0f);
    ImGui::TableSetColumnIndex(0);
    // The row's top is remembered because each cell sets its own y from it; otherwise the text
    // would not line up with the button and the 32-pixel selectable.
    const float row_y = ImGui::GetCursorPosY();
    // The selectable spans all columns, and allowing overlap is what lets the Join button drawn on
    // top of it receive its own clicks.
    if (ImGui::Selectable("##lobby_row", i == m->np_selected_lobby,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                              ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0.0f, 32.0f))) {
        // The selection is stored before the join, since np_join_selected is given no row. An old
        // status is cleared so it does not stay beside the new choice.
        m->np_selected_lobby = i;
        m->np_status[0] = '\0';
        if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
    }
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosY(row_y + 6.0f);
    np_draw_country_flag(th, row.country);
    ImGui::SameLine();
    ImGui::SetCursorPosY(row_y + 6.0f);  // without a flag the line is the selectable's
    const char* tags = row.kind == 1 ? (row.locked ? "  [PSX-Link] [locked]" : "  [PSX-Link]")
                                     : (row.locked ? "  [locked]" : "");
    char name[96];
    safe_copy(name, (std::string(nv_text_or(row.name, "Unnamed lobby")) + tags).c_str());
    ImGui::TextUnformatted(name);

    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(row_y + 6.0f);
    ImGui::Text("%d/%d", row.players, row.max_players);
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(row_y + 6.0f);
    if (row.spectators_allowed && row.spectator_seats > 0)
        ImGui::Text("%d/%d", row.spectators, row.spectator_seats);
    else
        nv_colored(th.text_dim, "No");
    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(row_y + 6.0f);
    char latency[32];
    // A negative latency means unknown and shows a dash. An estimate is dimmed and marked with a
    // tilde, so 42 reads "~42 ms".
    if (row.latency_ms < 0) {
        nv_colored(th.text_dim, "—");
    } else if (row.latency_estimated) {
        std::snprintf(latency, sizeof latency, "~%d ms", row.latency_ms);
        nv_colored(th.text_dim, latency);
    } else {
        ImGui::Text("%d ms", row.latency_ms);
    }
    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(row_y + 4.0f);
    const float column = ImGui::GetContentRegionAvail().x;
    // Centres the 64-pixel button: with 80 pixels left it moves 8 to the right. The lower bound of
    // 0 keeps a narrower cell from pushing it out to the left.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (column - 64.0f) * 0.5f));
    const bool disc_ok = launcher_model_netplay_disc_ok(m);
    ImGui::BeginDisabled(!disc_ok);
    const bool join = ImGui::Button("Join", ImVec2(64.0f, 24.0f));
    ImGui::EndDisabled();
    // A disabled button reports no click, so hover and mouse are tested by hand to explain in the
    // status line why Join is greyed out.
    if (!disc_ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && ImGui::IsMouseClicked(0))
        safe_copy(m->np_status, nv_text_or(m->disc_note, "Mount the supported .cue dump before joining."));
    if (join) {
        m->np_selected_lobby = i;
        m->np_status[0] = '\0';
        np_join_selected(m);
    }
    ImGui::PopID();
}

void nv_lobby_list(LauncherModel* m, const LauncherTheme& th, float height) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // begin_container leaves a child window open and one style colour pushed, so each use in this
    // view ends with EndChild and PopStyleColor.
    begin_container("netplay_lobbies", ImVec2(0.0f, height), 0);
    nv_colored(th.highlight, "LOBBIES");
    if (m->np_status[0]) nv_colored(th.warn, m->np_status);
    np_push_blocks(m);
    // The scope is set every frame, before the count and the rows are read: 1 for the LAN mode, 2
    // for any other.
    if (t->set_list_scope) t->set_list_scope(t->user, m->np_mode == 1 ? 1 : 2);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14.0f, 3.0f));
    // EndTable may be called only when BeginTable returned true, whereas the style variable is
    // popped either way.
    if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY)) {
        ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82.0f);
        ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableHeadersRow();
        // Every row is asked for each frame; only those in sight are laid out.
        const int n = nv_call_int(t, t->lobby_count);
        std::vector<std::pair<int, LobbyRow>>& rows = s_nv_lobby_rows;
        rows.clear();
        LobbyRow row;
        for (int i = 0; i < n && t->lobby_get; ++i) {
            // The same row object is reused, so it is zeroed to keep a field the host does not
            // fill from showing the previous lobby's value.
            std::memset(&row, 0, sizeof row);
            if (t->lobby_get(t->user, i, &row) == 0) continue;
            // The host fills fixed-size arrays, and the last byte is forced to zero so that later
            // reads as C strings end inside them.
            row.lobby_id[sizeof row.lobby_id - 1] = '\0';
            row.name[sizeof row.name - 1] = '\0';
            row.country[sizeof row.country - 1] = '\0';
            rows.emplace_back(i, row);
        }
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        while (clipper.Step())
            for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k)
                nv_lobby_row(m, th, rows[static_cast<size_t>(k)].first, rows[static_cast<size_t>(k)].second);
        clipper.End();
        const size_t shown = rows.size();
        if (shown == 0) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            nv_colored(th.text_dim, "No lobbies yet - host one.");
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void nv_online_row(LauncherModel* m, const LauncherTheme& th, int i, const OnlinePlayer& p) {
    ImGui::PushID(i);
    ImGui::TableNextRow(0, 26.0f);
    ImGui::TableSetColumnIndex(0);
    np_draw_country_flag(th, p.country);
    ImGui::SameLine();
    char name[96];
    emoji_display(nv_text_or(p.name, "Player"), name, sizeof name);
    // The player's own row gets neither the menu nor the ignored mark.
    if (p.is_self) {
        nv_colored(th.highlight, name);
        ImGui::SameLine();
        nv_colored(th.text_dim, "(you)");
    } else {
        nv_colored(th.text, name);
        // Called directly after the name, because the menu belongs to the item drawn just before
        // it.
        np_player_menu(m, th, p.account_id, p.name, nullptr);
        // An ignored player stays listed with a mark; a blocked one has already been left out by
        // nv_players_online.
        if (recomp_moderation_is_ignored(p.account_id)) {
            ImGui::SameLine();
            nv_colored(th.text_dim, "(ignored)");
        }
    }
    ImGui::TableSetColumnIndex(1);
    if (p.in_lobby) {
        nv_colored(p.hosting ? th.ok : th.text, p.hosting ? "Hosting" : "In lobby");
        // The lobby name goes through "%s", since a percent sign in it would otherwise be read as
        // a format.
        if (ImGui::IsItemHovered() && p.lobby_name[0]) ImGui::SetTooltip("%s", p.lobby_name);
    } else {
        nv_colored(th.text_dim, "Browsing");
    }
    ImGui::PopID();
}

void nv_players_online(LauncherModel* m, const LauncherTheme& th, float height) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    begin_container("netplay_online", ImVec2(300.0f, height), 0);
    nv_colored(th.highlight, "PLAYERS ONLINE");
    // Called without a null test: draw_netplay enters here only when online_count and online_get
    // are both present.
    const int n = t->online_count(t->user);
    ImGui::SameLine();
    char count[16];
    // A negative count is shown as 0 and then falls into the empty-list text below.
    std::snprintf(count, sizeof count, "%d", std::max(n, 0));
    nv_colored(th.text_dim, count);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Players on the lobby server for this game.");
    if (n < 1) {
        nv_colored(th.text_dim, "Nobody else is online for this game.");
    } else {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
        if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_ScrollY)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72.0f);
            std::vector<std::pair<int, OnlinePlayer>>& people = s_nv_online_rows;
            people.clear();
            OnlinePlayer p;
            for (int i = 0; i < n; ++i) {
                std::memset(&p, 0, sizeof p);
                if (t->online_get(t->user, i, &p) == 0) continue;
                p.name[sizeof p.name - 1] = '\0';
                p.account_id[sizeof p.account_id - 1] = '\0';
                p.country[sizeof p.country - 1] = '\0';
                p.lobby_name[sizeof p.lobby_name - 1] = '\0';
                // The player's own entry is exempt from the block test, so it stays in the list
                // whatever the moderation data says.
                if (!p.is_self && recomp_moderation_is_blocked(p.account_id)) continue;
                people.emplace_back(i, p);
            }
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(people.size()));
            while (clipper.Step())
                for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k)
                    nv_online_row(m, th, people[static_cast<size_t>(k)].first, people[static_cast<size_t>(k)].second);
            clipper.End();
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void nv_server_chat(LauncherModel* m, const LauncherTheme& th) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    // The height of 230 is the same number that draw_netplay subtracts from the list's height;
    // change both together.
    begin_container("netplay_server_chat", ImVec2(0.0f, 230.0f), 0);
    // The panel gets the send, count and get callbacks as one bundle. draw_netplay has checked all
    // three before this is drawn.
    const ChatPanelIo io{t->user, t->server_chat_send, t->server_chat_count, t->server_chat_get};
    draw_chat_panel(m, th, io, "server_chat", "SERVER CHAT",
                    "Everyone online for this game sees this — no history, only what is said while you are here.",
                    "Message everyone playing this game…", "Server chat is not available right now.",
                    m->np_server_chat_input, &m->np_server_chat_seen, &m->np_server_chat_refocus);
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// ---- The mode page's online card ----

struct NvOnlineCard {
    bool enabled;
    const char* text;
};

// Decides whether the online card can be clicked and what it says. Without the netplay table or a
// connect callback it is disabled. Without a sign-in service it stays enabled, and the text says
// sign-in is unavailable. Both outputs are cleared before any return, so the caller can use them
// in every case.
NvOnlineCard nv_online_card_state(const LauncherModel* m, int* state_out, bool* service_out) {
    *state_out = 0;
    *service_out = false;
    if (!np_available(m)) {
        s_sign_in_check_start = -1.0;
        return {false, k_nv_not_in_build};
    }
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    const bool has_connect = t->connect != nullptr;
    if (!t->signin_state) {
        s_sign_in_check_start = -1.0;
        return has_connect ? NvOnlineCard{true, k_nv_sign_in_unavailable} : NvOnlineCard{false, k_nv_not_in_build};
    }
    // The service counts as present only if it can be asked, can be started and says it is
    // available.
    const bool service = t->signin_available && t->signin_start && t->signin_available(t->user) != 0;
    const int state = t->signin_state(t->user);
    *state_out = state;
    *service_out = service;
    // State 1 is a saved sign-in still being checked. If it is first seen at time 100, the card is
    // disabled up to 105 and opens after that, so a check that hangs cannot lock the player out.
    if (state == 1 && service) {
        if (s_sign_in_check_start < 0.0) s_sign_in_check_start = ImGui::GetTime();
        if (ImGui::GetTime() - s_sign_in_check_start <= k_nv_sign_in_check_seconds)
            return {false, has_connect ? k_nv_checking : k_nv_not_in_build};
        return has_connect ? NvOnlineCard{true, k_nv_find_players} : NvOnlineCard{false, k_nv_not_in_build};
    }
    // Any other state stops the timer, so a later check gets its full five seconds again.
    s_sign_in_check_start = -1.0;
    if (!has_connect) return {false, k_nv_not_in_build};
    return {true, service ? k_nv_find_players : k_nv_sign_in_unavailable};
}

void nv_below_cards(const LauncherModel* m, const LauncherTheme& th, int state, bool service, float wrap) {
    // Tested first because the lines below dereference the table and its sign-in callbacks belong
    // together; state and service come from nv_online_card_state.
    if (!np_available(m) || !m->netplay->signin_state) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    if (state == 1 && service) {
        // Reads the timer that nv_online_card_state set, so that function has to run earlier in
        // the same frame. The card and this line then change their text at the same moment.
        const bool still = s_sign_in_check_start >= 0.0 &&
                           ImGui::GetTime() - s_sign_in_check_start > k_nv_sign_in_check_seconds;
        nv_colored(th.text_dim,
                   still ? "Still checking your saved sign-in. Online play requires sign-in." : k_nv_checking);
    } else if (state == 2 && service) {
        nv_colored(th.text_dim, "Signed in as");
        ImGui::SameLine(0.0f, 6.0f);
        char name[128];
        emoji_display(nv_text_or(t->signed_in_name ? t->signed_in_name(t->user) : nullptr, ""), name, sizeof name);
        nv_colored(th.ok, name);
    } else if (state == 3 && service) {
        const char* why = t->signin_error ? t->signin_error(t->user) : nullptr;
        char line[320];
        // The dash is added only when there is a reason to follow it, so an empty error leaves a
        // plain "Not signed in".
        std::snprintf(line, sizeof line, "Not signed in%s%s", why && *why ? " — " : "", why && *why ? why : "");
        nv_wrapped(th.warn, line, wrap);
    }
}

// ---- Footer and dialogs ----

void nv_network_settings_modal(LauncherModel* m, const LauncherTheme& th) {
    // A false return means no popup was begun, so EndPopup must not be reached. The other dialogs
    // here follow the same pattern.
    if (!np_begin_modal("Network Settings", m->np_settings_open, 520.0f)) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    nv_colored(th.text_dim, "Lobby server URL");
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##lobby_url", m->np_lobby_url, sizeof m->np_lobby_url);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        // The input box edits the model's address directly, so Cancel has to fetch the host's
        // address to undo what was typed.
        const char* url = t->lobby_server_address ? t->lobby_server_address(t->user) : nullptr;
        if (url) safe_copy(m->np_lobby_url, url);
        m->np_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Save", ImVec2(120.0f, 0.0f))) {
        // The host is given the new address before np_connect_and_list, which may open the
        // connection with it.
        if (t->set_lobby_server_address) t->set_lobby_server_address(t->user, m->np_lobby_url);
        np_save_network_settings(m);
        np_connect_and_list(m);
        m->np_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void nv_join_lobby_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!np_begin_modal("Join Lobby", m->np_join_modal_open, 420.0f)) return;
    nv_colored(th.text_dim, "This lobby has a password.");
    ImGui::SetNextItemWidth(-1.0f);
    // With this flag the box returns true when Enter is pressed, and that is treated below like a
    // click on Join.
    const bool enter = ImGui::InputText("##join_password", m->np_join_password, sizeof m->np_join_password,
                                        ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        m->np_join_modal_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Join", ImVec2(120.0f, 0.0f)) || enter) {
        const RecompLauncherCNetplayCallbacks* t = m->netplay;
        LobbyRow row;
        std::memset(&row, 0, sizeof row);
        // The row is asked for again at the moment of joining, because the list can change while
        // the dialog is open. If the host no longer has that index, nothing is joined and the
        // status says so.
        if (!t->lobby_get || t->lobby_get(t->user, m->np_selected_lobby, &row) == 0)
            safe_copy(m->np_status, "Selected lobby is no longer available.");
        else
            np_join_row(m, row, m->np_join_password);
        m->np_join_modal_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void nv_join_direct_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!np_begin_modal("Join Direct", m->np_direct_open, 420.0f)) return;
    nv_colored(th.text_dim, "Host IP");
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##direct_ip", m->np_direct_ip, sizeof m->np_direct_ip);
    nv_colored(th.text_dim, "Port");
    ImGui::SetNextItemWidth(120.0f);
    ImGui::InputText("##direct_port", m->np_direct_port, sizeof m->np_direct_port, ImGuiInputTextFlags_CharsDecimal);
    nv_colored(th.text_dim, "Password (optional)");
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##direct_password", m->np_direct_password, sizeof m->np_direct_password,
                     ImGuiInputTextFlags_Password);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        m->np_direct_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Join stays disabled until there is an address and np_host_port_ok accepts the port. The
    // address is not checked any further here.
    ImGui::BeginDisabled(!m->np_direct_ip[0] || !np_host_port_ok(m->np_direct_port));
    if (ImGui::Button("Join", ImVec2(120.0f, 0.0f))) {
        LobbyRow row;
        std::memset(&row, 0, sizeof row);
        const std::string id = std::string("lan:") + m->np_direct_ip + ":" + m->np_direct_port;
        // A cut address would join someone else's lobby: refuse what the row cannot hold.
        if (id.size() >= sizeof row.lobby_id) {
            safe_copy(m->np_status, "That host address is too long.");
        } else {
            safe_copy(row.lobby_id, id.c_str());
            np_join_row(m, row, m->np_direct_password);
        }
        m->np_direct_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

void nv_automatch_button(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // The button is hidden, not greyed out, when the host has no automatch. The test stands before
    // SameLine, so the footer's layout is not touched either.
    if (!t->automatch_supported || t->automatch_supported(t->user) == 0) return;
    const int state = nv_call_int(t, t->automatch_state);
    // State 1 means waiting in a queue. It turns the button into the way out and adds the seconds
    // waited to its label.
    const bool queued = state == 1;
    char label[64];
    if (queued)
        std::snprintf(label, sizeof label, "Leave Automatch (%ds)", nv_call_int(t, t->automatch_queue_seconds));
    else
        std::snprintf(label, sizeof label, "%s", "Automatch");
    ImGui::SameLine();
    if (ImGui::Button(label, ImVec2(0.0f, 34.0f))) {
        if (queued) {
            if (t->automatch_leave) t->automatch_leave(t->user);
        } else if (nv_call_int(t, t->automatch_queue_count) > 1) {
            // With two or more queues the dialog lets the player choose; with one or none the
            // player is queued at once under an empty queue name.
            m->np_automatch_open = true;
        } else {
            np_automatch_queue(m, "");
        }
    }
    if (ImGui::IsItemHovered()) {
        if (queued)
            ImGui::SetTooltip("Searching: %d waiting in the queue.", nv_call_int(t, t->automatch_waiting));
        else
            ImGui::SetTooltip("%s", "Find an opponent automatically.");
    }
}

}  // namespace

// ---- Settings file ----

bool np_load_network_settings(LauncherModel* m) {
    // Returns true once the file could be opened, even if no line in it was usable. Fields without
    // a usable line keep their values.
    if (!m) return false;
    FILE* f = std::fopen(kNpNetworkSettingsPath, "rb");
    if (!f) return false;
    char line[320];
    while (std::fgets(line, sizeof line, f)) {
        // Cuts at the first "\r" or "\n", which handles both kinds of line ending and a last line
        // that has none.
        line[std::strcspn(line, "\r\n")] = '\0';
        nv_apply_setting(m, line);
    }
    std::fclose(f);
    return true;
}

void np_save_network_settings(const LauncherModel* m) {
    if (!m) return;
    // A failure to create the folder is swallowed here; the write below then fails too and the
    // session goes on with the values in memory.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(kNpNetworkSettingsPath).parent_path(), ec);
    // Until a preferred address has been settled, the advertised one is saved in its place.
    const char* ip = m->np_preferred_ip[0] ? m->np_preferred_ip : m->np_advertised_ip;
    // The text is built in the key=value form that nv_apply_setting reads, and it replaces the
    // whole file, so any other keys in it are not carried over.
    std::string text = "lobby_url=" + std::string(m->np_lobby_url) + "\n";
    text += "preferred_ip=" + std::string(ip) + "\n";
    text += "preferred_port=" + std::string(m->np_preferred_port) + "\n";
    // A file that cannot be written is left as it was, unreported.
    psx_atomic_write_file(kNpNetworkSettingsPath, text.data(), text.size(), nullptr);
}

void np_display_size_combo(LauncherModel* m, const char* id) {
    // With one size or none there is nothing to choose, so the control is left out.
    if (m->netplay_mode_count <= 1) return;
    int& selected = m->settings.netplay_mode;
    // The stored index may not fit this game's list, and it is brought back to 0 before it is used
    // as an array index. The reference writes the choice straight into the settings.
    if (selected < 0 || selected >= m->netplay_mode_count) selected = 0;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo(id, nv_text_or(m->netplay_modes[selected], "?"))) {
        for (int i = 0; i < m->netplay_mode_count; ++i)
            if (ImGui::Selectable(nv_text_or(m->netplay_modes[i], "?"), i == selected)) selected = i;
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}

// ---- Connection, addresses, launch ----

void np_connect_and_list(LauncherModel* m) {
    if (!np_available(m)) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // The name is handed over before connect, so the host already has it when the connection
    // starts.
    if (t->set_player_name && m->netplay_player_name[0]) t->set_player_name(t->user, m->netplay_player_name);
    const bool connected = nv_call_int(t, t->is_connected) != 0;
    const bool busy = nv_call_int(t, t->is_connecting) != 0;
    // Connects only from a standstill, so repeated calls during an attempt do not start a second
    // one. The list is requested in any case.
    if (!connected && !busy && t->connect) t->connect(t->user);
    if (t->request_lobby_list) t->request_lobby_list(t->user);
    // Keeps draw_netplay from asking again every frame; the mode page clears it on the way back
    // in.
    m->np_list_requested = true;
    // Uses the answer from before connect was called, so the message appears for a fresh attempt
    // as well. draw_netplay clears it once the host reports a connection.
    if (!connected) safe_copy(m->np_status, k_nv_connecting);
}

void np_refresh_host_ip(LauncherModel* m) {
    if (!np_available(m)) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // The list is rebuilt from nothing on each call, so addresses that have gone away do not
    // linger.
    m->np_host_address_count = 0;
    if (t->host_address_get) {
        for (int i = 0; i < 8; ++i) {
            HostAddress a;
            std::memset(&a, 0, sizeof a);
            if (t->host_address_get(t->user, i, &a) == 0) break;
            a.address[sizeof a.address - 1] = '\0';
            a.label[sizeof a.label - 1] = '\0';
            if (!a.address[0]) continue;
            bool seen = false;
            for (int j = 0; j < m->np_host_address_count; ++j)
                seen = seen || std::strcmp(m->np_host_addresses[j].address, a.address) == 0;
            if (!seen) m->np_host_addresses[m->np_host_address_count++] = a;
        }
    }
    // The single local address is a fallback for a host that has no address list or whose list
    // came out empty.
    if (m->np_host_address_count == 0 && t->local_address) {
        char local[64] = {};
        if (t->local_address(t->user, local, sizeof local) != 0) {
            local[sizeof local - 1] = '\0';
            if (local[0]) {
                HostAddress& a = m->np_host_addresses[m->np_host_address_count++];
                std::memset(&a, 0, sizeof a);
                safe_copy(a.address, local);
                safe_copy(a.label, "Local network");
            }
        }
    }
    if (m->np_host_address_count == 0) {
        // The preferred address is deliberately not touched here, so it can still be matched when
        // addresses are back.
        safe_copy(m->np_advertised_ip, "Unavailable");
        return;
    }
    const char* wanted = m->np_preferred_ip[0] ? m->np_preferred_ip : m->np_advertised_ip;
    int pick = 0;
    for (int j = 0; j < m->np_host_address_count; ++j)
        if (std::strcmp(m->np_host_addresses[j].address, wanted) == 0) {
            pick = j;
            break;
        }
    char chosen[64];
    safe_copy(chosen, m->np_host_addresses[pick].address);
    safe_copy(m->np_advertised_ip, chosen);
    safe_copy(m->np_preferred_ip, chosen);
}

// Answers -1 where the question does not apply, which is any profile but "psx", 0 for no usable
// card in the first slot and 1 for a card.
int np_local_memcard_has_card(const LauncherModel* m) {
    if (!m || !m->profile || !m->profile->id || std::strcmp(m->profile->id, "psx") != 0) return -1;
    if (m->settings.memcard_enabled[0] <= 0) return 0;  // the model keeps a switched-off card as 0
    // An enabled card without a path of its own still counts as present.
    if (!m->settings.memcard_path[0][0]) return 1;
    // The answer is 0 only when the card was inspected and found unformatted; one not yet
    // inspected counts as present.
    return m->memcard_inspected[0] && !m->memcard_formatted[0] ? 0 : 1;
}

void np_try_launch(LauncherModel* m) {
    if (!np_available(m) || !m->netplay->launch_get) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    RecompLauncherCNetplayLaunch launch;
    std::memset(&launch, 0, sizeof launch);
    // Both the return value and the valid field have to be nonzero. The record was zeroed above,
    // so a host that leaves valid alone causes no launch.
    if (t->launch_get(t->user, &launch) == 0 || launch.valid == 0) return;
    const char* word = nv_text_or(m->media_word, "ROM");
    // This refusal acknowledges the launch, so it is used up and not tried again each frame. The
    // player has to select a disc and start over.
    if (!launcher_model_can_launch(m)) {
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", word);
        std::snprintf(m->np_status, sizeof m->np_status, "Cannot start: select your %s first.", word);
        if (t->launch_ack) t->launch_ack(t->user);
        return;
    }
    const auto* provider = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    // The mods are applied before anything is copied or acknowledged, so a failure here leaves the
    // settings and the outcome untouched.
    if (provider && provider->commit_netplay &&
        provider->commit_netplay(provider->user, launcher_model_rom_path(m)) == 0) {
        // The launch stays pending: the next frame tries again.
        mod_note_error(m);
        const std::string why =
            nv_text_or(m->mod_status_text, "this lobby's mods could not be applied on this machine.");
        safe_copy(m->np_status, ("Cannot start: " + why).c_str());
        return;
    }
    // The record is copied before the acknowledgement, after which the host need not keep it. The
    // outcome is set last, when the disc and the mods have both passed.
    m->settings.netplay_launch = launch;
    if (t->launch_ack) t->launch_ack(t->user);
    m->outcome = 1;
}

// ---- View 3 ----

void draw_netplay(LauncherModel* m, const LauncherTheme* theme) {
    if (!np_available(m) || !theme) return;
    const LauncherTheme& th = *theme;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // Checked every frame, so a sign-in that is lost while the online list is open sends the
    // player to the sign-in page. State 2 is signed in, and the LAN mode needs none.
    if (m->np_mode == 2 && (!t->signin_state || t->signin_state(t->user) != 2)) {
        launcher_model_set_view(m, k_view_sign_in);
        return;
    }
    np_display_size_combo(m, "Your display##netplay_view");
    if (!s_network_settings_loaded) {
        s_network_settings_loaded = true;
        const bool existed = np_load_network_settings(m);
        // The host is given the address only if the file existed and the field is not empty;
        // otherwise it keeps the one it has.
        if (existed && m->np_lobby_url[0] && t->set_lobby_server_address)
            t->set_lobby_server_address(t->user, m->np_lobby_url);
        if (t->apply_saved_flag_1) t->apply_saved_flag_1(t->user, 1);
        if (t->apply_saved_flag_2) t->apply_saved_flag_2(t->user, 1);
        // Has to follow the load, because the refresh looks for the preferred address that the
        // file may just have supplied.
        np_refresh_host_ip(m);
    }
    // The prompted flag makes this a one-time question: without it the dialog would open again on
    // the frame after the player dismissed it.
    if (!np_effective_name(m)[0] && !m->np_name_modal_open && !m->np_name_prompted) {
        m->np_name_prompted = true;
        safe_copy(m->np_name_edit, np_effective_name(m));
        m->np_name_error[0] = '\0';
        m->np_name_modal_open = true;
    }
    // Runs once for each entry from the mode page, which clears the flag. The LAN mode sets its
    // scope and asks for the list without connecting to a server.
    if (!m->np_list_requested) {
        if (m->np_mode == 1) {
            if (t->set_list_scope) t->set_list_scope(t->user, 1);
            if (t->request_lobby_list) t->request_lobby_list(t->user);
            m->np_list_requested = true;
            m->np_status[0] = '\0';
        } else {
            np_connect_and_list(m);
        }
        // The selection is an index into the host's list, so it means nothing once a new list has
        // been asked for.
        m->np_selected_lobby = -1;
    }
    // The host is pumped before its error, launch and connection state are read, so this frame
    // shows what the pump just brought in.
    if (t->pump) t->pump(t->user);
    np_ingest_last_error(m, t);
    if (t->launch_ready && t->launch_ready(t->user) != 0) np_try_launch(m);

    const bool connected = nv_call_int(t, t->is_connected) != 0;
    const bool connecting = nv_call_int(t, t->is_connecting) != 0;
    // The status text doubles as state. Neither connected nor connecting while it still begins
    // with "Connecting" means the attempt failed; once connected, the line is cleared. Other
    // messages are left alone.
    if (!connected && !connecting && m->np_list_requested && nv_starts_with(m->np_status, "Connecting"))
        safe_copy(m->np_status, "Could not reach lobby server.");
    if (connected && nv_starts_with(m->np_status, "Connecting")) m->np_status[0] = '\0';

    const bool online = m->np_mode != 1;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // At the minimum width of 880 the list keeps 560 pixels, after 300 for the players online and
    // 20 for the gap.
    const bool side = online && t->online_count && t->online_get && avail.x >= 880.0f;
    const bool chat = online && t->server_chat_send && t->server_chat_count && t->server_chat_get &&
                      t->is_connected && connected;
    float list_h = 0.0f;
    if (chat && avail.y > 430.0f) {
        const float gap = std::max(2.0f * ImGui::GetStyle().ItemSpacing.y, 10.0f);
        // Leaves room for the chat panel. With 600 pixels free and an item spacing of 4, the gap
        // is 10 and the list gets 600 - 230 - 10 - 2 = 358. At 430 or less the height stays 0,
        // which ImGui takes as all the space left.
        list_h = avail.y - 230.0f - gap - 2.0f;
    }
    if (side) {
        ImGui::BeginGroup();
        ImGui::PushID("list");
        const float w = avail.x - 300.0f - 20.0f;
        // The column fixes the width, since nv_lobby_list takes only a height; its 0 then fills
        // this child.
        begin_container("netplay_list_column", ImVec2(w, list_h), 0);
        nv_lobby_list(m, th, 0.0f);
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::PopID();
        ImGui::EndGroup();
        ImGui::SameLine(0.0f, 20.0f);
        nv_players_online(m, th, list_h);
    } else {
        nv_lobby_list(m, th, list_h);
    }
    if (chat) nv_server_chat(m, th);
}

// ---- View 8 ----

bool np_mode_card(const LauncherTheme& th, const char* id, const char* title, const char* description, float width,
                  bool is_online) {
    ImGui::PushID(id);
    // Two positions are kept because the draw list works in screen coordinates and the cursor
    // calls in window coordinates.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const ImVec2 local = ImGui::GetCursorPos();
    // The button comes first because its hover state picks the colours. The frame and the texts
    // are then painted over the area it reserved.
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
    // Focus counts as well as hover, so keyboard and gamepad navigation also lights the card.
    const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 bottom(top.x + width, top.y + 150.0f);
    dl->AddRectFilled(top, bottom, ImGui::GetColorU32(nv_col(lit ? th.card : th.panel)), 10.0f);
    const LauncherColor& edge = lit ? (is_online ? th.accent : th.accent_deep) : th.border;
    dl->AddRect(top, bottom, ImGui::GetColorU32(nv_col(edge)), 10.0f, 0, lit ? 2.0f : 1.0f);
    ImGui::SetCursorPos(ImVec2(local.x + 20.0f, local.y + 18.0f));
    nv_colored(is_online ? th.highlight : th.text, title);
    ImGui::SetCursorPos(ImVec2(local.x + 20.0f, local.y + 50.0f));
    ImGui::PushTextWrapPos(local.x + width - 28.0f);
    nv_colored(th.text_dim, description);
    ImGui::PopTextWrapPos();
    // Puts the cursor 14 pixels below the 150-pixel card, whatever height the texts took.
    ImGui::SetCursorPos(ImVec2(local.x, local.y + 164.0f));
    ImGui::PopID();
    return clicked;
}

void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    const LauncherTheme& th = *theme;
    const bool available = np_available(m);
    if (available) {
        np_display_size_combo(m, "Your display##netplay_mode");
        // The host is pumped here too, because draw_netplay does not run while this page is shown.
        if (m->netplay->pump) m->netplay->pump(m->netplay->user);
    }
    nv_colored(th.highlight, "NETPLAY");
    const float region = ImGui::GetContentRegionAvail().x;
    nv_wrapped(th.text_dim, "How do you want to play? You can change this any time by coming back here.",
            std::min(760.0f, region));
    ImGui::Dummy(ImVec2(0.0f, 18.0f));
    // In a region of 800 each card gets (800 - 30) / 2 = 385, so the two and the 24-pixel gap take
    // 794. Above 900 they stay at 420.
    const float card_w = region > 900.0f ? 420.0f : (region - 30.0f) / 2.0f;
    const ImVec2 cards = ImGui::GetCursorPos();
    if (np_mode_card(th, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server.",
                     card_w, false)) {
        // Clearing the flag makes draw_netplay ask for a list that fits the chosen mode, not show
        // the one from the last visit.
        m->np_list_requested = false;
        m->np_status[0] = '\0';
        m->np_mode = 1;
        launcher_model_set_view(m, k_view_netplay);
    }
    int state = 0;
    bool service = false;
    const NvOnlineCard card = nv_online_card_state(m, &state, &service);
    // np_mode_card leaves the cursor below its card, so the second one is placed from the saved
    // origin to stand beside the first.
    ImGui::SetCursorPos(ImVec2(cards.x + card_w + 24.0f, cards.y));
    ImGui::BeginDisabled(!card.enabled);
    const bool online = np_mode_card(th, "online", "Online Netplay", card.text, card_w, true);
    ImGui::EndDisabled();
    // enabled is true only after np_available has passed, so the table can be dereferenced inside
    // this branch.
    if (online && card.enabled) {
        const RecompLauncherCNetplayCallbacks* t = m->netplay;
        if (t->signin_state && t->signin_state(t->user) == 2) {
            m->np_mode = 2;
            m->np_list_requested = false;
            safe_copy(m->np_status, k_nv_connecting);
            launcher_model_set_view(m, k_view_netplay);
        } else {
            // The mode is left unchanged here; it becomes 2 only on a click made while signed in.
            launcher_model_set_view(m, k_view_sign_in);
        }
    }
    ImGui::SetCursorPos(ImVec2(cards.x, cards.y + 190.0f));
    // Drawn after nv_online_card_state, whose state, service flag and timer it depends on.
    nv_below_cards(m, th, state, service, std::min(760.0f, region));
}

// ---- Footer and dialogs ----

void np_host_action(LauncherModel* m) {
    if (!np_available(m)) return;
    // The flags are noted first to tell a dialog that footer_host_action has just opened from one
    // that was open already. Only a newly opened one has its old error or password cleared, so
    // typing in progress survives.
    const bool naming = m->np_name_modal_open, hosting = m->np_host_modal_open;
    footer_host_action(m);
    if (m->np_name_modal_open && !naming) {
        m->np_name_prompted = true;
        m->np_name_error[0] = '\0';
    }
    if (m->np_host_modal_open && !hosting) m->np_host_password[0] = '\0';
}

void draw_netplay_footer(LauncherModel* m, const LauncherTheme* theme) {
    if (!np_available(m) || !theme) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    const ImVec2 size(0.0f, 34.0f);
    if (ImGui::Button("Host Lobby", ImVec2(150.0f, 34.0f))) np_host_action(m);
    ImGui::SameLine();
    if (ImGui::Button("Network Settings", size)) {
        // The field is filled from the host on each opening, so the dialog starts from the address
        // in use and not from an abandoned edit.
        const char* url = t->lobby_server_address ? t->lobby_server_address(t->user) : nullptr;
        if (url) safe_copy(m->np_lobby_url, url);
        m->np_settings_open = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Refresh", size)) {
        // As on entry to the view, the LAN mode refreshes its list without opening a server
        // connection.
        if (m->np_mode == 1) {
            if (t->set_list_scope) t->set_list_scope(t->user, 1);
            if (t->request_lobby_list) t->request_lobby_list(t->user);
        } else {
            np_connect_and_list(m);
        }
        m->np_selected_lobby = -1;
    }
    if (m->np_mode == 1) {
        ImGui::SameLine();
        if (ImGui::Button("Join Direct", size)) {
            // The password is cleared on each opening, while the address and port stay for another
            // try.
            m->np_direct_password[0] = '\0';
            m->np_direct_open = true;
        }
    }
    nv_automatch_button(m);
}

void draw_netplay_dialogs(LauncherModel* m, const LauncherTheme* theme) {
    // This one test covers all the dialogs below, which use m->netplay without checking it again.
    // They are called every frame, and each one shows itself by its own flag.
    if (!np_available(m) || !theme) return;
    const LauncherTheme& th = *theme;
    nv_network_settings_modal(m, th);
    draw_netplay_host_modal(m, th);
    nv_join_lobby_modal(m, th);
    nv_join_direct_modal(m, th);
    draw_netplay_automatch_modal(m, th);
}

void np_view_reset_for_tests() {
    // Puts the file's lasting flags back to their start values. The two row vectors need no reset,
    // because they are cleared before each fill.
    s_network_settings_loaded = false;
    s_sign_in_check_start = -1.0;
}
