#include "runtime/frame/video_apply.h"

#include <mutex>

#include "runtime/config/user_settings.h"
#include "runtime/host/settings.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_video_changes.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/netplay/netplay.h"

PsxHostVideoSettings g_video_boot{};
bool g_video_boot_valid = false;

namespace {

std::filesystem::path s_settings_path;

constexpr int k_change_fullscreen = 1 << 0;
constexpr int k_change_frame_generation = 1 << 6;
constexpr int k_change_resolution = 1 << 7;
constexpr int k_change_vsync = 1 << 8;

bool valid_vsync(i32 v) { return v >= -1 && v <= 2; }

void reapply_cadence() {
    apply_present_cadence();
    log_present_cadence();
}

// A change from the in-game menu or the debug server: its values become the live layer, over
// every other, and the record in force follows.
void put_live(const PsxHostVideoSettings& w) {
    SettingsValues& live = settings_layer(SettingsLayer::live);
    if (w.fullscreen >= 0 && w.fullscreen <= 2) live.put<SettingId::video_fullscreen>(w.fullscreen);
    live.put<SettingId::video_frame_generation>(w.frame_generation != 0);
    if (valid_vsync(w.vsync)) live.put<SettingId::video_vsync>(w.vsync);
    if (w.renderer >= 0 && w.renderer <= 2) live.put<SettingId::video_renderer>(w.renderer);
    live.put<SettingId::video_render_thread>(w.render_thread != 0);
    live.put<SettingId::video_present_thread>(w.present_thread != 0);
    settings_commit();
}

// The live choices are kept in settings.toml; a file that does not parse is left alone so a
// hand-made mistake is never replaced by defaults.
void store_choices() {
    if (s_settings_path.empty()) return;
    HalcyneV4::UserSettingsFile file = HalcyneV4::load_user_settings(s_settings_path);
    if (file.parse_failed) return;
    const SettingsValues& live = settings_layer_values(SettingsLayer::live);
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        if (live.states(id) && setting_info(id).user_key) file.values.put_from(id, live.values);
    }
    HalcyneV4::save_user_settings(s_settings_path, file.values);
}

}  // namespace

void psx_video_machine_start_reset() {
    g_video_boot_valid = false;
    {
        std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
        g_video_res_applied_ir = 0;
        g_video_res_applied_ss = 1000;
    }
    g_video_res_live_capable.exchange(0);
    g_video_res_live_failed.exchange(0);
}

void psx_video_set_settings_path(const std::filesystem::path& path) { s_settings_path = path; }

void psx_video_current(PsxHostVideoSettings* out) {
    if (!out) return;
    PsxHostVideoSettings c{};
    c.fullscreen = s_window_fullscreen.mode;
    c.frame_generation = g_frame_generation ? 1 : 0;
    c.renderer = g_video_renderer;
    c.internal_resolution = g_video_dynres ? -2 : g_video_internal_res;
    c.scale = g_video_boot_valid ? g_video_boot.scale : g_video_scale;
    c.render_thread = g_render_thread ? 1 : 0;
    c.present_thread = g_present_thread ? 1 : 0;
    c.supersample = g_video_ss_milli;
    c.vsync = g_mod_vsync_owned ? g_mod_vsync_baseline : g_video_vsync;

    const bool capable = g_gl_active && g_video_scale_applies && gl_renderer_internal_scale_live_capable();
    g_video_res_live_capable.exchange(capable ? 1 : 0);

    if (!g_video_boot_valid) {
        g_video_boot = c;
        g_video_boot_valid = true;
        std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
        g_video_res_applied_ir = c.internal_resolution;
        g_video_res_applied_ss = c.supersample;
    }
    *out = c;
}

int psx_video_apply_live(const PsxHostVideoSettings* wanted) {
    return psx_video_apply_live_with(wanted, psx_netplay_active() != 0);
}

int psx_video_apply_live_with(const PsxHostVideoSettings* wanted, bool netplay) {
    if (!wanted) return 0;
    const PsxHostVideoSettings& w = *wanted;
    PsxHostVideoSettings cur{};
    psx_video_current(&cur);
    const int changes = psx_host_video_live_changes(&cur, &w);

    const bool refused = netplay && (changes & (k_change_frame_generation | k_change_resolution)) != 0;

    if ((changes & k_change_fullscreen) && psx_window_fullscreen_set(g_sdl_window, w.fullscreen) == 0)
        reapply_cadence();

    if ((changes & k_change_vsync) && valid_vsync(w.vsync)) {
        g_video_vsync = w.vsync;
        g_mod_vsync_baseline = w.vsync;
        reapply_cadence();
    }

    if ((changes & k_change_resolution) && !netplay) {
        i32 request = g_video_internal_res;
        int dynres = g_video_dynres;
        if (w.internal_resolution != 0 && w.internal_resolution != cur.internal_resolution) {
            request = w.internal_resolution;
            dynres = w.internal_resolution == -2 ? 1 : 0;
        }
        video_resolution_apply_live(request, dynres, w.supersample);
    }

    if ((changes & k_change_frame_generation) && !netplay && g_gl_active) {
        g_frame_generation = w.frame_generation ? 1 : 0;
        gl_renderer_set_frame_generation(g_frame_generation);
    }

    put_live(w);
    store_choices();

    PsxHostVideoSettings ref = g_video_boot;
    {
        std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
        ref.internal_resolution = g_video_res_applied_ir;
        ref.supersample = g_video_res_applied_ss;
    }
    const int live = g_video_res_live_capable.load() && !g_video_res_live_failed.load() ? 1 : 0;
    int bits = psx_host_video_restart_bits_backend(&ref, &w, live);
    if (refused) bits |= k_video_restart_netplay;
    return bits;
}

void psx_video_config_telemetry(PsxVideoConfigTelemetry* out) {
    if (!out) return;
    out->backend = g_gl_active ? 2 : g_vk_active ? 3 : g_sdl_window ? 1 : 0;
    out->internal_resolution = effective_internal_resolution();
    out->aspect_num = g_video_aspect_num;
    out->aspect_den = g_video_aspect_den;
    out->widescreen = g_ws_engaged && g_video_aspect_num * 3 != g_video_aspect_den * 4 ? 1 : 0;
}
