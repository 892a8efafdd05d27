// Data-shard recording: the notes the memory bus makes for guest traffic.
#pragma once

#include "psx_types.h"

extern i32 g_ds_recording;

void ds_note_read(u32 address, u32 bytes);
void ds_note_write(u32 address, u32 bytes);
void ds_note_dma_write();

// A guest thread switch (fiber mode).
void ds_note_thread_switch();
