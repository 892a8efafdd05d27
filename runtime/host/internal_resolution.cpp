/*
 * Turns a resolution request into the whole-number scale the renderer draws at. The request comes
 * from the environment, a plugin or the session's settings, in that order, and
 * psx_host_enh_render_scale converts it together with supersampling and display height.
 * session_internal_resolution fills the shared globals, host_internal_resolution_startup computes
 * a scale and hands it to the renderer, and host_internal_resolution_measure_window repeats that
 * once a window exists. The session step has to come before startup, because both write the
 * supersample value. The last two functions report the state to callers.
 */
#include "runtime/host/internal_resolution.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "runtime/common/log.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/ir_presets.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/netplay_input.h"
#include "runtime/host/settings_env.h"

// 0 means no request, 2 to 8640 a line count, -1 the display's height, and -101 to -132 a direct
// multiplier of 1 to 32. -2 is treated as -1, and in a plugin's request it can also turn dynamic
// resolution on.
i32 g_video_internal_res = 0;
i32 g_video_internal_res_env = 0;
i32 g_video_dynres = 0;
// -1 means the environment has no say; 0 has to remain usable as a forced "off".
i32 g_video_dynres_env = -1;
i32 g_video_dynres_min = 720;
i32 g_video_dynres_min_env = 0;
// In thousandths, so 1500 is 1.5x. Users of the value hold it between 1000 and 4000.
i32 g_video_ss_milli = 1000;
i32 g_video_ref_lines = 240;
// Limits what a display-height request can reach; 0 means no limit.
i32 g_video_match_max_lines = 0;
// From this display height on, supersampling falls back to 1x; 0 turns the rule off.
i32 g_video_ss_disable_at_lines = 0;
PsxTitleResolution g_title_resolution = {0, 0, 720, 1000};
i32 g_title_scale = 1;
bool g_video_mod_supersample_chosen = false;
i32 g_video_renderer = 1;
i32 g_video_scale = 1;
// The scale asked of the renderer, kept apart from g_video_scale because startup overwrites that
// one with what gr_scale reports.
i32 g_video_requested_scale = 1;
bool g_video_scale_applies = true;
bool g_video_hidpi_window = false;
// Guards the two values below, so that a reader gets a request and a supersample that belong
// together.
std::mutex g_video_res_applied_mutex;
i32 g_video_res_applied_ir = 0;
i32 g_video_res_applied_ss = 1000;
std::atomic<u8> g_video_res_live_capable{0};
std::atomic<u8> g_video_res_live_failed{0};

namespace {

// Both helpers round up and expect values that are not negative: ceil_milli(1500) is 2, and
// ceil_div(1080, 240) is 5.
i64 ceil_milli(i64 x) { return (x + 999) / 1000; }
i64 ceil_div(i64 a, i64 b) { return (a + b - 1) / b; }

bool is_multiplier(i32 r) { return r <= -101 && r >= -132; }

i32 backend_max_scale() { return g_video_renderer == 1 ? 32 : 4; }

// The first source that is not 0 wins, so an environment value of 0 cannot cancel a plugin's or
// the session's request.
i32 request_in_force() {
    i32 r = g_video_internal_res_env;
    if (r == 0) r = static_cast<i32>(mod_services().internal_resolution_request());
    if (r == 0) r = g_video_internal_res;
    return r == -2 ? -1 : r;
}

const char* label_or(i32 value, const char* fallback) {
    const char* l = psx_ir_label(value);
    return l ? l : fallback;
}

}  // namespace

i32 effective_internal_resolution() { return request_in_force(); }

bool video_dynres_wanted() { return g_video_dynres_env >= 0 ? g_video_dynres_env == 1 : g_video_dynres != 0; }

