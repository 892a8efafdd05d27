// The two player slots: which gamepad each one binds as devices come and go, and the pad
// profile each slot asserts on its serial-port port.
#include "runtime/host/player_devices.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "runtime/devices/sio.h"
#include "runtime/host/frame_services.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/netplay_input.h"
#include "runtime/host/rumble.h"
#include "runtime/host/savestate_presenters.h"

namespace {

// The effect ids start at -1 because SDL numbers haptic effects from 0, so a 0 here would pass for
// a created effect.
constexpr PsxJogconHaptic k_no_haptic = {nullptr, -1, -1, {0, 0}, 0, 0};

// Tokens are matched as substrings of a lower-cased name, so each must be written in lower case;
// adding one also means raising the count asserted below.
constexpr const char* k_wheel_tokens[] = {
    "wheel", "g29",  "g920", "g923", "g27",        "g25",          "driving force", "t150",
    "t300",  "t500", "t248", "tx racing", "thrustmaster", "fanatec", "moza",
};
static_assert(sizeof k_wheel_tokens / sizeof k_wheel_tokens[0] == 15);

void guid_text(SDL_JoystickGUID guid, char out[40]) {
    char buf[64] = {};
    SDL_JoystickGetGUIDString(guid, buf, sizeof buf);
    std::snprintf(out, 40, "%s", buf);
}

// Leaves the text empty for a null gamepad or one without a joystick; refresh_player_devices takes
// an empty text as no evidence of a mismatch.
void gamepad_guid_text(SDL_GameController* pad, char out[40]) {
    out[0] = 0;
    SDL_Joystick* j = pad ? SDL_GameControllerGetJoystick(pad) : nullptr;
    if (j) guid_text(SDL_JoystickGetGUID(j), out);
}

i32 gamepad_host_id(SDL_GameController* pad) {
    SDL_Joystick* j = pad ? SDL_GameControllerGetJoystick(pad) : nullptr;
    return j ? psx_host_joystick_id(SDL_JoystickInstanceID(j)) : -1;
}

// Picks the best free gamepad for player p; -1 when none. Positions are SDL's list indices.
int choose_gamepad(int p) {
    // The list is scanned once, remembering the first GUID match and the first free gamepad in
    // case the preferred instance doesn't turn up.
    const PlayerInput& me = g_players[p];
    const PlayerInput& other = g_players[1 - p];
    int immediate = -1, guid_match = -1, first = -1;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n && immediate < 0; ++i) {
        const i32 id = psx_sdl_joystick_id_for_index(i);
        if (id == 0 || !SDL_IsGameController(i)) continue;
        char g[40];
        guid_text(SDL_JoystickGetDeviceGUID(i), g);
        if (other.gamepad && other.instance_id == id) continue;
        // A gamepad the other slot prefers is passed over even before that slot has opened it,
        // unless this slot prefers the same one.
        if (other.device_kind == 2 && id == other.preferred_instance_id && id != me.preferred_instance_id) continue;
        // The preferred instance wins only if the slot names no GUID or the same one, so a newly
        // chosen GUID overrides an old preference.
        if (id == me.preferred_instance_id && (me.guid[0] == 0 || std::strcmp(me.guid, g) == 0)) {
            immediate = i;
            break;
        }
        if (guid_match < 0 && me.guid[0] != 0 && std::strcmp(me.guid, g) == 0) guid_match = i;
        if (first < 0) first = i;
    }
    if (immediate >= 0) return immediate;
    if (guid_match >= 0) return guid_match;
    return first;
}

void open_gamepad(int p, int position) {
    PlayerInput& pl = g_players[p];
    SDL_GameController* pad = SDL_GameControllerOpen(position);
    if (!pad) return;
    pl.gamepad = pad;
    pl.instance_id = gamepad_host_id(pad);
    // close_player keeps the preferred instance and the GUID, so a slot that is closed and
    // refreshed finds the same gamepad again.
    pl.preferred_instance_id = pl.instance_id;
    guid_text(SDL_JoystickGetDeviceGUID(position), pl.guid);
    const char* sdl_name = SDL_GameControllerName(pad);
    const char* name = sdl_name ? sdl_name : "(unnamed)";
    pl.wheel = psx_controller_name_is_wheel(sdl_name) ? 1 : 0;
    std::printf("halcyne runtime: opened controller for slot %d (instance %d): %s\n", p + 1, pl.instance_id, name);
    if (pl.wheel) std::printf("halcyne runtime: steering wheel detected for slot %d; using JogCon SIO input\n", p + 1);
    std::fflush(stdout);
    pl.rumble_active = 0;
    pl.rumble_error_logged = 0;
}

}  // namespace

int g_offline_pad_count = 2;
PlayerInput g_players[2] = {{0, {}, 1, 3277, nullptr, -1, -1, 0, 0, 0, 0, 0, k_no_haptic},
                            {0, {}, 1, 3277, nullptr, -1, -1, 0, 0, 0, 0, 0, k_no_haptic}};
i32 controller_anti_deadzone = 0;
int g_controller_mode_locked = 0;

