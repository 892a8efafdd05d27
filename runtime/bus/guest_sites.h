// Places in the guest's own code that the hardware model treats specially: a few BIOS and game
// routines whose stores or timing the machine must answer in a particular way. The machine
// holds none of these addresses itself. Each guest image has one table beside its generated
// code (the BIOS's in generated/, the game's in game/), installed when that library is linked;
// hardware code asks through the lookups below. Without a table every PC is treated alike.
#pragma once

#include "psx_game_sites.h"
#include "psx_types.h"

// Code the BIOS copies from its ROM into RAM. It counts only while the active ROM is the image
// the table describes and the RAM word at the PC still equals the ROM word it was copied from.
struct PsxRomCopySite {
    u32 pc;          // guest address of the instruction
    u32 rom_offset;  // where that word sits in the ROM
};

struct PsxBiosSites {
    bool (*image_matches)();  // the active ROM is the image whose copies are listed
    // Word stores into RAM word 0 made from these PCs are dropped once the game runs.
    const u32* word0_store_pcs;
    u32 word0_store_pc_count;
    const PsxRomCopySite* word0_store_copies;
    u32 word0_store_copy_count;
    // Word stores into RAM words 0-3 from this copy are dropped once the game runs.
    PsxRomCopySite low_words_store;
    // The store that would set a memory-card event's status back to "ready" (guarded by the
    // card-event protection switch).
    PsxRomCopySite card_event_store;
    // The GP0 store that sends a packet word whose address is register a0 - 4.
    PsxRomCopySite gp0_packet_store;
    // The ROM routine that writes one console character (a0), as the generated code has it
    // (whatever ROM image is loaded); each entry hands the character to the guest text log.
    // 0: none.
    u32 console_putc_pc;
    // The boot's fatal error routine (a0 = the error code) and the routine that enters the loaded
    // program: the session ends a boot that reaches the first, and stops watching at the second.
    // 0: none.
    u32 boot_error_pc = 0;
    u32 boot_launch_pc = 0;
};

// The installed table, or null; installing null removes it. The guest image libraries install
// theirs when linked, tests their own. (The game's table and its two calls: psx_game_sites.h.)
const PsxBiosSites* psx_bios_sites();
void psx_set_bios_sites(const PsxBiosSites* sites);

// The watched RAM offset of the installed game table (~0u without one), kept where the RAM
// store path reads it.
extern u32 g_psx_watched_word_offset;

// The physical address of the installed BIOS table's console character routine (~0u without
// one), kept where the dispatcher compares each entry with it.
extern u32 g_psx_console_putc_phys;
// The guest entered that routine: passes its character on to the guest text log.
void psx_console_putc_entered(u32 a0);

// pc is in the list.
inline bool psx_site_listed(const u32* pcs, u32 count, u32 pc) {
    for (u32 i = 0; i < count; ++i)
        if (pcs[i] == pc) return true;
    return false;
}
