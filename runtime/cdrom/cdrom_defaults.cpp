// Placeholder answers of the CD-ROM drive until it exists: no sector data is ever buffered.
#include "runtime/cdrom/cdrom.h"

bool cdrom_dma_ready() { return false; }
u32 cdrom_dma_read() { return 0; }
u32 cdrom_dma_sector_word_count() { return 512; }
i32 cdrom_get_setloc_lba() { return -1; }
void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (out) *out = CdromDebugSnapshot{};
}
