// The lobby room's body (view 7): the seat and spectator tables, the room's notes, the chat, the
// seat swap and game copy popups, and the room's two popups with the mod files popup.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_view.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_intake.h"
#include "launcher/netplay_lobby.h"
#include "launcher/netplay_lobby_internal.h"
#include "launcher/netplay_modals.h"
#include "launcher/netplay_view.h"

using namespace netplay_lobby_internal;

namespace {

// Appended to whichever BIOS sentence is chosen; the leading line break puts it on a line of its
// own within the same wrapped text.
constexpr const char* k_save_note = "\nNote: Save states are not cross compatible with SCPH1001 and DazeDUDE sessions";

// Seat swaps are declined without asking until then (seconds on ImGui's clock).
double s_swap_decline_until = 0.0;
// Set by "Later" in the game copy popup. It holds until a copy is no longer needed or the room is
// left, so the popup does not return on the next frame.
bool s_lobby_rom_dismissed = false;

bool rm_psx(const LauncherModel* m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// Draws rows `from` up to but not including `to` of one view as a table. Rows keep their index
// within the view, so console B's first row is 2 and not 0. All views go along to each row,
// besides the one being drawn, because a drag may end in the other table.
void rm_table(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t, const char* id,
              const LobbySeatView& view, int from, int to, const LobbySeatView* views, int view_count, bool host,
              float line_h) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    // EndTable may only be called when BeginTable returned true. The column count of 6 has to
    // match the setup calls below.
    if (!ImGui::BeginTable(id, 6, flags)) return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32.0f);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40.0f);
    ImGui::TableSetupColumn(view.spectator ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72.0f);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56.0f);
    ImGui::TableHeadersRow();
    for (int r = from; r < to; ++r) draw_lobby_seat_row(m, th, t, view, r, views, view_count, host, line_h);
    ImGui::EndTable();
}

// Tells the players which BIOS the session uses, judged by the seated members alone. The host's
// choice of DazeDUDE wins over everything else. Otherwise a single seated player without a
// reported SCPH BIOS is enough for the warning: with a host who has it and a guest who has not
// reported yet, the third sentence is shown.
void rm_bios_line(const LauncherTheme& th, const LobbySnapshot& s) {
    bool all_scph = true, host_found = false, host_dazedude = false;
    for (int i = 0; i < s.seat_count; ++i) {
        if (!s.seat_taken[i]) continue;
        const RecompLauncherCNetplayMember& p = s.seats[i];
        all_scph = all_scph && p.bios_reported && p.has_scph_bios;
        if (p.is_host) {
            host_found = true;
            // A host who has not reported a BIOS counts as using DazeDUDE.
            host_dazedude = !p.bios_reported || p.uses_dazedude;
        }
    }
    // With no host in a player seat, for example when the host is spectating, there is nothing to
    // go by and no line is drawn.
    if (!host_found) return;
    ImGui::Spacing();
    std::string line;
    const LauncherColor* c = &th.ok;
    if (host_dazedude) {
        line = "Host has selected DazeDUDE for this session.";
    } else if (all_scph) {
        line = "All users agree on proprietary BIOS SCPH1001.bin for this session.";
    } else {
        line = "1 or more users lacks proprietary BIOS, using DazeDUDE for this session instead.";
        c = &th.warn;
    }
    lb_wrapped(*c, (line + k_save_note).c_str(), 0.0f);
}

