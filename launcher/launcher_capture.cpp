// The binding capture: a screen arms it in the model, and the next input event decides what gets
// bound. Every event offered while a capture waits is consumed, so the key or button used for a
// binding never also acts on the screen.
#include <SDL.h>
#include <imgui.h>

#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/nes_binds.h"

namespace {

constexpr int k_cap_axis_threshold = 20000;
constexpr int k_cap_dpad_first = SDL_CONTROLLER_BUTTON_DPAD_UP;  // up, down, left, right follow

// Mouse buttons (SDL_BUTTON bits) whose press a capture consumed and that are still held.
u32 s_cap_mouse_taken = 0;

bool cap_profile_is(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

int cap_player(const LauncherModel* m) { return m->config_player < 0 ? 0 : m->config_player > 7 ? 7 : m->config_player; }

int cap_slots(const LauncherModel* m) { return m->profile ? m->profile->binding_slots : 1; }

// Advances map-all, or ends the capture.
void cap_finish(LauncherModel* m) {
    if (m->capture.map_all)
        launcher_model_map_all_advance(m);
    else
        launcher_model_cancel_capture(m);
}

// The player's gamepad id (as in g_pads); 0 when none is known.
u32 cap_player_pad(const LauncherModel* m) {
    const int p = cap_player(m);
    if (m->gamepad_id[p] != 0) return static_cast<u32>(m->gamepad_id[p]);
    const char* guid = m->settings.gamepad_guid[p];
    if (m->settings.input_source[p] != 2 || !guid[0]) return 0;
    for (int i = 0; i < g_pad_count && i < 8; ++i)
        if (std::strcmp(g_pads[i].guid, guid) == 0) return g_pads[i].id;
    return 0;
}

int cap_abs(int v) { return v < 0 ? -v : v; }

i32 cap_axis_code(int axis, int value) { return 100 + 2 * axis + (value > 0 ? 1 : 0); }

struct CapContext {
    LauncherModel* m;
    int player;  // 1-based, as the binding layer counts
    bool model_only;
    bool psx;
};

void cap_store_key(const CapContext& x, i32 code) {
    LauncherModel* m = x.m;
    const LauncherCaptureState& c = m->capture;
    if (x.model_only) {
        launcher_model_set_captured_key(m, code);
        if (c.assist) launcher_binds_set_assist_key(m, c.target, code);
    } else if (cap_slots(m) > 1) {
        launcher_binds_set_button_slot(m, x.player, c.target, c.slot, code);
    } else {
        launcher_binds_set_button(m, x.player, c.target, code);
    }
}

bool cap_key(const CapContext& x, const SDL_KeyboardEvent& key) {
    LauncherModel* m = x.m;
    LauncherCaptureState& c = m->capture;
    const SDL_Scancode scancode = key.keysym.scancode;
    if (scancode == SDL_SCANCODE_ESCAPE) {
        // Escape also ends an other console's Auto Map: while its capture waits, the key never
        // reaches the card.
        if (c.active) s_automap_i = s_automap_player = -1;
        launcher_model_cancel_capture(m);
        launcher_model_cancel_hk_capture(m);
        launcher_model_cancel_camera_capture(m);
        return true;
    }
    const bool unbind = scancode == SDL_SCANCODE_BACKSPACE && !key.repeat;
    if (c.camera) {
        // The camera keys are the third other console's; its operation tests the platform.
        launcher_binds_set_camera(m, c.camera_index, unbind ? 0 : scancode);
        launcher_model_cancel_camera_capture(m);
        return true;
    }
    if (c.hotkey && !c.active) {
        if (unbind) {
            launcher_binds_set_hotkey(m, c.hotkey_index, 0, 0);
        } else {
            // Modifiers alone keep the capture waiting: they go with the key that follows.
            if (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) return true;
            launcher_binds_set_hotkey(m, c.hotkey_index, key.keysym.sym, key.keysym.mod);
        }
        launcher_model_cancel_hk_capture(m);
        return true;
    }
    if (!c.active) return true;
    if (c.pad) {
        if (!unbind) return true;
        if (x.model_only)
            launcher_model_set_captured_pad(m, 0);
        else
            launcher_binds_set_pad_button_slot(m, x.player, c.target, c.slot, 0, 0, 0);
        cap_finish(m);
        return true;
    }
    if (unbind) {
        cap_store_key(x, 0);
    } else {
        // A key held through map-all would otherwise bind every following button.
        if (c.map_all && key.repeat) return true;
        cap_store_key(x, scancode);
    }
    cap_finish(m);
    return true;
}

bool cap_mouse(const CapContext& x, const SDL_MouseButtonEvent& button) {
    LauncherModel* m = x.m;
    const LauncherCaptureState& c = m->capture;
    if (!c.active || c.pad || c.assist || c.hotkey || c.camera || !c.accept_mouse || cap_slots(m) <= 1) return true;
    if (button.button < 1 || button.button > 5) return true;
    launcher_binds_set_button_slot(m, x.player, c.target, c.slot, 0x200 + button.button);
    cap_finish(m);
    return true;
}

// Shortcut captures take the event's own gamepad, whichever it is.
bool cap_assist_pad(const CapContext& x, const SDL_Event& e) {
    LauncherModel* m = x.m;
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e.cbutton.button;
        if (button < 0 || button > 31) return true;
        const u32 mask = launcher_input_gamepad_button_mask(static_cast<u32>(e.cbutton.which) + 1) | (1u << button);
        if (mask & (mask - 1)) {
            if (mask > 0x7FFFFFFFu - 1000u) return true;  // no code holds it
            launcher_model_set_captured_pad(m, static_cast<i32>(1000 + mask));
        } else {
            // Select is the shortcut layer's own modifier: alone it is no binding.
            if (std::strcmp(settings_pad_button_label(button), "select") == 0) return true;
            launcher_model_set_captured_pad(m, launcher_model_assist_pad_button_capture_binding(m, m->capture.target, button));
        }
        launcher_model_cancel_capture(m);
    } else if (e.type == SDL_CONTROLLERAXISMOTION && cap_abs(e.caxis.value) >= k_cap_axis_threshold) {
        launcher_model_set_captured_pad(m, cap_axis_code(e.caxis.axis, e.caxis.value));
        launcher_model_cancel_capture(m);
    }
    return true;
}

bool cap_pad(const CapContext& x, const SDL_Event& e) {
    LauncherModel* m = x.m;
    LauncherCaptureState& c = m->capture;
    if (!c.active || !c.pad) return true;
    if (c.assist) return cap_assist_pad(x, e);
    const u32 own = cap_player_pad(m);
    const bool strict = x.psx || cap_profile_is(m, "n64") || cap_profile_is(m, "gba");
    const u32 from = static_cast<u32>(e.type == SDL_CONTROLLERAXISMOTION ? e.caxis.which : e.cbutton.which) + 1;
    const bool players = own != 0 ? from == own : !strict;
    if (!players) return true;
    if (c.map_all_pad || e.type == SDL_CONTROLLERBUTTONUP) {
        if (c.map_all_pad && launcher_input_gamepad_at_rest(from)) c.map_all_pad = false;
        return true;
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e.cbutton.button;
        if (x.psx) {
            const bool dpad = button >= k_cap_dpad_first && button < k_cap_dpad_first + 4;
            if (c.target >= 0 && c.target <= 3 ? button != k_cap_dpad_first + c.target : dpad) return true;
        }
        if (x.model_only)
            launcher_model_set_captured_pad(m, button + 1);
        else
            launcher_binds_set_pad_button_slot(m, x.player, c.target, c.slot, 1, button, 0);
        cap_finish(m);
        return true;
    }
    const int axis = e.caxis.axis, value = e.caxis.value;
    if (cap_abs(value) < k_cap_axis_threshold) return true;
    // Stick directions take any axis; the other buttons only the triggers.
    if (x.psx && !(c.target >= 16 && c.target <= 23) && axis <= SDL_CONTROLLER_AXIS_RIGHTY) return true;
    if (x.model_only)
        launcher_model_set_captured_pad(m, cap_axis_code(axis, value));
    else
        launcher_binds_set_pad_button_slot(m, x.player, c.target, c.slot, 2, axis, value > 0 ? 1 : -1);
    cap_finish(m);
    return true;
}

}  // namespace

