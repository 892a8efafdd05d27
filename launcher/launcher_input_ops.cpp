// Input sources, pad modes, mouse options and the binding capture of the controller screens. The
// screens turn events into codes and call the store operations here; the capture state is never
// committed.
#include <cstring>

#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_model.h"
#include "launcher/recomp_launcher_c.h"

const char* const kButtonNames[12] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
const char* const kViewNames[8] = {"Dashboard", "Settings", "Controller", "Netplay",
                                   "Mods",      "Assist Tools", "Credits", "Lobby"};

namespace {

int li_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
float li_clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
bool li_empty(const char* s) { return !s || !*s; }
// A missing profile or id counts as another console, which keeps map-all off.
bool li_psx(const LauncherModel* m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// Drops a player's gamepad from the live fields and the settings together, so that no old name or
// guid is left for the label. The index must already be clamped.
void li_clear_pad(LauncherModel* m, int p) {
    m->gamepad_id[p] = 0;
    m->settings.gamepad_slot[p] = 0;
    m->gamepad_name[p][0] = '\0';
    m->settings.gamepad_guid[p][0] = '\0';
}

bool li_profile_lists_modes(const LauncherModel* m) {
    return m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
}

// A new source picks its pad mode only where the console lists none of its own.
void li_pad_mode_rule(LauncherModel* m, int p) {
    // Keyboard (1) gives mode 2 and gamepad (2) gives mode 1; source 0 leaves the mode as it was.
    if (!m->offers_pad_mode || !m->analog_allowed || li_profile_lists_modes(m)) return;
    const i32 src = m->settings.input_source[p];
    if (src == 1) m->settings.pad_mode[p] = 2;
    if (src == 2) m->settings.pad_mode[p] = 1;
}

// Limit for starting a capture. Storing checks launcher_model_active_button_count instead, which
// can differ because it follows the pad mode.
int li_button_limit(const LauncherModel* m) {
    if (!m->profile) return 12;
    return li_clamp(m->profile->button_count, 0, 24);
}

void li_start(LauncherModel* m, int target, int slot, bool pad) {
    // Starting a button capture ends a camera, assist or hotkey capture. The map-all fields stay
    // untouched, because the map-all walk itself starts its steps through here.
    LauncherCaptureState& c = m->capture;
    c.active = true;
    c.target = target;
    c.slot = slot;
    c.accept_mouse = true;
    c.camera = c.assist = c.hotkey = false;
    c.pad = pad;
}

bool li_map_all_pad_player(const LauncherModel* m) {
    const int p = li_clamp(m->config_player, 0, 7);
    // A gamepad source without a guid is walked with the keyboard.
    return m->settings.input_source[p] == 2 && m->settings.gamepad_guid[p][0];
}

void li_store(LauncherModel* m, i32 code, bool pad) {
    const LauncherCaptureState& c = m->capture;
    // The code must come from the kind of device the capture waits for: a key code during a
    // gamepad capture is dropped. The capture stays active after a store, so the caller has to
    // cancel or advance it.
    if (!c.active || c.pad != pad) return;
    // Assist captures come first because they share target with the player binds: with assist set,
    // target 2 means action 2, not button 2.
    if (c.assist) {
        if (c.target >= 0 && c.target < m->assist_count)
            (pad ? m->settings.assist_pad_binds : m->settings.assist_keys)[c.target] = code;
        return;
    }
    const int p = li_clamp(m->config_player, 0, 7);
    // A target that the current pad mode doesn't have is dropped rather than written.
    if (c.target >= 0 && c.target < launcher_model_active_button_count(m, p))
        (pad ? m->settings.pad_binds : m->settings.key_binds)[p][c.target] = code;
}

}  // namespace

// ---- Sources, pad modes and mouse ----

void launcher_model_set_source(LauncherModel* m, int player, int kind, int pad_index, const char* name,
                               const char* guid) {
    if (!m) return;
    // Player numbers are clamped, not refused: 9 changes player 7.
    const int p = li_clamp(player, 0, 7);
    if (kind < 0) {
        m->settings.input_source[p] = 0;
        li_clear_pad(m, p);
    } else {
        // Kinds above 2 are stored as 2, but pad details are taken for exactly 2. Kind 5 therefore
        // gives source 2 with cleared pad fields.
        m->settings.input_source[p] = kind > 2 ? 2 : kind;
        if (kind == 2) {
            m->gamepad_id[p] = pad_index;
            // Stored one higher than the index, since li_clear_pad uses 0 for no pad: index 3
            // becomes 4.
            m->settings.gamepad_slot[p] = pad_index + 1;
            safe_copy(m->gamepad_name[p], sizeof m->gamepad_name[p], li_empty(name) ? "Gamepad" : name);
            safe_copy(m->settings.gamepad_guid[p], sizeof m->settings.gamepad_guid[p], guid);
        } else {
            li_clear_pad(m, p);
        }
    }
    // Must run after the source is stored, because the rule reads it from the settings.
    li_pad_mode_rule(m, p);
}

int launcher_model_cycle_player_src(LauncherModel* m, int player) {
    if (!m) return 0;
    const int p = li_clamp(player, 0, 7);
    i32& src = m->settings.input_source[p];
    // Widened before the addition so that the largest source can't overflow. A negative remainder
    // is lifted into 0..2: source -5 gives -4 % 3 = -1, then 2.
    const long long next = (static_cast<long long>(src) + 1) % 3;
    src = static_cast<i32>(next < 0 ? next + 3 : next);
    li_pad_mode_rule(m, p);
    return src;
}

const char* launcher_model_player_src_label(const LauncherModel* m, int player) {
    if (!m) return "None";
    const int p = li_clamp(player, 0, 7);
    const i32 src = m->settings.input_source[p];
    if (src <= 0) return "None";
    // The mouse is named for player 0 but not for later players, even when it is enabled.
    if (src == 1) return m->offers_mouse && player <= 0 && m->settings.mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
    // "Gamepad" is the placeholder that launcher_model_set_source writes for a missing name, so
    // the guid is preferred to it. The result can point into the model, so it lives no longer than
    // the model and changes with it.
    if (m->gamepad_name[p][0] && std::strcmp(m->gamepad_name[p], "Gamepad") != 0) return m->gamepad_name[p];
    return m->settings.gamepad_guid[p][0] ? m->settings.gamepad_guid[p] : "Gamepad";
}

void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode) {
    if (!m || !m->offers_pad_mode || !m->analog_allowed) return;
    // Pad modes are set for two players here; higher numbers change player 1.
    const int p = li_clamp(player, 0, 1);
    // Where the profile lists modes, an id outside the list leaves the mode unchanged.
    if (li_profile_lists_modes(m)) {
        for (int i = 0; i < m->profile->pad_mode_count; ++i)
            if (m->profile->pad_modes[i].id == mode) m->settings.pad_mode[p] = mode;
        return;
    }
    // A keyboard player can only be given mode 2; other requests are ignored.
    if (m->settings.input_source[p] == 1) {
        if (mode == 2) m->settings.pad_mode[p] = 2;
        return;
    }
    // Negative values and 0 both end as 1, and 9 ends as 2.
    m->settings.pad_mode[p] = mode < 0 ? 1 : li_clamp(mode, 1, 2);
}