// For 1080 lines over a reference of 240 at 1x, 1080 / 240 is 4.5 and the scale is 5. Rounding up
// means the picture is not drawn with fewer lines than requested.
int psx_host_enh_render_scale(i32 r, i32 ref, i32 a, i32 m, i32 s, i32 cap, i32 t, int p) {
    if (ref <= 0) ref = 240;
    s = std::clamp(s, 1000, 4000);
    // std::clamp is undefined when its upper bound lies below the lower one, so m must be at least
    // 1 before clamp_scale is used.
    if (m < 1) m = 1;
    auto clamp_scale = [m](i64 v) { return static_cast<int>(std::clamp<i64>(v, 1, m)); };
    if (r == -2) r = -1;
    if (is_multiplier(r)) {
        // -104 gives n = 4. With p set and s = 1500 the result is 6; without p supersampling is
        // left out and it stays 4.
        const i64 n = -static_cast<i64>(r) - 100;
        return static_cast<int>(p ? std::min<i64>(ceil_milli(n * s), m) : std::min<i64>(n, m));
    }
    // With p set, 1 yields the supersample alone, while 0 applies it on top of t: t = 2 and s =
    // 1500 give 3. Without p both values reach the final return of 1.
    if ((r == 0 || r == 1) && p) {
        if (r == 1) return static_cast<int>(ceil_milli(s));
        return static_cast<int>(std::min<i64>(ceil_milli(static_cast<i64>(std::max(t, 1)) * s), m));
    }
    if (r >= 2 && r <= 8640) {
        i64 target = ceil_milli(static_cast<i64>(r) * s);
        if (target > 34560) target = 34560;
        if (target <= ref) return 1;
        return clamp_scale(ceil_div(target, ref));
    }
    if (r == -1) {
        if (a <= 0) return 1;
        const i64 target = ceil_milli(static_cast<i64>(a) * s);
        int scale = target <= ref ? 1 : clamp_scale(ceil_div(target, ref));
        // The limit comes after supersampling and so bounds it too. With a = 1080, s = 2000 and
        // ref = 240 the scale is 9; a cap of 1080 brings it down to 5.
        if (cap > 0) {
            const int limit = cap <= ref || cap == 1 ? 1 : clamp_scale(ceil_div(cap, ref));
            scale = std::min(scale, limit);
        }
        return scale;
    }
    return 1;
}

// Returns 0 when the height cannot be found, which the scale calculation treats as 1x. Without a
// window, or when its display is unknown, display 0 is measured.
int psx_sdl_display_pixel_height(SDL_Window* window) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0) display = 0;
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.h <= 0) return 0;
    // SDL2 display modes are measured in pixels already (a pixel density of 1).
    return static_cast<int>(static_cast<double>(mode.h) * 1.0 + 0.5);
}

void apply_internal_resolution(i32 display_lines) {
    const i32 r = request_in_force();
    // With nothing requested the scale already in g_video_scale stays, which is the title's after
    // session_internal_resolution.
    if (r == 0 && !g_video_mod_supersample_chosen) return;
    i32 s = std::clamp(g_video_ss_milli, 1000, 4000);
    // Measures the display again instead of using display_lines, which the caller may have capped.
    // Just the local copy changes, so the chosen supersample is kept.
    if (g_video_ss_disable_at_lines > 0 && psx_sdl_display_pixel_height(nullptr) >= g_video_ss_disable_at_lines)
        s = 1000;
    g_video_scale = psx_host_enh_render_scale(r, g_video_ref_lines, display_lines, backend_max_scale(), s,
                                              g_video_match_max_lines, g_title_scale,
                                              g_video_mod_supersample_chosen ? 1 : 0);
}

