// The installed guest-image tables.
#include "runtime/bus/guest_sites.h"

#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"

namespace {
const PsxBiosSites* s_bios;
const PsxGameSites* s_game;
}  // namespace

u32 g_psx_watched_word_offset = ~0u;
u32 g_psx_console_putc_phys = ~0u;

const PsxBiosSites* psx_bios_sites() { return s_bios; }
const PsxGameSites* psx_game_sites() { return s_game; }

void psx_set_bios_sites(const PsxBiosSites* sites) {
    s_bios = sites;
    g_psx_console_putc_phys = sites && sites->console_putc_pc ? sites->console_putc_pc & 0x1FFFFFFFu : ~0u;
}

void psx_console_putc_entered(u32 a0) {
    // The console's write hands each byte with bit 8 set, so 0x109 is a tab as written. A bare
    // tab is a character routine entering itself again with the spaces the tab becomes: it is not
    // passed on.
    if (a0 == '\t') return;
    psx_guest_tty_putchar(static_cast<int>(a0 & 0xFFu));
}

void psx_set_game_sites(const PsxGameSites* sites) {
    s_game = sites;
    g_psx_watched_word_offset = sites ? sites->watched_word_offset : ~0u;
    psx_plain_store_forget_page(g_psx_watched_word_offset >> 12);
}
