// Pieces of later ImGui versions the launcher screens use, built over the ImGui 1.86 the system
// links: a hover delay with its own timer, child regions whose height follows their contents
// (from the last frame's height), and colours 1.86 has no slot for.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

// Child flags of later versions (1.86 takes a border switch).
constexpr int k_compat_child_border = 1;

// 1.86 names the focus cursor's colour NavHighlight.
constexpr ImGuiCol k_compat_col_nav_cursor = ImGuiCol_NavHighlight;

// The link colour (1.86 has no TextLink slot): set with the style by `apply_scale`.
inline ImVec4& launcher_compat_text_link_color() {
    static ImVec4 s_color(0.45f, 0.65f, 1.0f, 1.0f);
    return s_color;
}

// A text link (1.86 has no TextLink): the text in the link colour, underlined while hovered;
// true on the frame it is clicked.
inline bool launcher_compat_text_link(const char* begin, const char* end = nullptr) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    if (!end) end = begin + strlen(begin);
    const ImGuiID id = window->GetID(begin, end);
    const ImVec2 size = ImGui::CalcTextSize(begin, end, false);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGui::RenderNavHighlight(bb, id);
    const ImU32 color = ImGui::GetColorU32(launcher_compat_text_link_color());
    window->DrawList->AddText(pos, color, begin, end);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        window->DrawList->AddLine(ImVec2(bb.Min.x, bb.Max.y - 1.0f), ImVec2(bb.Max.x, bb.Max.y - 1.0f), color, 1.0f);
    }
    return pressed;
}

// Child regions that Tab, the arrow keys and the D-pad cross into and out of, as if their controls
// were the parent window's (without it a child is one stop that takes Space to enter).
constexpr ImGuiWindowFlags k_nav_child = ImGuiWindowFlags_NavFlattened;

// ImGui's normal tooltip delay.
constexpr float k_compat_hover_delay_normal = 0.40f;
constexpr float k_compat_hover_delay_short = 0.15f;

// Whether the last item has been hovered for at least `delay` seconds without a break; `flags`
// as for ImGui::IsItemHovered (a disabled item needs AllowWhenDisabled).
inline bool launcher_compat_item_hovered_for(float delay, ImGuiHoveredFlags flags = 0) {
    static ImGuiID s_id = 0;
    static double s_since = 0.0;
    const ImGuiID id = ImGui::GetItemID();
    if (!ImGui::IsItemHovered(flags)) {
        if (s_id == id) s_id = 0;
        return false;
    }
    if (s_id != id) {
        s_id = id;
        s_since = ImGui::GetTime();
    }
    return ImGui::GetTime() - s_since >= delay;
}

inline bool launcher_compat_item_hovered_normal(ImGuiHoveredFlags flags = 0) {
    return launcher_compat_item_hovered_for(k_compat_hover_delay_normal, flags);
}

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
    return ImGui::BeginChild(id, ImVec2(width, height), border, flags | ImGuiWindowFlags_NoScrollbar | k_nav_child);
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

// An indeterminate progress bar (1.86 saturates a negative fraction into an empty bar): a
// stripe a third of the bar wide that sweeps across it, its position taken from `phase`
// (seconds). Same layout as ImGui::ProgressBar without an overlay.
inline void launcher_compat_progress_indeterminate(float phase, const ImVec2& size_arg) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pos = window->DC.CursorPos;
    const float w = size_arg.x > 0.0f ? size_arg.x : ImGui::CalcItemWidth();
    const ImRect bb(pos, ImVec2(pos.x + w, pos.y + (size_arg.y > 0.0f ? size_arg.y : ImGui::GetFrameHeight())));
    ImGui::ItemSize(bb, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
    const float t = phase - static_cast<float>(static_cast<int>(phase));  // 0..1 each second
    const float stripe = bb.GetWidth() / 3.0f;
    const float x0 = bb.Min.x + (bb.GetWidth() + stripe) * t - stripe;
    const float lo = ImMax(x0, bb.Min.x), hi = ImMin(x0 + stripe, bb.Max.x);
    if (hi > lo)
        window->DrawList->AddRectFilled(ImVec2(lo, bb.Min.y), ImVec2(hi, bb.Max.y),
                                        ImGui::GetColorU32(ImGuiCol_PlotHistogram), style.FrameRounding);
}

// Keeps the navigation cursor shown whatever moved last (later versions' NavCursorVisible).
inline void launcher_compat_nav_cursor_always() { GImGui->NavDisableHighlight = false; }

// Feeds a mouse position to ImGui after the platform back end's frame start (1.86 polls the
// position there and has no position event).
inline void launcher_compat_mouse_pos(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }

// Selectables that let later items overlap them (AllowOverlap in later versions).
constexpr ImGuiSelectableFlags k_compat_selectable_allow_overlap = ImGuiSelectableFlags_AllowItemOverlap;
