// The achievements plugin "osrv.achievements": starts the achievement client with the game's
// identity and a guest-memory reader, drives it once per vblank, reports save-state loads and
// raises the sampler's game events.
#pragma once

#include "game/osrv_achievements_state.h"
#include "psx_types.h"

namespace osrv_achievements {

constexpr const char* k_plugin_id = "osrv.achievements";
constexpr u32 k_player_pointer = 0x800AA17Cu;
constexpr u32 k_gameplay_word = 0x800A0480u;

void activate();
void session_reset();
void savestate_restored();
void frame();
// Guest RAM for the client: 0x80000000..0x801FFFFF or 0..0x1FFFFF; the length, or 0 (never a
// partial read).
u32 read_psx_ram(u32 address, u8* buffer, u32 length, void* user);
void emit_event(const char* name, void* user, i32 health, i32 weapon);

// Whether the word at the player pointer names a live player actor.
bool player_pointer_valid(u32 p);

// The plugin's state, for tests.
struct PluginState {
    u32 initialized;
    u32 casual_sent;
    OsrvAchievementsState achievements;
};
PluginState& plugin_state();

}  // namespace osrv_achievements
