/*
 * Opens the launcher's window through SDL2 with an OpenGL 3.3 core context, keeps its sizes and
 * scale in the caller's record, and takes it all down again. Opening has a fixed order: X error
 * handling, SDL, window, context, metrics, then a second sizing and placing that needs those
 * metrics. While the window lives it is the one watched for X errors; the pair watched before is
 * kept in file-level state, which has room for one, and is put back when the window goes. A
 * file-level switch, set beforehand, decides whether the end of the window is also the end of SDL.
 */
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_platform.h"
#include "runtime/common/env.h"
#include "runtime/platform/sdl_x11_window.h"
#include "runtime/platform/x11_errors.h"

namespace {

// A host that goes on using SDL clears this first, since SDL_Quit ends every subsystem, the host's
// included.
bool s_quit_sdl = true;
// The window watched for X errors before the launcher's (the game's, when it opened the launcher).
void* s_outer_display = nullptr;
unsigned long s_outer_window = 0;

// Another program may destroy the window (xdotool windowclose): the requests that still name it
// must not end the process, and the loop takes the window as closed.
void lp_watch(SDL_Window* win) {
    // Saved before the new registration replaces it; lp_unwatch puts this pair back.
    x11_errors_watched(&s_outer_display, &s_outer_window);
    void* display = nullptr;
    unsigned long window = 0;
    // When the lookup yields no X11 window the earlier watch stays in force, and lp_unwatch later
    // just sets the same pair again.
    if (psx_sdl_x11_window(win, &display, &window)) x11_errors_watch_window(display, window);
}

// After the window is destroyed (its last requests still counted as the launcher's).
void lp_unwatch() {
    // Has to run before the watch moves: an error still on its way for the destroyed window would
    // otherwise arrive when the outer window is the watched one.
    x11_errors_sync_watched();
    x11_errors_watch_window(s_outer_display, s_outer_window);
    s_outer_display = nullptr;
    s_outer_window = 0;
}

// LNG_FORCE_USABLE_BOUNDS as "WxH" with both positive.
bool lp_forced_bounds(int* w, int* h) {
    const char* v = psx_env_str("LNG_FORCE_USABLE_BOUNDS");
    int a = 0, b = 0;
    // The outputs stay untouched unless both numbers parse: "1920" and "0x600" are refused, while
    // text after the second number is ignored.
    if (!v || !*v || std::sscanf(v, "%dx%d", &a, &b) != 2 || a <= 0 || b <= 0) return false;
    *w = a;
    *h = b;
    return true;
}

// Centres the window together with its frame; cw x ch is the client area, which is also what SDL
// positions, so the top and left borders are added. A 1100x880 client with a 30 unit title bar in
// 1920x1080 at 0,0 goes to x = 410 and y = 30 + (1080 - 910) / 2 = 115.
void lp_centre(SDL_Window* win, int cw, int ch, int bx, int by, int bw, int bh, int top, int left, int bottom,
               int right) {
    int x = bx + left + (bw - (cw + left + right)) / 2;
    int y = by + top + (bh - (ch + top + bottom)) / 2;
    // A window larger than the area would get a corner outside it; pinning keeps the title bar and
    // the left edge reachable.
    if (x < bx + left) x = bx + left;
    if (y < by + top) y = by + top;
    SDL_SetWindowPosition(win, x, y);
}

void lp_fail_cleanup() {
    if (s_quit_sdl) SDL_Quit();
}

}  // namespace

void launcher_platform_set_quit_sdl(int quit) { s_quit_sdl = quit != 0; }

// Keeps 64 units free in each direction and scales by the tighter ratio. For 1100x880 on 1366x728
// the room is 1302x664, the ratio 664/880, and the result 830x664.
void launcher_platform_fit_size(int w, int h, int bound_w, int bound_h, int* out_w, int* out_h) {
    *out_w = w;
    *out_h = h;
    // Bounds of 0 mean that the desktop's size is unknown; the request then stands as it is.
    if (w <= 0 || h <= 0 || bound_w <= 0 || bound_h <= 0) return;
    const int aw = bound_w - 64, ah = bound_h - 64;
    if (aw <= 0 || ah <= 0 || (w <= aw && h <= ah)) return;
    const float sx = static_cast<float>(aw) / static_cast<float>(w);
    const float sy = static_cast<float>(ah) / static_cast<float>(h);
    const float s = sx < sy ? sx : sy;
    if (s >= 1.0f) return;
    const int sw = static_cast<int>(static_cast<float>(w) * s);
    const int sh = static_cast<int>(static_cast<float>(h) * s);
    // The floor counts only where the room itself reaches it, and it gives up the aspect. On
    // 783x700 the room is 719x636: the height scales to 575 and is raised to 600, while the width
    // stays 719.
    int fw = sw <= 819 && aw > 819 ? 820 : (aw < sw ? aw : sw);
    int fh = sh <= 599 && ah > 599 ? 600 : (ah < sh ? ah : sh);
    *out_w = fw == 0 ? w : fw;
    *out_h = fh == 0 ? h : fh;
}

