// Placeholder answers of the CD-ROM drive until it exists: no disc activity, never due.
#include "runtime/cdrom/cdrom.h"

u32 cdrom_read(u32) { return 0; }
void cdrom_write(u32, u32) {}
u32 cdrom_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
void cdrom_advance(u32) {}
void cdrom_notify_game_started() {}
bool cdrom_load_in_progress() { return false; }