// Fills the seats container from the frame's snapshot. It mostly reads, but it also clears a
// finished seat swap through the host's table.
void rm_seats(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t,
              const LobbySnapshot& s) {
    char line[64];
    lb_colored(th.highlight, "PLAYERS");
    ImGui::SameLine();
    std::snprintf(line, sizeof line, "  %d / %d seated", s.seated, s.seat_count);
    lb_colored(th.text_dim, line);
    if (m->np_status[0]) lb_wrapped(th.warn, m->np_status, 0.0f);
    ImGui::Spacing();
    const float line_h = ImGui::GetTextLineHeight();
    // The spectators' positions continue from spectator_base, while player positions start at 0.
    // Both views are built each time, but view_count leaves the second out when there are no
    // spectator rows.
    LobbySeatView views[2] = {{s.seats, s.seat_taken, s.seat_count, 0, false, "P"},
                              {s.spectators, s.spectator_taken, s.spectator_rows, s.spectator_base, true, "S"}};
    const int view_count = s.spectator_rows > 0 ? 2 : 1;
    const bool host = s.local_is_host;
    if (s.linked_consoles) {
        lb_colored(th.accent, "PSX-Link lobby");
        ImGui::SameLine(0.0f, 0.0f);
        lb_colored(th.text_dim, " — two linked consoles, 2 players each");
        lb_colored(th.text_dim, "Console A — Players 1 & 2");
        rm_table(m, th, t, "lobby_players_a", views[0], 0, 2, views, view_count, host, line_h);
        ImGui::Spacing();
        lb_colored(th.text_dim, "Console B — Players 3 & 4");
        // The upper bound follows the real seat count: with 3 seats only row 2 is drawn, and with
        // 2 seats the range is empty and just the header appears.
        rm_table(m, th, t, "lobby_players_b", views[0], 2, std::min(s.seat_count, 4), views, view_count, host, line_h);
        // Console B counts as empty when it has no seats or none of them is taken. Seat index 3 is
        // looked at only when the count is not 3, since a three-seat lobby ends at index 2.
        if (s.seat_count <= 2 || (!s.seat_taken[2] && (s.seat_count == 3 || !s.seat_taken[3])))
            lb_colored(th.text_dim, "Console B is empty — the match will start as a standard 2-player race.");
    } else {
        lb_colored(th.text_dim, "Players");
        rm_table(m, th, t, "lobby_players", views[0], 0, s.seat_count, views, view_count, host, line_h);
    }
    const RecompLauncherCNetplayMember& p2 = s.seats[1];
    // The line needs both sides: this machine's card check must not return -1, and the player in
    // the second seat must have a card, be able to share it and offer it. A host table without
    // guest_cards_allowed counts as allowing it.
    if (s.seat_count > 1 && s.seat_taken[1] && t->set_card_offer && np_local_memcard_has_card(m) != -1 &&
        p2.card_capable && p2.has_card && p2.card_offered &&
        (!t->guest_cards_allowed || t->guest_cards_allowed(t->user) != 0)) {
        char card[160];
        std::snprintf(card, sizeof card, "P2 (%s) brings their memory card — it is slot 2 for everyone this match.",
                      p2.name);
        lb_colored(th.text_dim, card);
    }
    if (s.spectator_rows > 0) {
        ImGui::Spacing();
        lb_colored(th.text_dim, "Spectators");
        rm_table(m, th, t, "lobby_spectators", views[1], 0, s.spectator_rows, views, view_count, host, line_h);
        bool host_watches = false;
        for (int i = 0; i < s.spectator_rows; ++i) host_watches = host_watches || (s.spectator_taken[i] && s.spectators[i].is_host);
        if (host_watches)
            lb_wrapped(th.text_dim,
                       host ? "You are hosting from the spectator table: you keep save states and the host controls; "
                              "your controller is not in the game."
                            : "The host is spectating and still runs the match.",
                       0.0f);
    }
    if (rm_psx(m) && s.seat_count > 0) rm_bios_line(th, s);
    // The status is polled each frame. A pending request (1) shows a waiting line, a refusal (-1)
    // stays until the player presses OK, and 2 is cleared at once without a message.
    const int swap = t->swap_status ? t->swap_status(t->user) : 0;
    if (swap == 1) {
        lb_colored(th.text_dim, "Waiting for the other player to accept the seat swap…");
    } else if (swap == -1) {
        lb_colored(th.warn, "That player kept their seat.");
        ImGui::SameLine();
        if (ImGui::SmallButton("OK##swapres") && t->clear_swap_status) t->clear_swap_status(t->user);
    } else if (swap == 2 && t->clear_swap_status) {
        t->clear_swap_status(t->user);
    }
    const double now = ImGui::GetTime();
    if (now < s_swap_decline_until) {
        // The cast drops the fraction and the added 1 rounds the rest up, so 29.98 seconds left
        // reads as 30 and 0.3 as 1; the line never shows 0.
        std::snprintf(line, sizeof line, "Declining seat requests for another %d s.",
                      static_cast<int>(s_swap_decline_until - now) + 1);
        lb_colored(th.text_dim, line);
    }
    // The hint appears only for the host, and only if the table can move or kick somebody.
    if (host && (t->move_member || t->kick_member)) {
        ImGui::Spacing();
        lb_colored(th.text_dim, s.spectator_rows > 0 ? "Drag a row to move a player; drag between the tables to move "
                                                       "somebody in or out of play."
                                                     : "Drag a row to move a player to another seat.");
    }
}

