// Shadow diff: a selected candidate's guest function runs through the interpreter (the result the
// guest keeps) while its memory and cache traffic is recorded; then its native code replays on a
// copy of the starting context and the two end states are compared. 32 clean passes let it run
// natively; a divergence keeps it interpreted for the rest of the run. Emulation thread only.
#pragma once

#include "psx_types.h"

struct CPUState;

inline constexpr u32 OVERLAY_SHADOW_PASSES = 32;
inline constexpr u32 OVERLAY_SHADOW_RECORD_CAP = 512;
inline constexpr u32 OVERLAY_SHADOW_RECORDS_PER_ENTRY = 16;

// Divergence kinds, in the order the end states are compared.
enum : i32 {
    OVERLAY_DIV_PC = 1, OVERLAY_DIV_GPR = 2, OVERLAY_DIV_HI = 3, OVERLAY_DIV_LO = 4, OVERLAY_DIV_COP0 = 5,
    OVERLAY_DIV_GTE_DATA = 6, OVERLAY_DIV_GTE_CTRL = 7, OVERLAY_DIV_MULDIV_READY = 8, OVERLAY_DIV_GTE_READY = 9,
    OVERLAY_DIV_LOAD_DELAYS = 10, OVERLAY_DIV_COUNTDOWN_REG = 11, OVERLAY_DIV_PREV_PENDING = 12,
    OVERLAY_DIV_PENDING = 13, OVERLAY_DIV_PENDING_LATENCY = 14, OVERLAY_DIV_CYCLES = 15,
    OVERLAY_DIV_NO_COMPARISON = 16, OVERLAY_DIV_THREAD_SWITCH = 18,
};

struct OverlayShadowRecord {
    u64 seq;  // the shadow call count at the time
    u32 entry;
    i32 kind;
    i32 index;  // register, COP register or byte index, else -1
    u64 native_cycles, interp_cycles;
    u32 trace_ops, replay_ops;
    i32 trace_kind;
    u32 trace_pc, trace_address, trace_expected, trace_actual;
    i32 reg;  // the index for kind 2, else -1
    u32 native_value, interp_value;
    i32 hi, lo;  // kind 3 / kind 4
    i64 ram_offset;  // reserved for memory divergences: -1
    u32 ram_native, ram_interp;
};

struct OverlayShadowCounters {
    u64 calls, divergences, skipped_device;
    u32 escapes, escapes_native;
};
extern OverlayShadowCounters g_overlay_shadow;

// Whether candidate `ci` is compared under the configured address filter.
bool cand_selected_for_diff(i32 ci);
// Diff mode on, the candidate selected, the address above the kernel area, and a filter set or
// fewer than 32 clean passes: an exact entry is compared, a range entry declined.
bool overlay_shadow_under_comparison(i32 ci, u32 address);
// Candidate whose native code is replaying, -1 when none.
i32 overlay_shadow_replaying();
// Runs the comparison; the guest state afterwards is always the interpreter's. Returns 1.
int run_shadow_diff(CPUState* cpu, i32 ci, u32 address);
void overlay_loader_set_diff_mode(int on);
int overlay_loader_shadow_in_progress();
// The comparison's running flag itself, for the inline interrupt check of shard code.
const bool* overlay_shadow_in_progress_flag();
const OverlayShadowRecord* overlay_shadow_records(u32* count);
int overlay_loader_dump_shadow(char* buffer, int size);
int overlay_loader_dump_shadow_detail(char* buffer, int size);
// The hook entries the loader installs.
void overlay_shadow_install_hooks();
void overlay_shadow_remove_hooks();
// Forgets records, detail, counters and the run state (start-up and tests).
void overlay_shadow_reset();
