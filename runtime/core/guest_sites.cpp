// The installed guest-image tables.
#include "runtime/core/guest_sites.h"

namespace {
const PsxBiosSites* s_bios;
const PsxGameSites* s_game;
}  // namespace

u32 g_psx_watched_word_offset = ~0u;

const PsxBiosSites* psx_bios_sites() { return s_bios; }
const PsxGameSites* psx_game_sites() { return s_game; }

void psx_set_bios_sites(const PsxBiosSites* sites) { s_bios = sites; }

void psx_set_game_sites(const PsxGameSites* sites) {
    s_game = sites;
    g_psx_watched_word_offset = sites ? sites->watched_word_offset : ~0u;
}