void rm_side(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t) {
    // The chat panel needs all three callbacks, so a table with only some of them gets the plain
    // notice below.
    if (t->chat_send && t->chat_count && t->chat_get) {
        const ChatPanelIo io{t->user, t->chat_send, t->chat_count, t->chat_get};
        draw_chat_panel(m, th, io, "lobby_chat", "CHAT", "Say hello — everyone in the room sees this.",
                        "Message the lobby…", "Chat is not available in this room.", m->np_lobby_chat_input,
                        &m->np_lobby_chat_seen, &m->np_lobby_chat_refocus);
        return;
    }
    lb_colored(th.highlight, "CHAT");
    ImGui::Spacing();
    lb_wrapped(th.text_dim, "This build does not have lobby chat.", 0.0f);
}

// Asks the host each frame whether someone wants this player's seat. The popup stays open while
// the request is pending, and np_begin_modal closes it once the request is gone, even if no button
// was pressed.
void rm_swap_modal(const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t, const LobbySnapshot& s) {
    if (!t->incoming_swap) return;
    char name[64] = {};
    i32 position = -1;
    bool pending = t->incoming_swap(t->user, name, sizeof name, &position) != 0;
    // Ends the text whatever the callback wrote, so a name that fills the buffer cannot run past
    // it.
    name[sizeof name - 1] = '\0';
    // During the quiet period a request is answered with a refusal before the popup could open, so
    // the player is not interrupted.
    if (pending && ImGui::GetTime() < s_swap_decline_until) {
        if (t->answer_swap) t->answer_swap(t->user, 0);
        pending = false;
    }
    if (!np_begin_modal("Swap seats?", pending)) return;
    ImGui::Text("%s wants to swap seats with you.", lb_text_or(name, "Another player"));
    if (position >= 0) {
        char where[160];
        // Positions count through both tables. With spectator_base 4, position 5 is S2 and
        // position 1 is P2. A base of 0 means no spectator positions, and without that check each
        // position would read as one.
        if (s.spectator_base > 0 && position >= s.spectator_base)
            std::snprintf(where, sizeof where,
                          "They are watching from S%d; you would move there and they would take your seat.",
                          position - s.spectator_base + 1);
        else
            std::snprintf(where, sizeof where, "They are in P%d; you would move there.", position + 1);
        lb_colored(th.text_dim, where);
    }
    if (ImGui::Button("Swap", ImVec2(120.0f, 0.0f))) {
        if (t->answer_swap) t->answer_swap(t->user, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep my seat", ImVec2(140.0f, 0.0f))) {
        if (t->answer_swap) t->answer_swap(t->user, 0);
        // Starts the quiet period: further requests are refused unasked for 30 seconds, and
        // rm_seats shows the countdown.
        s_swap_decline_until = ImGui::GetTime() + 30.0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void rm_rom_modal(LauncherModel* m, const LauncherTheme& th, const LobbySnapshot& s) {
    // Once the copy is no longer needed the dismissal is forgotten, so a later need asks again.
    if (!s.need_game_copy) s_lobby_rom_dismissed = false;
    // The popup steps aside while the file picker is open and comes back afterwards if a copy is
    // still needed.
    const bool want = s.need_game_copy && !s_lobby_rom_dismissed && !g_picker.open;
    if (!np_begin_modal("Game ROM needed", want)) return;
    const char* title = lb_text_or(m->title, "this game");
    const char* noun = lb_text_or(m->media_word, "ROM");
    char text[512];
    std::snprintf(text, sizeof text,
                  "Every player runs the match from their own copy of %s. Select your %s so the match can start.",
                  title, noun);
    lb_wrapped(th.text, text, 520.0f);
    const char* path = launcher_model_rom_path(m);
    // A path while a copy is still needed means the chosen file was not accepted, so its name is
    // shown. A path without a file name part, such as one ending in a separator, gives no line.
    if (path && *path) {
        const std::string file = std::filesystem::path(path).filename().string();
        if (!file.empty()) {
            ImGui::Spacing();
            std::snprintf(text, sizeof text, "%s is not a recognized copy of %s.", file.c_str(), title);
            lb_wrapped(th.warn, text, 520.0f);
        }
    }
    ImGui::Spacing();
    // The buffer is reused for each text here; every one is drawn before the next overwrites it.
    std::snprintf(text, sizeof text, "Select %s…", noun);
    if (ImGui::Button(text, ImVec2(180.0f, 0.0f))) lobby_pick_game_rom(m);
    ImGui::SameLine();
    if (ImGui::Button("Later", ImVec2(120.0f, 0.0f))) {
        s_lobby_rom_dismissed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// One frame of the room. The host's table is pumped and fed first, then the room is read into a
// snapshot, and the containers and popups draw from that one snapshot so that they agree with each
// other.
void draw_lobby(LauncherModel* m, const LauncherTheme* theme) {
    if (!np_available(m) || !theme) return;
    const LauncherTheme& th = *theme;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    np_display_size_combo(m, "Your display##netplay_view");
    // Runs ahead of the queries below, so that whatever it brings in is seen in the same frame.
    if (t->pump) t->pump(t->user);
    np_ingest_last_error(m, t);
    if (t->set_card_offer && rm_psx(m)) t->set_card_offer(t->user, np_local_memcard_has_card(m), -1);
    // There is no ready button: readiness is sent each frame from whether the game can be
    // launched, so it follows a change of the game copy by itself.
    if (t->set_local_ready) t->set_local_ready(t->user, launcher_model_can_launch(m) ? 1 : 0);
    if (t->launch_ready && t->launch_ready(t->user) != 0) np_try_launch(m);
    // A table that cannot say whether it is in a lobby leaves the answer to the model's own LAN
    // flag.
    const bool in_room = t->in_lobby ? t->in_lobby(t->user) != 0 : m->np_in_lan_lobby;
    if (!in_room) {
        lb_colored(th.text_dim, "Leaving lobby…");
        return;
    }
    LobbySnapshot s;
    np_lobby_snapshot(m, t, &s);

    const float w = ImGui::GetContentRegionAvail().x;
    // The wide layout fills the width exactly: seats take w - 400, the gap 20 and the chat 380. At
    // the limit of 920 the seats still get 520 pixels.
    const bool wide = w >= 920.0f;
    if (wide) {
        begin_container("lobby_seats", ImVec2(w - 400.0f, 0.0f), 0);
        rm_seats(m, th, t, s);
        ImGui::EndChild();
        // begin_container leaves a style colour pushed besides the open child, so both have to be
        // undone before the next container.
        ImGui::PopStyleColor();
        ImGui::SameLine(0.0f, 20.0f);
        begin_container("lobby_side", ImVec2(380.0f, 0.0f), 0);
    } else {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        // In a narrow window the seats grow with their contents and the chat follows below at a
        // fixed height of 320.
        launcher_compat_begin_child_auto_y("lobby_seats", w, false);
        rm_seats(m, th, t, s);
        launcher_compat_end_child_auto_y();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0.0f, 12.0f));
        begin_container("lobby_side", ImVec2(w, 320.0f), 0);
    }
    rm_side(m, th, t);
    // Closes the side container opened by either branch above.
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // The popups come after both children are closed, so they belong to the surrounding window in
    // the wide and the narrow layout alike.
    draw_lobby_settings_popup(m, th, t, s.local_is_host);
    rm_swap_modal(th, t, s);
    rm_rom_modal(m, th, s);
    if (m->mod_provider) {
        draw_lobby_mods_popup(m, th, t, s.local_is_host);
    } else if (m->np_lobby_mods_open) {
        return;
    }
    // The mod files popup waits until the mods popup is closed and the game copy is settled, so
    // the player is not asked about both at once.
    if (!m->np_lobby_mods_open && !s.need_game_copy) draw_lobby_mod_files_popup(m, th, t, s.local_is_host);
}

// Lets the next room ask for a game copy again. The swap quiet period is left alone and runs on
// into the next room.
void np_lobby_room_left() {
    s_lobby_rom_dismissed = false;
}

// These states are file-wide and outlive any single model, so a test must reset them or it
// inherits what the one before left behind.
void np_lobby_reset_for_tests() {
    s_swap_decline_until = 0.0;
    s_lobby_rom_dismissed = false;
    np_lobby_files_reset();
    g_lobby_settings_synced = false;
}