void session_internal_resolution() {
    PsxHostEnhRequests req{};
    mod_services().host_enh_requests(&req);
    const PsxTitleResolution& t = g_title_resolution;
    if (req.resolution.requested > 0) {
        const i32 v = req.resolution.value;
        g_video_internal_res = v != 0 ? v : t.internal_res;
        // An explicit mode decides first, with 2 for on. Otherwise -2 turns dynamic resolution on,
        // another value turns it off, and 0 takes the title's setting.
        if (req.resolution.dynres_mode > 0) {
            g_video_dynres = req.resolution.dynres_mode == 2 ? 1 : 0;
        } else {
            g_video_dynres = v != 0 ? (v == -2 ? 1 : 0) : t.dynres;
        }
        g_video_mod_supersample_chosen = req.resolution.ss_milli > 0;
        g_video_ss_milli = req.resolution.ss_milli > 0 ? req.resolution.ss_milli : t.ss_milli;
        g_video_dynres_min = req.resolution.dynres_min != 0 ? req.resolution.dynres_min : t.dynres_min;
        g_video_scale = g_title_scale;
        psx_log_info("host enhancements: Internal Resolution %s", label_or(g_video_internal_res, "?"));
        return;
    }
    // 1 is a request in its own right: apply_internal_resolution does not return early on it and,
    // with no supersample chosen, arrives at 1x.
    g_video_internal_res = 1;
    g_video_dynres = 0;
    g_video_ss_milli = 1000;
    g_video_mod_supersample_chosen = false;
    g_video_dynres_min = t.dynres_min;
    g_video_scale = g_title_scale;
}

// Accepts digits, an optional fraction and an optional x: "1.5x" gives 1500. "2." and ".5" are
// refused, and on failure *milli is left untouched.
bool psx_parse_supersample(const char* text, i32* milli) {
    if (!text || !milli) return false;
    const char* p = text;
    i64 whole = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        whole = whole * 10 + (*p - '0');
        // Stops long digit runs before they can overflow; values this large are out of range
        // anyway.
        if (whole > 100) return false;
        ++p;
        ++digits;
    }
    if (digits == 0) return false;
    i64 frac = 0;
    if (*p == '.') {
        ++p;
        int fd = 0;
        while (*p >= '0' && *p <= '9') {
            // Digits past the third are read but dropped, so "2.1239" gives 2123. Shorter
            // fractions are padded below, turning the 5 of "1.5" into 500.
            if (fd < 3) frac = frac * 10 + (*p - '0');
            ++fd;
            ++p;
        }
        if (fd == 0) return false;
        for (int k = std::min(fd, 3); k < 3; ++k) frac *= 10;
    }
    if (*p == 'x' || *p == 'X') ++p;
    if (*p != '\0') return false;
    const i64 v = whole * 1000 + frac;
    if (v < 1000 || v > 4000) return false;
    *milli = static_cast<i32>(v);
    return true;
}

void host_internal_resolution_startup() {
    // The environment's request and supersample, and below its dynamic resolution, stay over
    // the title's and the plugins' for the run.
    settings_take_env<SettingId::render_internal_resolution>(&g_video_internal_res_env);
    settings_take_env<SettingId::render_supersample>(&g_video_ss_milli);
    if (g_video_ss_disable_at_lines == 0 && g_video_ss_milli != 1000)
        psx_log_info("supersample %.3gx on the internal-resolution target", g_video_ss_milli / 1000.0);

    i32 lines = psx_sdl_display_pixel_height(nullptr);
    if (g_video_match_max_lines > 0 && lines > g_video_match_max_lines) lines = g_video_match_max_lines;
    apply_internal_resolution(lines);
    if (g_video_scale <= 0) g_video_scale = 1;

    settings_take_env<SettingId::render_dynamic_resolution>(&g_video_dynres_env);
    settings_take_env<SettingId::render_dynamic_resolution_min>(&g_video_dynres_min_env);

    // A calculated scale already fits the backend. This catches a title scale that was left in
    // place because nothing was requested.
    const i32 max = backend_max_scale();
    if (g_video_scale > max) {
        psx_log_info("supersampling %dx clamped to %dx (%s maximum)", g_video_scale, max,
                     g_video_renderer == 2 ? "vulkan" : g_video_renderer == 1 ? "opengl" : "software");
        g_video_scale = max;
    }

    // The renderer runs at 1x for the netplay session, while g_video_scale keeps the configured
    // value.
    if (netplay_input().netplay_active() && !g_video_scale_applies) {
        gr_set_scale(1);
        if (g_video_scale > 1)
            psx_log_info("netplay sim supersampling clamped to 1x (settings %dx kept for offline)", g_video_scale);
        g_video_requested_scale = g_video_scale;
    } else {
        gr_set_scale(g_video_scale);
        g_video_requested_scale = g_video_scale;
        g_video_scale = gr_scale();
    }

    const i32 r = request_in_force();
    char lines_text[32];
    const char* label = psx_ir_label(r);
    if (!label) {
        std::snprintf(lines_text, sizeof lines_text, "%d lines", r);
        label = lines_text;
    }
    if (r == -1 && g_video_requested_scale == 1) {
        psx_log_info("internal resolution %s (reference %d lines): measured when the game window opens", label,
                     g_video_ref_lines);
    } else {
        psx_log_info("internal resolution %s (reference %d lines): %dx requested", label, g_video_ref_lines,
                     g_video_requested_scale);
    }
    // A display-height request counts even at 1x, because measuring the window later can raise the
    // scale.
    if (g_video_renderer == 1)
        g_video_hidpi_window = g_video_scale_applies && (g_video_requested_scale > 1 || r == -1);
}

