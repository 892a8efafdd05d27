// The memory card manager's window: the two card panes side by side, the backup folder rows, the
// notice line, the save details popup and the three confirmation dialogs, drawn with ImGui from
// card_manager_ui::g_state (card_manager.h) on the launcher's main thread.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>

struct LauncherModel;

namespace card_manager_ui {

constexpr const char* k_window_title = "Memory Card Manager";

// One launcher frame of the window; the loop calls it while `open` is set (and once more when
// `open` was cleared outside a frame, so the modal is closed rather than left blocking).
void draw(LauncherModel* m);
// Whether the manager's window is the one popup open (callable between frames).
bool only_popup();
// One card pane of the given size.
void pane(int32_t slot, ImVec2 size);
// `text` shortened to `width` pixels with "...", never inside a UTF-8 character.
std::string fit(const std::string& text, float width);
// The save confirmation, the delete confirmation and the unsaved-changes dialog.
void dialogs();

}  // namespace card_manager_ui
