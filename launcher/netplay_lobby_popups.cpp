// The lobby room's "Lobby Settings" popup (how others reach the room, the match settings) and its
// "Lobby Mods" popup (the host picks the lobby's mods, a guest sees the host's plan and fetches
// what is missing).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_lobby.h"
#include "launcher/netplay_lobby_internal.h"
#include "launcher/netplay_modals.h"
#include "launcher/netplay_view.h"

using namespace netplay_lobby_internal;

// Set once the host's popup has taken the delay, prediction and rollback from the callbacks, so
// later frames leave the host's edits alone. It is visible outside this file so that it can be
// cleared from there, which makes the next frame of the host's popup read the values again.
bool g_lobby_settings_synced = false;

namespace {

// The button is there to be hovered, and a press does nothing. Its tip shows at once, without the
// delay of lp_tooltip_wrapped. AllowWhenDisabled is needed because a guest sees the settings
// inside a disabled scope and must still be able to read the help.
void lp_help_button(const char* id, const std::string& tip) {
    const float h = ImGui::GetFrameHeight();
    ImGui::Button(id, ImVec2(h, h));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
        ImGui::TextUnformatted(tip.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// Speaks for the item drawn just before the call, so it must follow that item directly; anything
// drawn in between would take over the tooltip.
void lp_tooltip_wrapped(const char* tip) {
    if (!launcher_compat_item_hovered_normal(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
    ImGui::TextUnformatted(tip);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// A callback that is absent leaves the model's value in place, but delay and prediction are
// clamped either way, so an answer of 25 for the delay is stored as 20 and one of 40 for the
// prediction as 16. `t` itself must not be null.
void lp_sync(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t) {
    const int delay = t->input_delay ? t->input_delay(t->user) : m->np_input_delay;
    m->np_input_delay = std::clamp(delay, k_lobby_delay_min, k_lobby_delay_max);
    const int prediction = t->input_prediction ? t->input_prediction(t->user) : m->np_input_prediction;
    m->np_input_prediction = std::clamp(prediction, k_lobby_delay_min, k_lobby_prediction_max);
    if (t->rollback_enabled) m->np_rollback = t->rollback_enabled(t->user) != 0;
}

// Draws nothing when one of the three reading callbacks is absent or the host offers no type. The
// setter is optional: without it the list opens, but a choice has no effect.
void lp_connection_type(const RecompLauncherCNetplayCallbacks* t) {
    if (!t->connection_type_count || !t->connection_type_get || !t->connection_type_current) return;
    const int n = t->connection_type_count(t->user);
    if (n <= 0) return;
    const int current = t->connection_type_current(t->user);
    // Kept when no offered id equals the current one, for example a current id of 9 with the types
    // 1 and 2. It is a string, not a pointer, because the loop goes on calling the host after the
    // match.
    std::string preview = "Unsupported connection type";
    for (int i = 0; i < n; ++i) {
        i32 id = 0;
        const char* label = t->connection_type_get(t->user, i, &id);
        if (label && id == current) preview = label;
    }
    if (!ImGui::BeginCombo("Connection type", preview.c_str())) return;
    for (int i = 0; i < n; ++i) {
        i32 id = 0;
        const char* label = t->connection_type_get(t->user, i, &id);
        if (!label) continue;
        const std::string item = label;  // the host's text lives only until its next call
        // The index is the id scope, so two types with the same label remain separate items.
        ImGui::PushID(i);
        if (ImGui::Selectable(item.c_str(), id == current) && t->set_connection_type) t->set_connection_type(t->user, id);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// An integer field over `value`, limited to lo..hi and sent on change and again when left.
void lp_frames_field(const char* id, int* value, int lo, int hi, void (*send)(void*, int), void* user) {
    ImGui::SetNextItemWidth(140.0f);
    // InputInt reports each edit, not just the finished number. Typing 25 into the delay field
    // sends 2 after the first digit and 20, the clamped 25, after the second.
    if (ImGui::InputInt(id, value, 1)) {
        *value = std::clamp(*value, lo, hi);
        if (send) send(user, *value);
    }
    // Leaving the field sends the value once more, so the host ends up with the final one even if
    // nothing changed in this last frame.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        *value = std::clamp(*value, lo, hi);
        if (send) send(user, *value);
    }
}

// The caller wraps all of this in a disabled scope for a guest, so nothing here asks who is
// looking. It expects the model to be synced before the call, as the widgets edit the model's
// values in place.
void lp_match_settings(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t) {
    lp_connection_type(t);

    ImGui::TextUnformatted("Manual Input Delay");
    ImGui::SameLine();
    lb_colored(th.text_dim, "(frames)");
    // The checkbox changes the model alone. It is the frame field beside it that tells the host a
    // value, while the box decides whether that field can be edited.
    ImGui::Checkbox("##manual_input_delay", &m->np_manual_input_delay);
    lp_tooltip_wrapped(
        "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\nOn: "
        "use the frame value to the right for every player.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!m->np_manual_input_delay);
    lp_frames_field("##lobby_input_delay", &m->np_input_delay, k_lobby_delay_min, k_lobby_delay_max, t->set_input_delay,
                    t->user);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Placed after EndDisabled, so the host's help button stays live while the field before it is
    // locked.
    lp_help_button("?##input_delay_help", lobby_input_delay_help());
    ImGui::Spacing();

    ImGui::TextUnformatted("Manual Input Prediction");
    ImGui::SameLine();
    lb_colored(th.text_dim, "(frames)");
    // Two scopes are nested: without rollback the whole row is locked, and with it the field still
    // waits for its checkbox. ImGui does not let an inner scope enable what an outer one has
    // disabled, so the manual box cannot unlock the field alone.
    ImGui::BeginDisabled(!m->np_rollback);
    ImGui::Checkbox("##manual_input_prediction", &m->np_manual_input_prediction);
    lp_tooltip_wrapped(
        "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value "
        "to the right.\n\nLocked when Disable Rollback is on (delay-sync).");
    ImGui::SameLine();
    ImGui::BeginDisabled(!m->np_manual_input_prediction);
    lp_frames_field("##lobby_input_prediction", &m->np_input_prediction, k_lobby_delay_min, k_lobby_prediction_max,
                    t->set_input_prediction, t->user);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::SameLine();
    lp_help_button("?##input_prediction_help", lobby_input_prediction_help());
    ImGui::Spacing();

    if (launcher_model_multitap_analog_available(m)) {
        // The netplay host's answer comes before the stored setting and is read again each frame,
        // so the box follows a change made elsewhere.
        bool on = t->multitap_analog ? t->multitap_analog(t->user) != 0 : m->settings.multitap_analog != 0;
        if (ImGui::Checkbox("Multitap analog (hack)", &on)) {
            // Both places are written: the setting serves as the source when the callback for
            // reading is absent, and the netplay host needs the value for the match.
            m->settings.multitap_analog = on ? 1 : 0;
            if (t->set_multitap_analog) t->set_multitap_analog(t->user, on ? 1 : 0);
        }
        lp_tooltip_wrapped(
            "Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off = "
            "faithful digital taps. Peers apply the host setting at launch.");
        ImGui::Spacing();
    }
}

// ---- Lobby Mods ----

const RecompLauncherCModProvider* lp_provider(const LauncherModel* m) {
    // The model holds the provider as an untyped pointer. It is used without a null check by the
    // two lists, which rely on draw_lobby_mods_popup having returned early when there is none.
    return static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
}

void lp_host_mods(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t) {
    const RecompLauncherCModProvider* p = lp_provider(m);
    const int count = p->feature_count ? p->feature_count(p->user) : 0;
    lb_wrapped(th.text_dim, "Everyone in this lobby runs the mods you pick here.", 520.0f);
    ImGui::Spacing();
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520.0f, 300.0f), true);
    // One feature and one option serve all rows. Each is zeroed before it is filled, so a field
    // the provider leaves alone does not show the value of the row before.
    auto f = std::make_unique<RecompLauncherCModFeature>();
    auto option = std::make_unique<RecompLauncherCModOption>();
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        std::memset(f.get(), 0, sizeof *f);
        // A feature that cannot be read or is not to be listed is skipped without being counted,
        // so a list of nothing but such features falls through to the message at the end.
        if (!p->feature_get || p->feature_get(p->user, i, f.get()) == 0 || !launcher_mod_feature_listed(p, f.get()))
            continue;
        ++listed;
        // Two scopes, because two packages may use the same feature id. Their order is part of the
        // checkbox's ImGui id.
        ImGui::PushID(f->package_id);
        ImGui::PushID(f->feature_id);
        // A copy for this frame only. The state is read from the provider again in the next one,
        // so a change the provider refuses shows as undone without further work.
        bool on = f->enabled != 0;
        if (ImGui::Checkbox("##en", &on)) {
            if (p->feature_enable && p->feature_enable(p->user, f->package_id, f->feature_id, on ? 1 : 0) != 0) {
                // The netplay layer is told only after the provider has accepted the change. The
                // question about missing files comes after that, and only when the feature was
                // switched on.
                if (t->mods_changed) t->mods_changed(t->user);
                if (on) prompt_missing_mod_resources(m, f->package_id, f->feature_id, 0);
            } else {
                mod_note_error(m);
            }
        }
        if (f->has_diagnostic) {
            ImGui::SameLine();
            lb_colored(th.warn, "!");
            if (f->diagnostic[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f->diagnostic);
        }
        ImGui::SameLine();
        ImGui::TextUnformatted(f->feature_name);
        if (f->package_name[0] || f->package_version[0]) {
            ImGui::SameLine();
            ImGui::TextColored(lb_col(th.text_dim), "(%s %s)", lb_text_or(f->package_name, f->package_id), f->package_version);
        }
        // `f` was read before the checkbox was handled, so the options of a feature switched on in
        // this frame appear in the next.
        if (f->enabled && f->option_count > 0 && p->feature_option_get) {
            ImGui::Indent(24.0f);
            for (int k = 0; k < f->option_count; ++k) {
                std::memset(option.get(), 0, sizeof *option);
                if (p->feature_option_get(p->user, f->package_id, f->feature_id, k, option.get()) == 0) continue;
                draw_mod_feature_option(m, f.get(), option.get());
            }
            ImGui::Unindent(24.0f);
        }
        ImGui::Separator();
        ImGui::PopID();
        ImGui::PopID();
    }
    if (listed == 0)
        lb_colored(th.text_dim, launcher_mod_listed_feature_count(p) > 0 ? "No mods enabled — vanilla match."
                                                                          : "No mod features installed.");
    ImGui::EndChild();
}

// Draws around the centre `c` in fractions of the square's side, so the sign scales with the font.
// With h = 20, a is 4.8 and b is 6: the shaft runs from 6 above the centre to 2.1 below it, and
// the head ends at 3.72. The line is at least one pixel thick.
void lp_download_arrow(const ImVec2& c, float h, ImU32 colour) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float a = 0.24f * h, b = 0.30f * h, line = std::max(0.09f * h, 1.0f);
    dl->AddLine(ImVec2(c.x, c.y - b), ImVec2(c.x, c.y + 0.35f * b), colour, line);
    dl->AddTriangleFilled(ImVec2(c.x - a, c.y + 0.05f * b), ImVec2(c.x + a, c.y + 0.05f * b),
                          ImVec2(c.x, c.y + 0.62f * b), colour);
    // The tray under the arrow: a base at 0.8 b and two short sides that rise to 0.42 b. With h =
    // 20 it lies 4.8 below the centre and reaches 6.48 to each side, so all of it stays within the
    // square.
    const float y = c.y + 0.8f * b, x0 = c.x - 1.35f * a, x1 = c.x + 1.35f * a;
    dl->AddLine(ImVec2(x0, y), ImVec2(x1, y), colour, line);
    dl->AddLine(ImVec2(x0, y), ImVec2(x0, c.y + 0.42f * b), colour, line);
    dl->AddLine(ImVec2(x1, y), ImVec2(x1, c.y + 0.42f * b), colour, line);
}

// Starts the download of one plan entry, or of every missing one with -1.
void lp_download(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t, int index, const char* name) {
    // An answer of 0 means started and clears any earlier message. An absent callback ends in the
    // same message as a refusal.
    if (index < 0) {
        if (t->download_all && t->download_all(t->user) == 0)
            m->mod_status_text[0] = '\0';
        else
            safe_copy(m->mod_status_text, "The download did not start. Leave and re-join to be offered these mods, or "
                                          "install them yourself.");
        return;
    }
    // -1 stands in for an absent callback and leads to the general message. -2 is the answer for a
    // transfer already running and gets its own text, as waiting is enough there.
    const int rc = t->download_mod ? t->download_mod(t->user, index) : -1;
    if (t->download_mod && rc == 0)
        m->mod_status_text[0] = '\0';
    else if (t->download_mod && rc == -2)
        std::snprintf(m->mod_status_text, sizeof m->mod_status_text,
                      "Already downloading — let it finish, then get %s.", name);
    else
        std::snprintf(m->mod_status_text, sizeof m->mod_status_text, "Could not start the download for %s.", name);
}

void lp_plan_row(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t, int i,
                 const RecompLauncherCNetplayPlanEntry& e, bool can_download) {
    // 0 to 99 is a running transfer, -2 a failed one. Other values, 100 among them, draw the row
    // as idle.
    const int state = t->mod_download_progress ? t->mod_download_progress(t->user, i) : -1;
    const float h = ImGui::GetTextLineHeight() + 4.0f;
    // Taken before anything is drawn, as the row's left end; it is compared with the arrow's place
    // further down.
    const float left = ImGui::GetCursorPosX();
    if (e.installed)
        lb_colored(th.ok, "OK");
    else
        lb_colored(th.warn, "--");
    ImGui::SameLine();
    ImGui::TextUnformatted(e.display_name);
    ImGui::SameLine();
    // The first reason that applies wins: a failed transfer, then the host's status text, then
    // whether the mod is installed. An installed entry without a status drops the dash as well, so
    // it reads "1.0", where a missing one reads "1.0  — not installed".
    const char* sep = "  — ";
    const char* note = "";
    if (state == -2)
        note = "download failed";
    else if (e.status[0])
        note = e.status;
    else if (e.installed)
        sep = "";
    else
        note = "not installed";
    ImGui::TextColored(lb_col(th.text_dim), "%s%s%s%s", e.version, sep, note, e.built_in ? "  [built-in]" : "");
    ImGui::SameLine();
    // At the right edge, where a long text runs under it; after the text only when no room is left.
    const float x = ImGui::GetWindowContentRegionMax().x - h;
    if (x > left) ImGui::SetCursorPosX(x);
    // The bar takes the arrow's place and size, so a row that is being fetched cannot be asked for
    // again. The empty overlay text keeps ImGui from writing its own percentage into the small
    // square; the tooltip gives it instead.
    if (state >= 0 && state <= 99) {
        ImGui::ProgressBar(static_cast<float>(state) / 100.0f, ImVec2(h, h), "");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Downloading… %d%%", state);
    } else if (can_download) {
        // The button only supplies the area to hit. The picture is drawn afterwards, when it is
        // known whether the mouse is over it, and an installed mod has the button too, so that it
        // can be fetched again.
        const bool pressed = ImGui::InvisibleButton("##get", ImVec2(h, h));
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        if (hovered) {
            ImGui::GetWindowDrawList()->AddRectFilled(a, b, launcher_color_u32(th.accent, 0.14f), 0.2f * h);
            if (e.installed)
                ImGui::SetTooltip("Get %s %s from the host again (replaces your copy — use this if the mod is not "
                                  "working)",
                                  e.display_name, e.version);
            else
                ImGui::SetTooltip("Download %s %s from the host", e.display_name, e.version);
        }
        lp_download_arrow(c, h, launcher_color_u32(hovered ? th.accent : th.text));
        // `i` is the index in the host's plan. It stays right when rows before it were left out of
        // the list.
        if (pressed) lp_download(m, t, i, e.display_name);
    } else {
        // Keeps the same square free as the button would, so rows line up in both cases, and gives
        // the tooltip an item to belong to.
        ImGui::Dummy(ImVec2(h, h));
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        lp_download_arrow(ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), h, launcher_color_u32(th.text_dim, 0.45f));
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s %s cannot be downloaded from the host in this build", e.display_name, e.version);
    }
    if (e.host_runs[0]) {
        ImGui::Indent(24.0f);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
        // host_runs holds lines separated by '\n'. The text is not cut up; each piece is printed
        // by its length. "a\nb" gives two lines, and a newline at the very end adds no empty one,
        // since the loop stops at the terminator.
        for (const char* line = e.host_runs; *line;) {
            const char* end = std::strchr(line, '\n');
            const int n = static_cast<int>(end ? end - line : std::strlen(line));
            ImGui::TextColored(lb_col(th.text_dim), "host runs: %.*s", n, line);
            line = end ? end + 1 : line + n;
        }
        ImGui::PopTextWrapPos();
        ImGui::Unindent(24.0f);
    }
    ImGui::Separator();
}

// The entry is zeroed before the call, and the last byte of each text is set to zero after it, so
// a text that fills its array completely can still be printed and searched. When this returns
// false the entry is not to be used.
bool lp_plan_entry(const RecompLauncherCNetplayCallbacks* t, int i, RecompLauncherCNetplayPlanEntry* e) {
    std::memset(e, 0, sizeof *e);
    if (!t->plan_get || t->plan_get(t->user, i, e) == 0) return false;
    e->package_id[sizeof e->package_id - 1] = '\0';
    e->version[sizeof e->version - 1] = '\0';
    e->display_name[sizeof e->display_name - 1] = '\0';
    e->status[sizeof e->status - 1] = '\0';
    e->host_runs[sizeof e->host_runs - 1] = '\0';
    e->features[sizeof e->features - 1] = '\0';
    return true;
}

void lp_guest_mods(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t) {
    const RecompLauncherCModProvider* p = lp_provider(m);
    lb_wrapped(th.text_dim, "The host picks this lobby's mods. You will run this set when the match starts.", 520.0f);
    ImGui::Spacing();
    const int n = t->plan_count ? t->plan_count(t->user) : 0;
    const int missing = t->plan_unavailable_count ? t->plan_unavailable_count(t->user) : 0;
    const int progress = t->download_progress ? t->download_progress(t->user) : -1;
    // An absent callback counts as no support, which leads to the dimmed arrows and the advice to
    // install the mods by hand.
    const bool can_download = t->downloads_supported && t->downloads_supported(t->user) != 0;
    RecompLauncherCNetplayPlanEntry e;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520.0f, 260.0f), true);
    if (n == 0) lb_colored(th.text_dim, "The host has not enabled any mods — vanilla match.");
    for (int i = 0; i < n; ++i) {
        if (!lp_plan_entry(t, i, &e)) continue;
        // Hidden packages are left out only once they are installed. A missing one is shown
        // regardless, because it holds up the match and the player has to get it.
        if (e.installed && !launcher_mod_package_listed(p, e.package_id)) continue;
        // The plan index is the scope, so "##get" is a different item in each row.
        ImGui::PushID(i);
        lp_plan_row(m, th, t, i, e, can_download);
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (missing > 0) {
        bool other_image = false;
        // A second pass over the plan, which ends at the first hit. The status text is searched
        // for the word "image", and only in entries that are not installed, so the hint depends on
        // how the host words that status.
        for (int i = 0; i < n && !other_image; ++i)
            other_image = lp_plan_entry(t, i, &e) && !e.installed && std::strstr(e.status, "image");
        ImGui::Spacing();
        // Shared by the three messages below, each of which is drawn before the next is written.
        // The longest variable part is the error of at most 255 characters; with the 17 of
        // "Transfer failed: " it fits.
        char line[320];
        std::snprintf(line, sizeof line, "%d mod(s) unavailable. The match cannot start until they are.", missing);
        lb_wrapped(th.warn, line, 520.0f);
        if (other_image)
            lb_wrapped(th.warn,
                       "One or more mods target a different dump of this game than yours. Downloading will not help — "
                       "the host and you need the same disc image.",
                       520.0f);
        if (can_download) {
            std::snprintf(line, sizeof line,
                          "Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches "
                          "just that one. Downloading runs the host's code on your machine — only accept mods from a "
                          "host you trust.",
                          missing);
            lb_wrapped(th.text_dim, line, 520.0f);
            // The same range as in the rows: 100 or a negative value means that nothing is
            // running, and the button returns.
            if (progress >= 0 && progress <= 99) {
                ImGui::ProgressBar(static_cast<float>(progress) / 100.0f, ImVec2(320.0f, 0.0f));
                ImGui::SameLine();
                if (ImGui::Button("Cancel", ImVec2(100.0f, 0.0f)) && t->cancel_downloads) t->cancel_downloads(t->user);
            } else if (ImGui::Button(missing == 1 ? "Download" : "Download All", ImVec2(200.0f, 0.0f))) {
                lp_download(m, t, -1, "");
            }
        } else {
            lb_wrapped(th.text_dim,
                       "This build cannot download mods from the host yet. Install them yourself to play. You can stay "
                       "in the lobby — the match simply will not start until every player has them.",
                       520.0f);
        }
        char error[256] = {};
        // Outside the branch on can_download, so the error is shown in either case as long as a
        // mod is missing.
        if (t->transfer_error && t->transfer_error(t->user, error, sizeof error) != 0) {
            error[sizeof error - 1] = '\0';
            if (error[0]) {
                std::snprintf(line, sizeof line, "Transfer failed: %s", error);
                lb_wrapped(th.warn, line, 520.0f);
            }
        }
    } else if (n > 0) {
        ImGui::Spacing();
        lb_colored(th.ok, "You have every mod this lobby needs.");
    }
}

}  // namespace

void lobby_lan_address_split(const char* lan_host, char* address, size_t address_size, char* port, size_t port_size) {
    std::snprintf(address, address_size, "%s", lan_host ? lan_host : "");
    std::snprintf(port, port_size, "%s", "7777");
    if (char* colon = std::strrchr(address, ':')) {
        std::snprintf(port, port_size, "%s", colon + 1);
        *colon = '\0';
    }
}

// Unlike lp_sync, this accepts a null `t`: each use is guarded, and the fields then show their
// fallbacks.
void draw_lobby_room_panel(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t) {
    lb_colored(th.highlight, "ROOM");
    ImGui::Spacing();
    if (m->np_in_lan_lobby) {
        char address[64], port[16];
        lobby_lan_address_split(m->np_lan_host, address, sizeof address, port, sizeof port);
        if (!m->np_public_ip_asked) {
            // Marked before the call, so that a failure is not followed by a new question in each
            // frame. The answer, or "Unavailable", then stays in the model, and reopening the
            // popup shows it again.
            m->np_public_ip_asked = true;
            m->np_public_ip[0] = '\0';
            // A failed call may have written part of an answer, so the buffer is emptied and the
            // fallback below takes effect.
            if (!t || !t->public_ip || t->public_ip(t->user, m->np_public_ip, sizeof m->np_public_ip) == 0)
                m->np_public_ip[0] = '\0';
            m->np_public_ip[sizeof m->np_public_ip - 1] = '\0';
            if (!m->np_public_ip[0]) safe_copy(m->np_public_ip, "Unavailable");
        }
        const float w = ImGui::GetContentRegionAvail().x;
        const float x = ImGui::GetCursorPosX();
        lb_colored(th.text_dim, "LAN IP Address");
        // Sets the "Port" heading above its field: the field is 96 wide with a gap of 8, so the
        // address gets the remaining w - 104. With w = 500 that is 396 + 8 + 96.
        ImGui::SameLine(x + w - 96.0f);
        lb_colored(th.text_dim, "Port");
        ImGui::SetNextItemWidth(w - 104.0f);
        np_copyable_readonly_input("##lobby_ip", address, sizeof address, th);
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::SetNextItemWidth(96.0f);
        np_copyable_readonly_input("##lobby_port", port, sizeof port, th);
        ImGui::Spacing();
        lb_colored(th.text_dim, "Public IP Address");
        const float h = ImGui::GetFrameHeight();
        ImGui::SetNextItemWidth(w - h - 8.0f);
        np_copyable_readonly_input("##lobby_public_ip", m->np_public_ip, sizeof m->np_public_ip, th);
        ImGui::SameLine(0.0f, 8.0f);
        // A press does nothing; the button carries the tooltip, which must follow it directly.
        ImGui::Button("?", ImVec2(h, h));
        lp_tooltip_wrapped(
            "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the "
            "Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join "
            "Direct with your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP "
            "Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while "
            "they connect.");
        return;
    }
    char server[256] = {};
    const char* asked = t && t->lobby_server_address ? t->lobby_server_address(t->user) : nullptr;
    // The address comes from the callback if it gives one, then from the model's lobby URL, then
    // from a plain word, so the field is not left blank.
    safe_copy(server, asked && *asked ? asked : lb_text_or(m->np_lobby_url, "lobby server"));
    lb_colored(th.text_dim, "Lobby Server");
    ImGui::SetNextItemWidth(-1.0f);
    np_copyable_readonly_input("##lobby_server", server, sizeof server, th);
    // Asked in each frame, so a relay that becomes known while the popup is open appears without
    // reopening. The heading is drawn only with a text to go under it.
    if (t && t->match_relay && t->match_relay(t->user, m->np_match_relay, sizeof m->np_match_relay) != 0) {
        m->np_match_relay[sizeof m->np_match_relay - 1] = '\0';
        if (m->np_match_relay[0]) {
            ImGui::Spacing();
            lb_colored(th.text_dim, "Match Relay");
            lb_wrapped(th.text, m->np_match_relay, 0.0f);
        }
    }
}

void draw_lobby_settings_popup(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t,
                               bool local_host) {
    // When this returns false no popup was begun, so the function must leave without EndPopup.
    if (!np_begin_modal("Lobby Settings", m->np_lobby_settings_open, 520.0f, &m->np_lobby_settings_open)) return;
    draw_lobby_room_panel(m, th, t);
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    lb_colored(th.highlight, "MATCH SETTINGS");
    if (local_host) {
        ImGui::Spacing();
        // The host is the one who edits, so the values are taken over once and then left to the
        // widgets. A guest only watches and syncs each frame, which makes a change by the host
        // visible in the next one.
        if (!g_lobby_settings_synced) lp_sync(m, t);
        g_lobby_settings_synced = true;
    } else {
        ImGui::SameLine();
        lb_colored(th.text_dim, " (set by the host)");
        ImGui::Spacing();
        lp_sync(m, t);
    }
    // Closed again before the Close button, which a guest must be able to press.
    ImGui::BeginDisabled(!local_host);
    lp_match_settings(m, th, t);
    ImGui::EndDisabled();
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Close"), ImVec2(120.0f, 0.0f))) {
        // The flag is what asks for the popup in the next frame; closing it in ImGui alone would
        // let it open again.
        m->np_lobby_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_lobby_mods_popup(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t,
                           bool local_host) {
    if (!m->mod_provider) return;
    // While the picker is open the popup is not wanted, but np_lobby_mods_open keeps its value, so
    // the popup can come back when the picker closes.
    const bool want = m->np_lobby_mods_open && !g_picker.open;
    if (!np_begin_modal("Lobby Mods", want, 0.0f, &m->np_lobby_mods_open)) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
    if (local_host)
        lp_host_mods(m, th, t);
    else
        lp_guest_mods(m, th, t);
    ImGui::PopTextWrapPos();
    // Drawn after the lists, so a message set by a press in this frame is shown in the same frame.
    if (m->mod_status_text[0]) lb_wrapped(th.warn, m->mod_status_text, 520.0f);
    ImGui::Spacing();
    if (ImGui::Button("Close", ImVec2(120.0f, 0.0f))) {
        m->np_lobby_mods_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
