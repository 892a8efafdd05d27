// What the lobby room's files share: coloured and wrapped text in the theme's colours.
#pragma once

#include <imgui.h>

#include "launcher/launcher_theme.h"

namespace netplay_lobby_internal {

inline ImVec4 lb_col(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

inline void lb_colored(const LauncherColor& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, lb_col(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// Wrapped `width` pixels from the cursor; a width of 0 wraps at the window's edge.
inline void lb_wrapped(const LauncherColor& c, const char* text, float width) {
    ImGui::PushTextWrapPos(width > 0.0f ? ImGui::GetCursorPosX() + width : 0.0f);
    lb_colored(c, text);
    ImGui::PopTextWrapPos();
}

// The "Mod files needed" popup is asked for; its state as at start.
bool lobby_mod_files_popup_asked();
void np_lobby_files_reset();

inline const char* lb_text_or(const char* text, const char* fallback) { return text && *text ? text : fallback; }

}  // namespace netplay_lobby_internal
