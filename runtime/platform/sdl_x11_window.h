// The X11 ids of an SDL window, for the X error layer (x11_errors.h), which knows no SDL.
#pragma once

#include <SDL_syswm.h>

// The display (a Display*) and window of `window` where SDL shows it on X11; false, and both left
// as they were, under any other video driver or when SDL cannot say.
inline bool psx_sdl_x11_window(SDL_Window* window, void** display, unsigned long* x11_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *x11_window = info.info.x11.window;
    return true;
}