// The window's scale is known only once it exists, so it is created at an estimated size and
// resized after the first metrics. A failure after SDL_Init undoes what was made so far, in
// reverse order.
bool launcher_platform_open(LauncherPlatform* p, const char* title, int w, int h) {
    if (!p) return false;
    std::memset(p, 0, sizeof *p);
    launcher_boot_timing_mark("rui:platform_open:begin");
    // Tells SDL that the program comes in through its own main; it must precede SDL_Init.
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1");
    // The loop waits for events, and SDL's wake-up of a wait can reach a window just closed. Before
    // SDL_Init: SDL's own handler hands on to the one it found there and puts it back at SDL_Quit.
    x11_errors_install();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_version v;
    SDL_GetVersion(&v);
    std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());

    // SDL accepts these only while video is initialised and uses them when the window and context
    // are created, so they belong between the two.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (psx_env_str("LNG_SCRIPT") && psx_env_str("LNG_TEST_HIDDEN")) flags |= SDL_WINDOW_HIDDEN;

    int cw = w, ch = h;
    if (w > 0 && h > 0) {
        int bw = 0, bh = 0;
        SDL_Rect r;
        // No window exists yet to name its display, so the first display serves for the estimate.
        // If this fails too, the bounds stay 0 and the request is kept.
        if (!lp_forced_bounds(&bw, &bh) && SDL_GetDisplayUsableBounds(0, &r) == 0) bw = r.w, bh = r.h;
        launcher_platform_fit_size(w, h, bw, bh, &cw, &ch);
    }
    p->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cw, ch,
                                 flags);
    if (!p->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        lp_fail_cleanup();
        return false;
    }
    // From here on each way out pairs this with lp_unwatch, after the window is destroyed.
    lp_watch(p->window);
    p->gl_context = SDL_GL_CreateContext(p->window);
    if (!p->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
        lp_unwatch();
        lp_fail_cleanup();
        return false;
    }
    SDL_GL_MakeCurrent(p->window, p->gl_context);
    SDL_GL_SetSwapInterval(1);
    launcher_platform_refresh_metrics(p);

    if (w > 0 && h > 0) {
        // Converts the logical request to window units: when r is 2, 1100x880 asks for a window of
        // 2200x1760.
        const float r = p->window_units_per_logical > 0.0f ? p->window_units_per_logical : 1.0f;
        const int tw = static_cast<int>(static_cast<float>(w) * r), th = static_cast<int>(static_cast<float>(h) * r);
        int bx = 0, by = 0, bw = 0, bh = 0;
        bool bounds = lp_forced_bounds(&bw, &bh);
        if (!bounds) {
            SDL_Rect d;
            const int display = SDL_GetWindowDisplayIndex(p->window);
            // The window may have landed on another display than the one the estimate used. Forced
            // bounds skip this and keep their corner at 0,0.
            if (display >= 0 && SDL_GetDisplayUsableBounds(display, &d) == 0 && d.w > 0 && d.h > 0) {
                bx = d.x, by = d.y, bw = d.w, bh = d.h;
                bounds = true;
            }
        }
        if (!bounds) {
            if (r != 1.0f) {
                SDL_SetWindowSize(p->window, tw, th);
                SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
                launcher_platform_refresh_metrics(p);
            }
            launcher_boot_timing_mark("rui:platform_open:window+gl_ready");
            return true;
        }
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
        // A margin of 16 logical units on each side. With r = 1 and no borders, 1366x728 leaves
        // 1334x696, so a request of 1100x880 is clamped to 1100x696 and maximised.
        const int m = 2 * static_cast<int>(r * 16.0f);
        const int room_w = bw - left - right - m, room_h = bh - top - bottom - m;
        if (room_w > 0 && room_h > 0 && (tw > room_w || th > room_h)) {
            const int cw2 = tw < room_w ? tw : room_w, ch2 = th < room_h ? th : room_h;
            SDL_SetWindowSize(p->window, cw2, ch2);
            lp_centre(p->window, cw2, ch2, bx, by, bw, bh, top, left, bottom, right);
            // A window manager may ignore this request; the window then stays at the clamped size
            // and place set just before.
            SDL_MaximizeWindow(p->window);
        } else {
            SDL_SetWindowSize(p->window, tw, th);
            lp_centre(p->window, tw, th, bx, by, bw, bh, top, left, bottom, right);
        }
    }
    launcher_platform_refresh_metrics(p);
    launcher_boot_timing_mark("rui:platform_open:window+gl_ready");
    return true;
}

