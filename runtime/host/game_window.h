// The game window: its record, OpenGL attributes, initial size, the three window modes with the
// saved windowed geometry, the icon, and the debug resize.
#pragma once

#include <string>

#include "psx_types.h"

struct SDL_Window;

// The game window (null when headless or before it exists) and which context it carries.
extern SDL_Window* g_sdl_window;
extern int g_gl_active;
// 0 windowed; game mode may set 1 (the start-up value of the window mode).
extern int g_fullscreen;
extern int g_vk_active;

struct PsxWindowFullscreen {
    i32 mode;  // 0 windowed, 1 full-screen desktop, 2 full-screen exclusive
    i32 saved_x, saved_y, saved_w, saved_h;
    u8 saved_maximized, saved_bordered, saved_resizable, saved_cursor_visible;
};
extern PsxWindowFullscreen s_window_fullscreen;
// Mode 0 with bordered, resizable and cursor-visible set.
void psx_window_fullscreen_reset();

void configure_core_gl_context_attributes();

// Initial window size for an aspect. `*width` <= 0 chooses one. The bounds form takes the
// display's usable size (0 × 0 when unknown); the plain form asks SDL for the primary display's.
void clamp_window_aspect(int* width, int* height, int num, int den);
void clamp_window_aspect_in(int* width, int* height, int num, int den, int usable_w, int usable_h);

// 0 on success (also when `mode` is already in force), -1 on failure or a bad argument.
int psx_window_fullscreen_set(SDL_Window* window, int mode);

// The icon beside the executable ("assets/halcyne.png", "halcyne.png", "../assets/halcyne.png"),
// resolved once per run; empty when there is none.
const std::string& psx_window_icon_path(const char* argv0);
void psx_apply_window_icon(SDL_Window* window, const char* argv0);
// Only for tests: forget the cached icon path.
void psx_window_icon_path_reset_for_tests();

// 1 when both sizes lie in 64..16384 and a window exists, else 0 and nothing changes.
int psx_debug_window_size(int width, int height);

// Opens the game window (resizable, hidden on request), sized for the aspect, with its icon, in
// windowed mode, and probes the panel; for renderer 1 (OpenGL) it carries an OpenGL surface with
// the core-profile attributes set, for renderer 2 a Vulkan one. 0 on success, -1 with a message on failure. Closing tears
// down the software presenter as well.
int psx_host_window_open(const char* title, int width, int aspect_num, int aspect_den, int hidden,
                         const char* argv0, int renderer = 0);
void psx_host_window_close();

// The game window destroyed by another program (as `xdotool windowclose` does, where a window
// manager would ask first): the host loops end the run then as they do when the window is closed.
// Watching starts when the window opens and ends when it is destroyed; null stops it.
void psx_game_window_watch(SDL_Window* window);
bool psx_game_window_gone();
