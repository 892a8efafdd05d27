// The built-in PS1 "Game menu": the standard item set plus the renderer, thread, vsync and disc
// items, with every read, write and action turned into a call on the host's PsxMenuHost table.
#include "launcher/psx_menu_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

#include "launcher/psx_menu_host.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/host/setting_words.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/settings.h"

namespace rui_psx {
namespace {

// The host's own table, not a copy: it must stay valid until detach, and a slot changed in it
// takes effect at the next call.
const PsxMenuHost* g_host = nullptr;
RecompRuntimeUi* g_ui = nullptr;
// Set only when the host granted the pause, so that closing the menu releases a pause it really
// took.
u8 g_paused = 0;
// Restart bits from the host's latest answer to a settings change; acted on when the menu closes.
int g_restart = 0;
// The disc chosen in the menu, counted from 1. Nothing is mounted until the insert action.
int g_disc = 1;
// Neither attach nor detach resets this, so the player's choice lasts as long as the process.
u8 g_pause_in_menu = 1;
u8 g_vsync_overridden = 0;
// The menu is given this buffer's address at attach, so rewriting the text at each opening is
// enough to change the subtitle.
char g_subtitle[96] = "";
char g_status[160] = "";
PsxHostVideoSettings g_video{};  // the host's live video settings as the menu last read them

// The menu's label of each word of a word row, in the order the menu steps through them; the
// values are the words' in the settings list.
struct WordLabel {
    const char* word;
    const char* label;
};
const WordLabel k_renderer_labels[] = {{"software", "Software"}, {"opengl", "OpenGL"}, {"vulkan", "Vulkan"}};
const WordLabel k_vsync_labels[] = {{"off", "Off"}, {"on", "On"}, {"adaptive", "Adaptive"}, {"vrr", "VRR"}};

// The extra items point at these arrays; attach fills them before the menu is created.
const char* g_renderer_choices[std::size(k_renderer_labels)];
i32 g_renderer_values[std::size(k_renderer_labels)];
const char* g_vsync_choices[std::size(k_vsync_labels)];
i32 g_vsync_values[std::size(k_vsync_labels)];

// The rows that show a field of the video record, by item id.
struct SettingRow {
    const char* item;
    // Lets reading and writing share one path: a new row in the table below needs no further
    // branch in cb_get or cb_set.
    i32 PsxHostVideoSettings::*field;
};
const SettingRow k_setting_rows[] = {
    {"display.fullscreen", &PsxHostVideoSettings::fullscreen},
    {"graphics.renderer", &PsxHostVideoSettings::renderer},
    {"graphics.render_thread", &PsxHostVideoSettings::render_thread},
    {"graphics.present_thread", &PsxHostVideoSettings::present_thread},
    {"graphics.vsync", &PsxHostVideoSettings::vsync},
};

// Indexes into g_extra, so both must keep the same order. The disc items stay last because attach
// leaves them out by passing a shorter count.
enum { k_extra_renderer, k_extra_render_thread, k_extra_present_thread, k_extra_vsync, k_extra_disc, k_extra_insert };

// The setting rows' bounds and choices are filled from the settings list at attach.
RecompRuntimeUiItem g_extra[] = {
    {"graphics.renderer", "Graphics", "Renderer", "Applies with a restart when the menu closes.", k_runtime_ui_choice,
     0, 0, 1, g_renderer_choices, 0, g_renderer_values},
    {"graphics.render_thread", "Graphics", "Render thread",
     "Use a second CPU thread for OpenGL; restarts when this menu closes.", k_runtime_ui_toggle, 0, 0, 1, nullptr, 0,
     nullptr},
    {"graphics.present_thread", "Graphics", "Present thread",
     "Present OpenGL frames on another thread. Requires Render thread; restarts when this menu closes.",
     k_runtime_ui_toggle, 0, 0, 1, nullptr, 0, nullptr},
    {"graphics.vsync", "Graphics", "VSync", "Driver synchronization and variable-refresh presentation.",
     k_runtime_ui_choice, 0, 0, 1, g_vsync_choices, 0, g_vsync_values},
    {"media.disc", "Disc", "Selected disc", "Choose a disc, then Insert disc and resume.", k_runtime_ui_range, 1, 1, 1,
     nullptr, 0, nullptr},
    {"media.insert", "Disc", "Insert disc and resume", "Change the disc while the game keeps running.",
     k_runtime_ui_action, 0, 0, 1, nullptr, 0, nullptr},
};

// False for a null item or id, so callers need not check first.
bool is(const RecompRuntimeUiItem* item, const char* id) { return item && item->id && std::strcmp(item->id, id) == 0; }

const SettingRow* setting_row(const RecompRuntimeUiItem* item) {
    for (const SettingRow& r : k_setting_rows)
        if (is(item, r.item)) return &r;
    return nullptr;
}

// A word row's choices: the menu's labels, each with its word's value in the row's words; the
// first `offered` of them are shown.
template <std::size_t N>
void word_choices(RecompRuntimeUiItem& item, SettingId id, const WordLabel (&labels)[N], const char** choices,
                  i32* values, std::size_t offered) {
    // Values come from the settings list by matching words, not from a label's position. Adaptive
    // VSync, for example, is third in the menu but has the value -1.
    const std::span<const HalcyneV4::SettingWord> words = HalcyneV4::setting_kind_words(setting_info(id).kind);
    for (std::size_t i = 0; i < N; ++i) {
        choices[i] = labels[i].label;
        // Kept when the settings list has no such word.
        values[i] = 0;
        for (const HalcyneV4::SettingWord& w : words) {
            if (std::strcmp(w.text, labels[i].word) == 0) {
                values[i] = w.value;
                break;
            }
        }
    }
    // Every label is filled in, but only the first ones are offered. With four VSync labels and
    // three offered, the count is 3 and the bounds are 0 to 2: positions, not setting values.
    item.choice_count = std::min(offered, N);
    item.min = 0;
    item.max = static_cast<i32>(item.choice_count) - 1;
}

// An on/off row's bounds are its setting's.
void toggle_bounds(RecompRuntimeUiItem& item, SettingId id) {
    item.min = static_cast<i32>(setting_info(id).lo);
    item.max = static_cast<i32>(setting_info(id).hi);
}

void show(const char* text) {
    std::snprintf(g_status, sizeof g_status, "%s", text);
    recomp_runtime_ui_set_status(g_ui, g_status);
}


// Asks the host each time, so a changed number of discs is seen without attaching again.
int disc_count() { return g_host && g_host->disc_count ? g_host->disc_count() : 0; }

void close_menu() { recomp_runtime_ui_close(g_ui); }

// Runs whenever the menu opens or closes, by whichever path, which makes it the one place where
// the pause is taken at opening and released at closing.
void cb_visibility(void*, int open) {
    if (!g_host) return;
    if (open) {
        // Entering and leaving the first section puts a reopened menu back at the top of the
        // section list.
        recomp_runtime_ui_enter_section(g_ui, 0);
        recomp_runtime_ui_leave_section(g_ui);
        // The rows show this copy, so it is refreshed before anything can be changed from it.
        if (g_host->video_get) g_host->video_get(&g_video);
        g_restart = 0;
        g_disc = std::max(1, g_host->disc_mounted ? g_host->disc_mounted() : 1);
        if (disc_count() > 1)
            std::snprintf(g_subtitle, sizeof g_subtitle, "Mounted: Disc %d", g_disc);
        else
            g_subtitle[0] = '\0';
        // The host may refuse, as in an online session; the menu then opens over a running game
        // and says so.
        if (g_pause_in_menu && g_host->set_paused) {
            g_paused = g_host->set_paused(1) ? 1 : 0;
            if (!g_paused) show("Online: the game keeps running");
        }
        return;
    }
    // The pause is released before the restart is requested, and only if it was granted.
    if (g_paused && g_host->set_paused) g_host->set_paused(0);
    g_paused = 0;
    if (g_restart) {
        // Cleared before the request so that one change asks for one restart.
        g_restart = 0;
        if (g_host->request_exit) g_host->request_exit(2);
    }
}

int cb_get(void*, const RecompRuntimeUiItem* item, i32* out) {
    i32 v;
    if (const SettingRow* row = setting_row(item)) v = g_video.*row->field;
    else if (is(item, "system.pause_in_menu")) v = g_pause_in_menu;
    else if (is(item, "media.disc")) v = g_disc;
    else return 0;
    if (out) *out = v;
    return 1;
}

int cb_set(void*, const RecompRuntimeUiItem* item, i32 value) {
    const SettingRow* row = setting_row(item);
    if (row) {
        if (item->kind == k_runtime_ui_toggle) value = value ? 1 : 0;
        // Checks only the choices on offer. With two renderers offered, the value of the third is
        // refused although its array slot is filled.
        const i32* const values = item->choice_values;
        if (values && std::find(values, values + item->choice_count, value) == values + item->choice_count)
            return 0;  // not one of the choices offered
    } else if (is(item, "system.pause_in_menu")) {
        g_pause_in_menu = value ? 1 : 0;
        // The switch acts at once while the menu is open: on takes the pause if it is not held,
        // off releases it.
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
    // The host takes a whole record, so the change is made in the copy read at opening and all of
    // it is posted.
    g_video.*row->field = value;
    if (g_host && g_host->video_apply) {
        const int r = g_host->video_apply(&g_video);
        // The sign has to be tested first: a negative answer can have low bits set too, and those
        // must not be taken for a restart.
        if (r < 0) {
            show("Applies after the match");
        } else {
            // The latest answer replaces the earlier one, so a later change that the host answers
            // with 0 drops the pending restart.
            g_restart = r & 7;
            if (g_restart) show("Applies with a quick restart when you close the menu");
        }
    }
    return 1;
}

int cb_enabled(void*, const RecompRuntimeUiItem* item) {
    // The threads apply to OpenGL, renderer value 1, and the present thread also needs the render
    // thread. Both follow the copied record, so they change as soon as the rows above them do.
    if (is(item, "graphics.render_thread")) return g_video.renderer == 1;
    if (is(item, "graphics.present_thread")) return g_video.renderer == 1 && g_video.render_thread;
    if (is(item, "graphics.vsync")) return !g_vsync_overridden;
    // Covers both disc rows by their prefix: they need more than one disc and no netplay session.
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
        // Closing first runs cb_visibility, so the host sees the pause released, then any restart
        // request, and this exit last.
        close_menu();
        if (g_host && g_host->request_exit) g_host->request_exit(1);
    } else if (is(item, "system.quit")) {
        close_menu();
        if (g_host && g_host->request_exit) g_host->request_exit(0);
    } else if (is(item, "media.insert")) {
        // A host without the slot is treated like a failed insert. Only 0 closes the menu; other
        // answers leave it open with a message.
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
    // As the default choice this provider accepts only a host with at least two discs. These
    // refusals come before any state changes, so an earlier attachment is left as it was.
    if (host->default_selection && (!host->disc_count || host->disc_count() < 2)) return 0;
    g_host = host;
    if (g_ui) recomp_runtime_ui_destroy(g_ui);
    g_ui = nullptr;
    const int discs = disc_count();
    // At least 1, so the range stays valid without discs.
    g_extra[k_extra_disc].max = std::max(1, discs);

    RecompLauncherCGameInfo info{};
    const bool have_info = host->launcher_game_info != nullptr;
    if (have_info) host->launcher_game_info(&info);
    // The count also indexes the three-slot renderer arrays, so a number outside 1 to 3 falls back
    // to two.
    const int renderers = have_info && info.renderer_count >= 1 && info.renderer_count <= 3 ? info.renderer_count : 2;
    word_choices(g_extra[k_extra_renderer], SettingId::video_renderer, k_renderer_labels, g_renderer_choices,
                 g_renderer_values, static_cast<std::size_t>(renderers));
    // The host's names replace the built-in labels but not the values. The pointers are kept, so
    // the strings must live as long as the menu.
    if (have_info && info.renderer_labels)
        for (int i = 0; i < renderers; ++i) g_renderer_choices[i] = info.renderer_labels[i];
    toggle_bounds(g_extra[k_extra_render_thread], SettingId::video_render_thread);
    toggle_bounds(g_extra[k_extra_present_thread], SettingId::video_present_thread);
    const bool vrr = have_info && info.offers_vrr;
    word_choices(g_extra[k_extra_vsync], SettingId::video_vsync, k_vsync_labels, g_vsync_choices, g_vsync_values,
                 vrr ? 4 : 3);

    // Worked out again at each attach: a single enabled mod feature that forces VSync off disables
    // the row.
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
    // With fewer than two discs the last two items are left out, and the Disc section with them.
    d.extra_count = discs >= 2 ? 6 : 4;
    g_ui = recomp_runtime_ui_create_standard(&d);
    if (!g_ui) {
        // Without a menu the host must not stay attached, or callbacks would have a table but
        // nothing to show.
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
    // Takes the lock itself, so it has to come before the guard below; the mutex is not recursive.
    release_gl();
    std::lock_guard<std::mutex> guard(lock());
    // Closed while the host is still set, so that cb_visibility can release a held pause and pass
    // on a pending restart.
    recomp_runtime_ui_close(g_ui);
    recomp_runtime_ui_destroy(g_ui);
    g_ui = nullptr;
    g_host = nullptr;
}

const PsxMenuProvider k_provider = {
    k_menu_provider_version, "videva-vi", nullptr, p_attach, p_event, p_is_open, p_set_open, p_draw, p_detach,
};

}  // namespace

// Held during menu calls and so during the host slots they reach. A slot must not call back into
// an entry point that takes it again on the same thread.
std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

RecompRuntimeUi* model() { return g_ui; }

// Does nothing before attach. The menu code toggles; other codes go on as a fresh press.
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
