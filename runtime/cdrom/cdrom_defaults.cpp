// PLACEHOLDER CD-ROM drive until it lands: no interrupt due, the game start changes nothing.
#include "runtime/cdrom/cdrom.h"

u32 cdrom_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
void cdrom_notify_game_started() {}
