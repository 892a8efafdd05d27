// The game's sites that the machine treats specially (runtime/bus/guest_sites.h).
#include "game/game_sites.h"

namespace {

// Word stores into RAM word 0 from here are dropped once the game runs.
constexpr u32 k_word0_store_pcs[] = {0x80012434u, 0x800125ACu};
// Where a netplay session holds deferred presents and vblank-only interrupt checks.
constexpr u32 k_present_hold_pcs[] = {0x8006CD54u, 0x800768C8u};

constexpr PsxGameSites k_game_sites = {
    k_word0_store_pcs,
    sizeof k_word0_store_pcs / sizeof k_word0_store_pcs[0],
    0x79D44u,                  // the word the watched-word ring follows
    0x800F0000u, 0x800F7FFFu,  // the ordering tables
    k_present_hold_pcs,
    sizeof k_present_hold_pcs / sizeof k_present_hold_pcs[0],
};

}  // namespace

const PsxGameSites& game_sites() { return k_game_sites; }

[[maybe_unused]] const bool s_game_sites_installed = [] {
    psx_set_game_sites(&k_game_sites);
    return true;
}();
