// The Installed packages screen of the Mods view: install package archives, roll a package back
// to another installed version and remove a removable one.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"

namespace {

// Answers null for a null model, so the caller can fetch the provider first and check both
// pointers in one condition afterwards.
const RecompLauncherCModProvider* mps_provider(const LauncherModel* m) {
    return m ? static_cast<const RecompLauncherCModProvider*>(m->mod_provider) : nullptr;
}

// Clears the record before the call, so a refused index leaves empty strings and not stack
// contents. The listing check comes second because it needs the id that package_get has just
// written.
bool mps_get(const RecompLauncherCModProvider* p, int index, RecompLauncherCModPackage* out) {
    std::memset(out, 0, sizeof *out);
    return p->package_get(p->user, index, out) != 0 && launcher_mod_package_listed(p, out->id);
}

// Draws the rows and repairs the selection. `seen` is set before the search filter and the row is
// drawn after it, so a selected package hidden by the search stays selected. Only a selection that
// is not listed moves: with index 0 unlisted and 1 and 2 listed, a selection of 0 becomes 1.
void mps_list(LauncherModel* m, const LauncherTheme* theme, const RecompLauncherCModProvider* p) {
    const ImVec4 dim = launcher_color(theme->text_dim);
    const int count = p->package_count(p->user);
    if (count < 1) {
        ImGui::TextColored(dim, "%s", launcher_i18n_text("No matching packages."));
        return;
    }
    int first_listed = -1, drawn = 0;
    bool seen = false;
    for (int j = 0; j < count; ++j) {
        RecompLauncherCModPackage pkg;
        if (!mps_get(p, j, &pkg)) continue;
        if (first_listed < 0) first_listed = j;
        if (j == m->mod_package_index) seen = true;
        if (!mod_text_matches(m->mod_search, pkg)) continue;
        // The label doubles as the ImGui id, so the index scope keeps two packages with the same
        // name and version apart.
        ImGui::PushID(j);
        char label[196];
        std::snprintf(label, sizeof label, "%s\n%s", pkg.name, pkg.version);
        if (ImGui::Selectable(label, j == m->mod_package_index, 0, ImVec2(0.0f, 52.0f))) m->mod_package_index = j;
        ImGui::PopID();
        ++drawn;
    }
    if (!drawn) ImGui::TextColored(dim, "%s", launcher_i18n_text("No matching packages."));
    if (!seen && first_listed >= 0) m->mod_package_index = first_listed;
}

void mps_versions(LauncherModel* m, const RecompLauncherCModProvider* p, const RecompLauncherCModPackage& pkg) {
    // These callbacks are optional. Without select the combo could show versions but not switch to
    // one, so it is left out.
    if (!p->version_count || !p->version_get || !p->select) return;
    const int n = p->version_count(p->user, pkg.id);
    if (n <= 1) return;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170.0f);
    if (ImGui::BeginCombo("##mod_version", pkg.version)) {
        for (int i = 0; i < n; ++i) {
            RecompLauncherCModVersion v;
            std::memset(&v, 0, sizeof v);
            if (!p->version_get(p->user, pkg.id, i, &v)) continue;
            ImGui::PushID(i);
            // The && calls select just on the frame of a click; a 0 from it is reported through
            // mod_note_error.
            if (ImGui::Selectable(v.version, v.selected != 0) && !p->select(p->user, pkg.id, v.version))
                mod_note_error(m);
            if (v.selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text("Select an installed version (rollback)"));
}

void mps_remove(LauncherModel* m, const RecompLauncherCModProvider* p, const RecompLauncherCModPackage& pkg) {
    // Draws the button and, while it is open, the confirmation. The popup is identified by its
    // translated title, so OpenPopup and BeginPopupModal must get the same string in the same id
    // scope.
    if (!pkg.removable) return;
    ImGui::SameLine();
    const char* popup = launcher_i18n_text("Remove mod package?");
    if (ImGui::Button(launcher_i18n_text("Remove"))) ImGui::OpenPopup(popup);
    if (!ImGui::BeginPopupModal(popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // TextWrapped keeps a wrap position that is already set. Without this one the auto-sized
    // window would have no fixed width to wrap at.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
    ImGui::TextWrapped(launcher_i18n_text("Remove %s %s from this installation?"), pkg.name, pkg.version);
    ImGui::PopTextWrapPos();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(110.0f, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Remove"), ImVec2(110.0f, 0.0f))) {
        // A provider without a remove callback takes the same error path as a refused removal.
        if (p->remove && p->remove(p->user, pkg.id, pkg.version)) {
            // Steps back so the selection stays within the shorter list: 3 becomes 2, and 0 stays
            // 0.
            if (m->mod_package_index > 0) --m->mod_package_index;
        } else {
            mod_note_error(m);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void mps_detail(LauncherModel* m, const LauncherTheme* theme, const RecompLauncherCModProvider* p) {
    const ImVec4 dim = launcher_color(theme->text_dim);
    RecompLauncherCModPackage pkg;
    // `pkg` is a copy made once per frame, so after a version switch the rest of this frame still
    // shows the old version.
    if (!mps_get(p, m->mod_package_index, &pkg)) {
        ImGui::TextColored(dim, "%s", launcher_i18n_text("Install or select a package to configure it."));
        return;
    }
    ImGui::TextColored(launcher_color(theme->highlight), "%s", pkg.name);
    ImGui::SameLine();
    ImGui::TextColored(dim, "%s", pkg.version);
    if (pkg.author[0]) draw_linkified_mod_author(pkg.author, pkg.author_links, pkg.author_link_count, theme);
    if (pkg.description[0]) ImGui::TextWrapped("%s", pkg.description);
    draw_mod_source_link(pkg.source_name, pkg.source_url, theme);
    if (pkg.license[0]) ImGui::TextColored(dim, launcher_i18n_text("License: %s"), pkg.license);
    ImGui::Spacing();
    mps_versions(m, p, pkg);
    mps_remove(m, p, pkg);
    ImGui::Separator();
}

}  // namespace

void draw_mod_packages(LauncherModel* m, const LauncherTheme* theme) {
    const RecompLauncherCModProvider* p = mps_provider(m);
    // The null model is caught here, after mps_provider has already coped with it. The two package
    // callbacks are required because the list and the detail call them unchecked.
    if (!m || !theme || m->job_running || !p || !p->package_count || !p->package_get) return;
    draw_mod_install_button(m);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", launcher_i18n_text("Search mods and options..."), m->mod_search,
                             sizeof m->mod_search);
    if (m->mod_status_text[0]) {
        ImGui::SameLine();
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(launcher_color(theme->warn), "%s", m->mod_status_text);
        ImGui::PopTextWrapPos();
    }
    ImGui::Spacing();
    ImGui::BeginChild("##mod_list", ImVec2(300.0f, 0.0f), true, k_nav_child);
    // The list must come before the detail: it may move the selection, and mps_detail reads that
    // index in the same frame.
    mps_list(m, theme, p);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), true, k_nav_child);
    mps_detail(m, theme, p);
    ImGui::EndChild();
}
