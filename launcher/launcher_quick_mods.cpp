// The Quick Mods tile: the features marked for quick access, switched without opening the Mods
// view.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"

namespace {

// Draws one feature as a checkbox with a wrapped name beside it. The name acts as part of the
// checkbox: a click on it toggles too, and hovering over either shows the tooltip.
void qm_row(LauncherModel* m, const ModFeatureListItem& item, bool locked) {
    const RecompLauncherCModFeature& f = item.feature;
    // The checkbox label is the same in each row, so the two ids keep the rows apart, even when
    // two packages use the same feature id.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.feature_id);
    bool on = f.enabled != 0;
    bool toggled = ImGui::Checkbox("##enabled", &on);
    bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(f.feature_name);
    ImGui::PopTextWrapPos();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        hovered = true;
        // A disabled item reports no click.
        if (!toggled && ImGui::IsItemClicked()) {
            on = !on;
            toggled = true;
        }
    }
    // Activation by code reaches a disabled item too: a locked list changes nothing.
    if (toggled && !locked) change_mod_feature(m, &f, on);
    if (hovered) {
        // The feature's own diagnostic comes before the general status text; with neither there is
        // no tooltip.
        if (f.has_diagnostic)
            ImGui::SetTooltip("%s", f.diagnostic);
        else if (m->mod_status_text[0])
            ImGui::SetTooltip("%s", m->mod_status_text);
    }
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace

void draw_quick_mods(LauncherModel* m, const LauncherTheme*) {
    eyebrow_tracked("Quick Mods");
    const auto* p = m ? static_cast<const RecompLauncherCModProvider*>(m->mod_provider) : nullptr;
    // A provider lacking one of these callbacks leaves just the heading.
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) return;
    const int count = p->feature_count(p->user);
    std::vector<ModFeatureListItem> items;
    for (int i = 0; i < count; ++i) {
        ModFeatureListItem item;
        std::memset(&item, 0, sizeof item);
        if (!p->feature_get(p->user, i, &item.feature) || !item.feature.quick_visible ||
            !launcher_mod_feature_listed(p, &item.feature))
            continue;
        // Filtering and sorting change the positions, so the provider's own index is kept with the
        // item.
        item.index = i;
        items.push_back(item);
    }
    // Stable, so features that compare equal keep the provider's order.
    std::stable_sort(items.begin(), items.end(), mod_feature_less);
    // A locked list is still drawn, greyed out, with its tooltips working.
    const bool locked = !launcher_model_can_open_mods(m);
    ImGui::BeginDisabled(locked);
    ImGui::BeginChild("##quick_mod_list", ImVec2(0.0f, 0.0f), false, k_nav_child);
    for (const ModFeatureListItem& item : items) qm_row(m, item, locked);
    // ImGui wants this call whatever BeginChild returned.
    ImGui::EndChild();
    ImGui::EndDisabled();
}
