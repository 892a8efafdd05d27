// The footer under every launcher view: the rule, the view's own control at the left and the call
// to action at the right. PLAY checks the BIOS and the ROM patch, then commits the mod plan for the
// chosen disc (in the background for providers that prepare their content slowly) and ends the
// launcher with the play outcome.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "launcher/launcher_imgui.h"
#include "launcher/launcher_mod_commit.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_view.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_lobby.h"

namespace {

constexpr float k_ft_play_w = 210.0f;
constexpr float k_ft_button_h = 46.0f;
// The width and gap of the slot beside PLAY, which NETPLAY uses as well as QUIT GAME.
constexpr float k_ft_quit_w = 170.0f;
constexpr float k_ft_quit_gap = 12.0f;
constexpr const char* k_ft_failed = "The mod operation failed.";
// The gamepad buttons that jump to PLAY: east face button and Start.
constexpr u32 k_ft_pad_focus_mask = (1u << 1) | (1u << 6);

const char* ft_text(const char* text) { return launcher_i18n_text(text); }

// The focus buttons held at the previous check, kept to tell a new press from a hold.
u32 s_ft_pad_held = 0;

// A press (not a hold) of a focus button on any connected gamepad, polled or seen in its events.
bool ft_pad_focus_pressed() {
    u32 held = 0;
    for (int i = 0; i < g_pad_count && i < 8; ++i)
        if (g_pads[i].id) held |= launcher_input_gamepad_button_mask(g_pads[i].id) & k_ft_pad_focus_mask;
    // Only bits that were clear last time count: from 0x02 to 0x42 leaves 0x40, a press, and 0x42
    // again leaves 0. The navigation's own record of presses is accepted as well.
    const bool pressed = (held & ~s_ft_pad_held) != 0 || (launcher_nav_pad_pressed() & k_ft_pad_focus_mask) != 0;
    s_ft_pad_held = held;
    return pressed;
}

// Moves the keyboard focus to the item just drawn, with the focus cursor shown.
void ft_focus_last_item() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (g.NavWindow != window) ImGui::FocusWindow(window);
    // LastItemData describes the item submitted last, so this function has to be called straight
    // after the button it is meant for.
    ImGui::SetFocusID(g.LastItemData.ID, window);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

// Ends the launcher with the play outcome, clearing the mod status line first so that no old
// message remains.
void ft_launch(LauncherModel* m) {
    m->mod_status_text[0] = '\0';
    m->outcome = 1;
}

// The provider's own commit, on this thread.
void ft_commit_now(LauncherModel* m, LauncherModPreparation& prep, const RecompLauncherCModProvider* p,
                   const char* path) {
    int ok = 0;
    // Exceptions from the provider's commit stop here and become a failure shown to the player,
    // with the general text when there is no message.
    try {
        ok = p->commit(p->user, path);
    } catch (const std::exception& e) {
        safe_copy(prep.prep_error, e.what()[0] ? e.what() : k_ft_failed);
        launcher_loop_show_failure(m, prep);
        return;
    } catch (...) {
        safe_copy(prep.prep_error, k_ft_failed);
        launcher_loop_show_failure(m, prep);
        return;
    }
    if (ok) {
        ft_launch(m);
        return;
    }
    // The error callback is optional and may return null or an empty text; both lead to the
    // general message.
    const char* why = p->error ? p->error(p->user) : nullptr;
    safe_copy(prep.prep_error, why && why[0] ? why : k_ft_failed);
    launcher_loop_show_failure(m, prep);
}

// Goes through the gates in order: BIOS, ROM patch, then the mod commit. A gate that fails returns
// without setting the play outcome here, so the launcher stays open with the reason or prompt on
// show.
void ft_play(LauncherModel* m) {
    if (launcher_model_bios_blocks_play(m)) {
        launcher_model_bios_play_prompt(m);
        return;
    }
    if (!launcher_model_prepare_rom_patch(m)) {
        // The patch and its reason are shown on the mods view.
        if (m->offers_rom_patch && m->settings.rom_patch_enabled) launcher_model_set_view(m, k_view_mods);
        return;
    }
    LauncherModPreparation* prep = s_launch_commit;
    // Without a preparation object the commit is done by mod_commit_launch, and its result alone
    // decides whether to launch.
    if (!prep) {
        if (mod_commit_launch(m)) m->outcome = 1;
        return;
    }
    // A commit is already under way, so a second press must not start another or clear its error.
    if (prep->job.busy) return;
    const char* effective = launcher_model_effective_rom_path(m);
    // The provider gets an empty string, not null, when there is no effective ROM path.
    const char* path = effective ? effective : "";
    prep->failed = false;
    prep->prep_error[0] = '\0';
    const auto* p = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    // No provider, or one without a commit function, has nothing to apply, so the game starts
    // directly.
    if (!p || !p->commit) {
        ft_launch(m);
        return;
    }
    // The commit runs on this thread while a game is running, and for providers that do not ask
    // for background preparation.
    if (m->game_running || !launcher_mod_async_prepare(p)) {
        ft_commit_now(m, *prep, p, path);
        return;
    }
    // Providers with both functions go by revision: it is read, then observed for this path, and
    // only then is the launch requested. A result of 1 launches now, 2 returns with the launcher
    // still open and no error, and other values show the failure.
    if (launcher_mod_prepare_fn(p) && launcher_mod_revision_fn(p)) {
        uint64_t revision = 0;
        if (!prep->read_revision(p, &revision) || !prep->observe(p, path, revision)) {
            launcher_loop_show_failure(m, *prep);
            return;
        }
        const int result = prep->request(p, path, true);
        if (result == 1)
            ft_launch(m);
        else if (result != 2)
            launcher_loop_show_failure(m, *prep);
        return;
    }
    // Set before the job is queued, so it is already in place whenever the job ends.
    prep->launch_after = true;
    if (!prep->job.queue(p->commit, p->error, p->user, path, launcher_mod_commit_progress_fn(p)))
        launcher_loop_show_failure(m, *prep);
}

// Why PLAY is disabled, the first reason that applies.
void ft_disabled_tooltip(const LauncherModel* m) {
    const char* media = m->media_word && m->media_word[0] ? m->media_word : "ROM";
    if (m->bios_word && m->bios_word[0] && launcher_model_bios_missing(m)) {
        ImGui::SetTooltip(ft_text("Select the %s first"), m->bios_word);
        return;
    }
    if (m->bios_applies && !m->bios_ok) {
        ImGui::SetTooltip("%s", ft_text("Select a valid BIOS first (or Use DazeDUDE when this build allows it)."));
        return;
    }
    // A size text of "--" is handled like no loaded media: the reasons inside are skipped and the
    // general message at the end is used.
    if (m->media_loaded && std::strcmp(m->media_size_text, "--") != 0) {
        if (m->profile && m->profile->disc_media == 1 && (m->disc_verdict == 0 || m->disc_verdict == 3)) {
            ImGui::SetTooltip(ft_text("Select a verified %s first"), media);
            return;
        }
        if (m->job_running) {
            ImGui::SetTooltip("%s", ft_text("Wait for the current setup job to finish"));
            return;
        }
        if (m->media_verdict_text[0]) {
            char headline[64];
            // Starts as an empty string, so there is valid text to draw even if the call below
            // writes nothing.
            headline[0] = '\0';
            launcher_model_rom_headline(m, headline, sizeof headline);
            ImGui::BeginTooltip();
            // The wrap width follows the font: at a size of 16 pixels the text breaks at 512.
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
            ImGui::TextUnformatted(headline);
            ImGui::TextUnformatted(m->media_verdict_text);
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
            return;
        }
    }
    ImGui::SetTooltip(ft_text("Select a valid %s first"), media);
}

}  // namespace

