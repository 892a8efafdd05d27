/*
 * Draws the popups for the player name and sign-in, for ignored and blocked players and for
 * message reports, together with the player context menu that leads to the last two. Whether a
 * dialog is open is a flag in LauncherModel: the menu or other code sets it, np_begin_modal turns
 * it into an ImGui popup, and the button actions clear it. Saving a name and sending a report go
 * through the host's callback table, where optional slots are tested before use. A refused action
 * leaves its message in the model, and the dialog stays open to show it.
 */
#include "launcher/netplay_modals.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_view.h"
#include "launcher/recomp_emoji.h"
#include "launcher/recomp_moderation.h"

// np_report_reason in the model is an index into this table. The first string is the code sent to
// the host and the second is what the player sees. The bounds 0 to 6 in np_report_send and the
// loop in the report dialog depend on there being seven entries.
const NetplayReportReason kReasons[7] = {
    {"harassment", "Harassment"},
    {"hate_speech", "Hate speech"},
    {"threats", "Threats"},
    {"sexual_content", "Sexual content"},
    {"spam", "Spam"},
    {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

namespace {

// Shared by both refusals in np_player_name_save, the one from name_rejected and the one from
// display_name_submit, so the player sees the same text for either.
constexpr const char* k_name_refused = "That name can't be used. Please pick another one.";

ImVec4 col(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const char* text_or(const char* text, const char* fallback) { return text && *text ? text : fallback; }

// ImGui takes the wrap position in window coordinates, so the cursor's X is added to make `width`
// count from where the text starts. The text is drawn unformatted because it can come from the
// host, and a percent sign in it must stay literal.
void wrapped(const LauncherColor& c, const char* text, float width) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::PushStyleColor(ImGuiCol_Text, col(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

void dim(const LauncherTheme& th, const char* text) { ImGui::TextColored(col(th.text_dim), "%s", text); }

// A name in display form, in one colour.
void display_name(const LauncherColor& c, const char* name, size_t capacity) {
    char shown[128];
    // The capacity can only shorten the name: 96 limits it to 96 bytes, and anything above 128 is
    // held to the size of the buffer.
    emoji_display(name, shown, capacity < sizeof shown ? capacity : sizeof shown);
    ImGui::TextColored(col(c), "%s", shown);
}

// The code below treats 1 as waiting for the browser, 2 as signed in and 3 as a failed attempt. A
// host without this slot counts as 0, signed out. The netplay table is used unchecked, so callers
// test np_available first.
int sign_in_state(const LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    return t->signin_state ? t->signin_state(t->user) : 0;
}

bool signed_in(const LauncherModel* m) { return np_available(m) && sign_in_state(m) == 2; }

}  // namespace

// A true result means the caller draws the content and must end with ImGui::EndPopup; after false
// it must do neither. `open` is the model's flag and is passed every frame, and OpenPopup is
// called only while the popup is not open yet.
bool np_begin_modal(const char* title, bool open, float width, bool* close) {
    if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5 centres the window itself on the middle of the viewport. It applies only
    // when the popup appears, so a player can move it afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // A positive width is fixed and the height of 0 fits the content. Without a width the flag
    // below lets the window size itself in both directions.
    if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoSavedSettings | (width > 0.0f ? 0 : ImGuiWindowFlags_AlwaysAutoResize);
    if (!ImGui::BeginPopupModal(title, close, flags)) return false;
    // The flag was cleared while the popup was still up, so it is closed here. BeginPopupModal has
    // already succeeded, so EndPopup is needed even though nothing is drawn.
    if (!open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

namespace {

// Draws the account part above the name field. Every path ends with the caption for the input that
// draw_netplay_player_modal draws next: "Display name" when signed in, "Player name" otherwise.
void sign_in_block(LauncherModel* m, const LauncherTheme& th) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    const int state = sign_in_state(m);
    if (state == 2) {
        dim(th, "Signed in as");
        const char* name = t->signed_in_name ? t->signed_in_name(t->user) : nullptr;
        display_name(th.ok, text_or(name, "Signed in"), 128);
        const char* handle = t->account_handle ? t->account_handle(t->user) : nullptr;
        if (handle && *handle) ImGui::TextColored(col(th.text_dim), "@%s", handle);
        if (ImGui::Button("Sign out", ImVec2(120, 0))) {
            if (t->sign_out) t->sign_out(t->user);
            m->np_name_error[0] = '\0';
        }
        ImGui::Separator();
        dim(th, "Display name (other players see this)");
        return;
    }
    // No button is offered while a sign-in is pending, so a second one cannot be started from
    // here.
    if (state == 1) {
        ImGui::TextColored(col(th.highlight), "%s", "Waiting for Discord…");
        wrapped(th.text_dim, "Finish signing in on the page that opened in your browser, then come back here.", 360);
    } else {
        wrapped(th.text_dim,
                "Sign in with Discord so your name is yours across sessions. Online play requires sign-in; LAN does not.",
                360);
        if (ImGui::Button("Sign in with Discord", ImVec2(200, 0))) {
            // A nonzero result is a failure. Its reason goes into np_name_error, which the dialog
            // shows below the name field until the player edits the name.
            if (t->signin_start && t->signin_start(t->user) != 0) {
                const char* why = t->signin_error ? t->signin_error(t->user) : nullptr;
                safe_copy(m->np_name_error, text_or(why, "Could not start the sign-in."));
            } else {
                m->np_name_error[0] = '\0';
            }
        }
        if (state == 3) {
            const char* why = t->signin_error ? t->signin_error(t->user) : nullptr;
            if (why && *why) wrapped(th.warn, why, 360);
        }
    }
    ImGui::Separator();
    dim(th, "Player name");
}

}  // namespace

// The account's name wins while signed in; if it is null or empty, the locally stored name is
// used. The result is a borrowed pointer and not a copy, so code that keeps the name copies it.
const char* np_effective_name(const LauncherModel* m) {
    if (!m) return "";
    if (signed_in(m) && m->netplay->signed_in_name) {
        const char* name = m->netplay->signed_in_name(m->netplay->user);
        if (name && *name) return name;
    }
    return m->netplay_player_name;
}

void np_player_name_cancel(LauncherModel* m) {
    if (!m) return;
    // Throws away what was typed. Since the field now holds the name in effect, an empty field
    // below means that the player has no name at all.
    safe_copy(m->np_name_edit, np_effective_name(m));
    m->np_name_error[0] = '\0';
    m->np_name_modal_open = false;
    if (!m->np_name_edit[0]) {
        // No name at all: back to the dashboard, and the netplay view may ask again next time.
        m->np_name_prompted = false;
        launcher_model_set_view(m, k_view_dashboard);
    }
}

// Returns true only when the name was accepted and the dialog may close. An empty name or
// unavailable netplay returns false without a message. The name_rejected check comes first, so a
// name it refuses is neither submitted nor stored.
bool np_player_name_save(LauncherModel* m) {
    if (!np_available(m) || !m->np_name_edit[0]) return false;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    if (t->name_rejected && t->name_rejected(t->user, m->np_name_edit) != 0) {
        safe_copy(m->np_name_error, k_name_refused);
        return false;
    }
    if (signed_in(m)) {
        // A signed-in player's new name goes only to the host. netplay_player_name is left alone,
        // so the local name is still there after signing out.
        if (t->display_name_submit && t->display_name_submit(t->user, m->np_name_edit) != 0) {
            safe_copy(m->np_name_error, k_name_refused);
            return false;
        }
        if (t->set_player_name) t->set_player_name(t->user, m->np_name_edit);
    } else {
        // Built before the name is overwritten, since np_effective_name reads the stored one. The
        // buffer has the size of the lobby name field, so a long name is cut the same way in both
        // and still compares equal. When Ann becomes Bob, "Ann's Lobby" turns into "Bob's Lobby",
        // while "Friday night" stays.
        char old_default[sizeof m->np_host_lobby_name];
        std::snprintf(old_default, sizeof old_default, "%s's Lobby", np_effective_name(m));
        // A lobby still named after the old name follows the new one; a name set by hand stays.
        const bool follows = !m->np_host_lobby_name[0] || std::strcmp(m->np_host_lobby_name, old_default) == 0;
        safe_copy(m->netplay_player_name, m->np_name_edit);
        if (follows)
            std::snprintf(m->np_host_lobby_name, sizeof m->np_host_lobby_name, "%s's Lobby", np_effective_name(m));
        if (t->set_player_name) t->set_player_name(t->user, m->netplay_player_name);
    }
    m->np_name_modal_open = false;
    m->np_name_error[0] = '\0';
    return true;
}

void draw_netplay_player_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!np_available(m)) return;
    if (!np_begin_modal("Player Name", m->np_name_modal_open)) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // The account part needs a host that reports its sign-in state and says sign-in is available.
    // Otherwise only the plain caption is drawn.
    if (t->signin_state && t->signin_available && t->signin_available(t->user) != 0)
        sign_in_block(m, th);
    else
        dim(th, "Player name");
    ImGui::SetNextItemWidth(320);
    const bool enter = ImGui::InputText("##player_name", m->np_name_edit, sizeof m->np_name_edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    // An edit removes the old refusal at once, as it was about a different text.
    if (ImGui::IsItemEdited())
        m->np_name_error[0] = '\0';
    else if (m->np_name_error[0])
        wrapped(th.warn, m->np_name_error, 320);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        np_player_name_cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool empty = !m->np_name_edit[0];
    ImGui::BeginDisabled(empty);
    // Enter comes from the input field, which is outside the disabled block, so it needs its own
    // test for an empty name.
    const bool save = ImGui::Button("Save", ImVec2(120, 0)) || (enter && !empty);
    ImGui::EndDisabled();
    // When the name is refused the popup stays open, and the message appears in the next frame.
    if (save && np_player_name_save(m)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Must be called right after drawing the item it belongs to, because BeginPopupContextItem
// attaches to the last item. The popup id is the same for each player, so rows in a list need
// their own ImGui id scope.
void np_player_menu(LauncherModel* m, const LauncherTheme& th, const char* account_id, const char* name,
                    const char* message_id) {
    if (!np_available(m) || m->np_mode != 2) return;
    if (!ImGui::BeginPopupContextItem("##player_menu")) return;
    display_name(th.text_dim, text_or(name, "Player"), 96);
    ImGui::Separator();
    if (!account_id || !*account_id) {
        dim(th, "Signed-out players cannot be ignored:");
        dim(th, "there is no account to remember.");
        ImGui::EndPopup();
        return;
    }
    // 0 is neither, 1 is ignored and 2 is blocked. Blocking includes ignoring, so at 2 the Ignore
    // entry is ticked but disabled; at 0 and 1 it switches between the two.
    const int level = recomp_moderation_level(account_id);
    if (ImGui::MenuItem("Ignore Player", nullptr, level != 0, level != 2))
        recomp_moderation_set(account_id, name, level == 0 ? 1 : 0);
    // ImGui reports no hover on a disabled item by default. The flag is needed so the tooltip can
    // explain why Ignore is greyed out for a blocked player.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", level == 2 ? "Already blocked, which includes this"
                                           : "Hide their chat. They can still be in your lobby.");
    // Unblocking goes straight to 0, so a player who was ignored before being blocked does not
    // return to ignored.
    if (ImGui::MenuItem("Block Player", nullptr, level == 2))
        recomp_moderation_set(account_id, name, level == 2 ? 0 : 2);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", "Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
    if (message_id && *message_id && m->netplay->report_message) {
        ImGui::Separator();
        if (ImGui::MenuItem("Report Message...")) {
            // The dialog outlives this call, so the id and name are copied into the model. Reason,
            // note and error are reset so that nothing from an earlier report carries over.
            safe_copy(m->np_report_message_id, message_id);
            safe_copy(m->np_report_target, text_or(name, "Player"));
            m->np_report_reason = 0;
            m->np_report_note[0] = '\0';
            m->np_report_error[0] = '\0';
            m->np_report_open = true;
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s",
                              "Send this line to the server's moderation queue. The server records what IT "
                              "relayed, not text from here.");
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Moderation list...")) m->np_moderation_open = true;
    ImGui::EndPopup();
}

bool np_report_send(LauncherModel* m) {
    if (!np_available(m) || !m->netplay->report_message || !m->np_report_message_id[0]) return false;
    // The reason indexes kReasons below, so a value outside the table falls back to the first
    // entry. The dialog does the same before reading a label, but this function can also be called
    // without it.
    if (m->np_report_reason < 0 || m->np_report_reason > 6) m->np_report_reason = 0;
    // The callback takes a list of message ids with a count; a report from this dialog holds
    // exactly one.
    const char* ids[1] = {m->np_report_message_id};
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // On failure the flag, reason and note stay as they are, so the player can try again without
    // retyping.
    if (t->report_message(t->user, ids, 1, kReasons[m->np_report_reason].code, m->np_report_note) != 0) {
        safe_copy(m->np_report_error, "Could not send the report. Are you still connected?");
        return false;
    }
    m->np_report_open = false;
    safe_copy(m->np_status, "Report sent to the moderation queue.");
    return true;
}

void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!np_available(m)) return;
    if (!np_begin_modal("Report Message", m->np_report_open, 520)) return;
    dim(th, "Reporting a message from");
    ImGui::SameLine(0, 5);
    display_name(th.text, m->np_report_target, 96);
    dim(th, "Reason");
    if (m->np_report_reason < 0 || m->np_report_reason > 6) m->np_report_reason = 0;
    ImGui::SetNextItemWidth(260);
    if (ImGui::BeginCombo("##report_reason", kReasons[m->np_report_reason].label)) {
        for (int i = 0; i < 7; ++i)
            if (ImGui::Selectable(kReasons[i].label, i == m->np_report_reason)) m->np_report_reason = i;
        ImGui::EndCombo();
    }
    dim(th, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", m->np_report_note,
                             sizeof m->np_report_note);
    wrapped(th.text_dim,
            "The server already has the message and records its own copy, along with a little of the conversation "
            "around it. Nothing is sent from here except the reason and your note.",
            460);
    if (m->np_report_error[0]) ImGui::TextColored(col(th.warn), "%s", m->np_report_error);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        m->np_report_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // The same conditions np_report_send checks, so the button is greyed out where a click would
    // do nothing.
    const bool can_send = m->netplay->report_message && m->np_report_message_id[0];
    ImGui::BeginDisabled(!can_send);
    if (ImGui::Button("Send Report", ImVec2(150, 0)) && np_report_send(m)) ImGui::CloseCurrentPopup();
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

void draw_netplay_moderation_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!np_available(m)) return;
    if (!np_begin_modal("Ignored & Blocked", m->np_moderation_open)) return;
    const int n = recomp_moderation_count();
    if (n == 0) dim(th, "Nobody is ignored or blocked.");
    for (int i = 0; i < n; ++i) {
        char id[40], label[64];
        int level = 0;
        // An entry that cannot be read is skipped before PushID, which keeps the id stack
        // balanced.
        if (!recomp_moderation_get(i, id, sizeof id, label, sizeof label, &level)) continue;
        // Every row has a button labelled "Remove", so the index is what tells them apart for
        // ImGui.
        ImGui::PushID(i);
        display_name(th.text, text_or(label, id), 96);
        ImGui::SameLine();
        dim(th, level == 2 ? "(blocked)" : "(ignored)");
        ImGui::SameLine();
        const bool remove = ImGui::SmallButton("Remove");
        ImGui::PopID();
        // Handled after PopID, so leaving the loop does not leave an id on the stack. `id` is a
        // local copy and does not depend on the entry being removed.
        if (remove) {
            recomp_moderation_set(id, nullptr, 0);
            break;  // the list changed under the loop
        }
    }
    if (ImGui::Button("Close", ImVec2(120, 0))) {
        m->np_moderation_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Can be called every frame: each dialog checks its own flag and draws nothing while that is
// clear.
void draw_netplay_people_modals(LauncherModel* m, const LauncherTheme& theme) {
    draw_netplay_player_modal(m, theme);
    draw_netplay_moderation_modal(m, theme);
    draw_netplay_report_modal(m, theme);
}
