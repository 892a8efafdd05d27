#include "runtime/session/menu_host.h"

#include "runtime/frame/video_apply.h"
#include "runtime/netplay/netplay.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "launcher/psx_menu_host.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/recomp_runtime_ui.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/host_paths.h"
#include "runtime/common/run_mode.h"
#include "runtime/debug/crash_trace.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/player_devices.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/netplay_glue.h"
#include "runtime/session/pause_loops.h"
#include "runtime/session/runtime_menu.h"
#include "runtime/session/session_main.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"

// The built-in provider lives in the menu library; executables without it have none.
#pragma weak recomp_ui_psx_menu_provider

int g_netplay_from_lobby = 0;
int g_ovl_launch_to_start = 0;

namespace {

struct ModPost {
    std::string package, feature, key, value;
};

// Guards what the menu posts for the session thread and what runs as the session last saw it.
std::mutex g_ovl_mu;
std::atomic<const PsxMenuProvider*> g_ovl{nullptr};
bool g_ovl_on = false;
VideoApplied g_ovl_applied{};
std::atomic<bool> g_ovl_netplay{false};
SettingsValues g_ovl_pending;  // the rows the menu changed that the session has not applied yet
std::vector<ModPost> g_ovl_mod_posts;
std::atomic<int> g_ovl_disc_req{0};
std::atomic<int> g_ovl_exit{0};
std::atomic<int> g_ovl_reload_binds{0};
std::atomic<int> g_ovl_pause_wanted{0};
bool g_ovl_pause_held = false;
std::string g_ovl_name, g_ovl_argv0, g_ovl_keybinds, g_ovl_config, g_ovl_assets;

const char* const kOvlRenderers[] = {"Software", "OpenGL", "Vulkan"};
const char* const k_overlay_reason = "overlay";

// The rows the menu may change: the video section's whole-number and on/off settings, each
// inside its row's range.
bool offers(SettingId id) {
    if (static_cast<std::size_t>(id) >= k_setting_count || setting_info(id).section != SettingSection::video)
        return false;
    static const Settings s_probe;
    return setting_field<i32>(s_probe, id) || setting_field<bool>(s_probe, id);
}

bool offered(SettingId id, i32 value) {
    return offers(id) && value >= setting_info(id).lo && value <= setting_info(id).hi;
}

// What the menu shows: the record in force with the changes it posted that the session thread
// has not applied yet.
Settings menu_view() {
    std::lock_guard<std::mutex> lock(g_ovl_mu);
    return settings_with(*settings_snapshot(), g_ovl_pending);
}

// The relaunch bits of the waiting changes: the rows where the candidate differs from the record
// in force, against what ran at machine start; the sign bit when a shared session takes frame
// generation or vsync only after the match. Caller holds g_ovl_mu.
int pending_bits_locked() {
    const std::shared_ptr<const Settings> in_force = settings_snapshot();
    const Settings candidate = settings_with(*in_force, g_ovl_pending);
    SettingsValues moved;
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        if (g_ovl_pending.states(id) && !setting_equal(id, candidate, *in_force)) moved.put_from(id, candidate);
    }
    int r = psx_video_restart_bits(moved, g_ovl_applied);
    const bool after_match = moved.states(SettingId::video_frame_generation) || moved.states(SettingId::video_vsync);
    if (g_ovl_netplay.load() && after_match) r |= static_cast<int>(0x80000000u);
    return r;
}

// Posts the rows of `change` for the session thread.
int post_change(const SettingsValues& change) {
    std::lock_guard<std::mutex> lock(g_ovl_mu);
    for (std::size_t i = 0; i < k_setting_count; ++i)
        if (change.stated.test(i)) g_ovl_pending.put_from(static_cast<SettingId>(i), change.values);
    return pending_bits_locked();
}

int mh_set_paused(int paused) {
    if (paused) {
        if (g_ovl_netplay.load()) return 0;
        g_ovl_pause_wanted.exchange(1);
        return 1;
    }
    g_ovl_pause_wanted.exchange(0);
    return 1;
}

int mh_netplay_active() { return g_ovl_netplay.load() ? 1 : 0; }

