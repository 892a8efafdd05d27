// A gamepad's state as a pad reports it: the button word through the player's map, the stick
// bytes through the radial curve, developer input from every gamepad and held pads from the
// environment.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/devices/sio.h"
#include "runtime/host/player_devices.h"

namespace {

// Kind 1 is a button, kind 2 an axis pushed in its positive direction and kind 3 in its negative
// one. `claimed` has one bit per button index and hides those buttons here; axes are not affected
// by it.
bool source_active(const PsxMapSource& s, SDL_GameController* pad, int analog, i32 threshold, u32 claimed) {
    switch (s.kind) {
        case 1:
            // The range check keeps the shift within the 32 bits of the mask.
            if (s.index >= 0 && s.index < 32 && (claimed & (1u << s.index))) return false;
            return SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(s.index)) != 0;
        case 2:
        case 3: {
            // In analog mode axes 0 to 3, the two sticks, do not press buttons; the triggers on
            // the axes above them still do.
            if (analog && s.index >= 0 && s.index <= 3) return false;
            const int v = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(s.index));
            // The comparison is strict: at a threshold of 8000 an axis at 8000 is idle, while 8001
            // is active for kind 2 and -8001 for kind 3.
            return s.kind == 2 ? v > threshold : v < -threshold;
        }
        default: return false;
    }
}

// One active source is enough, and an entry without sources is never active.
bool entry_active(const PsxButtonMap& e, SDL_GameController* pad, int analog, i32 threshold, u32 claimed) {
    for (const PsxMapSource& s : e.sources)
        if (source_active(s, pad, analog, threshold, claimed)) return true;
    return false;
}

// A threshold below 1 means none was set and falls back to the global dead zone.
i32 global_threshold(i32 t) { return t >= 1 ? t : controller_deadzone; }

// Entries ls_up, ls_down, ls_left, ls_right (or the right stick's) start at `first`.
constexpr size_t k_left_stick = 16;
constexpr size_t k_right_stick = 20;

// True only when up, down, left and right each have exactly their own half axis as sole source.
// One extra source on a direction makes the stick count as remapped and gives up the smooth curve.
bool default_stick(const PsxButtonMap* map, size_t first, i32 axis_x, i32 axis_y) {
    const PsxMapSource want[4] = {{3, axis_y}, {2, axis_y}, {3, axis_x}, {2, axis_x}};
    for (size_t i = 0; i < 4; ++i) {
        const auto& src = map[first + i].sources;
        if (src.size() != 1 || src[0].kind != want[i].kind || src[0].index != want[i].index) return false;
    }
    return true;
}

// The byte pair rests at 0x80, also without a pad. The remapped branch asks entry_active with
// analog 0 and nothing claimed, so that stick axes and all buttons may drive the directions.
void stick_for(const PsxButtonMap* map, SDL_GameController* pad, size_t first, i32 axis_x, i32 axis_y, i32 t,
               u8* x, u8* y) {
    *x = *y = 0x80;
    if (!pad) return;
    if (default_stick(map, first, axis_x, axis_y)) {
        psx_stick_to_dualshock(SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis_x)),
                               SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis_y)), t,
                               controller_anti_deadzone, x, y);
        return;
    }
    // A remapped stick is driven digitally: right beats left, down beats up.
    if (entry_active(map[first + 2], pad, 0, t, 0)) *x = 0;
    if (entry_active(map[first + 3], pad, 0, t, 0)) *x = 255;
    if (entry_active(map[first + 0], pad, 0, t, 0)) *y = 0;
    if (entry_active(map[first + 1], pad, 0, t, 0)) *y = 255;
}

// Looks the map up by the device's GUID, since a position in SDL's list need not belong to a
// player. A GUID without a map of its own gets the shared one.
const PsxButtonMap* map_of_position(int position) {
    char buf[64] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(position), buf, sizeof buf);
    auto it = controller_maps_by_guid.find(buf);
    return it != controller_maps_by_guid.end() ? it->second.data() : controller_map;
}

// Every gamepad in SDL's list, opened when not open yet (they stay open).
template <typename F>
void for_each_gamepad(F f) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // Positions shift as devices come and go, while the instance id stays with the device, so
        // it finds a handle that is already open and avoids opening it again.
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!pad) pad = SDL_GameControllerOpen(i);
        if (pad) f(i, pad);
    }
}

