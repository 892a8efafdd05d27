/*
 * Sends key and gamepad binding edits to the store of the model's platform and keeps the model's
 * labels in step with it. launcher_binds_load comes first: it sets the paths the helpers build on,
 * prepares the platform's store and fills the labels. A setter then checks its ranges, writes a
 * binding and reads the label back, so the screen shows what the store holds. The PSX functions
 * add gamepad profiles found by GUID and settle which pad, name, id and dead zone a player has.
 * Parameters called `player` count from 1, while the model's arrays count from 0.
 */
#include "launcher/launcher_binds.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <cstring>

#include "launcher/gb_binds.h"
#include "launcher/genesis_binds.h"
#include "launcher/keybinds.h"
#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_binds.h"
#include "launcher/n64_binds.h"
#include "launcher/n64_pad_binds.h"
#include "launcher/nes_binds.h"
#include "launcher/snes_pad_binds.h"

// Only the pointer is kept, so the text given to launcher_binds_load has to outlive its use here.
// Null or empty selects the platform's default file name.
const char* g_launcher_keybinds_path = nullptr;

// Maps a display row to a button index of the generic key store: row 0 is store button 8, row 4 is
// store button 0. Labels and edits must use the same map, or a key would be shown in one row and
// stored for another.
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// The ten GBA rows leave out store buttons 2 and 3, so row 6 goes to button 4 where the SNES map
// has 2.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

namespace {

// The position is the input number: 0 to 9 are the first bindings and 10 to 19 the second ones in
// the same order. The slot setter and the label code count on this distance of 10.
const char* const k_gba_pad_names[20] = {
    "up",     "down",     "left",     "right",     "a",     "b",     "l",     "r",     "start",     "select",
    "up_alt", "down_alt", "left_alt", "right_alt", "a_alt", "b_alt", "l_alt", "r_alt", "start_alt", "select_alt",
};
// Ten defaults for twenty inputs; the remaining entries are null pointers, so the second bindings
// have no default.
const char* const k_gba_pad_defaults[20] = {
    "dpup", "dpdown", "dpleft", "dpright", "a", "b", "leftshoulder", "rightshoulder", "start", "back",
};

}  // namespace

const RuiPadSpec kRuiGbaPadSpec = {k_gba_pad_names, k_gba_pad_defaults, 20, 4, 20, 0, nullptr, nullptr, 0};

namespace {

// The two derived paths are rebuilt in these buffers at each request, and the callers get a
// pointer to the buffer. Such a pointer must not be kept across a change of path. Separate buffers
// let both paths be in use at once.
char s_binds_input_ini[1024];
char s_binds_n64_ini[1024];

// Exact, case-sensitive ids; every other id, and none, is the generic branch.
LauncherBindsPlatform lb_platform_of(const LauncherModel* m) {
    const char* id = m && m->profile ? m->profile->id : nullptr;
    if (!id) return LauncherBindsPlatform::generic;
    struct Row {
        const char* id;
        LauncherBindsPlatform platform;
    };
    static const Row k_rows[] = {
        {"psx", LauncherBindsPlatform::psx},         {"snes", LauncherBindsPlatform::snes},
        {"n64", LauncherBindsPlatform::n64},         {"nes", LauncherBindsPlatform::nes},
        {"genesis", LauncherBindsPlatform::genesis}, {"gb", LauncherBindsPlatform::gb},
        {"gbc", LauncherBindsPlatform::gb},          {"gba", LauncherBindsPlatform::gba},
    };
    for (const Row& r : k_rows)
        if (std::strcmp(id, r.id) == 0) return r.platform;
    return LauncherBindsPlatform::generic;
}

bool lb_psx(const LauncherModel* m) { return lb_platform_of(m) == LauncherBindsPlatform::psx; }

bool lb_player(int player) { return player >= 1 && player <= 8; }

// `p` counts from 0. Source 2 alone is not enough: a gamepad player whose GUID is still empty
// holds no pad, and that is the state the two assignment passes below look for and fill.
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
        // Players from k_psx_kb_players on get code 0, which reads "(unbound)", without the key
        // store being asked about them.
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

const char* lb_n64_file() { return launcher_binds_file_path("input.cfg"); }
const char* lb_n64_store() {
    rui_n64_pad_binds_path(lb_n64_file(), s_binds_n64_ini, sizeof s_binds_n64_ini);
    return s_binds_n64_ini;
}
const char* lb_nes_file() { return launcher_binds_file_path("keybinds.ini"); }
const char* lb_genesis_file() { return launcher_binds_file_path("settings.ini"); }
const char* lb_gb_file() { return launcher_binds_file_path("runtime_prefs.ini"); }

// Row labels from the generic store through a row map.
void lb_generic_labels(LauncherModel* m, int player, const int* map, int rows) {
    for (int r = 0; r < rows; ++r)
        launcher_binds_key_label(recompui_keybinds_get_button(player, map[r]), m->key_labels[player - 1][r], 32);
}

void lb_generic_set(LauncherModel* m, int player, int row, i32 code, const int* map, int rows) {
    // An out-of-range player or row is dropped before it can index `map` or the label array. The
    // change is saved at once, and the label is made from the value read back.
    if (!lb_player(player) || row < 0 || row >= rows) return;
    recompui_keybinds_set_button(player, map[row], code);
    recompui_keybinds_save();
    launcher_binds_key_label(recompui_keybinds_get_button(player, map[row]), m->key_labels[player - 1][row], 32);
}

void lb_generic_reset(LauncherModel* m, int player) {
    recompui_keybinds_reset_player(player);
    recompui_keybinds_save();
    reload_player_display(m, player);
}

}  // namespace

