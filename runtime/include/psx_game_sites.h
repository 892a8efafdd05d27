// The game's table of sites in its own code that the machine treats specially
// (runtime/bus/guest_sites.h reads it), installed by the game library when it is linked.
#pragma once

#include "psx_types.h"

struct PsxGameSites {
    // Word stores into RAM word 0 made from these PCs are dropped once the game runs.
    const u32* word0_store_pcs;
    u32 word0_store_pc_count;
    // Word stores to this RAM offset are recorded in the watched-word ring (~0u: none).
    u32 watched_word_offset;
    // Ordering tables lie in [first, last]; hints outside are ignored.
    u32 ot_hint_first, ot_hint_last;
    // Under netplay a deferred present waits, and an interrupt check with only the vblank
    // pending returns, while the guest stands at one of these PCs.
    const u32* present_hold_pcs;
    u32 present_hold_pc_count;
};

// The installed table, or null; installing null removes it (tests install their own).
const PsxGameSites* psx_game_sites();
void psx_set_game_sites(const PsxGameSites* sites);
