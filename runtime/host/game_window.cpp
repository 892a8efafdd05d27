/*
 * Keeps the one game window: it opens it at a size fitted to the display, gives it its icon, moves
 * it between windowed, borderless desktop and exclusive full screen, and closes it. Two pieces of
 * state carry this: g_sdl_window, whose null value means nothing is open, and s_window_fullscreen,
 * which holds the current mode and the windowed geometry to go back to. Opening sets the OpenGL
 * attributes before the window exists, then creates it, starts the watch for outside destruction,
 * resets the mode record and finally tells the frame loop. The mode switch saves geometry only on
 * leaving windowed mode. Closing undoes this in turn, so the window can be opened again.
 */
#include "runtime/host/game_window.h"

#include <SDL.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "runtime/common/host_paths.h"
#include "runtime/common/log.h"
#include "runtime/host/frame_services.h"
#include "runtime/host/sw_present.h"
#include "runtime/platform/sdl_x11_window.h"
#include "runtime/platform/x11_errors.h"

SDL_Window* g_sdl_window = nullptr;
int g_gl_active = 0;
int g_vk_active = 0;
int g_fullscreen = 0;
// The trailing ones are bordered, resizable and cursor visible. The zero geometry is only a
// placeholder, since leaving mode 0 overwrites it with the real values.
PsxWindowFullscreen s_window_fullscreen = {0, 0, 0, 0, 0, 0, 1, 1, 1};

namespace {

// Only the first character counts: unset, empty and "0" are off, but so is "01", while "no" reads
// as on.
bool env_on(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] != '\0' && v[0] != '0';
}

// The attributes are set on every call; this keeps the message to one per run.
bool s_gl46_reported = false;

// An empty path with s_icon_resolved set means the search ran and found nothing, so it is not
// repeated.
std::string s_icon_path;
bool s_icon_resolved = false;

}  // namespace

void psx_window_fullscreen_reset() { s_window_fullscreen = {0, 0, 0, 0, 0, 0, 1, 1, 1}; }

