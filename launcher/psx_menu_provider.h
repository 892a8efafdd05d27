// The built-in PS1 game menu: the "Game menu" provider the host attaches through its PsxMenuHost
// table, and its bridge to the game window (SDL events in, ImGui drawing out). One provider per
// process; every entry point takes the provider mutex, which comes before any lock of the host.
#pragma once

#include <mutex>

#include "launcher/recomp_runtime_ui.h"

union SDL_Event;

extern "C" {
// Under the lock: code 0 toggles the menu, other codes are menu input (pressed, not repeated).
void recomp_ui_psx_menu_input(int code);
}

namespace rui_psx {

std::mutex& lock();
RecompRuntimeUi* model();
// As recomp_ui_psx_menu_input, for callers that hold the lock.
void input(int code);

// The bridge (launcher/psx_menu_bridge.cpp). Each takes the lock.
int sdl_event(const SDL_Event* event);  // 1 when the game must not see the event
void draw(int width, int height);       // into the current OpenGL framebuffer
void release_gl();

}  // namespace rui_psx
