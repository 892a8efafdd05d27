// CD-ROM drive: registers and timing.
#pragma once

#include "psx_types.h"

u32 cdrom_read(u32 address);
void cdrom_write(u32 address, u32 value);
u32 cdrom_cycles_to_irq(u32 interrupt_mask);
void cdrom_advance(u32 cycles);
// Called once when the game proper starts.
void cdrom_notify_game_started();
// A CD-ROM read of game data is in progress.
bool cdrom_load_in_progress();
