// CD-ROM drive: registers and timing, and the sector-data side that DMA channel 3 reads.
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

// Per-vblank step of the post-load CD boost.
void cdrom_savestate_boost_vblank();
// Read-stream identity for HD movie lookup.
u32 cdrom_get_delivered_lba();
u32 cdrom_get_stream_start_lba();
u32 cdrom_get_stream_generation();
// What the DMA history records of the drive.
struct CdromDebugSnapshot {
    i32 read_pos;        // read position in the data buffer
    u32 data_available;  // buffered data remains
    i32 data_size;       // buffered bytes
    u8 mode;             // mode register
    i32 last_lba;        // last sector read
    i32 last_size;
    u8 last_mode;  // mode byte of the last sector
};

bool cdrom_dma_ready();
u32 cdrom_dma_read();
u32 cdrom_dma_sector_word_count();
i32 cdrom_get_setloc_lba();
void cdrom_debug_snapshot(CdromDebugSnapshot* out);
