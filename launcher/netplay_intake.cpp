/*
 * Turns the netplay host's error codes into sentences in the launcher model and keeps the host's
 * copy of the block list up to date. An error is copied, worded, and only then cleared at the
 * host. Name refusals reopen the popup where the name was typed, and the other codes end in the
 * status line. The block list is compared with the one sent last, which is held in statics shared
 * by all callers, so both entry points can be called on each frame at little cost.
 */
#include "launcher/netplay_intake.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/recomp_moderation.h"

namespace {

struct ErrorText {
    const char* code;
    const char* text;
};

// The codes after the relay errors, in the order they are matched.
constexpr ErrorText k_error_texts[] = {
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy velgarde main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// The status line, cut at its end when the text is longer.
void set_status(LauncherModel* m, const char* text, const char* more = "") {
    const std::string line = std::string(text) + more;
    // One byte is kept for the terminator. With a 160-byte status field, a text of 159 characters
    // fits whole and one of 170 keeps its first 159.
    const size_t n = line.size() < sizeof m->np_status ? line.size() : sizeof m->np_status - 1;
    std::memcpy(m->np_status, line.data(), n);
    m->np_status[n] = '\0';
}

// Tries the codes from the most specific handling to the least and stops at the first exact match.
// Matching is case-sensitive, and an unknown code is shown as it came, so it is never lost.
void word_code(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t, const char* code) {
    if (std::strcmp(code, "name_rejected") == 0) {
        std::snprintf(m->np_name_error, sizeof m->np_name_error, "%s",
                      "That name can't be used. Please pick another one.");
        // The refused name is emptied as well, so it can't be used again unchanged.
        m->netplay_player_name[0] = '\0';
        m->np_name_modal_open = true;
        m->np_name_prompted = true;
        return;
    }
    if (std::strcmp(code, "lobby_name_rejected") == 0) {
        std::snprintf(m->np_host_name_error, sizeof m->np_host_name_error, "%s",
                      "That lobby name can't be used. Please rename the lobby.");
        m->np_host_modal_open = true;
        return;
    }
    if (std::strcmp(code, "password_invalid") == 0)
        return set_status(m, "That password can't be used. Use a shorter one without control characters.");
    if (std::strcmp(code, "need_players") == 0) return set_status(m, "Need two players before starting.");
    if (std::strcmp(code, "missing_endpoints") == 0)
        return set_status(m, "Peer connection info missing — have guests rejoin, then retry Play.");
    // The hint is asked for only once the codes above are ruled out, and a nonzero answer is
    // reduced to 1. A missing slot counts as 0.
    const int hint = t->relay_hint && t->relay_hint(t->user, 0) != 0 ? 1 : 0;
    // Null means that the code isn't a relay error, and the search goes on in the table.
    if (const char* relay = launcher_model_relay_error_text(code, hint)) return set_status(m, relay);
    for (const ErrorText& e : k_error_texts)
        if (std::strcmp(code, e.code) == 0) return set_status(m, e.text);
    if (std::strcmp(code, "cooldown") == 0) {
        // The matchmaker's own words are preferred; null or empty text falls back to a fixed
        // phrase.
        const char* why = t->automatch_message ? t->automatch_message(t->user) : nullptr;
        return set_status(m, "Matchmaking: ", why && *why ? why : "Cooldown For Declining");
    }
    set_status(m, "Lobby error: ", code);
}

}  // namespace

void np_ingest_last_error(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t) {
    if (!m || !m->netplay_offered || !t || !t->last_error) return;
    const char* answer = t->last_error(t->user);
    if (!answer || !*answer) return;
    // The host may reuse its buffer once it is called again.
    char code[160];
    std::snprintf(code, sizeof code, "%s", answer);
    word_code(m, t, code);
    // Cleared last, after the wording. Without this slot the same code is worded again on the next
    // call.
    if (t->clear_last_error) t->clear_last_error(t->user);
}

void np_push_blocks(LauncherModel* m) {
    static bool s_was_connected = false;
    // The list as last sent. The local buffer takes its size from this one, so the whole-array
    // copy below always matches.
    static char s_last[10496] = "";
    if (!np_available(m) || !m->netplay->set_block_list) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    char list[sizeof s_last];
    recomp_moderation_blocked_list(list, sizeof list);
    if (!t->is_connected || t->is_connected(t->user) == 0) {
        // Forgetting the connection makes the next one send the list even if it hasn't changed.
        s_was_connected = false;
        return;
    }
    // An empty list is compared like any other, so removing the last block is sent too.
    if (s_was_connected && std::strcmp(s_last, list) == 0) return;
    s_was_connected = true;
    std::memcpy(s_last, list, sizeof s_last);
    t->set_block_list(t->user, list);
}
