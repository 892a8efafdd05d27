/*
 * Connects an in-game menu provider to the running session. The provider calls back through the
 * g_menu_host table, whose functions read snapshots or leave requests in shared slots, mostly
 * guarded by g_ovl_mu or atomic. host_pause_service later takes those requests, applies them and
 * publishes new snapshots, so a menu callback does not change video, discs or mods itself.
 * recomp_overlay_setup must attach a provider before the service does anything, and
 * psx_menu_host_detach takes the hooks down again. sync_bridge copies the resulting state to
 * g_menu_bridge under that structure's own lock.
 */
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

// One queued mod change. An empty key means the whole feature is switched, where the value "true"
// enables it and other text disables it; otherwise the value belongs to that option.
struct ModPost {
    std::string package, feature, key, value;
};

// Guards the snapshots the menu reads and the requests it posts for the session thread.
std::mutex g_ovl_mu;
// Stored with release after a successful attach and loaded with acquire in the callbacks, which
// therefore see either null or a provider that has finished attaching.
std::atomic<const PsxMenuProvider*> g_ovl{nullptr};
bool g_ovl_on = false;
PsxHostVideoSettings g_ovl_video_current{};  // the live video settings
PsxHostVideoSettings g_ovl_video_boot{};     // what the game started with
// Copy of the netplay state from the last mh_refresh_snapshot, so it can trail
// psx_netplay_active() until the next refresh.
bool g_ovl_netplay = false;
PsxHostVideoSettings g_ovl_video_post{};  // the last record the menu posted, not yet applied
bool g_ovl_video_pending = false;
RecompLauncherCSettings g_ovl_ls_post{};  // the last settings block posted, not yet applied
bool g_ovl_ls_pending = false;
// A queue, unlike the single video and settings slots: each mod post is kept and applied in order,
// while a newer video post replaces the older.
std::vector<ModPost> g_ovl_mod_posts;
// Disc number waiting to be mounted, 0 for none; a second request before the service runs replaces
// the first.
std::atomic<int> g_ovl_disc_req{0};
// Requested exit kind plus one, so that 0 can mean no request.
std::atomic<int> g_ovl_exit{0};
std::atomic<int> g_ovl_reload_binds{0};
// What the menu asked for; g_ovl_pause_held below says whether a pause was really pushed. They
// differ while the menu is closed or the push is refused.
std::atomic<int> g_ovl_pause_wanted{0};
bool g_ovl_pause_held = false;
// The menu receives c_str() pointers into these strings, so changing one while a provider is
// attached could leave it with a dangling pointer.
std::string g_ovl_name, g_ovl_argv0, g_ovl_keybinds, g_ovl_config, g_ovl_assets;

const char* const kOvlRenderers[] = {"Software", "OpenGL", "Vulkan"};
const char* const k_overlay_reason = "overlay";

bool netplay_snapshot() {
    std::lock_guard<std::mutex> lock(g_ovl_mu);
    return g_ovl_netplay;
}

// A setting needs a relaunch only when it differs both from what runs and from what the game
// started with (its resolution as the renderer last reached it); the sign bit marks a shared
// session's live change other than the window mode alone.
int mh_restart_bits(const PsxHostVideoSettings& c) {
    // Held to the end, so g_ovl_netplay is read directly below: netplay_snapshot() would lock the
    // same non-recursive mutex again. Callers must have released it too.
    std::lock_guard<std::mutex> lock(g_ovl_mu);
    const PsxHostVideoSettings cur = g_ovl_video_current;
    const auto boot_applied = [] {
        PsxHostVideoSettings b = g_ovl_video_boot;
        psx_video_resolution_applied(&b.internal_resolution, &b.supersample, nullptr, nullptr);
        return b;
    };
    PsxHostVideoSettings boot = boot_applied();
    // The AND keeps a bit only when both comparisons raise it: a boot mask of 3 and a live mask of
    // 6 leave 2. Going back to a value the game started with thus asks for no relaunch.
    int r = psx_host_video_restart_bits_backend(&boot, &c, 0) & psx_host_video_restart_bits(&cur, &c);
    // A changed resolution or supersampling is judged against the boot record alone, since the AND
    // above may have dropped the scale bit.
    if (c.internal_resolution != cur.internal_resolution || c.supersample != cur.supersample) {
        boot = boot_applied();
        r |= psx_host_video_restart_bits_backend(&boot, &c, 0) & k_video_restart_scale;
    }
    if (g_ovl_netplay && psx_host_video_live_changes(&cur, &c) > 1) r |= static_cast<int>(0x80000000u);
    return r;
}

