// Placeholder answers of the CD-ROM drive until it exists: no disc activity, never due, no
// sector data ever buffered.
#include "runtime/cdrom/cdrom.h"

u32 cdrom_read(u32) { return 0; }
void cdrom_write(u32, u32) {}
u32 cdrom_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
void cdrom_advance(u32) {}
void cdrom_notify_game_started() {}

bool cdrom_dma_ready() { return false; }
u32 cdrom_dma_read() { return 0; }
u32 cdrom_dma_sector_word_count() { return 512; }
i32 cdrom_get_setloc_lba() { return -1; }
void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (out) *out = CdromDebugSnapshot{};
}
