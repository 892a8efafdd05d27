// The debug server's one-shot address break on interpreted dispatches: the range it is armed on,
// its hits and the registers of the last hit.
#pragma once

#include "psx_types.h"

struct CPUState;

extern int s_dirty_break_active;
extern u32 s_dirty_break_lo, s_dirty_break_hi;  // [lo, hi)
extern u64 s_dirty_break_hits;
extern u32 s_dirty_break_target, s_dirty_break_ra, s_dirty_break_a0, s_dirty_break_a1, s_dirty_break_a2,
    s_dirty_break_a3, s_dirty_break_sp, s_dirty_break_frame;

// Arms the break on [lo, hi) with a zero capture.
void debug_server_dirty_break_arm(u32 lo, u32 hi);

// The general register names in number order ("zero" .. "fp", "ra").
extern const char* const k_debug_reg_names[32];
