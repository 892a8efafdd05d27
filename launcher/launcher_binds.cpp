#include "launcher/launcher_binds.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_binds.h"

const char* g_launcher_keybinds_path = nullptr;

namespace {

char s_binds_input_ini[1024];

bool lb_psx(const LauncherModel* m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

bool lb_player(int player) { return player >= 1 && player <= 8; }

bool lb_pad_player(const LauncherModel* m, int p) {
    return m->settings.input_source[p] == 2 && m->settings.gamepad_guid[p][0];
}

// Whether a gamepad player other than `self` (index) holds `guid`.
bool lb_guid_taken(const LauncherModel* m, const char* guid, int self) {
    for (int q = 0; q < 8; ++q)
        if (q != self && lb_pad_player(m, q) && std::strcmp(m->settings.gamepad_guid[q], guid) == 0) return true;
    return false;
}

const LauncherGamepadInfo* lb_connected(const LauncherGamepadInfo* pads, int count, const char* guid) {
    for (int i = 0; i < count; ++i)
        if (pads[i].guid[0] && std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
    return nullptr;
}

void lb_attach(LauncherModel* m, int p, const LauncherGamepadInfo& pad) {
    launcher_model_set_source(m, p, 2, static_cast<int>(pad.id), pad.name, pad.guid);
}

void lb_key_labels(LauncherModel* m, int p) {
    const char* path = launcher_binds_keybinds_path();
    for (int c = 0; c < 24; ++c) {
        const bool kb = p < k_psx_kb_players;
        launcher_binds_key_label(kb ? rui_psx_binds_get_slot(path, p, c, 0) : 0, m->key_labels[p][c], 32);
        launcher_binds_key_label(kb ? rui_psx_binds_get_slot(path, p, c, 1) : 0, m->key_alt_labels[p][c], 32);
    }
}

// The name a gamepad player's profile is written under.
void lb_profile_name(const LauncherModel* m, int p, char* out, int size) {
    const char* guid = m->settings.gamepad_guid[p];
    if (launcher_binds_name_missing(m->gamepad_name[p]))
        launcher_binds_placeholder_name(guid, out, size);
    else
        bind_text::copy_out(out, size, m->gamepad_name[p]);
}

int lb_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

const char* launcher_binds_keybinds_path() {
    return g_launcher_keybinds_path && *g_launcher_keybinds_path ? g_launcher_keybinds_path : "keybinds.ini";
}

const char* launcher_binds_input_ini_path() {
    rui_pad_binds_sibling_path(launcher_binds_keybinds_path(), "input.ini", s_binds_input_ini,
                               sizeof s_binds_input_ini);
    return s_binds_input_ini;
}

void launcher_binds_key_label(i32 code, char* out, int size) {
    const char* text = "(unbound)";
    if (code >= 513 && code <= 517) {
        text = kMouseNames[code - 513];
    } else if (code > 0 && code < SDL_NUM_SCANCODES) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
        if (name && *name) text = name;
    }
    bind_text::copy_out(out, size < 32 ? size : 32, text);
}

void launcher_binds_placeholder_name(const char* guid, char* out, int size) {
    const size_t n = guid ? std::strlen(guid) : 0;
    char text[64];
    if (n >= 8)
        std::snprintf(text, sizeof text, "Controller \xE2\x80\xA6%s", guid + n - 8);
    else if (n > 0)
        std::snprintf(text, sizeof text, "Controller %s", guid);
    else
        std::snprintf(text, sizeof text, "Controller");
    bind_text::copy_out(out, size, text);
}

bool launcher_binds_name_missing(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }

void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path) {
    if (!m) return;
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = keybinds_path;
    // Another console's files are not opened: nothing rewrites keybinds.ini in its layout.
    if (!lb_psx(m)) return;
    rui_psx_binds_init(launcher_binds_keybinds_path());
    rui_psx_pad_binds_init(launcher_binds_input_ini_path());
    launcher_binds_hydrate_psx_pad_names(m);
    launcher_binds_refresh(m);
    launcher_binds_load_keymap(m);
}

void launcher_binds_refresh(LauncherModel* m) {
    for (int player = 1; player <= 8; ++player) reload_player_display(m, player);
}

void reload_player_display(LauncherModel* m, int player) {
    if (!lb_psx(m) || !lb_player(player)) return;
    const int p = player - 1;
    lb_key_labels(m, p);
    const char* ini = launcher_binds_input_ini_path();
    for (int c = 0; c < 24; ++c) rui_psx_pad_binds_label(ini, m->settings.gamepad_guid[p], c, m->pad_labels[p][c], 32);
}

void launcher_binds_set_button(LauncherModel* m, int player, int control, i32 code) {
    launcher_binds_set_button_slot(m, player, control, 0, code);
}

void launcher_binds_set_button_slot(LauncherModel* m, int player, int control, int slot, i32 code) {
    if (!lb_psx(m) || !lb_player(player) || control < 0 || control > 23) return;
    rui_psx_binds_set_slot(launcher_binds_keybinds_path(), player - 1, control, slot, code);
    lb_key_labels(m, player - 1);
}

void launcher_binds_set_pad_button(LauncherModel* m, int player, int control, int kind, int code, int sign) {
    if (!lb_psx(m) || !lb_player(player) || control < 0 || control > 23) return;
    const int p = player - 1;
    const char* guid = m->settings.gamepad_guid[p];
    if (!guid[0]) return;
    const char* ini = launcher_binds_input_ini_path();
    rui_psx_pad_binds_set(ini, guid, control, kind, code, sign);
    rui_psx_pad_binds_remember(ini, guid, m->gamepad_name[p], -1);
    rui_psx_pad_binds_label(ini, guid, control, m->pad_labels[p][control], 32);
}

void launcher_binds_set_pad_button_slot(LauncherModel* m, int player, int control, int slot, int kind, int code,
                                        int sign) {
    // The PlayStation's gamepad profiles have one binding per control.
    if (slot == 0) launcher_binds_set_pad_button(m, player, control, kind, code, sign);
}

void launcher_binds_reset_player(LauncherModel* m, int player) {
    if (!lb_psx(m) || !lb_player(player)) return;
    const char* guid = m->settings.gamepad_guid[player - 1];
    if (guid[0])
        rui_psx_pad_binds_reset(launcher_binds_input_ini_path(), guid);
    else
        rui_psx_binds_reset(launcher_binds_keybinds_path(), player - 1);
    reload_player_display(m, player);
}

void launcher_binds_hydrate_psx_pad_names(LauncherModel* m) {
    if (!lb_psx(m)) return;
    const char* ini = launcher_binds_input_ini_path();
    for (int p = 0; p < 8; ++p) {
        if (!lb_pad_player(m, p) || !launcher_binds_name_missing(m->gamepad_name[p])) continue;
        char name[64];
        rui_psx_pad_binds_name(ini, m->settings.gamepad_guid[p], name, sizeof name);
        if (launcher_binds_name_missing(name))
            launcher_binds_placeholder_name(m->settings.gamepad_guid[p], name, sizeof name);
        bind_text::copy(m->gamepad_name[p], name);
    }
}

void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!lb_psx(m)) return;
    if (!pads || count < 0) count = 0;
    const char* ini = launcher_binds_input_ini_path();
    const int visible = launcher_model_visible_player_count(m);
    for (int p = 0; p < visible; ++p) {
        if (m->settings.input_source[p] != 2) continue;
        char* guid = m->settings.gamepad_guid[p];
        if (!guid[0] && count > 0) {
            const LauncherGamepadInfo* pick = &pads[0];
            for (int i = 0; i < count; ++i)
                if (pads[i].guid[0] && !lb_guid_taken(m, pads[i].guid, p)) {
                    pick = &pads[i];
                    break;
                }
            lb_attach(m, p, *pick);
        } else if (!guid[0]) {
            // Nothing connected: the first remembered gamepad that nobody else plays.
            const int known = rui_psx_pad_binds_known_count(ini);
            for (int k = 0; k < known; ++k) {
                char kguid[40], kname[64];
                if (!rui_psx_pad_binds_known_at(ini, k, kguid, sizeof kguid, kname, sizeof kname)) continue;
                if (kguid[0] && lb_guid_taken(m, kguid, p)) continue;
                if (launcher_binds_name_missing(kname)) launcher_binds_placeholder_name(kguid, kname, sizeof kname);
                launcher_model_set_source(m, p, 2, 0, kname, kguid);
                break;
            }
        }
        if (!guid[0]) continue;

        char stored[64];
        rui_psx_pad_binds_name(ini, guid, stored, sizeof stored);
        if (const LauncherGamepadInfo* pad = lb_connected(pads, count, guid)) {
            m->gamepad_id[p] = static_cast<int>(pad->id);
            if (rui_psx_pad_binds_name_is_custom(ini, guid)) {
                if (stored[0]) bind_text::copy(m->gamepad_name[p], stored);
            } else if (!launcher_binds_name_missing(pad->name)) {
                if (std::strcmp(m->gamepad_name[p], pad->name) != 0) {
                    bind_text::copy(m->gamepad_name[p], pad->name);
                    rui_psx_pad_binds_remember(ini, guid, m->gamepad_name[p], -1);
                }
            } else if (launcher_binds_name_missing(m->gamepad_name[p])) {
                if (!launcher_binds_name_missing(stored))
                    bind_text::copy(m->gamepad_name[p], stored);
                else
                    launcher_binds_placeholder_name(guid, m->gamepad_name[p], sizeof m->gamepad_name[p]);
            }
        } else {
            m->gamepad_id[p] = 0;
            if (!launcher_binds_name_missing(stored))
                bind_text::copy(m->gamepad_name[p], stored);
            else if (launcher_binds_name_missing(m->gamepad_name[p]))
                launcher_binds_placeholder_name(guid, m->gamepad_name[p], sizeof m->gamepad_name[p]);
        }
    }
}

