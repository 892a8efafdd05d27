// Load/store shadow (record and replay of guest memory traffic): the flags the bus, guest time
// and the interpreter test, the record/replay API of the native pipeline, and the block and
// function compare modes.
#pragma once

#include "psx_cpu.h"

// g_ls_mode (0 off, 1 record, 2 replay) and g_ls_replay_active are the contract's (psx_cycles.h);
// the recording gate g_ls_suppress_record, which every interrupt check holds, the check's
// (exceptions.h).
extern u32 g_ls_dirty_observe;  // the block mode starts no recording while set
extern u32 g_ls_func_watched;   // non-zero while the function compare mode has a window

inline constexpr i32 PSX_LS_TRACE_CAP = 65536;

// ---- Record and replay ----
// 1 when recording started; refused while another owner, mode or compare mode holds the shadow.
int ls_shadow_record_begin();
// 1 when the trace neither overflowed nor saw an unreplayable access (0 also with no recording);
// *saw_exception 1 when a guest exception handler was entered while it recorded.
int ls_shadow_record_end(i32* length, u32* saw_exception);
void ls_shadow_record_unreplayable();
// 1 when replay of the last recording started; refused for an overflowed or unreplayable trace.
int ls_shadow_replay_begin();
// 1 when the replay matched, did not run out of trace and consumed every entry. The mismatch
// kind is 1 read address, 2 write address, 3 write value.
int ls_shadow_replay_end(i32* index, u32* kind, u32* pc, u32* address, u32* interp, u32* trace);
void ls_shadow_abort();

// ---- Bus hooks ----
u32 ls_read_hook(u32 address, u32 size, u32 value);
void ls_write_hook(u32 address, u32 size, u32 value);
// Hold and let go the recording gate around host-side accesses (nesting).
void ls_suppress_begin();
void ls_suppress_end();

// ---- Compare modes (armed only by their windows; hi 0 = off) ----
void ls_set_window(u32 lo, u32 hi);
void ls_set_record_only(u32 on);
void ls_func_set_window(u32 lo, u32 hi);
void ls_func_set_record_only(u32 on);
void ls_at_leader(u32 block, CPUState* cpu);
// Around every generated function entered from interpreted code.
void ls_func_enter(u32 address, CPUState* cpu);
void ls_func_exit(u32 address, CPUState* cpu, int result);
int ls_get_diverge_json(char* buf, int size);
int ls_get_func_json(char* buf, int size);

void ls_shadow_reset_for_tests();
