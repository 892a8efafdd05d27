/*
 * Polls SDL for attached game controllers and keeps the opened ones in a fixed table of eight
 * slots that the functions here share. A poll fills the caller's list, opens controllers that have
 * no slot yet, reads or switches off the gyroscope, and closes slots whose id is no longer listed.
 * The rest and button queries read the same table, so they know a pad only after a poll has opened
 * it. Shutdown closes what is still open.
 */
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_platform.h"

namespace {

// An open gamepad: its id as handed out (SDL instance id + 1), the handle (null: free slot) and
// whether this layer switched its gyroscope on.
struct LauncherPadSlot {
    u32 id;
    SDL_GameController* pad;
    i32 sensor;
};
LauncherPadSlot s_open[8];

LauncherPadSlot* li_slot(u32 id) {
    for (LauncherPadSlot& s : s_open)
        if (s.pad && s.id == id) return &s;
    return nullptr;
}

void li_close(LauncherPadSlot& s) {
    // The gyroscope is switched off while the handle is still open. The slot is zeroed last, which
    // makes pad null and the slot free again.
    if (s.sensor) SDL_GameControllerSetSensorEnabled(s.pad, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(s.pad);
    s = LauncherPadSlot{};
}

}  // namespace

int launcher_input_poll(LauncherGamepadInfo* list, int capacity, int want_motion) {
    // A null list or no room returns before the closing pass, so open pads stay open.
    if (!list || capacity < 1) return 0;
    const int n = capacity < 8 ? capacity : 8;
    // Clearing the entries leaves motion_valid at 0 for a pad that gives no gyroscope reading.
    std::memset(list, 0, sizeof *list * static_cast<size_t>(n));
    int count = 0;
    const int joysticks = SDL_NumJoysticks();
    for (int index = 0; index < joysticks && count < n; ++index) {
        if (!SDL_IsGameController(index)) continue;
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        if (instance < 0) continue;
        // The entry is filled before the pad is opened, so a pad that can't be opened is still
        // listed, without motion.
        LauncherGamepadInfo& e = list[count++];
        // SDL's instance ids start at 0, which the model reads as "no pad".
        e.id = static_cast<u32>(instance) + 1;
        const char* name = SDL_GameControllerNameForIndex(index);
        bind_text::copy(e.name, name && *name ? name : "Gamepad");
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
        bind_text::copy(e.guid, guid);

        LauncherPadSlot* slot = li_slot(e.id);
        if (!slot) {
            for (LauncherPadSlot& s : s_open)
                if (!s.pad) {
                    slot = &s;
                    break;
                }
            if (slot) {
                slot->id = e.id;
                slot->pad = SDL_GameControllerOpen(index);
                slot->sensor = 0;
                if (slot->pad) {
                    char* mapping = SDL_GameControllerMappingForDeviceIndex(index);
                    std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", e.id,
                                 e.name[0] ? e.name : "Gamepad", e.guid[0] ? e.guid : "unknown", mapping ? mapping : "");
                    SDL_free(mapping);
                } else {
                    slot = nullptr;  // tried again at the next poll
                }
            }
        }
        if (!slot) continue;
        if (want_motion) {
            if (!slot->sensor && SDL_GameControllerHasSensor(slot->pad, SDL_SENSOR_GYRO) &&
                SDL_GameControllerSetSensorEnabled(slot->pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
                slot->sensor = 1;
            float gyro[3];
            if (slot->sensor && SDL_GameControllerGetSensorData(slot->pad, SDL_SENSOR_GYRO, gyro, 3) == 0) {
                e.motion_valid = 1;
                // SDL orders gyroscope data as rotation around x, y and z, so index 2 is the turn
                // around z.
                e.gyro_roll = gyro[2];
            }
        } else if (slot->sensor) {
            SDL_GameControllerSetSensorEnabled(slot->pad, SDL_SENSOR_GYRO, SDL_FALSE);
            slot->sensor = 0;
        }
    }
    for (LauncherPadSlot& s : s_open) {
        if (!s.pad) continue;
        bool listed = false;
        // An open pad that got no entry in this poll loses its slot.
        for (int i = 0; i < count && !listed; ++i) listed = list[i].id == s.id;
        if (!listed) li_close(s);
    }
    return count;
}

bool launcher_input_gamepad_at_rest(u32 id) {
    const LauncherPadSlot* s = li_slot(id);
    // An id without an open slot counts as at rest.
    if (!s) return true;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        if (SDL_GameControllerGetButton(s->pad, static_cast<SDL_GameControllerButton>(b))) return false;
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        const int v = SDL_GameControllerGetAxis(s->pad, static_cast<SDL_GameControllerAxis>(a));
        // SDL axes run from -32768 to 32767, so about a quarter of the travel to either side
        // counts as rest: 7999 passes, 8000 doesn't.
        if (v < -7999 || v > 7999) return false;
    }
    return true;
}

u32 launcher_input_gamepad_button_mask(u32 id) {
    const LauncherPadSlot* s = li_slot(id);
    if (!s) return 0;
    u32 mask = 0;
    // Bit b stands for SDL button b: A (0) and B (1) held together give 1 | 2 = 3.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        if (SDL_GameControllerGetButton(s->pad, static_cast<SDL_GameControllerButton>(b))) mask |= 1u << b;
    return mask;
}

void launcher_input_shutdown() {
    for (LauncherPadSlot& s : s_open)
        if (s.pad) li_close(s);
}