// Only records the wish: an open gamepad stays open until refresh_player_devices compares it with
// the new setting. The keywords are compared trimmed and in lower case, but a GUID keeps its case
// because it is later compared with strcmp.
void set_player_device(int player, const char* device, i32 pad_mode) {
    if (player < 0 || player > 1) return;
    PlayerInput& pl = g_players[player];
    pl.pad_mode = pad_mode;
    pl.guid[0] = 0;
    const std::string trimmed = trim_copy(device ? device : "");
    std::string lower = trimmed;
    // The cast to unsigned char matters because tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty() || lower == "none") {
        pl.device_kind = 0;
    } else if (lower == "keyboard") {
        pl.device_kind = 1;
    } else {
        pl.device_kind = 2;
        if (lower != "auto" && lower != "gamepad" && lower != "controller")
            std::snprintf(pl.guid, sizeof pl.guid, "%s", trimmed.c_str());
    }
}

// Returns the slot to its unbound state but keeps device kind, GUID, pad mode and preferred
// instance, so a refresh can bind it again. Works on a slot with nothing open.
void close_player(int player) {
    if (player < 0 || player > 1) return;
    PlayerInput& pl = g_players[player];
    psx_jogcon_haptic_close(&pl.jogcon);
    pl.jogcon.open_tried = 0;
    pl.jogcon.active = 0;
    pl.jogcon.last = {0, 0};
    if (pl.gamepad) {
        // The motors are set to zero while the handle is still valid; after the close it can't be
        // used.
        if (pl.rumble_small || pl.rumble_large) psx_rumble_call(pl.gamepad, 0, 0, 0);
        SDL_GameControllerClose(pl.gamepad);
        pl.gamepad = nullptr;
    }
    pl.instance_id = -1;
    pl.rumble_small = pl.rumble_large = pl.rumble_active = pl.rumble_error_logged = 0;
    pl.wheel = 0;
}

// Slot 0 chooses before slot 1, so it gets the earlier gamepad when neither has a preference. A
// binding that still fits is left untouched, which makes repeated calls harmless to an open
// gamepad.
void refresh_player_devices() {
    psx_local_mouse_reset();
    const bool netplay = netplay_input().netplay_active() != 0;
    for (int p = 0; p < 2; ++p) {
        PlayerInput& pl = g_players[p];
        bool keep = false;
        if (pl.gamepad) {
            char g[40];
            gamepad_guid_text(pl.gamepad, g);
            // An empty GUID on either side counts as a match; a detached gamepad or a changed
            // device kind does not survive.
            keep = pl.device_kind == 2 && SDL_GameControllerGetAttached(pl.gamepad) &&
                   (pl.guid[0] == 0 || g[0] == 0 || std::strcmp(pl.guid, g) == 0);
            if (!keep) close_player(p);
        } else if (pl.device_kind != 2) {
            close_player(p);
        }
        if (!keep && pl.device_kind == 2) {
            const int position = choose_gamepad(p);
            if (position >= 0) open_gamepad(p, position);
        }
        // Reported for each slot even when its binding was kept, since the pad mode or device kind
        // may have changed without a new gamepad.
        if (!netplay && !savestate_presenters().selfcheck_input_locked()) frame_services().player_device_changed(p);
    }
}

// The result points into the stored maps, so it must not be held across load_input_config, which
// clears the per-device ones.
PsxButtonMap* controller_map_for(const PlayerInput* player) {
    if (player && player->guid[0]) {
        auto it = controller_maps_by_guid.find(player->guid);
        if (it != controller_maps_by_guid.end()) return it->second.data();
    }
    return controller_map;
}

i32 psx_sdl_joystick_id_for_index(int position) {
    if (position < 0 || position >= SDL_NumJoysticks()) return 0;
    return psx_host_joystick_id(SDL_JoystickGetDeviceInstanceID(position));
}

int psx_controller_name_is_wheel(const char* name) {
    if (!name || !name[0]) return 0;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* token : k_wheel_tokens)
        if (lower.find(token) != std::string::npos) return 1;
    return 0;
}

// Axes 0 to 5 are SDL's two sticks and two triggers; without a gamepad the value is that of a
// resting axis.
i32 p1_host_axis_value(int axis) {
    if (!g_players[0].gamepad || axis < 0 || axis > 5) return 0;
    return SDL_GameControllerGetAxis(g_players[0].gamepad, static_cast<SDL_GameControllerAxis>(axis));
}

void psx_host_gamepad_added() { refresh_player_devices(); }

// Takes SDL's own number: instance 0 becomes host id 1 before it is compared with the slots.
void psx_host_gamepad_removed(i32 sdl_instance) {
    const i32 id = psx_host_joystick_id(sdl_instance);
    if (id == 0 || (id != g_players[0].instance_id && id != g_players[1].instance_id)) return;
    // Both slots are closed and chosen afresh. If slot 0 loses id 1 while slot 1 holds id 2, slot
    // 0 passes over 2 because slot 1 still prefers it, and slot 1 gets it back.
    close_player(0);
    close_player(1);
    refresh_player_devices();
}
