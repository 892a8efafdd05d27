// Pieces of later ImGui versions the launcher screens use, built over the ImGui 1.86 the system
// links: a hover delay with its own timer, child regions whose height follows their contents
// (from the last frame's height), and colours 1.86 has no slot for.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

// Child flags of later versions (1.86 takes a border switch).
constexpr int k_compat_child_border = 1;

// 1.86 names the focus cursor's colour NavHighlight.
constexpr ImGuiCol k_compat_col_nav_cursor = ImGuiCol_NavHighlight;

// The link colour (1.86 has no TextLink slot): set with the style by `apply_scale`.
inline ImVec4& launcher_compat_text_link_color() {
    static ImVec4 s_color(0.45f, 0.65f, 1.0f, 1.0f);
    return s_color;
}

// ImGui's normal tooltip delay.
constexpr float k_compat_hover_delay_normal = 0.40f;
constexpr float k_compat_hover_delay_short = 0.15f;

// Whether the last item has been hovered for at least `delay` seconds without a break.
inline bool launcher_compat_item_hovered_for(float delay) {
    static ImGuiID s_id = 0;
    static double s_since = 0.0;
    const ImGuiID id = ImGui::GetItemID();
    if (!ImGui::IsItemHovered()) {
        if (s_id == id) s_id = 0;
        return false;
    }
    if (s_id != id) {
        s_id = id;
        s_since = ImGui::GetTime();
    }
    return ImGui::GetTime() - s_since >= delay;
}

inline bool launcher_compat_item_hovered_normal() { return launcher_compat_item_hovered_for(k_compat_hover_delay_normal); }

// A child region whose height is its contents' height in the last frame (1.86 lacks
// ImGuiChildFlags_AutoResizeY). Pair with `launcher_compat_end_child_auto_y`, also when the begin
// returned false.
struct LauncherCompatAutoChild {
    ImGuiStorage* storage;
    ImGuiID key;
};

inline ImVector<LauncherCompatAutoChild>& launcher_compat_auto_children() {
    static ImVector<LauncherCompatAutoChild> s_stack;
    return s_stack;
}

inline bool launcher_compat_begin_child_auto_y(const char* id, float width, bool border, ImGuiWindowFlags flags = 0) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    float height = storage->GetFloat(key, 0.0f);
    if (height <= 0.0f) height = ImGui::GetFrameHeightWithSpacing();
    launcher_compat_auto_children().push_back({storage, key});
    return ImGui::BeginChild(id, ImVec2(width, height), border, flags | ImGuiWindowFlags_NoScrollbar);
}

inline void launcher_compat_end_child_auto_y() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // From the child's top to the cursor, less the last item's spacing, plus the bottom padding.
    const float used = ImGui::GetCursorPosY() - style.ItemSpacing.y + style.WindowPadding.y;
    ImGui::EndChild();
    ImVector<LauncherCompatAutoChild>& stack = launcher_compat_auto_children();
    if (stack.empty()) return;
    const LauncherCompatAutoChild top = stack.back();
    stack.pop_back();
    top.storage->SetFloat(top.key, used);
}
