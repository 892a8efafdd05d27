// The lobby room's footer: leaving, the settings and mods popups, and the host's PLAY, which
// settles the input delay and prediction from the players' latency and starts the match.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_view.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_lobby.h"
#include "launcher/netplay_lobby_internal.h"
#include "launcher/netplay_view.h"

using namespace netplay_lobby_internal;

namespace {

// Also used to centre the waiting text, so it lines up with the buttons beside it.
constexpr float k_lf_button_h = 46.0f;

// With rollback: the delay for a highest round trip below `below_ms`; above the last, k_rollback_top.
struct DelayStep {
    // The bound is exclusive: 49 ms gives 4 frames and 50 ms already gives 5.
    int below_ms;
    int frames;
};
// Must stay in ascending order, because the search takes the first step that fits.
constexpr DelayStep k_rollback_delay[] = {{50, 4}, {80, 5}, {120, 7}, {160, 8}, {200, 9}};
constexpr int k_rollback_top = 10;
// Without rollback the delay covers the round trip in frames of about 33 ms plus a pad.
constexpr int k_sync_frame_ms = 33;
// Added on top of the rounded-up round trip, so even 1 ms gives 1 + 3 = 4 frames.
constexpr int k_sync_pad = 3;
// Used when the highest latency is 0 or less, as when no remote member reported one.
constexpr int k_sync_no_latency = 4;
// Frames of prediction on top of the delay.
constexpr int k_prediction_lead = 4;

// A missing callback counts as "no".
bool lf_call(const RecompLauncherCNetplayCallbacks* t, int (*fn)(void*)) { return fn && fn(t->user) != 0; }

// The first reason PLAY cannot start the match, or null.
const char* lf_play_blocked(const LobbySnapshot& s) {
    // The order decides which reason is shown: an empty room first, then what the host can settle
    // alone, then what depends on the other players. Only the first is returned, so the next
    // appears once it is solved.
    if (s.seated < 2) return "Waiting for another player to join";
    if (s.need_game_copy) return "Select your copy of the game first";
    if (s.local_missing_count > 0) return "Select the files this lobby's mods need first";
    if (s.not_ready_count > 0)
        return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (s.needs_files_count > 0) return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

// The match settings are handed to the table before start_match is called. The delay comes before
// the prediction, which is derived from it.
void lf_start_match(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t) {
    if (t->set_rollback_enabled) t->set_rollback_enabled(t->user, m->np_rollback ? 1 : 0);
    int highest = 0;
    if (t->member_count && t->member_get) {
        const int n = t->member_count(t->user);
        RecompLauncherCNetplayMember r;
        for (int i = 0; i < n; ++i) {
            std::memset(&r, 0, sizeof r);
            // Spectators are not filtered out, so a slow one raises the delay too. If nobody
            // reports a latency, highest stays 0 and both modes settle on 4 frames.
            if (t->member_get(t->user, i, &r) == 0 || r.is_self) continue;
            highest = std::max(highest, static_cast<int>(r.latency_ms));
        }
    }
    // A delay set by hand is neither replaced nor sent here, but the automatic prediction below
    // still builds on it.
    if (!m->np_manual_input_delay && t->set_input_delay) {
        m->np_input_delay = lobby_auto_input_delay(highest, m->np_rollback);
        t->set_input_delay(t->user, m->np_input_delay);
    }
    if (m->np_rollback && !m->np_manual_input_prediction && t->set_input_prediction) {
        m->np_input_prediction = lobby_auto_input_prediction(m->np_input_delay);
        t->set_input_prediction(t->user, m->np_input_prediction);
    }
    if (t->set_mods_ready)
        t->set_mods_ready(t->user, !t->plan_unavailable_count || t->plan_unavailable_count(t->user) == 0 ? 1 : 0);
    // Zero means success here, unlike the yes/no callbacks where nonzero is yes. On failure the
    // player stays in the room with the message, and the settings sent above are not taken back.
    if (!t->start_match || t->start_match(t->user, &m->settings) != 0) {
        safe_copy(m->np_status, "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    m->np_status[0] = '\0';
    if (lf_call(t, t->launch_ready))
        np_try_launch(m);
    else
        safe_copy(m->np_status, "Starting match…");
}

void lf_leave(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t) {
    np_lobby_room_left();
    m->np_in_lan_lobby = false;
    m->np_lobby_settings_open = false;
    m->np_lobby_mods_open = false;
    // Otherwise lb_seat_count could reuse this room's size for the next one when the table gives
    // no answer.
    m->np_room_max_players = 0;
    if (t->leave_lobby) t->leave_lobby(t->user, 0);
    launcher_model_set_view(m, k_view_netplay);
    m->np_list_requested = false;
}

}  // namespace

int lobby_auto_input_delay(int latency_ms, bool rollback) {
    // A negative latency is treated as 0. With rollback, 130 ms passes the steps for 50, 80 and
    // 120 and takes 8 frames from the one for 160.
    const int d = std::max(latency_ms, 0);
    if (rollback) {
        for (const DelayStep& step : k_rollback_delay)
            if (d < step.below_ms) return step.frames;
        return k_rollback_top;
    }
    if (d <= 0) return k_sync_no_latency;
    // Adding 32 before the division rounds up: 100 ms gives 132 / 33 = 4, plus 3 is 7 frames. At
    // 600 ms the sum is 22 and the cap makes it 20.
    return std::min((d + k_sync_frame_ms - 1) / k_sync_frame_ms + k_sync_pad, k_lobby_delay_max);
}

int lobby_auto_input_prediction(int delay) {
    // The delay is raised to at least 2 first, so the result runs from 6 to 16: delay 0 gives 6,
    // delay 4 gives 8, and delay 20 would give 24 but is cut to 16.
    return std::min(std::max(delay, k_lobby_delay_min) + k_prediction_lead, k_lobby_prediction_max);
}

std::string lobby_input_delay_help() {
    // The thresholds and frame counts are typed out in the text, so a change to k_rollback_delay,
    // the pad or the cap has to be repeated here.
    return "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer "
           "RTT (§59/§60 WAN-aware):\n  0–50 ms → 4, 50–80 → 5, 80–120 → 7,\n  "
           "120–160 → 8, 160–200 → 9, 200+ → 10.\nForced TURN floors at 6 (lobby RTT "
           "underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D covers one-way RTT at 60 "
           "Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when "
           "packets arrive late. Too high adds input lag for everyone.";
}

std::string lobby_input_prediction_help() {
    // The 6 in the text is k_lobby_delay_min plus k_prediction_lead and the 16 is
    // k_lobby_prediction_max; nothing updates them if the constants change.
    return "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\n"
           "Tip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the "
           "same relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until "
           "the buffer refills; sustained freezes raise delay.";
}

void draw_lobby_footer(LauncherModel* m, const LauncherTheme* theme, float x, float y, float w) {
    if (!np_available(m) || !theme) return;
    const LauncherTheme& th = *theme;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    LobbySnapshot s;
    // Taken afresh on each draw, so PLAY and its reason follow the table as it stands in this
    // frame.
    np_lobby_snapshot(m, t, &s);
    const bool host = s.local_is_host;

    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    const bool leave = ImGui::Button(launcher_i18n_text("Leave Lobby"), ImVec2(150.0f, k_lf_button_h));
    // Pops the four colours pushed above before the early return below, so leaving keeps ImGui's
    // style stack balanced and the other buttons keep their own colours.
    ImGui::PopStyleColor(4);
    if (leave) {
        lf_leave(m, t);
        // The snapshot describes the room just left, so nothing more is drawn from it.
        return;
    }

    ImGui::SetCursorScreenPos(ImVec2(x + 160.0f, y));
    if (ImGui::Button(launcher_i18n_text(host ? "Settings" : "Room Info"), ImVec2(130.0f, k_lf_button_h))) {
        // Cleared on opening so the popup reads the match settings again and does not show those
        // of an earlier visit.
        g_lobby_settings_synced = false;
        m->np_lobby_settings_open = true;
    }
    if (launcher_compat_item_hovered_normal())
        ImGui::SetTooltip("%s", host ? "Room address, match settings, and the mod plan"
                                     : "Room address and the settings the host chose");
    if (m->mod_provider) {
        // The offsets follow the button widths with gaps of 10: 150 + 10 = 160, then 160 + 130 +
        // 10 = 300.
        ImGui::SetCursorScreenPos(ImVec2(x + 300.0f, y));
        if (ImGui::Button(launcher_i18n_text(host ? "Mods" : "View Mods"), ImVec2(130.0f, k_lf_button_h)))
            m->np_lobby_mods_open = true;
        if (launcher_compat_item_hovered_normal())
            ImGui::SetTooltip("%s", host ? "Pick the mods everyone in this lobby will run"
                                         : "See the mods the host has enabled for this lobby");
    }

    ImGui::SetCursorScreenPos(ImVec2(x + w - 210.0f, y));
    if (host) {
        const char* blocked = lf_play_blocked(s);
        if (neon_cta("##lobby_play", launcher_i18n_text("PLAY"), ImVec2(210.0f, k_lf_button_h), !blocked, true))
            lf_start_match(m, t);
        // ImGui reports no hover on a disabled item without this flag, and the reason is needed
        // exactly when PLAY is disabled.
        if (blocked && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", blocked);
    } else if (s.need_game_copy) {
        char label[96];
        std::snprintf(label, sizeof label, "Select %s…", lb_text_or(m->media_word, "ROM"));
        if (neon_cta("##lobby_select_rom", label, ImVec2(210.0f, k_lf_button_h), true, false)) lobby_pick_game_rom(m);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("The match cannot start until you select your copy of the game.");
    } else {
        const char* wait = "Waiting for the host to start…";
        // Centres the line on the button height: a 16 pixel line starts (46 - 16) / 2 = 15 below
        // y.
        ImGui::SetCursorScreenPos(ImVec2(x + w - 210.0f, y + (k_lf_button_h - ImGui::GetTextLineHeight()) * 0.5f));
        lb_colored(th.text_dim, wait);
    }
}
