// Placeholder answers of the CD-ROM drive until it exists: no disc activity, never due, no
// sector data ever buffered.
#include "runtime/cdrom/cdrom.h"

u32 cdrom_read(u32) { return 0; }
void cdrom_write(u32, u32) {}
u32 cdrom_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
void cdrom_advance(u32) {}
void cdrom_notify_game_started() {}
bool cdrom_load_in_progress() { return false; }

// No boost runs and no stream was ever read.
void cdrom_savestate_boost_vblank() {}
u32 cdrom_get_delivered_lba() { return 0; }
u32 cdrom_get_stream_start_lba() { return 0; }
u32 cdrom_get_stream_generation() { return 0; }
bool cdrom_dma_ready() { return false; }
u32 cdrom_dma_read() { return 0; }
u32 cdrom_dma_sector_word_count() { return 512; }
i32 cdrom_get_setloc_lba() { return -1; }
void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (out) *out = CdromDebugSnapshot{};
}