int launcher_model_active_button_count(const LauncherModel* m, int player) {
    if (!m || !m->profile) return 12;
    const i32 mode = m->settings.pad_mode[li_clamp(player, 0, 1)];
    // The profile's own count stands when the current mode matches no listed one.
    int count = m->profile->button_count;
    if (li_profile_lists_modes(m))
        for (int i = 0; i < m->profile->pad_mode_count; ++i)
            if (m->profile->pad_modes[i].id == mode) {
                count = m->profile->pad_modes[i].button_count;
                break;
            }
    return li_clamp(count, 0, 24);
}

void launcher_model_deadzone_delta(LauncherModel* m, int player, int d) {
    if (!m) return;
    i32& dz = m->settings.deadzone[li_clamp(player, 0, 7)];
    dz = li_clamp(dz + d, 0, 100);
}

void launcher_model_set_deadzone(LauncherModel* m, int player, int v) {
    if (m) m->settings.deadzone[li_clamp(player, 0, 7)] = li_clamp(v, 0, 100);
}

void launcher_model_set_mouse_source(LauncherModel* m, int on) {
    if (!m || !m->offers_mouse) return;
    // The mouse goes with the keyboard, so this call makes player 0 a keyboard player and drops
    // the gamepad even when on is 0.
    m->settings.input_source[0] = 1;
    li_clear_pad(m, 0);
    li_pad_mode_rule(m, 0);
    m->settings.mouse_enabled = on != 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel* m, float f) {
    if (m) m->settings.mouse_sensitivity = li_clampf(f, 0.01f, 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel* m) {
    if (m) m->settings.mouse_invert_x = !m->settings.mouse_invert_x;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel* m) {
    if (m) m->settings.mouse_invert_y = !m->settings.mouse_invert_y;
}

void launcher_model_set_mouse_bind(LauncherModel* m, int button, int v) {
    // Every negative value is stored as -1, so -7 and -1 read the same afterwards.
    if (m && button >= 0 && button <= 2) m->settings.mouse_binds[button] = v < 0 ? -1 : v;
}

void launcher_model_set_gyro_sensitivity(LauncherModel* m, float f) {
    if (m && m->offers_gyro) m->settings.gyro_sensitivity = li_clampf(f, 0.25f, 4.0f);
}

// ---- Skip-launcher confirmation ----

void launcher_model_request_skip_toggle(LauncherModel* m) {
    if (!m) return;
    // Switching the option off takes effect at once; switching it on waits for
    // launcher_model_skip_confirm.
    if (m->settings.skip_launcher)
        m->settings.skip_launcher = 0;
    else
        m->skip_confirm_open = true;
}

void launcher_model_skip_confirm(LauncherModel* m) {
    if (!m) return;
    m->settings.skip_launcher = 1;
    m->skip_confirm_open = false;
}

void launcher_model_skip_cancel(LauncherModel* m) {
    if (m) m->skip_confirm_open = false;
}

// ---- Capture ----

void launcher_model_begin_capture(LauncherModel* m, int button) { launcher_model_begin_capture_slot(m, button, 0); }

void launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot) {
    if (!m || button < 0 || button >= li_button_limit(m)) return;
    // A slot other than 1 becomes 0, so slot 7 captures for slot 0.
    li_start(m, button, slot == 1 ? 1 : 0, false);
}

