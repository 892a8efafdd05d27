#include "runtime/frame/present_cadence.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/devices/spu.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/game_window.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/sw_present.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"

double g_guest_frame_period_ms = k_ntsc_frame_period_ms;
double g_frame_period_ms = k_ntsc_frame_period_ms;
int g_video_vsync = 1;
std::atomic<double> g_host_refresh_hz{0.0};
std::atomic<double> g_host_refresh_max_hz{0.0};
int g_host_refresh_display_idx = -2;
std::atomic<u64> g_host_refresh_last_probe_ms{0};
int g_video_timing_generation_seen = 0;
u8 g_mod_native_vblank_rate = 0;
int g_present_vsync_disabled = 0;
int g_netplay_vsync_forced_off = 0;

namespace {

double guest_rate() { return g_guest_frame_period_ms > 0.0 ? 1000.0 / g_guest_frame_period_ms : 0.0; }

double panel_hz() { return g_host_refresh_hz.load(std::memory_order_relaxed); }

bool panel_within_2pct_of_guest() {
    const double panel = panel_hz();
    if (panel <= 0.0 || g_guest_frame_period_ms <= 0.0) return false;
    const double guest = guest_rate();
    return std::fabs(panel - guest) <= 0.02 * guest;
}

// A positive decimal override, else 0.
double env_positive_hz(const char* name) {
    const char* text = psx_env_str(name);
    if (!text || !*text) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0.0) return 0.0;
    return v;
}

}  // namespace

void present_cadence_reset_for_tests() {
    g_guest_frame_period_ms = k_ntsc_frame_period_ms;
    g_frame_period_ms = k_ntsc_frame_period_ms;
    g_video_vsync = 1;
    g_host_refresh_hz.store(0.0);
    g_host_refresh_max_hz.store(0.0);
    g_host_refresh_display_idx = -2;
    g_host_refresh_last_probe_ms.store(0);
    g_video_timing_generation_seen = 0;
    g_mod_native_vblank_rate = 0;
    g_present_vsync_disabled = 0;
    g_netplay_vsync_forced_off = 0;
}

void sync_guest_cadence_to_video_standard() {
    const int gen = static_cast<int>(psx_video_timing_generation());
    if (gen == g_video_timing_generation_seen) return;
    g_video_timing_generation_seen = gen;
    if (g_mod_native_vblank_rate) return;
    const bool pal = psx_video_timing_is_pal();
    const double period = pal ? k_pal_frame_period_ms : k_ntsc_frame_period_ms;
    if (g_guest_frame_period_ms == period) return;
    g_guest_frame_period_ms = period;
    g_frame_period_ms = period;
    psx_log_info("guest video standard %s: pacing %.2f Hz", pal ? "PAL" : "NTSC", 1000.0 / period);
    if (g_sdl_window) {
        refresh_host_display_cadence(1, 1);
        log_present_cadence();
    }
    if (g_frame_interpolation && g_gl_active)
        gl_renderer_set_interpolation(g_frame_interpolation, panel_hz(), g_frame_interpolation_fps,
                                      g_frame_period_ms > 0.0 ? 1000.0 / g_frame_period_ms : 0.0,
                                      g_frame_interpolation_blend);
}

void host_display_cadence_update(int display, double current, double max, int force) {
    const double env_cur = env_positive_hz("PSX_HOST_REFRESH_HZ");
    const double env_max = env_positive_hz("PSX_HOST_REFRESH_MAX_HZ");
    if (env_cur > 0.0) current = env_cur;
    if (env_max > 0.0) max = env_max;
    g_host_refresh_max_hz.store(current > max ? current : max, std::memory_order_relaxed);

    if (display == g_host_refresh_display_idx && !force && std::fabs(current - panel_hz()) <= 0.05) return;

    g_host_refresh_display_idx = display;
    g_host_refresh_hz.store(current, std::memory_order_relaxed);
    g_frame_period_ms = g_guest_frame_period_ms;
    const double guest = guest_rate();
    if (current <= 0.0) {
        psx_log_info("host refresh unknown; keeping %.2f Hz pacing", guest);
    } else if (g_guest_frame_period_ms > 0.0 && std::fabs(current - guest) <= 0.02 * guest) {
        g_frame_period_ms = 1000.0 / current;
        psx_log_info("sync-to-host-refresh: pacing to %.1f Hz panel (%.4f ms/frame)", current,
                     g_frame_period_ms);
        apply_present_cadence();
        return;
    } else {
        psx_log_info("host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing",
                     current, guest);
    }
    apply_present_cadence();
}

void refresh_host_display_cadence(int force, int reprobe) {
    u64 now = SDL_GetTicks64();
    int display = g_sdl_window ? SDL_GetWindowDisplayIndex(g_sdl_window) : -1;
    const u64 last = g_host_refresh_last_probe_ms.load(std::memory_order_relaxed);
    if (!reprobe && display == g_host_refresh_display_idx && last != 0 && now >= last && now - last <= 999)
        return;
    g_host_refresh_last_probe_ms.store(now == 0 ? 1 : now, std::memory_order_relaxed);

    const int probe = display >= 0 ? display : 0;
    double current = 0.0, max = 0.0;
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(probe, &mode) == 0 && mode.refresh_rate > 0) {
        current = mode.refresh_rate;
        max = current;
        const int n = SDL_GetNumDisplayModes(probe);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(probe, i, &m) != 0) continue;
            if (m.w == mode.w && m.h == mode.h && m.refresh_rate > max) max = m.refresh_rate;
        }
    }
    host_display_cadence_update(display, current, max, force);
}

