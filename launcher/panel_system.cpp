// The system panel: the BIOS the game will use (a retail image or the built-in DazeDUDE) and, when
// the build offers it, the profile-guided optimisation of FMV playback.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick_requests.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_widgets.h"

namespace {

constexpr float k_system_button_h = 34.0f;

const char* system_text(const char* text) { return launcher_i18n_text(text); }

// Belongs to the item drawn just before the call. Disabled items count as hovered here, so a
// greyed-out button can still explain itself.
void system_tooltip(const char* text) {
    if (launcher_compat_item_hovered_normal(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", system_text(text));
}

// Both an empty serial and "--" count as no disc identified.
bool system_disc_identified(const LauncherModel* m) {
    return m->disc_serial[0] && std::strcmp(m->disc_serial, "--") != 0;
}

// The path (or `empty`) cut from the left to `width`, then a button of `button_w` at the row's end.
bool system_bios_row(const LauncherTheme* theme, const char* path, const char* empty, float button_w,
                     const char* button) {
    row_label("BIOS", theme);
    const float g = theme->space_sm;
    char shown[512];
    // The placeholder is translated, a real path is not. Cutting from the left keeps the file name
    // visible, and the text gets at least 50 units however narrow the row is.
    elide_left(*path ? path : system_text(empty), std::max(50.0f, ImGui::GetContentRegionAvail().x - button_w - g),
               shown, sizeof shown);
    ImGui::TextColored(launcher_color(*path ? theme->text : theme->text_dim), "%s", shown);
    ImGui::SameLine(0.0f, 0.0f);
    // Pushes the button to the right edge: with 300 left after the text and a 96 wide button the
    // cursor moves 204. When the text leaves too little room, the theme's gap is still kept.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(g, ImGui::GetContentRegionAvail().x - button_w));
    return ImGui::Button(system_text(button), ImVec2(button_w, k_system_button_h));
}

// Used when the game asks for a BIOS file by name. An empty path can still be fine: `bios_ok` then
// means the file was found automatically.
void system_named_bios(LauncherModel* m, const LauncherTheme* theme) {
    const char* named = m->bios_named_file;
    const char* path = m->bios_path;
    if (system_bios_row(theme, path, m->bios_ok ? "Found automatically" : "Not selected", 120.0f, "Select BIOS...")) {
        char title[160];
        std::snprintf(title, sizeof title, "Select %s", named);
        request_bios_picker(m, title, false);
    }
    // A file that is accepted but has a differing checksum still gets the warning colour.
    const bool warn = !m->bios_ok || m->bios_crc_mismatch;
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(warn ? theme->warn : theme->ok));
    // A message from the model takes precedence; without one the line reads as the file name
    // followed by "OK" or "required".
    if (m->bios_message[0])
        ImGui::TextWrapped("%s", m->bios_message);
    else
        ImGui::TextWrapped("%s %s", named, system_text(m->bios_ok ? "OK" : "required"));
    ImGui::PopStyleColor();
    // With no stored path there is nothing to forget, so Clear is left out. The text colour has to
    // be popped before this return.
    if (!*path) return;
    if (ImGui::Button(system_text("Clear"), ImVec2(0.0f, k_system_button_h))) launcher_model_request_bios_path(m, "");
    if (launcher_compat_item_hovered_normal()) {
        char tip[256];
        std::snprintf(tip, sizeof tip,
                      "Forget this file and look for %s automatically (beside the game, then in bios/).",
                      named);
        ImGui::SetTooltip("%s", tip);
    }
}

// Here an empty path is a valid choice and stands for the built-in BIOS, so requesting "" switches
// back to it.
void system_builtin_bios(LauncherModel* m, const LauncherTheme* theme) {
    const char* path = m->bios_path;
    if (system_bios_row(theme, path, "DazeDUDE", 96.0f, "Browse")) request_bios_picker(m, "Select BIOS file", false);
    // Indents by the width of the "BIOS" label plus a gap, so the button does not start under the
    // label.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize(system_text("BIOS")).x + theme->space_md);
    ImGui::BeginDisabled(!*path);
    if (ImGui::Button(system_text("Use DazeDUDE"), ImVec2(0.0f, k_system_button_h)))
        launcher_model_request_bios_path(m, "");
    ImGui::EndDisabled();
    system_tooltip(*path ? "Switch to bundled DazeDUDE (no rebuild)." : "DazeDUDE is already selected.");
}

void system_pgo(LauncherModel* m, const LauncherTheme* theme) {
    if (!m->pgo_optimize) return;
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(theme->text_dim));
    ImGui::TextWrapped("%s", system_text("Train this PC on the intro FMV, then rebuild with profile-guided "
                                         "optimization. Safe for rollback netplay — each peer may optimize "
                                         "independently."));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // Needs a loaded disc image with a path and a known serial, and no job already running.
    const bool ready = m->media_loaded && m->media_path[0] && system_disc_identified(m) && !m->job_running;
    ImGui::BeginDisabled(!ready);
    if (ImGui::Button(system_text("Optimize FMV Playback"), ImVec2(0.0f, k_system_button_h)) && ready)
        launcher_model_request_pgo_optimize(m);
    ImGui::EndDisabled();
    if (ready)
        system_tooltip("Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C (no setup "
                       "wizard).");
    else
        system_tooltip(m->job_running ? "A build job is already running." : "Select a disc image first.");
}

}  // namespace

// A non-empty `bios_named_file` selects the named variant. The padding is pushed and popped here,
// so an early return in the functions called in between cannot unbalance ImGui's style stack.
void draw_system_controls(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    eyebrow_tracked("SYSTEM");
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
    if (m->bios_named_file && *m->bios_named_file)
        system_named_bios(m, theme);
    else
        system_builtin_bios(m, theme);
    system_pgo(m, theme);
    ImGui::PopStyleVar();
}

void panel_system_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    // The child is ended whether or not its contents were drawn, the pairing ImGui requires for
    // child windows.
    if (launcher_compat_begin_child_auto_y("system", 0.0f, true)) draw_system_controls(m, theme);
    launcher_compat_end_child_auto_y();
}