// The live record with a launcher settings block's video values: a full-screen block keeps the
// full-screen kind in force (desktop when windowed), vsync codes outside 1..4 read as on.
PsxHostVideoSettings launcher_candidate(PsxHostVideoSettings cand, i32 fullscreen, i32 frame_generation,
                                        i32 renderer, i32 vsync_code, i32 render_thread, i32 present_thread) {
    // With live mode 2, a block value of 1 keeps 2; with live mode 0 it gives 1; a block value of
    // 0 always gives windowed.
    cand.fullscreen = fullscreen == 0 ? 0 : (cand.fullscreen != 0 ? cand.fullscreen : 1);
    cand.frame_generation = frame_generation ? 1 : 0;
    cand.renderer = renderer;
    // Preset to on, which is what remains when the code is not one the conversion accepts.
    i32 vsync = 1;
    psx_launcher_swap_interval(vsync_code, &vsync);
    cand.vsync = vsync;
    cand.render_thread = render_thread ? 1 : 0;
    cand.present_thread = present_thread ? 1 : 0;
    return cand;
}

// Only records the wish; host_pause_service pushes the pause, and only while the menu is open.
// Pausing is refused with 0 in a netplay session, but releasing is accepted at any time.
int mh_set_paused(int paused) {
    if (paused) {
        if (netplay_snapshot()) return 0;
        g_ovl_pause_wanted.exchange(1);
        return 1;
    }
    g_ovl_pause_wanted.exchange(0);
    return 1;
}

int mh_netplay_active() { return netplay_snapshot() ? 1 : 0; }

void mh_video_get(PsxHostVideoSettings* out) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(g_ovl_mu);
    *out = g_ovl_video_current;
}

// Posts the record and returns at once with the relaunch bits, computed against the snapshot from
// before the change. The inner scope frees the mutex because mh_restart_bits takes it.
int mh_video_apply(const PsxHostVideoSettings* settings) {
    if (!settings) return 0;
    {
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        g_ovl_video_post = *settings;
        g_ovl_video_pending = true;
    }
    return mh_restart_bits(*settings);
}

// A null key switches the whole feature. During netplay that is refused, as is an option the mod
// services do not report as live and host-only. A return of 0 covers a refusal, a feature switch
// and an option that cannot change live.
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

// Shifts kinds 0, 1 and 2 to 1, 2 and 3; a kind outside that range becomes 1, a plain quit.
void mh_request_exit(int kind) { g_ovl_exit.exchange(kind >= 0 && kind <= 2 ? kind + 1 : 1); }

int mh_disc_count() { return psx_disc_tray_disc_count(); }
int mh_disc_mounted() { return psx_disc_tray_mounted_disc(); }
const char* mh_disc_path(int n) { return psx_disc_tray_disc_path(n); }

// Discs count from 1. A return of 0 means queued, not mounted: the tray is worked later by
// host_pause_service, which reports a failure on screen.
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
    // A count of 2 hides the last label, Vulkan, when it is unavailable.
    g->renderer_count = 2 + (g_launcher_vulkan_available ? 1 : 0);
    g->mod_provider = mod_services().launcher_provider();
    g->offers_rewind = 0;
    g->offers_vsync = 1;
    g->offers_fmv_filter = g->offers_scanlines = 0;
    g->offers_render_pipeline = 1;
    g->hide_linear_filter = 1;
    g->offers_vrr = g->offers_render_thread = 1;
}

// Writes only the fields below and leaves the rest of the caller's block as it was. The vsync
// interval becomes a launcher code here, and launcher_candidate turns it back.
void mh_launcher_settings_get(RecompLauncherCSettings* b) {
    if (!b) return;
    PsxHostVideoSettings cur;
    {
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        cur = g_ovl_video_current;
    }
    b->fullscreen = cur.fullscreen;
    b->frame_generation = cur.frame_generation;
    b->renderer_index = cur.renderer;
    b->vsync = psx_launcher_vsync_code(cur.vsync);
    b->render_pipeline = cur.render_thread;
    b->present_thread = cur.present_thread;
    for (int p = 0; p < 2; ++p) {
        b->input_source[p] = g_players[p].device_kind;
        b->pad_mode[p] = 1;
    }
}