// SDL reads these attributes when the window is created, so this has to run before
// SDL_CreateWindow; setting them later does not change an existing window.
void configure_core_gl_context_attributes() {
    const char* var = nullptr;
    if (env_on("PSX_OPENXR_ENABLE")) {
        var = "PSX_OPENXR_ENABLE";
    } else if (env_on("PSX_OPENXR")) {
        var = "PSX_OPENXR";
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, var ? 4 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, var ? 6 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    if (var && !s_gl46_reported) {
        s_gl46_reported = true;
        psx_log_error("OpenXR build: %s requests an OpenGL 4.6 core context (default is 3.3)", var);
        // Index 10 is the terminator in "PSX_OPENXR" but an underscore in "PSX_OPENXR_ENABLE", so
        // this tells the two names apart without a string compare.
        if (var[sizeof("PSX_OPENXR") - 1] == '\0')
            psx_log_error("environment variable PSX_OPENXR is deprecated (it shares its name with the "
                          "CMake option); use PSX_OPENXR_ENABLE");
    }
}

// The width leads and the height is always derived from it, so the aspect holds whichever limit
// applies. The arithmetic is in long long because the products of aspect and size could overflow
// an int.
void clamp_window_aspect_in(int* width, int* height, int num, int den, int usable_w, int usable_h) {
    if (!width || !height) return;
    if (num <= 0 || den <= 0) {
        num = 4;
        den = 3;
    }
    const bool bounds = usable_w > 0 && usable_h > 0;
    long long w = *width;
    if (w > 0) {
        // The 640 minimum comes before the display limits, so a small display can still push the
        // width below it.
        if (w < 640) w = 640;
    } else {
        // Picks a whole multiple of 240 lines that leaves room on the display. A usable height of
        // 1400 gives 1400 / 360 = 3, so 720 lines and, at 4:3, a width of 960. An unknown or low
        // display gets 480 lines.
        const long long lines = bounds && usable_h >= 720 ? 240LL * (usable_h / 360) : 480;
        w = num * lines / den;
        if (w < 640) w = 640;
    }
    if (bounds) {
        // The width is cut first, since the height test depends on it. At 4:3, a width of 1920 on
        // a usable 1920 × 1000 would need 1440 lines, so the width becomes 1000 * 4 / 3 = 1333 and
        // the height 999.
        if (w > usable_w) w = usable_w;
        if (den * w / num > usable_h) w = static_cast<long long>(usable_h) * num / den;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(den * w / num);
}

void clamp_window_aspect(int* width, int* height, int num, int den) {
    SDL_Rect r{};
    int uw = 0, uh = 0;
    // Without a running video subsystem or a valid answer the bounds stay 0 × 0, which turns the
    // display limits off.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
        uw = r.w;
        uh = r.h;
    }
    clamp_window_aspect_in(width, height, num, den, uw, uh);
}

namespace {

// A window manager adds or removes the frame in its own time; a position given before it has
// done so is taken with the old frame (a window made borderless lands a title bar too high, one
// framed again a title bar too low). Waits (a quarter second at most) until the frame is as
// asked, or the window system cannot tell.
void wait_for_frame(SDL_Window* window, bool framed) {
    for (int i = 0; i < 25; ++i) {
        SDL_PumpEvents();
        int t = 0, l = 0, b = 0, r = 0;
        if (SDL_GetWindowBordersSize(window, &t, &l, &b, &r) != 0) return;
        // One non-zero border is enough to count as framed.
        if (((t | l | b | r) != 0) == framed) return;
        SDL_Delay(10);
    }
}

// Places the window's drawable at (x, y), again while the window manager puts it elsewhere.
void place_window(SDL_Window* window, int x, int y) {
    // A window manager that insists on its own position costs about a quarter second; the loop
    // then gives up without reporting it.
    for (int i = 0; i < 25; ++i) {
        SDL_SetWindowPosition(window, x, y);
        SDL_PumpEvents();
        int at_x = 0, at_y = 0;
        SDL_GetWindowPosition(window, &at_x, &at_y);
        if (at_x == x && at_y == y) return;
        SDL_Delay(10);
    }
}

}  // namespace

// The new mode is recorded only after the last step that can fail, so a -1 leaves fs.mode at its
// former value.
int psx_window_fullscreen_set(SDL_Window* window, int mode) {
    if (!window || mode < 0 || mode > 2) return -1;
    PsxWindowFullscreen& fs = s_window_fullscreen;
    // Opening the window relies on this: after the reset the record already says windowed, and the
    // call for mode 0 ends here.
    if (mode == fs.mode) return 0;

    // Saved only when leaving windowed mode. Going from 1 to 2 or back must not store the
    // full-screen size as the windowed one.
    if (fs.mode == 0) {
        Uint32 flags = SDL_GetWindowFlags(window);
        fs.saved_maximized = (flags & SDL_WINDOW_MAXIMIZED) ? 1 : 0;
        if (fs.saved_maximized) {
            // The window is restored before measuring, so the saved size is the one it has when
            // not maximized; the maximized state is kept apart as a flag.
            SDL_RestoreWindow(window);
            SDL_PumpEvents();
            flags = SDL_GetWindowFlags(window);
        }
        fs.saved_resizable = (flags & SDL_WINDOW_RESIZABLE) ? 1 : 0;
        fs.saved_bordered = (flags & SDL_WINDOW_BORDERLESS) ? 0 : 1;
        SDL_GetWindowPosition(window, &fs.saved_x, &fs.saved_y);
        SDL_GetWindowSize(window, &fs.saved_w, &fs.saved_h);
        fs.saved_cursor_visible = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? 1 : 0;
    }

    if (mode == 1) {
        const int display = SDL_GetWindowDisplayIndex(window);
        SDL_Rect b{};
        if (display < 0 || SDL_GetDisplayBounds(display, &b) != 0) return -1;
        // Leaves exclusive full screen first when coming from mode 2; the size and border calls
        // below are meant for an ordinary window.
        if (SDL_SetWindowFullscreen(window, 0) != 0) return -1;
        SDL_RestoreWindow(window);
        SDL_PumpEvents();
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowResizable(window, SDL_FALSE);
        wait_for_frame(window, false);
        // Exactly the display: the extra line Windows needs to keep such a window out of its
        // full-screen optimisation has no counterpart here and would only push the picture's last
        // line off the display (or onto the one below).
        SDL_SetWindowSize(window, b.w, b.h);
        place_window(window, b.x, b.y);
        SDL_PumpEvents();
        SDL_ShowCursor(SDL_DISABLE);
        fs.mode = 1;
        return 0;
    }

    // Modes 0 and 2 share the path below: both rebuild the saved window, and mode 2 then enters
    // full screen from it.
    SDL_DisplayMode chosen{};
    if (mode == 2) {
        const int display = SDL_GetWindowDisplayIndex(window);
        SDL_DisplayMode desktop{};
        if (display < 0 || SDL_GetDesktopDisplayMode(display, &desktop) != 0) return -1;
        if (!SDL_GetClosestDisplayMode(display, &desktop, &chosen)) return -1;
        const char* hz_text = std::getenv("PSX_EXCLUSIVE_REFRESH_HZ");
        if (hz_text && *hz_text) {
            char* end = nullptr;
            const double hz = std::strtod(hz_text, &end);
            // The whole text must be a number from 30 to 1000, so "60hz" is ignored and the
            // desktop's closest mode stays chosen.
            if (end != hz_text && *end == '\0' && hz >= 30.0 && hz <= 1000.0) {
                SDL_DisplayMode want = desktop, got{};
                want.refresh_rate = static_cast<int>(std::lround(hz));
                // SDL returns the nearest mode, which may differ from the request, so it is taken
                // only at the same size and within 0.2 % of the rate asked for. 59.94 asks for 60,
                // is 0.06 away with 0.12 allowed, and passes; 143.5 asks for 144, is 0.5 away with
                // 0.29 allowed, and fails.
                if (SDL_GetClosestDisplayMode(display, &want, &got) && got.w == chosen.w &&
                    got.h == chosen.h && got.refresh_rate > 0 &&
                    std::fabs(got.refresh_rate - hz) <= hz * 0.002)
                    chosen = got;
            }
        }
    }
    if (SDL_SetWindowFullscreen(window, 0) != 0) return -1;
    // The display mode must be set before SDL_WINDOW_FULLSCREEN is requested below, as that is the
    // mode the display is switched to.
    if (mode == 2 && SDL_SetWindowDisplayMode(window, &chosen) != 0) return -1;
    SDL_RestoreWindow(window);
    SDL_PumpEvents();
    SDL_SetWindowBordered(window, fs.saved_bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window, fs.saved_resizable ? SDL_TRUE : SDL_FALSE);
    wait_for_frame(window, fs.saved_bordered != 0);
    if (fs.saved_w > 0 && fs.saved_h > 0) SDL_SetWindowSize(window, fs.saved_w, fs.saved_h);
    place_window(window, fs.saved_x, fs.saved_y);
    if (mode == 0) {
        // Maximizing comes after the size and position, so that a later restore returns to the
        // saved geometry.
        if (fs.saved_maximized) SDL_MaximizeWindow(window);
        SDL_ShowCursor(fs.saved_cursor_visible ? SDL_ENABLE : SDL_DISABLE);
        fs.mode = 0;
        return 0;
    }
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return -1;
    fs.mode = 2;
    SDL_ShowCursor(SDL_DISABLE);
    return 0;
}

const std::string& psx_window_icon_path(const char* argv0) {
    if (s_icon_resolved) return s_icon_path;
    // Set before the search, so that a failed one is cached as well.
    s_icon_resolved = true;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder;
    // The running executable's whole path (no answer rather than a cut one), else $APPIMAGE's.
    const PsxExeDirQuery& query = psx_exe_dir_query_default();
    if (const std::string self = query.self_exe ? query.self_exe() : std::string(); !self.empty()) {
        folder = fs::path(self).parent_path();
    } else if (const char* app = query.env ? query.env("APPIMAGE") : nullptr; app && *app) {
        auto abs = fs::absolute(app, ec);
        if (!ec) folder = abs.parent_path();
    }
    // A relative argv0 is passed over because it depends on the working directory or on a PATH
    // lookup.
    if (folder.empty() && argv0 && *argv0 && fs::path(argv0).is_absolute()) folder = fs::path(argv0).parent_path();
    if (folder.empty()) {
        if (char* base = SDL_GetBasePath()) {
            folder = base;
            SDL_free(base);
        }
    }
    if (folder.empty()) folder = ".";
    const fs::path candidates[] = {folder / "assets" / "halcyne.png", folder / "halcyne.png",
                                   folder / ".." / "assets" / "halcyne.png"};
    for (const auto& c : candidates) {
        // With an error code given, an unreadable or missing candidate counts as not found instead
        // of throwing.
        if (fs::is_regular_file(c, ec)) {
            s_icon_path = c.string();
            break;
        }
    }
    return s_icon_path;
}

void psx_window_icon_path_reset_for_tests() {
    s_icon_path.clear();
    s_icon_resolved = false;
}

// Each failure returns quietly and leaves the window with the icon it had.
void psx_apply_window_icon(SDL_Window* window, const char* argv0) {
    if (!window) return;
    const std::string& path = psx_window_icon_path(argv0);
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The decoder takes its length as an int, hence the upper limit.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return;
    int w = 0, h = 0, comp = 0;
    unsigned char* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp, 4);
    if (!px) return;
    if (w > 0 && h > 0) {
        // The surface borrows the decoded pixels rather than copying them, so they may be freed
        // only after the surface. RGBA32 names the byte order, which matches the decoder's four
        // channels on either endianness.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
        if (s) {
            SDL_SetWindowIcon(window, s);
            SDL_FreeSurface(s);
        }
    }
    stbi_image_free(px);
}

