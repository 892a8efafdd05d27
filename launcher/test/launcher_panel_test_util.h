// Driving the launcher panels without a renderer: the text a frame drew, the ids of its items and
// remote presses of buttons, checkboxes and selectables (they land on the next frame).
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "launcher/test/launcher_frame_probe.h"

// The frame's text as ImGui's log captures it (labels, values and button texts, one item after
// another). Start inside a window.
struct PanelTextLog {
    PanelTextLog() { ImGui::LogToBuffer(); }
    ~PanelTextLog() { stop(); }
    const std::string& stop() {
        ImGuiContext& g = *GImGui;
        if (g.LogEnabled) {
            text = g.LogBuffer.c_str();
            ImGui::LogFinish();
        }
        return text;
    }
    bool has(const char* needle) {
        stop();
        return text.find(needle) != std::string::npos;
    }
    std::string text;
};

// The newest window whose name is `name` or ends in "/<name>_XXXXXXXX" (a child), or null.
inline ImGuiWindow* panel_test_window(const char* name) {
    ImGuiContext& g = *GImGui;
    const size_t n = std::strlen(name);
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
        ImGuiWindow* w = g.Windows[i];
        const std::string wn = w->Name;
        if (wn == name) return w;
        const size_t slash = wn.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string tail = wn.substr(slash + 1);
        if (tail.size() == n + 9 && tail.compare(0, n, name) == 0 && tail[n] == '_') return w;
    }
    return nullptr;
}

// The id of an item drawn in `window` under the id scopes `path` (the item's own label last).
inline ImGuiID panel_test_id(ImGuiWindow* window, std::initializer_list<const char*> path) {
    ImGuiID id = window ? window->ID : 0;
    for (const char* part : path) id = ImHashStr(part, 0, id);
    return id;
}

// Items under integer scopes (ImGui::PushID(int)) have their id from launcher_probe_id.

// Presses the item when it is drawn in the frame after this one.
inline void panel_test_press(ImGuiID id) { ImGui::ActivateItem(id); }

// Moves the mouse onto item `id` of `window`, probing the window's area (two frames a probe, as
// ImGui finds the hovered window when a frame starts); `frame` draws one frame and opens the next.
// False when no probe lands on the item.
template <typename Frame>
bool panel_test_hover(ImGuiWindow* window, ImGuiID id, Frame frame) {
    if (!window) return false;
    ImGuiContext& g = *GImGui;
    const ImRect r = window->Rect();
    for (float y = r.Min.y + 3.0f; y < r.Max.y; y += 6.0f)
        for (float x = r.Min.x + 3.0f; x < r.Max.x; x += 20.0f) {
            g.IO.MousePos = ImVec2(x, y);
            frame();
            frame();
            if (g.HoveredIdPreviousFrame == id) return true;
        }
    return false;
}

// The tooltip of the last frame, or null.
inline ImGuiWindow* panel_test_tooltip() {
    ImGuiWindow* w = panel_test_window("##Tooltip_00");
    return w && w->WasActive ? w : nullptr;
}