LauncherBindsPlatform launcher_binds_platform(const LauncherModel* m) { return lb_platform_of(m); }

const char* launcher_binds_file_path(const char* default_name) {
    return g_launcher_keybinds_path && *g_launcher_keybinds_path ? g_launcher_keybinds_path : default_name;
}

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
    // Codes 513 to 517 index kMouseNames from 0. SDL's scancodes end at 511, so the two ranges
    // cannot meet. Zero, negative and unnamed codes keep "(unbound)".
    if (code >= 513 && code <= 517) {
        text = kMouseNames[code - 513];
    } else if (code > 0 && code < SDL_NUM_SCANCODES) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
        if (name && *name) text = name;
    }
    bind_text::copy_out(out, size < 32 ? size : 32, text);
}

// A GUID of eight or more characters is cut to its last eight after an ellipsis, so
// "0123456789abcdef" ends in "89abcdef". A shorter one is shown whole, and none at all gives plain
// "Controller".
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

// "Gamepad" counts as no name, so that a stored name or one made from the GUID can take its place.
bool launcher_binds_name_missing(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }

void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path) {
    // The paths are set before any store is prepared, because the path helpers read them, and they
    // are set even when there is no model.
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = keybinds_path;
    if (!m) return;
    const LauncherBindsPlatform platform = lb_platform_of(m);
    switch (platform) {
    case LauncherBindsPlatform::psx:
        rui_psx_binds_init(launcher_binds_keybinds_path());
        rui_psx_pad_binds_init(launcher_binds_input_ini_path());
        launcher_binds_hydrate_psx_pad_names(m);
        break;
    case LauncherBindsPlatform::n64:
        rui_n64_binds_init(lb_n64_file());
        rui_n64_pad_binds_init(lb_n64_store());
        break;
    case LauncherBindsPlatform::nes:
        // With per-game bindings both switches come from the settings, where a negative value
        // means off, and the shared key file is not read. Otherwise they come from that file, with
        // on as the starting value.
        if (m->bindings_per_game) {
            m->zapper_mouse_on = m->settings.zapper_mouse >= 0;
            m->zapper_crosshair_on = m->settings.zapper_crosshair >= 0;
        } else {
            rui_nes_binds_init(lb_nes_file());
            int mouse = 1, crosshair = 1;
            rui_nes_zapper_get(lb_nes_file(), &mouse, &crosshair);
            m->zapper_mouse_on = mouse != 0;
            m->zapper_crosshair_on = crosshair != 0;
        }
        break;
    case LauncherBindsPlatform::genesis: rui_genesis_binds_init(lb_genesis_file()); break;
    case LauncherBindsPlatform::gb: rui_gb_binds_init(lb_gb_file()); break;
    default: recompui_keybinds_init(nullptr); break;
    }
    launcher_binds_refresh(m);
    if (platform == LauncherBindsPlatform::nes) launcher_binds_refresh_camera(m);
    launcher_binds_load_keymap(m);
}

void launcher_binds_refresh(LauncherModel* m) {
    for (int player = 1; player <= 8; ++player) reload_player_display(m, player);
}

