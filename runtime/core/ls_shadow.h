// Load/store shadow (record and replay of guest memory traffic) and precise slices: the flags
// the bus, guest time and the interpreter test.
#pragma once

#include "psx_cpu.h"

extern u32 g_ls_mode;             // 0 off, 1 record, 2 replay
extern u32 g_ls_replay_active;    // a replay is running
extern i32 g_ls_suppress_record;  // nesting count; above 0 nothing is recorded
extern u32 g_precise_mode;        // 1 while a precise slice runs

u32 ls_read_hook(u32 address, u32 width, u32 value);
void ls_write_hook(u32 address, u32 width, u32 value);
void ls_shadow_record_unreplayable();
// Exception delivery tells the shadow that a handler is being entered.
void ls_note_exception_entry();
// Around every generated function entered from interpreted code.
void ls_func_enter(u32 address, CPUState* cpu);
void ls_func_exit(u32 address, CPUState* cpu, int result);
