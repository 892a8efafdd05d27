// Load/store shadow (record and replay of guest memory traffic) as the bus sees it.
#pragma once

#include "psx_types.h"

extern u32 g_ls_mode;             // 0 off, 1 record, 2 replay
extern u32 g_ls_replay_active;    // a replay is running
extern i32 g_ls_suppress_record;  // nesting count; above 0 nothing is recorded

u32 ls_read_hook(u32 address, u32 width, u32 value);
void ls_write_hook(u32 address, u32 width, u32 value);
void ls_shadow_record_unreplayable();

// Exception delivery tells the shadow that a handler is being entered.
void ls_note_exception_entry();