void reload_player_display(LauncherModel* m, int player) {
    if (!m || !lb_player(player)) return;
    const int p = player - 1;
    // Gamepad labels on PSX, N64 and GBA are looked up by the player's current GUID, so they have
    // to be reloaded whenever the player gets another pad.
    const char* guid = m->settings.gamepad_guid[p];
    switch (lb_platform_of(m)) {
    case LauncherBindsPlatform::psx: {
        lb_key_labels(m, p);
        const char* ini = launcher_binds_input_ini_path();
        for (int c = 0; c < 24; ++c) rui_psx_pad_binds_label(ini, guid, c, m->pad_labels[p][c], 32);
        break;
    }
    case LauncherBindsPlatform::nes:
        // The labels are left alone here, since filling them from the shared file would show keys
        // that are not the game's own.
        if (m->bindings_per_game) break;
        for (int r = 0; r < k_nes_buttons; ++r)
            launcher_binds_key_label(rui_nes_binds_get(lb_nes_file(), p, r), m->key_labels[p][r], 32);
        break;
    case LauncherBindsPlatform::genesis:
        for (int r = 0; r < k_genesis_buttons; ++r) {
            launcher_binds_key_label(rui_genesis_binds_get_key(lb_genesis_file(), p, r), m->key_labels[p][r], 32);
            int kind = 0, value = 0, sign = 0;
            rui_genesis_binds_get_pad(lb_genesis_file(), p, r, &kind, &value, &sign);
            genesis_pad_label(kind, value, sign, m->pad_labels[p][r], 32);
        }
        break;
    case LauncherBindsPlatform::gb:
        if (player != 1) break;
        for (int r = 0; r < k_gb_buttons; ++r) {
            launcher_binds_key_label(rui_gb_binds_get_slot(lb_gb_file(), r, 0), m->key_labels[0][r], 32);
            launcher_binds_key_label(rui_gb_binds_get_slot(lb_gb_file(), r, 1), m->key_alt_labels[0][r], 32);
        }
        break;
    case LauncherBindsPlatform::n64:
        for (int r = 0; r < k_n64_inputs; ++r) {
            int kind = 0, value = -1;
            // The keyboard is device 0 for every player, so all eight show the same keys. The
            // gamepad labels can differ, as they are found by GUID.
            rui_n64_binds_get(lb_n64_file(), 0, r, 0, &kind, &value);
            rui_n64_binds_label(kind, value, m->key_labels[p][r], 32);
            rui_n64_pad_binds_source(lb_n64_store(), guid, r, m->pad_labels[p][r], 32);
        }
        break;
    case LauncherBindsPlatform::gba:
        lb_generic_labels(m, player, kGbaKbIndex, 10);
        // Only player 1 gets gamepad labels. Inputs 10 to 19 fill the second column, so row 4
        // shows inputs 4 and 14.
        if (player == 1) {
            const char* ini = launcher_binds_input_ini_path();
            for (int r = 0; r < 10; ++r) {
                rui_pad_binds_label(&kRuiGbaPadSpec, ini, guid, r, m->pad_labels[0][r], 32);
                rui_pad_binds_label(&kRuiGbaPadSpec, ini, guid, r + 10, m->pad_alt_labels[0][r], 32);
            }
        }
        break;
    case LauncherBindsPlatform::snes:
        lb_generic_labels(m, player, kKbIndexSnes, 12);
        snes_gamepad_fill_pad_labels(m, p);
        break;
    default: lb_generic_labels(m, player, kKbIndexSnes, 12); break;
    }
}

void launcher_binds_set_button(LauncherModel* m, int player, int control, i32 code) {
    if (!m || !lb_player(player)) return;
    const int p = player - 1;
    switch (lb_platform_of(m)) {
    case LauncherBindsPlatform::psx:
    case LauncherBindsPlatform::gb: launcher_binds_set_button_slot(m, player, control, 0, code); break;
    case LauncherBindsPlatform::n64:
        if (control < 0 || control >= k_n64_inputs) return;
        rui_n64_binds_set(lb_n64_file(), 0, control, 0, 1, code);
        // The key was written to the one device all players share, so each player's row has
        // changed and all eight are refreshed.
        launcher_binds_refresh(m);
        break;
    case LauncherBindsPlatform::nes:
        if (control < 0 || control >= k_nes_buttons) return;
        rui_nes_binds_set(lb_nes_file(), p, control, code);
        launcher_binds_key_label(rui_nes_binds_get(lb_nes_file(), p, control), m->key_labels[p][control], 32);
        break;
    case LauncherBindsPlatform::genesis:
        if (player > 2 || control < 0 || control >= k_genesis_buttons) return;
        rui_genesis_binds_set_key(lb_genesis_file(), p, control, code);
        launcher_binds_key_label(rui_genesis_binds_get_key(lb_genesis_file(), p, control), m->key_labels[p][control],
                                 32);
        break;
    case LauncherBindsPlatform::gba: lb_generic_set(m, player, control, code, kGbaKbIndex, 10); break;
    default: lb_generic_set(m, player, control, code, kKbIndexSnes, 12); break;
    }
}