int mh_setting_get(SettingId id, i32* out) {
    if (!offers(id)) return 0;
    if (out) *out = setting_number(menu_view(), id);
    return 1;
}

int mh_setting_set(SettingId id, i32 value) {
    if (!offered(id, value)) return 0;
    SettingsValues change;
    setting_put_number(change, id, value);
    return post_change(change);
}

int mh_mod_set(const char* package, const char* feature, const char* key, const char* value) {
    if (!package || !feature || !value) return 0;
    if (psx_netplay_active() && (!key || !mod_services().option_live_host_only(package, feature))) return 0;
    {
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        g_ovl_mod_posts.push_back({package, feature, key ? key : "", value});
    }
    return key ? mod_services().option_live_capable(package, feature) : 0;
}

void mh_reload_bindings() { g_ovl_reload_binds.exchange(1); }

void mh_request_exit(int kind) { g_ovl_exit.exchange(kind >= 0 && kind <= 2 ? kind + 1 : 1); }

int mh_disc_count() { return psx_disc_tray_disc_count(); }
int mh_disc_mounted() { return psx_disc_tray_mounted_disc(); }
const char* mh_disc_path(int n) { return psx_disc_tray_disc_path(n); }

int mh_disc_insert(int n) {
    if (n <= 0 || n > psx_disc_tray_disc_count()) return -1;
    if (psx_netplay_active()) return 3;
    g_ovl_disc_req.exchange(n);
    return 0;
}

void mh_launcher_game_info(RecompLauncherCGameInfo* g) {
    if (!g) return;
    g->title = g_ovl_name.c_str();
    g->system_name = "PLAYSTATION";
    g->platform_code = "psx";
    g->offers_widescreen = 0;
    g->player_count = 2;
    g->config_path = g_ovl_config.c_str();
    g->keybinds_path = g_ovl_keybinds.c_str();
    g->offers_pad_mode = 1;
    g->aspect_mask = 0;
    g->offers_window_size = 1;
    g->offers_renderer_choice = 1;
    g->offers_internal_resolution = g->offers_antialiasing = g->offers_texture_filter = g->offers_screen_kind = 0;
    g->offers_frame_interp = g->offers_skip_fmv = 0;
    g->requires_bios = 1;
    g->coarse_deadzone = 1;
    g->media_word = "Disc";
    g->renderer_labels = kOvlRenderers;
    g->renderer_count = 2 + (g_launcher_vulkan_available ? 1 : 0);
    g->mod_provider = mod_services().launcher_provider();
    g->offers_rewind = 0;
    g->offers_vsync = 1;
    g->offers_fmv_filter = g->offers_scanlines = 0;
    g->offers_render_pipeline = 1;
    g->hide_linear_filter = 1;
    g->offers_vrr = g->offers_render_thread = 1;
}

void mh_launcher_settings_get(RecompLauncherCSettings* b) {
    if (!b) return;
    const Settings::Video cur = menu_view().video;
    b->fullscreen = cur.fullscreen;
    b->frame_generation = cur.frame_generation ? 1 : 0;
    b->renderer_index = cur.renderer;
    b->vsync = psx_launcher_vsync_code(cur.vsync);
    b->render_pipeline = cur.render_thread ? 1 : 0;
    b->present_thread = cur.present_thread ? 1 : 0;
    for (int p = 0; p < 2; ++p) {
        b->input_source[p] = g_players[p].device_kind;
        b->pad_mode[p] = 1;
    }
}

int mh_launcher_settings_apply(const RecompLauncherCSettings* b) {
    if (!b) return 0;
    // The block's rows that differ from what the menu shows; a full-screen block keeps the
    // full-screen kind in force.
    const Settings view = menu_view();
    const Settings::Video& cur = view.video;
    i32 vsync = 1;  // a code outside 1..4 reads as on
    psx_launcher_swap_interval(b->vsync, &vsync);
    const std::pair<SettingId, i32> rows[] = {
        {SettingId::video_fullscreen, b->fullscreen == 0 ? 0 : (cur.fullscreen != 0 ? cur.fullscreen : 1)},
        {SettingId::video_frame_generation, b->frame_generation ? 1 : 0},
        {SettingId::video_renderer, b->renderer_index},
        {SettingId::video_vsync, vsync},
        {SettingId::video_render_thread, b->render_pipeline ? 1 : 0},
        {SettingId::video_present_thread, b->present_thread ? 1 : 0},
    };
    SettingsValues change;
    for (const auto& [id, value] : rows)
        if (value != setting_number(view, id) && offered(id, value)) setting_put_number(change, id, value);
    return post_change(change);
}

