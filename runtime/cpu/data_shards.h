// Data shards: one call of a pure guest function memoised by its key, its arguments and the guest
// bytes it read, replayed from memory or from its ".dss" file instead of running it again.
#pragma once

#include "psx_types.h"

struct CPUState;

extern i32 g_ds_recording;

// The cache folder "<root>/<name>/datashards"; name must be one path component.
void ds_init(const char* root, const char* name);
void ds_set_enabled(int on);
// At the function's entry: 1 when answered from a shard (pc = ra; the function must not run).
int psx_datashard_enter(CPUState* cpu, u32 key);
// At the function's return, before control leaves it.
void psx_datashard_ret(CPUState* cpu);

// Notes the memory bus and the syscall trap make while a recording runs.
void ds_note_read(u32 address, u32 bytes);
void ds_note_write(u32 address, u32 bytes);
void ds_note_dma_write();
void ds_note_mmio();
// A guest thread switch (fiber mode).
void ds_note_thread_switch();

// The statistics as JSON members (no braces); the formatted length.
int ds_stats_json(char* buf, int size);
