// The built-in PS1 "Game menu": the standard item set plus the renderer, thread, vsync and disc
// items, with every read, write and action turned into a call on the host's PsxMenuHost table.
#include "launcher/psx_menu_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/psx_menu_host.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/host_video_settings.h"

namespace rui_psx {
namespace {

const PsxMenuHost* g_host = nullptr;
RecompRuntimeUi* g_ui = nullptr;
u8 g_paused = 0;
int g_restart = 0;
int g_disc = 1;
u8 g_pause_in_menu = 1;
int g_renderers = 2;
u8 g_vsync_overridden = 0;
char g_subtitle[96] = "";
char g_status[160] = "";

const char* const kRenderers[] = {"Software", "OpenGL", "Vulkan"};
const i32 k_renderer_values[] = {0, 1, 2};
const char* const k_vsync_labels[] = {"Off", "On", "Adaptive", "VRR"};
const i32 k_vsync_values[] = {0, 1, -1, 2};

enum { k_extra_renderer, k_extra_render_thread, k_extra_present_thread, k_extra_vsync, k_extra_disc, k_extra_insert };

RecompRuntimeUiItem g_extra[] = {
    {"graphics.renderer", "Graphics", "Renderer", "Applies with a restart when the menu closes.", k_runtime_ui_choice,
     0, 1, 1, kRenderers, 2, k_renderer_values},
    {"graphics.render_thread", "Graphics", "Render thread",
     "Use a second CPU thread for OpenGL; restarts when this menu closes.", k_runtime_ui_toggle, 0, 1, 1, nullptr, 0,
     nullptr},
    {"graphics.present_thread", "Graphics", "Present thread",
     "Present OpenGL frames on another thread. Requires Render thread; restarts when this menu closes.",
     k_runtime_ui_toggle, 0, 1, 1, nullptr, 0, nullptr},
    {"graphics.vsync", "Graphics", "VSync", "Driver synchronization and variable-refresh presentation.",
     k_runtime_ui_choice, 0, 2, 1, k_vsync_labels, 3, k_vsync_values},
    {"media.disc", "Disc", "Selected disc", "Choose a disc, then Insert disc and resume.", k_runtime_ui_range, 1, 1, 1,
     nullptr, 0, nullptr},
    {"media.insert", "Disc", "Insert disc and resume", "Change the disc while the game keeps running.",
     k_runtime_ui_action, 0, 0, 1, nullptr, 0, nullptr},
};

bool is(const RecompRuntimeUiItem* item, const char* id) { return item && item->id && std::strcmp(item->id, id) == 0; }

void show(const char* text) {
    std::snprintf(g_status, sizeof g_status, "%s", text);
    recomp_runtime_ui_set_status(g_ui, g_status);
}

// The video rows as the host has them now (the record in force and any change not yet applied).
PsxHostVideoSettings video() {
    PsxHostVideoSettings v{};
    if (g_host && g_host->video_get) g_host->video_get(&v);
    return v;
}

int disc_count() { return g_host && g_host->disc_count ? g_host->disc_count() : 0; }

void close_menu() { recomp_runtime_ui_close(g_ui); }

void cb_visibility(void*, int open) {
    if (!g_host) return;
    if (open) {
        recomp_runtime_ui_enter_section(g_ui, 0);
        recomp_runtime_ui_leave_section(g_ui);
        g_restart = 0;
        g_disc = std::max(1, g_host->disc_mounted ? g_host->disc_mounted() : 1);
        if (disc_count() > 1)
            std::snprintf(g_subtitle, sizeof g_subtitle, "Mounted: Disc %d", g_disc);
        else
            g_subtitle[0] = '\0';
        if (g_pause_in_menu && g_host->set_paused) {
            g_paused = g_host->set_paused(1) ? 1 : 0;
            if (!g_paused) show("Online: the game keeps running");
        }
        return;
    }
    if (g_paused && g_host->set_paused) g_host->set_paused(0);
    g_paused = 0;
    if (g_restart) {
        g_restart = 0;
        if (g_host->request_exit) g_host->request_exit(2);
    }
}

int cb_get(void*, const RecompRuntimeUiItem* item, i32* out) {
    i32 v;
    if (is(item, "display.fullscreen")) v = video().fullscreen;
    else if (is(item, "graphics.renderer")) v = video().renderer;
    else if (is(item, "graphics.render_thread")) v = video().render_thread;
    else if (is(item, "graphics.present_thread")) v = video().present_thread;
    else if (is(item, "graphics.vsync")) v = video().vsync;
    else if (is(item, "system.pause_in_menu")) v = g_pause_in_menu;
    else if (is(item, "media.disc")) v = g_disc;
    else return 0;
    if (out) *out = v;
    return 1;
}

int cb_set(void*, const RecompRuntimeUiItem* item, i32 value) {
    PsxHostVideoSettings v = video();
    if (is(item, "display.fullscreen")) {
        v.fullscreen = value;
    } else if (is(item, "graphics.vsync")) {
        v.vsync = value;
    } else if (is(item, "graphics.renderer")) {
        if (value < 0 || value >= g_renderers) return 0;
        v.renderer = value;
    } else if (is(item, "graphics.render_thread")) {
        v.render_thread = value ? 1 : 0;
    } else if (is(item, "graphics.present_thread")) {
        v.present_thread = value ? 1 : 0;
    } else if (is(item, "system.pause_in_menu")) {
        g_pause_in_menu = value ? 1 : 0;
        if (g_pause_in_menu && recomp_runtime_ui_is_open(g_ui)) {
            if (!g_paused && g_host && g_host->set_paused) g_paused = g_host->set_paused(1) ? 1 : 0;
        } else if (g_paused) {
            if (g_host && g_host->set_paused) g_host->set_paused(0);
            g_paused = 0;
        }
        return 1;
    } else if (is(item, "media.disc")) {
        if (value < 1 || value > disc_count()) return 0;
        g_disc = value;
        return 1;
    } else {
        return 0;
    }
    if (g_host && g_host->video_apply) {
        const int r = g_host->video_apply(&v);
        if (r < 0) {
            show("Applies after the match");
        } else {
            g_restart = r & 7;
            if (g_restart) show("Applies with a quick restart when you close the menu");
        }
    }
    return 1;
}

int cb_enabled(void*, const RecompRuntimeUiItem* item) {
    if (is(item, "graphics.render_thread")) return video().renderer == 1;
    if (is(item, "graphics.present_thread")) {
        const PsxHostVideoSettings v = video();
        return v.renderer == 1 && v.render_thread;
    }
    if (is(item, "graphics.vsync")) return !g_vsync_overridden;
    if (item && item->id && std::strncmp(item->id, "media.", 6) == 0) {
        if (!g_host || disc_count() <= 1) return 0;
        return !(g_host->netplay_active && g_host->netplay_active());
    }
    return 1;
}

int cb_action(void*, const RecompRuntimeUiItem* item) {
    if (is(item, "system.resume")) {
        close_menu();
    } else if (is(item, "system.return_to_launcher")) {
        close_menu();
        if (g_host && g_host->request_exit) g_host->request_exit(1);
    } else if (is(item, "system.quit")) {
        close_menu();
        if (g_host && g_host->request_exit) g_host->request_exit(0);
    } else if (is(item, "media.insert")) {
        const int r = g_host && g_host->disc_insert ? g_host->disc_insert(g_disc) : -1;
        if (r == 0) close_menu();
        else if (r == 3) show("Disc changes are unavailable in this game mode.");
        else show("That disc could not be inserted.");
    }
    return 0;
}

int p_attach(void*, SDL_Window*, void*, const PsxMenuHost* host) {
    std::lock_guard<std::mutex> guard(lock());
    if (!host || host->version != 2) return 0;
    if (host->default_selection && (!host->disc_count || host->disc_count() < 2)) return 0;
    g_host = host;
    if (g_ui) recomp_runtime_ui_destroy(g_ui);
    g_ui = nullptr;
    const int discs = disc_count();
    g_extra[k_extra_disc].max = std::max(1, discs);

    RecompLauncherCGameInfo info{};
    const bool have_info = host->launcher_game_info != nullptr;
    if (have_info) host->launcher_game_info(&info);
    g_renderers = have_info && info.renderer_count >= 1 && info.renderer_count <= 3 ? info.renderer_count : 2;
    g_extra[k_extra_renderer].choice_count = static_cast<size_t>(g_renderers);
    g_extra[k_extra_renderer].max = g_renderers - 1;
    g_extra[k_extra_renderer].choices = have_info && info.renderer_labels ? info.renderer_labels : kRenderers;
    const bool vrr = have_info && info.offers_vrr;
    g_extra[k_extra_vsync].choice_count = vrr ? 4 : 3;
    g_extra[k_extra_vsync].max = vrr ? 3 : 2;

    g_vsync_overridden = 0;
    const RecompLauncherCModProvider* mods = have_info ? info.mod_provider : nullptr;
    if (mods && mods->feature_count && mods->feature_get) {
        const int n = mods->feature_count(mods->user);
        for (int i = 0; i < n; ++i) {
            RecompLauncherCModFeature f{};
            if (mods->feature_get(mods->user, i, &f) && f.enabled && f.forces_vsync_off) g_vsync_overridden = 1;
        }
    }

    RecompRuntimeUiStandardDesc d{};
    d.title = "Game menu";
    d.subtitle = g_subtitle;
    d.get = cb_get;
    d.set = cb_set;
    d.action = cb_action;
    d.enabled = cb_enabled;
    d.open_changed = cb_visibility;
    d.platform = "psx";
    d.accept_label = "Enter / Cross";
    d.back_label = "Esc / Circle";
    d.item_mask = (1ull << 0) | (1ull << 12) | (1ull << 17) | (1ull << 18) | (1ull << 20);
    d.extra_items = g_extra;
    d.extra_count = discs >= 2 ? 6 : 4;
    g_ui = recomp_runtime_ui_create_standard(&d);
    if (!g_ui) {
        g_host = nullptr;
        return 0;
    }
    return 1;
}

int p_event(void*, const SDL_Event* event) { return sdl_event(event); }

int p_is_open(void*) {
    std::lock_guard<std::mutex> guard(lock());
    return recomp_runtime_ui_is_open(g_ui);
}

void p_set_open(void*, int open) {
    std::lock_guard<std::mutex> guard(lock());
    if (open) recomp_runtime_ui_open(g_ui);
    else recomp_runtime_ui_close(g_ui);
}

void p_draw(void*, int width, int height) { draw(width, height); }

void p_detach(void*) {
    release_gl();
    std::lock_guard<std::mutex> guard(lock());
    recomp_runtime_ui_close(g_ui);
    recomp_runtime_ui_destroy(g_ui);
    g_ui = nullptr;
    g_host = nullptr;
}

const PsxMenuProvider k_provider = {
    k_menu_provider_version, "built-in", nullptr, p_attach, p_event, p_is_open, p_set_open, p_draw, p_detach,
};

}  // namespace

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

RecompRuntimeUi* model() { return g_ui; }

void input(int code) {
    if (!g_ui) return;
    if (code == k_runtime_ui_in_menu) {
        if (recomp_runtime_ui_is_open(g_ui)) recomp_runtime_ui_close(g_ui);
        else recomp_runtime_ui_open(g_ui);
        return;
    }
    recomp_runtime_ui_handle_input(g_ui, code, 1, 0);
}

}  // namespace rui_psx

extern "C" {

const PsxMenuProvider* recomp_ui_psx_menu_provider() { return &rui_psx::k_provider; }

void recomp_ui_psx_menu_input(int code) {
    std::lock_guard<std::mutex> guard(rui_psx::lock());
    rui_psx::input(code);
}

}  // extern "C"