void launcher_binds_set_button_slot(LauncherModel* m, int player, int control, int slot, i32 code) {
    // A null model needs no test of its own: its platform is generic, which is turned away below
    // before the model is used.
    if (!lb_player(player)) return;
    const LauncherBindsPlatform platform = lb_platform_of(m);
    if (platform == LauncherBindsPlatform::gb) {
        if (player != 1 || control < 0 || control >= k_gb_buttons) return;
        rui_gb_binds_set_slot(lb_gb_file(), control, slot, code);
        reload_player_display(m, 1);
        return;
    }
    if (platform != LauncherBindsPlatform::psx || control < 0 || control > 23) return;
    rui_psx_binds_set_slot(launcher_binds_keybinds_path(), player - 1, control, slot, code);
    lb_key_labels(m, player - 1);
}

// PSX alone leaves the switch by `break` and is handled after it; the other cases return. PSX, N64
// and GBA keep gamepad bindings under a GUID, so nothing is stored for a player without one, while
// Genesis stores them by player and takes players 1 and 2 only.
void launcher_binds_set_pad_button(LauncherModel* m, int player, int control, int kind, int code, int sign) {
    if (!m || !lb_player(player)) return;
    const int p = player - 1;
    switch (lb_platform_of(m)) {
    case LauncherBindsPlatform::psx: break;
    case LauncherBindsPlatform::gba: launcher_binds_set_pad_button_slot(m, player, control, 0, kind, code, sign); return;
    // An N64 gamepad binding is written twice: under the pad's GUID, and as device 1 of the key
    // file with its kind translated. A button (1) becomes 2; an axis (2) becomes 3 for a sign of 0
    // or more and 4 for a negative one; anything else is stored as kind 0 with value -1. Device 1
    // is shared, so there the last edit by any player counts.
    case LauncherBindsPlatform::n64: {
        const char* guid = m->settings.gamepad_guid[p];
        if (control < 0 || control >= k_n64_inputs || !guid[0]) return;
        const char* store = lb_n64_store();
        rui_n64_pad_binds_set(store, guid, control, kind, code, sign);
        rui_n64_pad_binds_remember(store, guid, m->gamepad_name[p], -1);
        // The game runtime reads input.cfg's shared gamepad device: the same input goes there.
        if (kind == 1)
            rui_n64_binds_set(lb_n64_file(), 1, control, 0, 2, code);
        else if (kind == 2)
            rui_n64_binds_set(lb_n64_file(), 1, control, 0, sign >= 0 ? 3 : 4, code);
        else
            rui_n64_binds_set(lb_n64_file(), 1, control, 0, 0, -1);
        rui_n64_pad_binds_source(store, guid, control, m->pad_labels[p][control], 32);
        return;
    }
    case LauncherBindsPlatform::snes: snes_gamepad_set_button(m, p, control, kind, code, sign); return;
    case LauncherBindsPlatform::genesis: {
        if (player > 2 || control < 0 || control >= k_genesis_buttons) return;
        rui_genesis_binds_set_pad(lb_genesis_file(), p, control, kind, code, sign);
        int k = 0, v = 0, s = 0;
        rui_genesis_binds_get_pad(lb_genesis_file(), p, control, &k, &v, &s);
        genesis_pad_label(k, v, s, m->pad_labels[p][control], 32);
        return;
    }
    default: return;
    }
    if (control < 0 || control > 23) return;
    const char* guid = m->settings.gamepad_guid[p];
    if (!guid[0]) return;
    const char* ini = launcher_binds_input_ini_path();
    rui_psx_pad_binds_set(ini, guid, control, kind, code, sign);
    rui_psx_pad_binds_remember(ini, guid, m->gamepad_name[p], -1);
    rui_psx_pad_binds_label(ini, guid, control, m->pad_labels[p][control], 32);
}