// The word is active low, so it is inverted before testing the four direction bits: 0xFFEF gives
// 0x10 and counts as active. Analog 1 also leaves out the also_drives buttons.
bool mapped_dpad(const PsxButtonMap* map, SDL_GameController* pad, i32 threshold) {
    // Stick axes never count; buttons and triggers do.
    const i32 word = controller_pad_buttons(map, pad, 1, threshold, 0);
    return word >= 0 && (~word & 0x00F0) != 0;
}

// -1 means not parsed yet, 0 nothing to hold, 1 or 2 the number of ports held.
int s_hold_count = -1;
u32 s_hold_words[2] = {0xFFFF, 0xFFFF};
// Kept beside the text because an unset variable and an empty one both store an empty string.
bool s_hold_had_text = false;
std::string s_hold_text;

}  // namespace

// Returns -1 without a pad or map, which differs from 0xFFFF for a pad with nothing pressed.
// Pressed buttons clear their bits, so several entries may drive the same button: an entry with
// button 0x4000 turns 0xFFFF into 0xBFFF.
i32 controller_pad_buttons(const PsxButtonMap* map, SDL_GameController* pad, int analog, i32 threshold,
                           u32 claimed) {
    if (!pad || !map) return -1;
    const i32 t = global_threshold(threshold);
    u32 word = 0xFFFF;
    for (size_t i = 0; i < k_controller_map_size; ++i) {
        const PsxButtonMap& e = map[i];
        if (!entry_active(e, pad, analog, t, claimed)) continue;
        word &= ~static_cast<u32>(e.button);
        // The second button of an entry is pressed in digital mode only.
        if (!analog) word &= ~static_cast<u32>(e.also_drives);
    }
    return static_cast<i32>(word & 0xFFFF);
}

// A null player or one without a GUID uses the shared map.
int controller_mapped_dpad_active(const PlayerInput* player, SDL_GameController* pad, i32 threshold) {
    if (!pad) return 0;
    const PsxButtonMap* map = (player && player->guid[0]) ? controller_map_for(player) : controller_map;
    return mapped_dpad(map, pad, threshold) ? 1 : 0;
}

// The bytes are left x, left y, right x, right y, from axes 0 to 3. All four are centred first, so
// a player without a gamepad reports sticks at rest.
void pad_sticks_for(const PlayerInput* player, u8 sticks[4]) {
    sticks[0] = sticks[1] = sticks[2] = sticks[3] = 0x80;
    if (!player || !player->gamepad) return;
    const PsxButtonMap* map = player->guid[0] ? controller_map_for(player) : controller_map;
    const i32 t = global_threshold(player->deadzone);
    stick_for(map, player->gamepad, k_left_stick, 0, 1, t, &sticks[0], &sticks[1]);
    stick_for(map, player->gamepad, k_right_stick, 2, 3, t, &sticks[2], &sticks[3]);
}

// Works on the stick's distance from the centre rather than on each axis, so the direction is
// kept. Either output may be null; the return value is the y byte.
u8 psx_stick_to_dualshock(int x, int y, i32 deadzone, i32 anti_deadzone, u8* x_out, u8* y_out) {
    u8 bx = 0x80, by = 0x80;
    const double dz = deadzone < 0 ? 0.0 : static_cast<double>(deadzone);
    const double m = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    // The strict test also guarantees m > 0 for the division by m, and the 32766 limit keeps 32767
    // - dz above zero.
    if (deadzone <= 32766 && dz < m) {
        const double a = std::clamp(static_cast<double>(anti_deadzone), 0.0, 32767.0);
        // Rescales the travel past the dead zone to 0..1. With a dead zone of 8000, no anti dead
        // zone and x at 20000, s is 12000 / 24767 = 0.485, x becomes 15876 and the byte (15876 +
        // 32768) >> 8 = 190.
        const double s = std::clamp((std::min(m, 32767.0) - dz) / (32767.0 - dz), 0.0, 1.0);
        // The output length starts at the anti dead zone instead of 0, so the first movement past
        // the dead zone is already that strong.
        const double k = (a + (32767.0 - a) * s) / m;
        const long vx = std::clamp(std::lround(x * k), -32768L, 32767L);
        const long vy = std::clamp(std::lround(y * k), -32768L, 32767L);
        bx = static_cast<u8>((vx + 32768) >> 8);
        by = static_cast<u8>((vy + 32768) >> 8);
    }
    if (x_out) *x_out = bx;
    if (y_out) *y_out = by;
    return by;
}

