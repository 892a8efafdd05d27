// Host services shared by the session, the presenters, the in-game menu and the debug server:
// the host pause stack, the overlay and HUD draw callbacks, the in-game menu's input sink and
// registrations, command-line quoting and relaunching the program.
#pragma once

#include <cstddef>

#include "psx_types.h"

union SDL_Event;
struct SDL_Window;
struct PsxMenuHost;

// An in-game menu provider (version 2), in slot order.
struct PsxMenuProvider {
    u64 version;
    const char* name;
    void* user;
    int (*attach)(void* user, SDL_Window* window, void* gl_context, const PsxMenuHost* host);
    int (*event)(void* user, const SDL_Event* event);  // non-zero when consumed
    int (*is_open)(void* user);
    void (*set_open)(void* user, int open);
    void (*draw)(void* user, int width, int height);
    void (*detach)(void* user);
};
constexpr u64 k_menu_provider_version = 2;

// ---- Pause stack (emulation thread) ----
constexpr int k_host_pause_max = 8;
int psx_host_pause_push(const char* reason);  // 1 pushed; 0 refused or full
void psx_host_pause_pop();
int psx_host_pause_depth();
const char* psx_host_pause_reason();  // the top reason, null when empty
void psx_host_pause_set_refuse_probe(int (*probe)(const char* reason));
// Empties the stack (tests and teardown).
void psx_host_pause_clear();

// ---- Overlay and HUD draw callbacks (any presenting thread) ----
using PsxHostDrawFn = void (*)(int width, int height, void* context);
// Waits until no draw that began before the swap still runs the old callback; inside a draw it
// returns at once and the old callback is released when its last draw ends.
void psx_host_overlay_set_draw_cb(PsxHostDrawFn fn, void* context);
int psx_host_overlay_has_draw();
void psx_host_overlay_draw(int width, int height);
// Returns whether the caller was inside a HUD draw.
int psx_host_set_hud_draw_cb(PsxHostDrawFn fn, void* context);
void psx_host_hud_draw(int width, int height);

// ---- Input sink and UI capture ----
void psx_host_set_input_sink(int (*sink)(const SDL_Event* event, void* context), void* context);
int psx_host_input_sink_dispatch(const SDL_Event* event);
void psx_host_set_ui_capture(int on);
int psx_host_ui_capture_active();

// ---- Menu registrations ----
int psx_menu_set_provider(const PsxMenuProvider* provider);  // 1 when null or version 2
const PsxMenuProvider* psx_menu_provider();                  // the registered one, or null
void psx_menu_set_disc_ops(const void* ops);
const void* psx_menu_disc_ops();

// The menu image to compose over the frame: the fallback disc menu's while it is open, else the
// save-state slot menu's. 1 when there is one.
int psx_host_menu_overlay_image(const u32** pixels, int* width, int* height);

// ---- Command line ----
// Quotes one argument by the Windows command-line rules; returns the full quoted length.
size_t psx_win_cmdline_quote(const char* arg, char* buf, size_t capacity);
// The quoted arguments joined by single spaces (malloc'd; free it). Null when memory runs out.
char* psx_win_cmdline_join(int argc, const char* const* argv);
// Flushes output and replaces the process with a fresh start of this executable with these
// arguments. Returns only when that failed (errno tells why).
void psx_relaunch_self(int argc, char** argv);
// Marks every descriptor above 2 close-on-exec so a relaunched image inherits none of them.
void psx_cloexec_all_fds();