int mh_launcher_settings_apply(const RecompLauncherCSettings* b) {
    if (!b) return 0;
    PsxHostVideoSettings cand;
    {
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        cand = g_ovl_video_current;
    }
    // This candidate serves only for the returned bits. The posted block is turned into a record
    // again when the service applies it.
    cand = launcher_candidate(cand, b->fullscreen, b->frame_generation, b->renderer_index, b->vsync,
                              b->render_pipeline, b->present_thread);
    {
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        g_ovl_ls_post = *b;
        g_ovl_ls_pending = true;
    }
    return mh_restart_bits(cand);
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

// Pops only a pause pushed by host_pause_service, so repeated calls do not unbalance the pause
// count.
void drop_pause_hold() {
    if (!g_ovl_pause_held) return;
    psx_host_pause_pop();
    g_ovl_pause_held = false;
}

// Copies under g_ovl_mu and releases it before taking the bridge mutex, so the two locks are not
// nested here. Callers must not hold g_ovl_mu.
void sync_bridge() {
    PsxHostVideoSettings video;
    bool netplay;
    {
        std::lock_guard<std::mutex> state(g_ovl_mu);
        video = g_ovl_video_current;
        netplay = g_ovl_netplay;
    }
    std::lock_guard<std::mutex> lock(g_menu_bridge.mutex);
    g_menu_bridge.attached = g_ovl_on ? g_ovl.load() : nullptr;
    g_menu_bridge.default_selection = g_menu_host.default_selection;
    g_menu_bridge.paused = g_ovl_pause_held ? 1 : 0;
    g_menu_bridge.netplay = netplay ? 1 : 0;
    g_menu_bridge.video = video;
}

}  // namespace

// Initialised by position, so the entries must stay in the order of the structure's fields.
// recomp_overlay_setup fills in assets_dir and default_selection.
PsxMenuHost g_menu_host = {
    2,
    mh_set_paused,
    mh_netplay_active,
    mh_video_get,
    mh_video_apply,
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
    PsxHostVideoSettings cur, boot;
    psx_video_current(&cur);  // also takes the boot record on the first call of a session
    psx_video_boot_record(&boot);
    const bool netplay = psx_netplay_active() != 0;
    {
        // All three values are published under one lock, so a reader cannot pair a new live record
        // with an old boot record.
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        g_ovl_video_boot = boot;
        g_ovl_video_current = cur;
        g_ovl_netplay = netplay;
    }
    sync_bridge();
}

// A registered provider wins over the built-in one, and default_selection becomes 1 only for the
// latter. A failed check or attach returns before any hook is installed, leaving the fallback menu
// as it was.
void recomp_overlay_setup(const char* argv0) {
    const char* env = std::getenv("PSX_OVERLAY");
    const PsxMenuProvider* p = psx_menu_provider();
    g_menu_host.default_selection = 0;
    if (!p) {
        // A weak symbol that was not linked has a null address, so it is tested before the call.
        p = recomp_ui_psx_menu_provider ? recomp_ui_psx_menu_provider() : nullptr;
        g_menu_host.default_selection = 1;
        if (!p) return;
    }
    // Needs an active GL renderer and a window; a PSX_OVERLAY value starting with 0 turns the menu
    // off.
    if (g_ovl_on || !g_gl_active || g_headless || (env && env[0] == '0')) return;
    g_ovl_name = s_picker_game_name;
    g_ovl_argv0 = argv0 ? argv0 : "";
    const std::filesystem::path dir = exe_dir_from_argv(argv0);
    g_ovl_keybinds = (dir / "keybinds.ini").string();
    g_ovl_config = (dir / "config.ini").string();
    g_ovl_assets = (dir / "assets").string();
    g_menu_host.assets_dir = g_ovl_assets.c_str();
    // Fills the snapshots before attach, since the provider gets the host table there and may read
    // them at once.
    mh_refresh_snapshot();
    if (!p->attach || !p->attach(p->user, g_sdl_window, SDL_GL_GetCurrentContext(), &g_menu_host)) return;
    // Stored before the hooks go in, so the first event or draw already finds the provider.
    g_ovl.store(p, std::memory_order_release);
    psx_host_set_input_sink(ovl_sink, nullptr);
    psx_host_overlay_set_draw_cb(ovl_draw, nullptr);
    g_ovl_on = true;
    psx_runtime_menu_set_fallback_enabled(0);
    // The earlier refresh ran while g_ovl_on was still false and published no provider, so the
    // bridge is updated again.
    sync_bridge();
    std::printf("halcyne: in-game menu ready (%s)\n", p->name ? p->name : "provider");
}

// The provider detaches while its pointer is still published; then the hooks, UI capture and any
// held pause are released, so the game is not left paused, and the fallback menu returns.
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
// Peeks without consuming; host_pause_service clears the request when it acts on it.
int psx_menu_host_pending_exit() { return g_ovl_exit.load(); }
int psx_menu_host_pending_disc() { return g_ovl_disc_req.load(); }