void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int index) {
    if (!lb_psx(m)) return;
    const int p = lb_clamp(index, 0, 7);
    if (!lb_pad_player(m, p)) return;
    const char* ini = launcher_binds_input_ini_path();
    char stored[64];
    rui_psx_pad_binds_name(ini, m->settings.gamepad_guid[p], stored, sizeof stored);
    if (!launcher_binds_name_missing(stored)) bind_text::copy(m->gamepad_name[p], stored);
    m->settings.deadzone[p] = rui_psx_pad_binds_deadzone(ini, m->settings.gamepad_guid[p]);
    reload_player_display(m, p + 1);
}

void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name) {
    if (!lb_psx(m) || !lb_player(player) || !name || !*name) return;
    const int p = player - 1;
    if (!m->settings.gamepad_guid[p][0]) return;
    rui_psx_pad_binds_rename(launcher_binds_input_ini_path(), m->settings.gamepad_guid[p], name);
    bind_text::copy(m->gamepad_name[p], name);
}

void launcher_binds_save_psx_gamepad(LauncherModel* m, int player) {
    if (!lb_psx(m) || !lb_player(player) || !lb_pad_player(m, player - 1)) return;
    const int p = player - 1;
    const char* ini = launcher_binds_input_ini_path();
    const char* guid = m->settings.gamepad_guid[p];
    char name[64];
    lb_profile_name(m, p, name, sizeof name);
    rui_psx_pad_binds_save_profile(ini, guid, name, rui_psx_pad_binds_name_is_custom(ini, guid),
                                   lb_clamp(m->settings.deadzone[p], 0, 100));
    bind_text::copy(m->gamepad_name[p], name);
    reload_player_display(m, player);
}