void host_internal_resolution_measure_window() {
    const i32 r = request_in_force();
    if (!g_sdl_window || !g_video_scale_applies || r == 0) return;
    // A fixed request does not depend on the window unless supersampling can switch off by height,
    // so the startup scale stands.
    if (r != -1 && g_video_ss_disable_at_lines <= 0) return;
    const int height = psx_sdl_display_pixel_height(g_sdl_window);
    i32 a = height;
    if (g_video_match_max_lines > 0 && a > g_video_match_max_lines) a = g_video_match_max_lines;
    // The threshold is compared with the real height, not the capped one. At 2160 lines with a cap
    // of 1440 and a threshold of 2000, supersampling drops to 1x and the scale is computed from
    // 1440.
    const i32 s = g_video_ss_disable_at_lines > 0 && height >= g_video_ss_disable_at_lines ? 1000 : g_video_ss_milli;
    const int scale = psx_host_enh_render_scale(r, g_video_ref_lines, a, 32, s, g_video_match_max_lines,
                                                g_title_scale, g_video_mod_supersample_chosen ? 1 : 0);
    gr_set_scale(scale);
    g_video_requested_scale = scale;
    psx_log_info("internal resolution %s: %d px -> %dx requested (supersample %.3gx)", label_or(r, "custom"), a,
                 scale, s / 1000.0);
}

// Each output may be null. The four sizes are 0 until a window exists; window and pixel sizes
// differ on high-density displays.
void psx_video_resolution_info(i32* request, i32* ref_lines, i32* requested_scale, int* hidpi, int* win_w,
                               int* win_h, int* px_w, int* px_h) {
    if (request) *request = effective_internal_resolution();
    if (ref_lines) *ref_lines = g_video_ref_lines;
    if (requested_scale) *requested_scale = g_video_requested_scale;
    if (hidpi) *hidpi = g_video_hidpi_window ? 1 : 0;
    int ww = 0, wh = 0, pw = 0, ph = 0;
    if (g_sdl_window) {
        SDL_GetWindowSize(g_sdl_window, &ww, &wh);
        SDL_GetWindowSizeInPixels(g_sdl_window, &pw, &ph);
    }
    if (win_w) *win_w = ww;
    if (win_h) *win_h = wh;
    if (px_w) *px_w = pw;
    if (px_h) *px_h = ph;
}

void psx_video_resolution_applied(i32* request, i32* ss_milli, int* live_capable, int* live_failed) {
    {
        std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
        if (request) *request = g_video_res_applied_ir;
        if (ss_milli) *ss_milli = g_video_res_applied_ss;
    }
    // Read after the lock is released, so these flags may be newer than the pair above.
    if (live_capable) *live_capable = g_video_res_live_capable.load();
    if (live_failed) *live_failed = g_video_res_live_failed.load();
}
