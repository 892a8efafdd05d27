// Reading back what a launcher screen drew in a headless ImGui frame (launcher_imgui_test_util.h):
// the texts it rendered, its windows, where a picture went, and mouse clicks over later frames.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "launcher/test/launcher_imgui_test_util.h"

// Every text rendered from `start` until `take` (labels, tooltips, popups), in drawing order.
// ImGui ends a log at the end of every top-level window (a popup, a tooltip), handing it to the
// clipboard: the clipboard handler keeps it, and text drawn after such an end is not seen.
struct LauncherFrameText {
    std::string got;
    void start() {
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* self, const char* text) { static_cast<LauncherFrameText*>(self)->got += text; };
        if (!GImGui->LogEnabled) ImGui::LogToClipboard();
    }
    std::string take() {
        if (GImGui->LogEnabled) ImGui::LogFinish();
        std::string text;
        text.swap(got);
        return text;
    }
};

inline bool launcher_probe_has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The live window whose name holds `part` (child windows are named "parent/child_ID").
inline ImGuiWindow* launcher_probe_window(const char* part) {
    for (ImGuiWindow* w : GImGui->Windows)
        if ((w->Active || w->WasActive) && std::strstr(w->Name, part)) return w;
    return nullptr;
}

// The rectangle a picture with texture `id` was drawn into in `window` this frame.
inline bool launcher_probe_image_rect(const ImGuiWindow* window, unsigned id, ImRect* out) {
    if (!window) return false;
    const ImDrawList* list = window->DrawList;
    const ImTextureID tex = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.TextureId != tex || cmd.ElemCount == 0) continue;
        ImRect r(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
        for (unsigned i = 0; i < cmd.ElemCount; ++i) r.Add(list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]].pos);
        *out = r;
        return true;
    }
    return false;
}

// Hovers `at`, presses and releases there over three frames, calling `draw` in each; a button
// under `at` reports its click in the last one.
template <class Draw>
void launcher_probe_click(LauncherImguiFrame& frame, ImVec2 at, Draw draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    for (bool down : {false, true, false}) {
        io.MouseDown[0] = down;
        frame.next();
        draw();
    }
}

// Moves the mouse to `at` and draws `frames` frames (tooltips need a moment of hovering).
template <class Draw>
void launcher_probe_hover(LauncherImguiFrame& frame, ImVec2 at, int frames, Draw draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = false;
    for (int i = 0; i < frames; ++i) {
        frame.next();
        draw();
    }
}

// The id `label` has in `window` (inside the ids pushed as `ints`, outermost first).
inline ImGuiID launcher_probe_id(const ImGuiWindow* window, const char* label, std::initializer_list<int> ints = {}) {
    ImGuiID seed = window ? window->ID : 0;
    for (int n : ints) seed = ImHashData(&n, sizeof n, seed);
    return ImHashStr(label, 0, seed);
}

// Where the item `id` of the window named by `part` is: it is given the navigation focus for one
// frame, which makes ImGui record its rectangle. False when the item was not drawn.
template <class Draw>
bool launcher_probe_item_rect(LauncherImguiFrame& frame, const char* part, ImGuiID id, Draw draw, ImRect* out) {
    ImGuiWindow* w = nullptr;
    bool found = false;
    // A window's first frames may hand the focus to its first item (panels that are part of their
    // parent's navigation take part in it): the focus is given again then.
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
        w = launcher_probe_window(part);
        if (!w) return false;
        ImGui::SetFocusID(id, w);
        w->NavRectRel[0] = ImRect();
        frame.next();
        draw();
        w = launcher_probe_window(part);
        found = w && GImGui->NavId == id && GImGui->NavIdIsAlive;
    }
    if (found)
        *out = ImGui::WindowRectRelToAbs(w, w->NavRectRel[0]);
    // Hand the items back to the mouse.
    GImGui->NavId = 0;
    GImGui->NavDisableHighlight = true;
    GImGui->NavDisableMouseHover = false;
    return found;
}

// Clicks the middle of the item `id` of the window named by `part` with the mouse (disabled
// items ignore it). False when the item was not drawn.
template <class Draw>
bool launcher_probe_click_item(LauncherImguiFrame& frame, const char* part, ImGuiID id, Draw draw) {
    ImRect r;
    if (!launcher_probe_item_rect(frame, part, id, draw, &r)) return false;
    launcher_probe_click(frame, r.GetCenter(), draw);
    return true;
}