void launcher_binds_save_psx_keyboard(LauncherModel* m, int player) {
    if (!lb_psx(m) || !lb_player(player)) return;
    rui_psx_binds_save(launcher_binds_keybinds_path());
    reload_player_display(m, player);
}

void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player) {
    if (!lb_psx(m) || !lb_player(player)) return;
    char guid[40];
    bind_text::copy(guid, m->settings.gamepad_guid[player - 1]);
    if (!guid[0]) return;
    rui_psx_pad_binds_delete(launcher_binds_input_ini_path(), guid);
    for (int p = 0; p < 8; ++p)
        if (lb_pad_player(m, p) && std::strcmp(m->settings.gamepad_guid[p], guid) == 0)
            launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
    launcher_binds_refresh(m);
}

void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!lb_psx(m)) return;
    if (!pads || count < 0) count = 0;
    for (int p = 0; p < 8; ++p) {
        if (m->settings.input_source[p] != 2 || m->settings.gamepad_guid[p][0] || count == 0) continue;
        const LauncherGamepadInfo* pick = &pads[0];
        if (p > 0)
            for (int i = 0; i < count; ++i) {
                bool taken = false;
                for (int q = 0; q < p && !taken; ++q)
                    taken = lb_pad_player(m, q) && std::strcmp(m->settings.gamepad_guid[q], pads[i].guid) == 0;
                if (!taken) {
                    pick = &pads[i];
                    break;
                }
            }
        lb_attach(m, p, *pick);
    }
    const char* ini = launcher_binds_input_ini_path();
    for (int p = 0; p < 8; ++p) {
        if (!lb_pad_player(m, p)) continue;
        const char* guid = m->settings.gamepad_guid[p];
        const int custom = rui_psx_pad_binds_name_is_custom(ini, guid);
        const LauncherGamepadInfo* pad = lb_connected(pads, count, guid);
        if (pad) m->gamepad_id[p] = static_cast<int>(pad->id);
        char name[64];
        if (custom) {
            rui_psx_pad_binds_name(ini, guid, name, sizeof name);
            if (!name[0]) launcher_binds_placeholder_name(guid, name, sizeof name);
        } else if (pad && !launcher_binds_name_missing(pad->name)) {
            bind_text::copy(name, pad->name);
            bind_text::copy(m->gamepad_name[p], pad->name);
        } else {
            lb_profile_name(m, p, name, sizeof name);
        }
        rui_psx_pad_binds_save_profile(ini, guid, name, custom, lb_clamp(m->settings.deadzone[p], 0, 100));
    }
}

int launcher_binds_psx_known_count() { return rui_psx_pad_binds_known_count(launcher_binds_input_ini_path()); }

int launcher_binds_psx_known_at(int index, char* guid_out, int guid_size, char* name_out, int name_size) {
    return rui_psx_pad_binds_known_at(launcher_binds_input_ini_path(), index, guid_out, guid_size, name_out, name_size);
}

int launcher_binds_psx_name_is_custom(const char* guid) {
    if (!guid || !*guid) return 0;
    return rui_psx_pad_binds_name_is_custom(launcher_binds_input_ini_path(), guid);
}