void launcher_model_begin_pad_capture(LauncherModel* m, int button) {
    if (!m) return;
    // A button out of range starts no capture, but it turns a running one to the gamepad and keeps
    // its target.
    if (button >= 0 && button < li_button_limit(m))
        li_start(m, button, 0, true);
    else if (m->capture.active)
        m->capture.pad = true;
}

void launcher_model_begin_map_all(LauncherModel* m) {
    if (!m || !li_psx(m)) return;
    LauncherCaptureState& c = m->capture;
    c.map_all = true;
    c.map_all_pad = false;
    // Step 0 captures button 0 directly, so kPsxGamepadBindOrder has to begin with 0 for the walk
    // to reach every button.
    c.map_all_step = 0;
    const bool pad = li_map_all_pad_player(m);
    if (li_button_limit(m) > 0)
        li_start(m, 0, 0, pad);
    else if (pad && c.active)
        c.pad = true;
}

void launcher_model_map_all_advance(LauncherModel* m) {
    if (!m || !m->capture.map_all) return;
    LauncherCaptureState& c = m->capture;
    // Steps run from 0 to 23. The advance after step 23 ends the walk and clears the capture
    // before the order table could be read past its end.
    if (++c.map_all_step > 23) {
        c.map_all_pad = false;
        c.map_all_step = 0;
        c.active = c.pad = c.map_all = false;
        return;
    }
    const int target = kPsxGamepadBindOrder[c.map_all_step];
    const bool below = target < li_button_limit(m);
    // The device is worked out again at each step, so a changed source or guid takes effect with
    // the next button.
    if (li_map_all_pad_player(m)) {
        c.map_all_pad = true;
        if (below)
            li_start(m, target, 0, true);
        else if (c.active)
            c.pad = true;
    } else {
        c.map_all_pad = false;
        if (below) li_start(m, target, 0, false);
    }
}

void launcher_model_begin_assist_capture(LauncherModel* m, int action, bool pad) {
    if (!m || action < 0 || action >= m->assist_count) return;
    LauncherCaptureState& c = m->capture;
    c.active = c.assist = true;
    c.camera = c.hotkey = false;
    c.pad = pad;
    // target holds an action number here; the assist flag set above keeps li_store away from the
    // player binds.
    c.target = action;
    c.slot = 0;
}