int host_driver_vsync_unreliable() {
    const char* trust = psx_env_str("PSX_TRUST_DRIVER_VSYNC");
    if (trust && trust[0] != '\0' && trust[0] != '0') return 0;
    return g_video_renderer == 1 && g_gl_active && s_window_fullscreen.mode != 2 &&
                   gl_renderer_render_thread_active() && gl_renderer_vendor_is_nvidia()
               ? 1
               : 0;
}

int present_effective_swap_interval() {
    if (g_netplay_vsync_forced_off || psx_netplay_active() || g_frame_interpolation ||
        g_present_vsync_disabled || host_driver_vsync_unreliable())
        return 0;
    if (g_frame_period_ms <= 0.0) return 0;
    const double panel = panel_hz();
    if ((g_video_vsync == 1 || g_video_vsync == -1) && panel > 0.0)
        return panel >= 0.98 * (1000.0 / g_frame_period_ms) ? g_video_vsync : 0;
    return 0;
}

void apply_present_cadence() {
    const int i = present_effective_swap_interval();
    if (g_gl_active) gl_renderer_set_swap_interval(i);
    if (g_vk_active) vk_renderer_set_present_mode(i);
    if (sdl_renderer) SDL_RenderSetVSync(sdl_renderer, i != 0 ? 1 : 0);
    debug_observers().latency_set_present_mode(i);
}

int present_should_wall_pace() {
    if (g_frame_interpolation && g_gl_active && gl_renderer_interpolation_owns_cadence()) return 0;
    return g_frame_period_ms > 0.0 ? 1 : 0;
}

int psx_present_vsync_owns_cadence() {
    if (g_video_vsync == 0 || g_video_vsync == 2) return 0;
    if (g_present_vsync_disabled || host_driver_vsync_unreliable()) return 0;
    if (g_frame_period_ms <= 0.0 || g_frame_interpolation || g_netplay_vsync_forced_off) return 0;
    if (psx_netplay_active()) return 0;
    return panel_within_2pct_of_guest() ? 1 : 0;
}

void log_present_cadence() {
    const double panel = panel_hz();
    const bool unreliable = host_driver_vsync_unreliable() != 0;
    if ((g_video_vsync == 1 || g_video_vsync == -1) && !g_present_vsync_disabled && !unreliable &&
        g_frame_period_ms > 0.0 && !g_frame_interpolation && !g_netplay_vsync_forced_off &&
        !psx_netplay_active() && panel_within_2pct_of_guest()) {
        psx_log_info("present cadence: driver vsync (%.1f Hz panel; wall-clock cap %.4f ms/frame)", panel,
                     g_frame_period_ms);
    } else if (g_frame_period_ms <= 0.0) {
        psx_log_info("present cadence: uncapped (no pacer, no vsync)");
    } else if (g_video_vsync == 0 || g_frame_interpolation || g_netplay_vsync_forced_off) {
        psx_log_info("present cadence: wall-clock pacer (%.4f ms/frame)", g_frame_period_ms);
    } else if (unreliable) {
        psx_log_info("present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (%s)",
                     g_frame_period_ms, "Windows GL, NVIDIA render thread: DWM composes");
    } else if (present_effective_swap_interval() != 0) {
        psx_log_info("present cadence: wall-clock pacer (%.4f ms/frame); synchronized swaps on %.0f Hz panel",
                     g_frame_period_ms, panel);
    } else if (panel > 0.0) {
        psx_log_info("present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off on %.0f Hz panel",
                     g_frame_period_ms, panel);
    } else {
        psx_log_info("present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (host refresh unknown)",
                     g_frame_period_ms);
    }
}

int psx_display_timing_json(char* buffer, size_t size) {
    SpuShadowInfo spu{};
    spu_shadow_get_info(&spu);
    char swaps[2048];
    swaps[0] = '\0';
    gl_renderer_swap_timing_json(swaps, sizeof swaps);
    const bool pal = psx_video_timing_is_pal();
    const int n = std::snprintf(
        buffer, size,
        "\"pal\":%d,\"guest_hz\":%.6f,\"pacer_hz\":%.6f,\"host_hz\":%.3f,\"vsync_requested\":%d,"
        "\"swap_requested\":%d,\"vsync_owns_clock\":%d,\"fast_forward\":%d,\"spu_hq_enabled\":%d,"
        "\"spu_hq_proven\":%d,\"spu_hq_reverts\":%llu,\"spu_hq_correlation\":%.6f,\"spu_hq_level_ratio\":%.6f,"
        "\"spu_hq_gain\":%.6f,\"fast_forward_target\":%.1f,\"fast_forward_toggle_mode\":%d,\"swaps\":{%s}",
        pal ? 1 : 0, pal ? 50.0 : 59.94, g_frame_period_ms > 0.0 ? 1000.0 / g_frame_period_ms : 0.0, panel_hz(),
        g_video_vsync, present_effective_swap_interval(), psx_present_vsync_owns_cadence(),
        s_presentation_fast_forward, static_cast<int>(spu.enabled), static_cast<int>(spu.proven),
        static_cast<unsigned long long>(spu.reverts), static_cast<double>(spu.correlation),
        static_cast<double>(spu.level_ratio), static_cast<double>(spu.gain), manual_fast_forward_multiplier(),
        g_fast_forward_toggle_mode, swaps);
    return n < 0 ? 0 : n;
}
