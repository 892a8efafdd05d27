// CD-ROM drive: the interrupt estimate and the game-start notice.
#pragma once

#include "psx_types.h"

u32 cdrom_cycles_to_irq(u32 interrupt_mask);
void cdrom_notify_game_started();