int ovl_sink(const SDL_Event* e, void*) {
    const PsxMenuProvider* p = g_ovl.load(std::memory_order_acquire);
    return p && p->event ? p->event(p->user, e) : 0;
}

void ovl_draw(int w, int h, void*) {
    const PsxMenuProvider* p = g_ovl.load(std::memory_order_acquire);
    if (p && p->draw) p->draw(p->user, w, h);
}

int provider_open(const PsxMenuProvider* p) { return p && p->is_open ? p->is_open(p->user) : 0; }

void drop_pause_hold() {
    if (!g_ovl_pause_held) return;
    psx_host_pause_remove(k_overlay_reason);
    g_ovl_pause_held = false;
}

void sync_bridge() {
    std::lock_guard<std::mutex> lock(g_menu_bridge.mutex);
    g_menu_bridge.attached = g_ovl_on ? g_ovl.load() : nullptr;
    g_menu_bridge.default_selection = g_menu_host.default_selection;
    g_menu_bridge.paused = g_ovl_pause_held ? 1 : 0;
    g_menu_bridge.netplay = g_ovl_netplay.load() ? 1 : 0;
    g_menu_bridge.video = psx_video_applied();
}

}  // namespace

PsxMenuHost g_menu_host = {
    2,
    mh_set_paused,
    mh_netplay_active,
    mh_setting_get,
    mh_setting_set,
    mh_mod_set,
    mh_reload_bindings,
    mh_request_exit,
    mh_disc_count,
    mh_disc_mounted,
    mh_disc_path,
    mh_disc_insert,
    mh_launcher_game_info,
    mh_launcher_settings_get,
    mh_launcher_settings_apply,
    nullptr,
    0,
};

void mh_refresh_snapshot() {
    const VideoApplied applied = psx_video_applied();  // also takes the boot values on the first call of a session
    g_ovl_netplay.store(psx_netplay_active() != 0);
    {
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        g_ovl_applied = applied;
    }
    sync_bridge();
}

void recomp_overlay_setup(const char* argv0) {
    const char* env = std::getenv("PSX_OVERLAY");
    const PsxMenuProvider* p = psx_menu_provider();
    g_menu_host.default_selection = 0;
    if (!p) {
        p = recomp_ui_psx_menu_provider ? recomp_ui_psx_menu_provider() : nullptr;
        g_menu_host.default_selection = 1;
        if (!p) return;
    }
    if (g_ovl_on || !g_gl_active || g_headless || (env && env[0] == '0')) return;
    g_ovl_name = s_picker_game_name;
    g_ovl_argv0 = argv0 ? argv0 : "";
    const std::filesystem::path dir = exe_dir_from_argv(argv0);
    g_ovl_keybinds = (dir / "keybinds.ini").string();
    g_ovl_config = (dir / "config.ini").string();
    g_ovl_assets = (dir / "assets").string();
    g_menu_host.assets_dir = g_ovl_assets.c_str();
    mh_refresh_snapshot();
    if (!p->attach || !p->attach(p->user, g_sdl_window, SDL_GL_GetCurrentContext(), &g_menu_host)) return;
    g_ovl.store(p, std::memory_order_release);
    psx_host_set_input_sink(ovl_sink, nullptr);
    psx_host_overlay_set_draw_cb(ovl_draw, nullptr);
    g_ovl_on = true;
    psx_runtime_menu_set_fallback_enabled(0);
    sync_bridge();
    std::printf("halcyne: in-game menu ready (%s)\n", p->name ? p->name : "provider");
}