// Order matters: requests are applied first, the snapshots refreshed after them, and an exit
// handled last, so changes posted together with an exit still take effect and mod choices are
// saved.
void host_pause_service() {
    if (!g_ovl_on) return;
    const PsxMenuProvider* p = g_ovl.load(std::memory_order_acquire);
    mh_refresh_snapshot();

    // The exchange reads and clears in one step, so a request arriving meanwhile stays for the
    // next call.
    const int n = g_ovl_disc_req.exchange(0);
    if (n > 0) {
        const int r = psx_disc_tray_cycle(n, k_tray_menu);
        if (r != 0) {
            host_osd_push("Disc unavailable. Check files and choose again.", 5000);
            // Reopens the menu so the player can choose another disc.
            if (p && p->set_open) p->set_open(p->user, 1);
        }
        std::printf("halcyne: in-game menu disc %d -> %d\n", n, r);
    }

    // Asked after the disc step, which may just have reopened the menu.
    const int open = provider_open(p);
    psx_host_set_ui_capture(open);
    // Closing the menu lifts the pause even if the wish is still set. A refused push leaves the
    // flag false and is tried again on the next call.
    if (g_ovl_pause_wanted.load() && open) {
        if (!g_ovl_pause_held && psx_host_pause_push(k_overlay_reason)) g_ovl_pause_held = true;
    } else {
        drop_pause_hold();
    }

    PsxHostVideoSettings video{};
    bool video_pending = false, block_pending = false;
    i32 fullscreen = 0, frame_generation = 0, renderer = 0, vsync = 0, render_thread = 0, present_thread = 0;
    std::vector<ModPost> posts;
    {
        // Takes all posts and clears their flags under one lock, then applies them unlocked, so
        // the menu is not blocked and later posts wait for the next call.
        std::lock_guard<std::mutex> lock(g_ovl_mu);
        video_pending = g_ovl_video_pending;
        video = g_ovl_video_post;
        block_pending = g_ovl_ls_pending;
        fullscreen = g_ovl_ls_post.fullscreen;
        frame_generation = g_ovl_ls_post.frame_generation;
        renderer = g_ovl_ls_post.renderer_index;
        vsync = g_ovl_ls_post.vsync;
        render_thread = g_ovl_ls_post.render_pipeline;
        present_thread = g_ovl_ls_post.present_thread;
        posts.swap(g_ovl_mod_posts);
        g_ovl_video_pending = g_ovl_ls_pending = false;
    }
    if (video_pending) psx_video_apply_live(&video);
    if (block_pending) {
        PsxHostVideoSettings cand;
        {
            std::lock_guard<std::mutex> lock(g_ovl_mu);
            cand = g_ovl_video_current;
        }
        cand = launcher_candidate(cand, fullscreen, frame_generation, renderer, vsync, render_thread, present_thread);
        psx_video_apply_live(&cand);
    }
    for (const ModPost& m : posts) {
        // An option is both stored in the feature's settings and pushed to the running mod.
        if (!m.key.empty()) {
            mod_services().feature_set_option(m.package.c_str(), m.feature.c_str(), m.key.c_str(), m.value.c_str());
            mod_services().set_option_live(m.package.c_str(), m.feature.c_str(), m.key.c_str(), m.value.c_str());
        } else {
            mod_services().feature_enable(m.package.c_str(), m.feature.c_str(), m.value == "true" ? 1 : 0);
        }
    }
    // Saved once for the whole batch instead of after each post.
    if (!posts.empty()) mod_services().save_selection();

    if (g_ovl_reload_binds.exchange(0)) {
        psx_keybinds_init(g_ovl_argv0.c_str());
        load_input_config(g_ovl_argv0.c_str());
        load_host_keymap(g_ovl_argv0.c_str());
    }
    // Lets the menu and the bridge see the values just applied.
    mh_refresh_snapshot();

    const int exit_kind = g_ovl_exit.exchange(0);
    // Menu kind 1, return to the front end. The pause and the menu are dropped first; a netplay
    // session leaves through its own soft exit instead of the lobby request.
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
        // Flushed now because buffered output could be lost if the process image is replaced.
        std::fflush(stdout);
        psx_crash_trace_set_exit_origin("menu_relaunch");
        psx_pause_shutdown();
        std::fprintf(stderr, "halcyne: relaunching\n");
        psx_relaunch_self(g_main_argc, g_main_argv);
        // Reached only when the relaunch call returns, which is why errno is reported here.
        std::fprintf(stderr, "halcyne: relaunch failed (%s)\n", std::strerror(errno));
        // The runtime is already down; a failed relaunch is a failure.
        psx_pause_exit_now(1);
    } else if (exit_kind != 0) {
        // What remains is a quit: netplay ends through its soft exit, and a local game ends the
        // process with status 0.
        if (psx_netplay_active()) {
            netplay_soft_exit("menu_quit");
        } else {
            psx_pause_end_process("menu_quit", 0);
        }
    }
}