int psx_debug_window_size(int width, int height) {
    if (!g_sdl_window || width < 64 || width > 16384 || height < 64 || height > 16384) return 0;
    SDL_SetWindowSize(g_sdl_window, width, height);
    return 1;
}

int psx_host_window_open(const char* title, int width, int aspect_num, int aspect_den, int hidden,
                         const char* argv0, int renderer) {
    // A second open succeeds without using its arguments; the existing window stays as it is.
    if (g_sdl_window) return 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        psx_log_error("SDL video init failed: %s", SDL_GetError());
        return -1;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    if (renderer == 1) {
        configure_core_gl_context_attributes();
        flags |= SDL_WINDOW_OPENGL;
    } else if (renderer == 2) {
        flags |= SDL_WINDOW_VULKAN;
    }
    int w = width, h = 0;
    clamp_window_aspect(&w, &h, aspect_num, aspect_den);
    g_sdl_window = SDL_CreateWindow(title ? title : "halcyne", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    w, h, flags);
    if (!g_sdl_window) {
        psx_log_error("SDL_CreateWindow failed: %s", SDL_GetError());
        return -1;
    }
    psx_apply_window_icon(g_sdl_window, argv0);
    psx_game_window_watch(g_sdl_window);
    psx_window_fullscreen_reset();
    psx_window_fullscreen_set(g_sdl_window, 0);
    // Called last, when g_sdl_window and the mode record are already valid for the callee.
    frame_services().window_opened();
    return 0;
}

void psx_host_window_close() {
    // The presenter goes and the watch stops while the window still exists. Clearing the pointer
    // afterwards lets psx_host_window_open create a new one.
    sw_present_teardown();
    psx_game_window_watch(nullptr);
    if (g_sdl_window) SDL_DestroyWindow(g_sdl_window);
    g_sdl_window = nullptr;
    psx_window_fullscreen_reset();
}

void psx_game_window_watch(SDL_Window* window) {
    // Under any other video driver nothing is watched.
    void* display = nullptr;
    // Null and 0 are passed on when there is no window, which ends the watch.
    unsigned long x11_window = 0;
    if (window) psx_sdl_x11_window(window, &display, &x11_window);
    x11_errors_watch_window(display, x11_window);
}

bool psx_game_window_gone() { return x11_errors_watched_window_gone(); }