void psx_menu_host_detach() {
    if (!g_ovl_on) return;
    const PsxMenuProvider* p = g_ovl.load(std::memory_order_acquire);
    if (p && p->detach) p->detach(p->user);
    psx_host_overlay_set_draw_cb(nullptr, nullptr);
    psx_host_set_input_sink(nullptr, nullptr);
    psx_host_set_ui_capture(0);
    drop_pause_hold();
    g_ovl_pause_wanted.exchange(0);
    g_ovl.store(nullptr, std::memory_order_release);
    g_ovl_on = false;
    psx_runtime_menu_set_fallback_enabled(1);
    sync_bridge();
}

int psx_menu_host_attached() { return g_ovl_on ? 1 : 0; }
int psx_menu_host_pending_exit() { return g_ovl_exit.load(); }
int psx_menu_host_pending_disc() { return g_ovl_disc_req.load(); }

void host_pause_service() {
    if (!g_ovl_on) return;
    const PsxMenuProvider* p = g_ovl.load(std::memory_order_acquire);
    mh_refresh_snapshot();

    const int n = g_ovl_disc_req.exchange(0);
    if (n > 0) {
        const int r = psx_disc_tray_cycle(n, k_tray_menu);
        if (r != 0) {
            host_osd_push("Disc unavailable. Check files and choose again.", 5000);
            if (p && p->set_open) p->set_open(p->user, 1);
        }
        std::printf("halcyne: in-game menu disc %d -> %d\n", n, r);
    }

    const int open = provider_open(p);
    psx_host_set_ui_capture(open);
    if (g_ovl_pause_wanted.load() && open) {
        if (!g_ovl_pause_held && psx_host_pause_push(k_overlay_reason)) g_ovl_pause_held = true;
    } else {
        drop_pause_hold();
    }

    SettingsValues video;
    std::vector<ModPost> posts;
    {
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        std::swap(video, g_ovl_pending);
        posts.swap(g_ovl_mod_posts);
    }
    // The menu changes the rows it changed: the rest stay as applied (a mod's forced renderer, a
    // live resolution change from the debug server).
    if (video.stated.any()) psx_video_apply_live(video);
    for (const ModPost& m : posts) {
        if (!m.key.empty()) {
            mod_services().feature_set_option(m.package.c_str(), m.feature.c_str(), m.key.c_str(), m.value.c_str());
            mod_services().set_option_live(m.package.c_str(), m.feature.c_str(), m.key.c_str(), m.value.c_str());
        } else {
            mod_services().feature_enable(m.package.c_str(), m.feature.c_str(), m.value == "true" ? 1 : 0);
        }
    }
    if (!posts.empty()) mod_services().save_selection();

    if (g_ovl_reload_binds.exchange(0)) {
        psx_keybinds_init(g_ovl_argv0.c_str());
        load_input_config(g_ovl_argv0.c_str());
        load_host_keymap(g_ovl_argv0.c_str());
    }
    mh_refresh_snapshot();

    const int exit_kind = g_ovl_exit.exchange(0);
    if (exit_kind == 2) {
        g_ovl_pause_wanted.exchange(0);
        drop_pause_hold();
        if (p && p->set_open) p->set_open(p->user, 0);
        if (psx_netplay_active()) {
            netplay_soft_exit("menu_to_frontend");
        } else {
            std::printf("halcyne: in-game menu -> frontend loop%s\n", "");
            g_netplay_from_lobby = 1;
            g_ovl_launch_to_start = 0;
            psx_request_return_to_lobby();
        }
    } else if (exit_kind == 3) {
        std::printf("halcyne: in-game menu -> relaunch for restart-only settings\n");
        std::fflush(stdout);
        psx_crash_trace_set_exit_origin("menu_relaunch");
        psx_pause_shutdown();
        std::fprintf(stderr, "halcyne: relaunching\n");
        psx_relaunch_self(g_main_argc, g_main_argv);
        std::fprintf(stderr, "halcyne: relaunch failed (%s)\n", std::strerror(errno));
        // The runtime is already down; a failed relaunch is a failure.
        psx_pause_exit_now(1);
    } else if (exit_kind != 0) {
        if (psx_netplay_active()) {
            netplay_soft_exit("menu_quit");
        } else {
            psx_pause_end_process("menu_quit", 0);
        }
    }
}
