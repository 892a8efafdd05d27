// The built-in file picker's window contents: a small browser over `g_picker` (launcher_pick.h)
// that lists one folder at a time and answers the open request. Drawn by the view switch in its
// own modal, or inside the first-run set-up window. Main thread, inside an ImGui frame.
#pragma once

struct LauncherTheme;

// The stand-alone modal's width.
constexpr float k_picker_window_w = 720.0f;

// Draws the open picker; `close_popup` closes the current popup when the picker answers (the
// stand-alone modal), before the answer's callback runs.
void draw_builtin_rom_picker_contents(const LauncherTheme* theme, bool close_popup);
