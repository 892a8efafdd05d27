/*
 * Turns per-frame samples of the gameplay flag, health and weapon into named events. Every event
 * passes through one gate that checks and sets its bit in the caller's state, so a repeat is
 * dropped until the state is reset. Leaving gameplay clears only the start, weapon and low-health
 * marks.
 */
#include "game/osrv_achievements_state.h"

#include <cstring>

namespace {

constexpr i32 k_sniper_weapon = 5;

void raise_once(OsrvAchievementsState* state, u32 bit, const char* name, OsrvAchievementsEvent callback, void* user,
                i32 health, i32 weapon) {
    // Without a callback the bit stays clear, so the event can still be raised later.
    if (!callback || (state->sent & bit)) return;
    state->sent |= bit;
    callback(name, user, health, weapon);
}

}  // namespace

void osrv_achievements_state_reset(OsrvAchievementsState* state) {
    if (state) std::memset(state, 0, sizeof *state);
}

void osrv_achievements_state_sample(OsrvAchievementsState* state, int in_gameplay, i32 health, i32 weapon,
                                    OsrvAchievementsEvent callback, void* user) {
    if (!state) return;
    if (!in_gameplay) {
        // The frame count and the sent events outlive leaving gameplay.
        state->started = 0;
        state->last_weapon = 0;
        state->low_health = 0;
        return;
    }
    if (!state->started) {
        state->started = 1;
        raise_once(state, k_osrv_event_gameplay_started, "gameplay_started", callback, user, health, weapon);
    }
    // The count stops at 36000, so the equality holds on one frame only and the counter cannot
    // wrap.
    if (state->gameplay_frames < k_osrv_long_haul_frames &&
        ++state->gameplay_frames == k_osrv_long_haul_frames)
        raise_once(state, k_osrv_event_long_haul, "long_haul", callback, user, health, weapon);
    if (weapon >= 0) {
        if (weapon == k_sniper_weapon)
            raise_once(state, k_osrv_event_sniper_equipped, "sniper_equipped", callback, user, health, weapon);
        if (weapon != 0 && state->last_weapon > 0 && state->last_weapon != weapon)
            raise_once(state, k_osrv_event_weapon_switched, "weapon_switched", callback, user, health, weapon);
        state->last_weapon = weapon;
    }
    if (health <= 0) {
        state->low_health = 0;
    } else if (health <= 10) {
        // Health from 11 to 49 changes nothing: the sequence 8, 30, 50 arms, holds, then raises.
        state->low_health = 1;
    } else if (health >= 50 && state->low_health) {
        state->low_health = 0;
        raise_once(state, k_osrv_event_close_call, "close_call", callback, user, health, weapon);
    }
}
