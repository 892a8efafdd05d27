// CD-ROM drive: registers and timing.
#pragma once

#include "psx_types.h"

u32 cdrom_read(u32 address);
void cdrom_write(u32 address, u32 value);
u32 cdrom_cycles_to_irq(u32 interrupt_mask);
void cdrom_advance(u32 cycles);
// Called once when the game proper starts.
void cdrom_notify_game_started();

// Per-vblank step of the post-load CD boost.
void cdrom_savestate_boost_vblank();
// Read-stream identity for HD movie lookup.
u32 cdrom_get_delivered_lba();
u32 cdrom_get_stream_start_lba();
u32 cdrom_get_stream_generation();
