// The game's and the BIOS's site tables are what the machine consults once their libraries are
// linked: the store filter, the ordering-table hints and the netplay present hold.
#include "game/game_sites.h"

#include <gtest/gtest.h>

#include "generated/bios_sites.h"
#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/gpu/gpu.h"

TEST(GuestSites, LinkedTablesAreInstalled) {
    EXPECT_EQ(psx_game_sites(), &game_sites());
    EXPECT_EQ(psx_bios_sites(), &bios_sites());
    EXPECT_EQ(g_psx_watched_word_offset, 0x79D44u);
}

TEST(GuestSites, GameWord0StoresAreDroppedAfterGameStart) {
    fntrace_restore_game_started(1);
    g_debug_last_store_pc = 0x80010000u;
    psx_write_word(0x80000000u, 0x11111111u);
    for (u32 pc : {0x80012434u, 0x800125ACu, 0xBFC04E90u, 0xBFC0D634u}) {
        g_debug_last_store_pc = pc;
        psx_write_word(0x80000000u, pc);
        EXPECT_EQ(psx_read_word(0x80000000u), 0x11111111u) << std::hex << pc;
    }
    // A ROM copy needs its own image, which is not the active one.
    g_debug_last_store_pc = 0x80056EB4u;
    psx_write_word(0x80000000u, 0x22222222u);
    EXPECT_EQ(psx_read_word(0x80000000u), 0x22222222u);
    fntrace_restore_game_started(0);
}

TEST(GuestSites, OrderingTableHintsStayInsideTheGameTables) {
    note_sibling_ot_hint(0x800F7FFCu);
    EXPECT_EQ(sibling_ot_hint(), 0x800F7FFCu);
    note_sibling_ot_hint(0x800F8000u);  // past the tables
    note_sibling_ot_hint(0x800EFFFCu);  // before them
    note_sibling_ot_hint(0x800F0002u);  // not a word
    EXPECT_EQ(sibling_ot_hint(), 0x800F7FFCu);
    note_sibling_ot_hint(0x800F0000u);
    EXPECT_EQ(sibling_ot_hint(), 0x800F0000u);
}
