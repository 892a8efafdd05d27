// The achievements plugin's game-state sampler: five named game events raised from a few guest
// values sampled once per vblank, each at most once until the state is cleared.
#pragma once

#include "psx_types.h"

struct OsrvAchievementsState {
    u32 started;          // a gameplay frame was seen since the state was last cleared
    i32 last_weapon;      // weapon id of the previous sampled frame, 0 none
    i32 low_health;       // armed when health was between 1 and 10
    u32 gameplay_frames;  // counts up to k_osrv_long_haul_frames
    u32 sent;             // bits of k_osrv_event_* already raised
};
static_assert(sizeof(OsrvAchievementsState) == 20);

constexpr u32 k_osrv_event_gameplay_started = 1u << 0;
constexpr u32 k_osrv_event_sniper_equipped = 1u << 1;
constexpr u32 k_osrv_event_weapon_switched = 1u << 2;
constexpr u32 k_osrv_event_close_call = 1u << 3;
constexpr u32 k_osrv_event_long_haul = 1u << 4;
constexpr u32 k_osrv_long_haul_frames = 36000;

// (event name, user value, health, weapon)
using OsrvAchievementsEvent = void (*)(const char* name, void* user, i32 health, i32 weapon);

void osrv_achievements_state_reset(OsrvAchievementsState* state);
// Advances the sampler by one frame; health and weapon are -1 when the player is not known.
void osrv_achievements_state_sample(OsrvAchievementsState* state, int in_gameplay, i32 health, i32 weapon,
                                    OsrvAchievementsEvent callback, void* user);