void launcher_model_set_captured_key(LauncherModel* m, i32 code) {
    if (m) li_store(m, code, false);
}

void launcher_model_set_captured_pad(LauncherModel* m, i32 code) {
    if (m) li_store(m, code, true);
}

i32 launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int action, int button) {
    if (button < 0 || button >= 32) return 0;
    // The action held in assist_pad_capture gets a mask code, 1000 plus one bit: button 3 gives
    // 1000 + 8 = 1008. Other actions, or a null model, get the button plus one, so button 3 gives
    // 4 and button 0 stays distinct from the 0 for a bad button.
    if (m && action == m->assist_pad_capture) {
        // 1000 + 2^31 does not fit a code: button 31 has no mask code.
        return button < 31 ? 1000 + (1 << button) : 0;
    }
    return button + 1;
}

void launcher_model_cancel_capture(LauncherModel* m) {
    if (!m) return;
    LauncherCaptureState& c = m->capture;
    // Hotkey and camera captures are left alone, as they have cancel functions of their own.
    c.active = c.assist = c.pad = c.map_all = c.map_all_pad = false;
    c.map_all_step = 0;
}

void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey) {
    if (!m || hotkey < 0 || hotkey > 19) return;
    // If active stayed set, li_store would go on writing codes to the former button target while a
    // hotkey is awaited.
    m->capture.active = m->capture.camera = false;
    m->capture.hotkey = true;
    m->capture.hotkey_index = hotkey;
}

void launcher_model_cancel_hk_capture(LauncherModel* m) {
    if (m) m->capture.hotkey = false;
}

void launcher_model_begin_camera_capture(LauncherModel* m, int control) {
    if (!m || control < 0 || control > 11) return;
    m->capture.active = m->capture.pad = m->capture.hotkey = false;
    m->capture.camera = true;
    m->capture.camera_index = control;
}

void launcher_model_cancel_camera_capture(LauncherModel* m) {
    if (m) m->capture.camera = false;
}

void launcher_model_reset_player_bindings(LauncherModel* m, int player) {
    // Without defaults marked as present the current bindings stay, rather than being overwritten
    // from an unset table.
    if (!m || !m->bindings_per_game || !m->has_defaults) return;
    const int p = li_clamp(player, 0, 7);
    // The length comes from the settings array, so the matching defaults array must be at least as
    // large and laid out alike.
    std::memcpy(m->settings.key_binds[p], m->defaults.key_binds[p], sizeof m->settings.key_binds[p]);
    std::memcpy(m->settings.pad_binds[p], m->defaults.pad_binds[p], sizeof m->settings.pad_binds[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel* m) {
    if (!m) return;
    std::memcpy(m->settings.assist_keys, m->assist_defaults.keys, sizeof m->settings.assist_keys);
    std::memcpy(m->settings.assist_pad_binds, m->assist_defaults.pads, sizeof m->settings.assist_pad_binds);
}

// ---- Names and texts ----

const char* launcher_button_name(int i) { return i >= 0 && i <= 11 ? kButtonNames[i] : "?"; }
const char* launcher_hotkey_name(int i) { return i >= 0 && i <= 19 ? kHotkeyNames[i] : "?"; }
const char* launcher_view_name(int i) { return i >= 0 && i <= 7 ? kViewNames[i] : "?"; }

// Returns null for an empty or unknown code, so callers must check before showing the text. The
// flag matters for relay_unavailable alone, where it picks the wording. The texts are string
// literals and must not be freed.
const char* launcher_model_relay_error_text(const char* code, int flag) {
    if (li_empty(code)) return nullptr;
    if (std::strcmp(code, "ice_not_connected") == 0)
        return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
               "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the "
               "host.";
    if (std::strcmp(code, "host_relay_unproven") == 0)
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
               "connected, then press Play again.";
    if (std::strcmp(code, "host_relay_spectators") == 0)
        return "A match carried by the host can't include spectators. Remove them and press Play again.";
    if (std::strcmp(code, "relay_unavailable") == 0)
        return flag ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to "
                      "show connected and remove any spectators."
                    : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was "
                      "found. Check port forwarding/UPnP and remove any spectators.";
    return nullptr;
}