void launcher_binds_set_pad_button_slot(LauncherModel* m, int player, int control, int slot, int kind, int code,
                                        int sign) {
    if (lb_platform_of(m) == LauncherBindsPlatform::gba) {
        // GBA gamepad bindings exist for player 1 only. Control 4 in slot 1 becomes input 14,
        // "a_alt". Controls above 9 have to be refused, since 10 in slot 0 would land on the
        // second binding of control 0.
        if (slot < 0 || slot > 1 || player != 1 || control < 0 || control > 9) return;
        const char* guid = m->settings.gamepad_guid[0];
        if (!guid[0]) return;
        const char* ini = launcher_binds_input_ini_path();
        // Input i + 10 is the second binding of input i.
        rui_pad_binds_set(&kRuiGbaPadSpec, ini, guid, control + 10 * slot, kind, code, sign);
        rui_pad_binds_remember(&kRuiGbaPadSpec, ini, guid, m->gamepad_name[0], -1);
        launcher_binds_refresh(m);
        return;
    }
    // The other stores have one gamepad binding per control.
    if (slot == 0) launcher_binds_set_pad_button(m, player, control, kind, code, sign);
}

void launcher_binds_set_field(LauncherModel* m, int player, int input, int slot, int kind, int value) {
    if (lb_platform_of(m) != LauncherBindsPlatform::n64 || !lb_player(player) || input < 0 ||
        input >= k_n64_inputs)
        return;
    // Kind 1 is a key and stays on device 0, the keyboard, whatever the player uses. Other kinds
    // go to device 1 only when the player's source is a gamepad.
    const int device = kind == 1 ? 0 : m->settings.input_source[player - 1] == 2 ? 1 : 0;
    rui_n64_binds_set(lb_n64_file(), device, input, slot, kind, value);
    launcher_binds_refresh(m);
}

// On GBA and N64 only the side in use is reset: the pad's bindings for a player on a gamepad (on
// GBA, player 1 alone), the keys otherwise. On SNES the keys and the gamepad go together, before a
// single reload of the labels.
void launcher_binds_reset_player(LauncherModel* m, int player) {
    if (!m || !lb_player(player)) return;
    const int p = player - 1;
    const char* pad_guid = m->settings.gamepad_guid[p];
    switch (lb_platform_of(m)) {
    case LauncherBindsPlatform::psx: break;
    case LauncherBindsPlatform::gba:
        if (player == 1 && m->settings.input_source[0] == 2) {
            rui_pad_binds_reset(&kRuiGbaPadSpec, launcher_binds_input_ini_path(), pad_guid);
            launcher_binds_refresh(m);
        } else {
            lb_generic_reset(m, player);
        }
        return;
    case LauncherBindsPlatform::n64:
        // A gamepad binding lives in two places, the GUID's store and device 1 of the key file, so
        // both are reset; otherwise they would disagree. The reset of device 1 reaches every
        // player.
        if (m->settings.input_source[p] == 2 && pad_guid[0]) {
            rui_n64_pad_binds_reset(lb_n64_store(), pad_guid);
            rui_n64_binds_reset_device(lb_n64_file(), 1);
        } else {
            rui_n64_binds_reset_device(lb_n64_file(), 0);
        }
        launcher_binds_refresh(m);
        return;
    case LauncherBindsPlatform::nes:
        rui_nes_binds_reset(lb_nes_file(), p);
        reload_player_display(m, player);
        return;
    case LauncherBindsPlatform::genesis:
        if (player > 2) return;
        rui_genesis_binds_reset(lb_genesis_file(), p);
        reload_player_display(m, player);
        return;
    case LauncherBindsPlatform::gb:
        if (player != 1) return;
        rui_gb_binds_reset(lb_gb_file());
        reload_player_display(m, player);
        return;
    case LauncherBindsPlatform::snes:
        recompui_keybinds_reset_player(player);
        recompui_keybinds_save();
        snes_gamepad_reset_player(p);
        reload_player_display(m, player);
        return;
    default: lb_generic_reset(m, player); return;
    }
    const char* guid = m->settings.gamepad_guid[player - 1];
    // The GUID decides: with one, the gamepad's profile is reset, which affects everyone using
    // that pad; without one, the player's keyboard bindings are.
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
        // Only gamepad players whose name is still missing are touched, so a name already in the
        // model survives. The stored name is tried first, then one made from the GUID.
        if (!lb_pad_player(m, p) || !launcher_binds_name_missing(m->gamepad_name[p])) continue;
        char name[64];
        rui_psx_pad_binds_name(ini, m->settings.gamepad_guid[p], name, sizeof name);
        if (launcher_binds_name_missing(name))
            launcher_binds_placeholder_name(m->settings.gamepad_guid[p], name, sizeof name);
        bind_text::copy(m->gamepad_name[p], name);
    }
}

