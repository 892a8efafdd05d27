/*
 * Connects the game's state to the achievement client. Activation starts the client the first time
 * only and clears the events already raised; after that each vblank runs the client first, then
 * hands the sampler the health, weapon and gameplay flag read from guest RAM, and the sampler's
 * events go back to the client. The callbacks share one static state, and until activation the
 * frame callback does nothing.
 */
#include "game/osrv_achievements.h"

#include "game/achievement_client.h"
#include "psx_mod_plugin.h"

namespace osrv_achievements {

namespace {

constexpr u32 k_ram_size = 0x200000;
constexpr u32 k_heap_first = 0x800B0000u;
constexpr u32 k_heap_span = 0x14C000u;

PluginState s_state{};

void clear_events() {
    osrv_achievements_state_reset(&s_state.achievements);
    s_state.casual_sent = 0;
}

}  // namespace

PluginState& plugin_state() { return s_state; }

// Unsigned wrap makes this one range test: 0x800AFFFC - 0x800B0000 is 0xFFFFFFFC, above the span.
// It comes first so that the actor's fields are read only through an aligned heap address.
bool player_pointer_valid(u32 p) {
    return p - k_heap_first <= k_heap_span && (p & 3u) == 0 && psx_mod_read_word(p + 8) == 1 &&
           psx_mod_read_word(p + 0x39C) == p + 0x3FC;
}

void activate() {
    if (!s_state.initialized) {
        rl_ach_set_info("ostrevan-halcyne", "dev");
        rl_ach_init("psx", read_psx_ram, nullptr);
        s_state.initialized = 1;
    }
    clear_events();
}

void session_reset() { clear_events(); }

void savestate_restored() {
    rl_ach_save_loaded();
    if (!s_state.casual_sent) {
        rl_ach_casual("save_state");
        s_state.casual_sent = 1;
    }
    // The casual mark stays set here, so later loads send no second notice.
    osrv_achievements_state_reset(&s_state.achievements);
}

void frame() {
    if (!s_state.initialized) return;
    rl_ach_frame();
    i32 health = -1, weapon = -1;
    const u32 p = psx_mod_read_word(k_player_pointer);
    if (player_pointer_valid(p)) {
        health = static_cast<i16>(psx_mod_read_half(p + 0x10A));
        weapon = static_cast<i32>(psx_mod_read_byte(p + 0x459));
    }
    const int in_gameplay = psx_mod_read_word(k_gameplay_word) != 0;
    osrv_achievements_state_sample(&s_state.achievements, in_gameplay, health, weapon, emit_event, nullptr);
}

u32 read_psx_ram(u32 address, u8* buffer, u32 length, void*) {
    if (!buffer || length == 0) return 0;
    u32 offset = 0;
    if (address >= 0x80000000u && address <= 0x801FFFFFu)
        offset = address & (k_ram_size - 1);
    else if (address <= 0x1FFFFFu)
        offset = address;
    else
        return 0;
    // Compared with the room left, as offset + length could overflow.
    if (length > k_ram_size - offset) return 0;
    for (u32 i = 0; i < length; ++i) buffer[i] = static_cast<u8>(psx_mod_read_byte(0x80000000u + offset + i));
    return length;
}

void emit_event(const char* name, void*, i32, i32) {
    if (name && *name) rl_ach_event(name);
}

}  // namespace osrv_achievements