// The variable's text is read once by the environment helper; its words are matched here.
int dev_any_input_enabled() {
    const char* v = psx_env_str("PSX_DEV_INPUT");
    if (!v) return 0;
    std::string t = trim_copy(v);
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (t == "1" || t == "true" || t == "yes" || t == "on") ? 1 : 0;
}

// Writes a stick only when a gamepad has moved it, so the caller's values stay otherwise. With
// several moved, the last in the list wins, and x and y come from the same gamepad.
void dev_any_controller_sticks(u8 sticks[4]) {
    for_each_gamepad([&](int, SDL_GameController* pad) {
        u8 b[4];
        psx_stick_to_dualshock(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX),
                               SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY), controller_deadzone,
                               controller_anti_deadzone, &b[0], &b[1]);
        psx_stick_to_dualshock(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX),
                               SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY), controller_deadzone,
                               controller_anti_deadzone, &b[2], &b[3]);
        for (int s = 0; s < 4; s += 2) {
            if (b[s] != 0x80 || b[s + 1] != 0x80) {
                sticks[s] = b[s];
                sticks[s + 1] = b[s + 1];
            }
        }
    });
}

i32 dev_any_controller_buttons(int analog) {
    i32 word = 0xFFFF;
    for_each_gamepad([&](int position, SDL_GameController* pad) {
        // Pressed bits are 0, so AND merges the gamepads: 0xFFEF and 0xBFFF give 0xBFEF. Without a
        // gamepad the word stays 0xFFFF.
        word &= controller_pad_buttons(map_of_position(position), pad, analog, controller_deadzone, 0);
    });
    return word;
}

int dev_any_controller_dpad_active() {
    bool any = false;
    for_each_gamepad([&](int position, SDL_GameController* pad) {
        // Once one is active the others are no longer tested, though the loop still visits and
        // opens them.
        any = any || mapped_dpad(map_of_position(position), pad, controller_deadzone);
    });
    return any ? 1 : 0;
}

// Reads the physical left stick whatever the map says, with the same strict radial test as the
// curve.
int dev_any_controller_left_stick_active() {
    bool any = false;
    for_each_gamepad([&](int, SDL_GameController* pad) {
        const double x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const double y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        any = any || std::sqrt(x * x + y * y) > controller_deadzone;
    });
    return any ? 1 : 0;
}

// The text is parsed on the first call (and again only if the environment helper's cached text
// changes, which happens in tests alone).
void env_pad_hold_apply() {
    const char* text = psx_env_str("PSX_HOLD_PADS");
    if (s_hold_count < 0 || s_hold_had_text != (text != nullptr) || (text && s_hold_text != text)) {
        s_hold_had_text = text != nullptr;
        s_hold_text = text ? text : "";
        s_hold_count = 0;
        s_hold_words[0] = s_hold_words[1] = 0xFFFF;
        if (const char* v = text) {
            unsigned a = 0xFFFF, b = 0xFFFF;
            // An empty text makes sscanf return -1, which would read as not parsed yet and repeat
            // the parse on every call; max turns it into 0. "ffef,bfff" gives 2, while "ffef"
            // gives 1 and leaves the second word at 0xFFFF.
            s_hold_count = std::max(0, std::sscanf(v, "%x,%x", &a, &b));
            s_hold_words[0] = a;
            s_hold_words[1] = b;
        }
        if (s_hold_count > 0) {
            std::printf("halcyne: PSX_HOLD_PADS %d port(s)\n", s_hold_count);
            std::fflush(stdout);
        }
    }
    if (s_hold_count <= 0) return;
    // Written again on every call, not just after parsing. The second port is also marked
    // connected, and only when a second word was given.
    sio_set_pad_state_slot(0, static_cast<u16>(s_hold_words[0]));
    if (s_hold_count >= 2) {
        sio_set_pad_connected(1, 1);
        sio_set_pad_state_slot(1, static_cast<u16>(s_hold_words[1]));
    }
}

// Buttons 0 to 25 map to 1000 plus their bit, so 3 gives 1008; anything outside gives 0, which no
// valid button produces.
i32 title_pad_default(int button) {
    if (button < 0 || button > 25) return 0;
    return 1000 + (1 << button);
}