bool try_capture(LauncherModel* m, const SDL_Event* event) {
    if (!m || !event) return false;
    const LauncherCaptureState& c = m->capture;
    if (!c.active && !c.hotkey && !c.camera) return false;
    const bool psx = cap_profile_is(m, "psx");
    const CapContext x{m, cap_player(m) + 1, (m->bindings_per_game && !psx) || c.assist, psx};
    switch (event->type) {
        case SDL_KEYDOWN:
            return cap_key(x, event->key);
        case SDL_MOUSEBUTTONDOWN:
            if (event->button.button >= 1 && event->button.button <= 32) s_cap_mouse_taken |= SDL_BUTTON(event->button.button);
            return cap_mouse(x, event->button);
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return cap_pad(x, *event);
        default:
            return true;
    }
}

void launcher_capture_frame_step(LauncherModel* m) {
    if (!m || !cap_profile_is(m, "psx")) return;
    LauncherCaptureState& c = m->capture;
    if (!c.active || !c.pad || c.assist) return;
    const u32 own = cap_player_pad(m);
    if (own == 0) return;
    if (c.map_all_pad) {
        if (launcher_input_gamepad_at_rest(own)) c.map_all_pad = false;
        return;
    }
    if (c.target < 0 || c.target > 3) return;
    const int button = k_cap_dpad_first + c.target;
    if (!(launcher_input_gamepad_button_mask(own) & (1u << button))) return;
    launcher_binds_set_pad_button(m, cap_player(m) + 1, c.target, 1, button, 0);
    cap_finish(m);
}

void launcher_capture_mask_mouse() {
    if (!s_cap_mouse_taken || !ImGui::GetCurrentContext()) return;
    s_cap_mouse_taken &= SDL_GetMouseState(nullptr, nullptr);
    // ImGui counts left, right, middle; SDL left, middle, right.
    ImGuiIO& io = ImGui::GetIO();
    if (s_cap_mouse_taken & SDL_BUTTON(SDL_BUTTON_LEFT)) io.MouseDown[0] = false;
    if (s_cap_mouse_taken & SDL_BUTTON(SDL_BUTTON_RIGHT)) io.MouseDown[1] = false;
    if (s_cap_mouse_taken & SDL_BUTTON(SDL_BUTTON_MIDDLE)) io.MouseDown[2] = false;
}