void launcher_platform_set_icon(LauncherPlatform* p, const char* path) {
    if (!p || !p->window || !path || !*path) return;
    int w = 0, h = 0;
    unsigned char* px = launcher_image_load_rgba(path, &w, &h);
    if (!px) return;
    // The surface borrows px instead of copying it, so the pixels may be freed only after the
    // surface. SDL keeps its own copy of the icon.
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(p->window, s);
        SDL_FreeSurface(s);
    }
    launcher_image_free(px);
}

// A drawable that differs from the window means that window units are already logical, and one
// unit stays one logical unit. When both are equal, window units are pixels: 2000x1600 at 192 DPI
// gives scale 2 and a logical size of 1000x800.
void launcher_platform_refresh_metrics(LauncherPlatform* p) {
    if (!p || !p->window) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(p->window, &ww, &wh);
    SDL_GL_GetDrawableSize(p->window, &p->pixel_width, &p->pixel_height);
    // SDL2 reports no content scale: a drawable larger than the window tells it, else the DPI.
    float s = 0.0f;
    if (ww > 0 && p->pixel_width != ww) {
        s = static_cast<float>(p->pixel_width) / static_cast<float>(ww);
    } else {
        float ddpi = 0.0f;
        const int display = SDL_GetWindowDisplayIndex(p->window);
        // 96 DPI counts as scale 1, so 144 gives 1.5; a failed query leaves 0, which becomes 1
        // below.
        if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.0f) s = ddpi / 96.0f;
    }
    if (const char* f = psx_env_str("LNG_FORCE_SCALE"); f && *f) {
        char* end = nullptr;
        const float v = std::strtof(f, &end);
        // "1", "4.5" and plain words leave the measured scale in force.
        if (end != f && v > 1.0f && v <= 4.0f) s = v;
    }
    if (s <= 0.0f) s = 1.0f;
    p->display_scale = s;
    p->window_units_per_logical = 1.0f;
    p->logical_width = ww;
    p->logical_height = wh;
    // The ratio is taken from the truncated logical width, so that it spans the whole window: 1000
    // units at scale 3 give 333 logical ones of about 3.003 each.
    if (ww > 0 && s > 1.0f && ww == p->pixel_width) {
        p->logical_width = static_cast<int>(static_cast<float>(p->pixel_width) / s);
        p->logical_height = static_cast<int>(static_cast<float>(p->pixel_height) / s);
        if (p->logical_width > 0)
            p->window_units_per_logical = static_cast<float>(ww) / static_cast<float>(p->logical_width);
    }
}

void launcher_platform_present(LauncherPlatform* p) {
    if (p && p->window) SDL_GL_SwapWindow(p->window);
}

// The context goes before its window, and the watch ends before SDL_Quit closes the display
// connection it refers to. The nulled pointers let a second call skip both.
void launcher_platform_close(LauncherPlatform* p) {
    if (!p) return;
    if (p->gl_context) {
        SDL_GL_DeleteContext(p->gl_context);
        p->gl_context = nullptr;
    }
    if (p->window) {
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
        lp_unwatch();
    }
    if (s_quit_sdl) SDL_Quit();
}

// The check on the window keeps a closed launcher from answering for the outer window, which is
// watched again by then.
bool launcher_platform_window_gone(const LauncherPlatform* p) {
    return p && p->window && x11_errors_watched_window_gone();
}