// For each visible player on a gamepad source, finds a pad if no GUID is set and then settles the
// id and the name. A null list counts as nothing connected, and remembered pads are used instead.
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!lb_psx(m)) return;
    if (!pads || count < 0) count = 0;
    const char* ini = launcher_binds_input_ini_path();
    const int visible = launcher_model_visible_player_count(m);
    for (int p = 0; p < visible; ++p) {
        if (m->settings.input_source[p] != 2) continue;
        // This points into the settings, so after a pad has been attached the same pointer shows
        // its GUID. The later test for an empty one relies on that to skip players for whom
        // nothing was found.
        char* guid = m->settings.gamepad_guid[p];
        if (!guid[0] && count > 0) {
            // The first pad with a GUID nobody else holds is taken: with pads A and B and A held
            // by player 1, player 2 gets B. If none is free, the first entry is used and two
            // players share it.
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
            // Order of names for a connected pad: the stored one if it is custom, then the
            // device's own, then the one already in the model, then the stored one, and last one
            // made from the GUID.
            if (rui_psx_pad_binds_name_is_custom(ini, guid)) {
                if (stored[0]) bind_text::copy(m->gamepad_name[p], stored);
            } else if (!launcher_binds_name_missing(pad->name)) {
                // The store is written only when the name has changed; without this test each call
                // would write it again.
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
            // The GUID stays, so the pad is recognised when it returns, but the id drops to 0,
            // which assist_pad_column_available does not accept as a match.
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
    // `index` counts from 0 and is clamped instead of refused, so 9 is treated as 7. The reload
    // below counts from 1, hence its p + 1.
    const int p = lb_clamp(index, 0, 7);
    if (!lb_pad_player(m, p)) return;
    const char* ini = launcher_binds_input_ini_path();
    char stored[64];
    rui_psx_pad_binds_name(ini, m->settings.gamepad_guid[p], stored, sizeof stored);
    if (!launcher_binds_name_missing(stored)) bind_text::copy(m->gamepad_name[p], stored);
    // The profile's dead zone replaces the one in the settings, so a value not yet saved to the
    // profile is lost.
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
    // The custom mark is read and passed on, so that saving does not turn a user's name into an
    // ordinary one or the reverse. The dead zone is held to 0 to 100: 120 is saved as 100, while
    // the setting itself is not changed.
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
    // A copy is needed because the loop below changes the source of this player too, and the GUID
    // in the settings may be gone while other players still have to be compared with it.
    bind_text::copy(guid, m->settings.gamepad_guid[player - 1]);
    if (!guid[0]) return;
    rui_psx_pad_binds_delete(launcher_binds_input_ini_path(), guid);
    for (int p = 0; p < 8; ++p)
        if (lb_pad_player(m, p) && std::strcmp(m->settings.gamepad_guid[p], guid) == 0)
            launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
    launcher_binds_refresh(m);
}

// Covers all eight players, visible or not, in two passes: pads are handed out first, then a
// profile is written for each player who holds one. The second pass needs the GUIDs that the first
// has set.
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!lb_psx(m)) return;
    if (!pads || count < 0) count = 0;
    for (int p = 0; p < 8; ++p) {
        if (m->settings.input_source[p] != 2 || m->settings.gamepad_guid[p][0] || count == 0) continue;
        // Player 1 takes the first pad, and a later player the first one whose GUID no earlier
        // player holds. With pads A and B and three players without a pad, the first gets A, the
        // second B and the third, finding none free, A again.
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
        // A custom name goes back to the profile as stored. Otherwise a connected pad's own name
        // wins and is copied to the model as well; failing that, the model's name or one made from
        // the GUID is written.
        if (custom) {
            rui_psx_pad_binds_name(ini, guid, name, sizeof name);
            if (!name[0]) launcher_binds_placeholder_name(guid, name, sizeof name);
        } else if (pad && !launcher_binds_name_missing(pad->name)) {
            bind_text::copy(name, pad->name);
            bind_text::copy(m->gamepad_name[p], pad->name);
        } else {
            lb_profile_name(m, p, name, sizeof name);
        }
        // Two players on one pad write to the same GUID, so the dead zone of the later player is
        // the one that stays.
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