void draw_footer(LauncherModel* m, const LauncherTheme* th) {
    if (!m || !th) return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImU32 left = launcher_color_u32(th->border, 0.2f), right = launcher_color_u32(th->highlight, 0.7f);
    // The colours go clockwise from the top left corner, so left, right, right, left makes a fade
    // across the width.
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), left, right, right, left);
    const float y = p.y + 1.5f + 22.25f;

    // The lobby and netplay views draw their own footers and return, so nothing below, PLAY
    // included, is drawn for them.
    if (m->view == k_view_lobby) {
        draw_lobby_footer(m, th, p.x, y, w);
        return;
    }
    if (m->view == k_view_netplay) {
        draw_netplay_footer(m, th);
        return;
    }
    if (m->view == k_view_dashboard) {
        // Centres the checkbox on the height of the buttons: a frame height of 20 is moved down by
        // 13.
        ImGui::SetCursorScreenPos(ImVec2(p.x, y + (k_ft_button_h - ImGui::GetFrameHeight()) * 0.5f));
        bool skip = m->settings.skip_launcher != 0;
        // The checkbox edits a local copy; the change goes to the model as a request, and the next
        // frame shows the value the settings then hold.
        if (ImGui::Checkbox(ft_text("Skip launcher on boot"), &skip)) launcher_model_request_skip_toggle(m);
    } else if (m->view == k_view_settings && launcher_model_can_restore_defaults(m)) {
        // The offset of 6 centres a button 34 high in the row of 46.
        ImGui::SetCursorScreenPos(ImVec2(p.x, y + 6.0f));
        if (ImGui::Button(ft_text("Restore Defaults"), ImVec2(150.0f, 34.0f))) launcher_model_request_restore_defaults(m);
    }

    const float x_play = p.x + w - k_ft_play_w;
    // Called on its own line, not inside the condition below, where short-circuiting could skip
    // it. The held mask is then updated even while typing or a popup blocks the jump, and a button
    // held through that does not count as a new press afterwards.
    const bool pad_pressed = ft_pad_focus_pressed();
    // The jump is blocked while text is being entered, an item is active or a popup is open, so
    // Backspace still edits text. The final false ignores key repeat.
    bool focus_next = !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
                      !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
                      (pad_pressed || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false));
    // The slot to the left of PLAY: with p.x at 0 and a width of 1000, PLAY starts at 790 and this
    // slot at 608.
    const ImVec2 beside(x_play - k_ft_quit_w - k_ft_quit_gap, y);
    // NETPLAY has priority for the slot, so QUIT GAME is drawn only when this condition fails. The
    // comparison depends on the order of the view constants.
    if (m->netplay_offered && m->view <= k_view_controller) {
        ImGui::SetCursorScreenPos(beside);
        if (ImGui::Button(ft_text("NETPLAY"), ImVec2(k_ft_quit_w, k_ft_button_h)))
            launcher_model_set_view(m, k_view_netplay_mode);
        // When the slot holds a button, the focus lands there; clearing the flag keeps PLAY from
        // taking it in the same frame.
        if (focus_next) ft_focus_last_item(), focus_next = false;
    } else if (m->game_running) {
        ImGui::SetCursorScreenPos(beside);
        if (ImGui::Button(ft_text("QUIT GAME"), ImVec2(k_ft_quit_w, k_ft_button_h))) m->outcome = 2;
        if (focus_next) ft_focus_last_item(), focus_next = false;
    }

    ImGui::SetCursorScreenPos(ImVec2(x_play, y));
    // A blocking BIOS leaves the button enabled, because the press is what brings up the BIOS
    // prompt in ft_play.
    const bool enabled = launcher_model_can_launch(m) || launcher_model_bios_blocks_play(m);
    bool pressed = neon_cta("##play", m->game_running ? "RESUME" : "PLAY", ImVec2(k_ft_play_w, k_ft_button_h),
                            enabled, true);
    if (focus_next) ft_focus_last_item();
    // Makes PLAY the item that has the focus when the window first appears.
    ImGui::SetItemDefaultFocus();
    if (pressed) {
        ft_play(m);
    } else if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ft_disabled_tooltip(m);
        // A click on the disabled button still does something in builds with codegen setup: it
        // opens the setup wizard.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && m->codegen_setup) m->setup_wizard_open = true;
    }
}
