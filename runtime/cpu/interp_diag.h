// Diagnostic records of the interpreter for the debug server, the crash trace and freeze reports:
// per-frame counters of three game addresses, the cross-dispatch probe (with its optional fatal
// trip), the call-return ring of watched JALRs, and the instruction-log freeze and marker.
#pragma once

#include "psx_cpu.h"

// ---- Per-frame site counters ----
struct PsxSiteHistory {
    u32 frame;
    u32 count;
    u64 cycle;  // guest cycle at which the entry was pushed
};
struct PsxSiteCounter {
    PsxSiteHistory history[32];
    u64 seq;
    u32 cur_count;
    u32 cur_frame;  // 0xFFFFFFFF before the first call
    u32 max_per_frame;
};
extern PsxSiteCounter g_site_reentry_8001A954, g_site_dispatch_8001A954, g_site_dispatch_80046264;

void site_counter_note(PsxSiteCounter* site, u32 frame);
void site_counter_reset(PsxSiteCounter* site);
int site_json(char* buf, int size, const char* name, const PsxSiteCounter* site);
int dirty_ram_re954_json(char* buf, int size);
// The counting calls of interp_enter_compiled and dirty_ram_dispatch.
void interp_diag_note_reentry(u32 address);
void interp_diag_note_dispatch(u32 address);

// ---- Cross-dispatch probe ----
void dirty_ram_xprobe_call_note(CPUState* cpu, u32 target, u32 source, u8 selector);
void dirty_ram_xprobe_arm(i32 frame_trip, i32 stack_kb_trip, i32 warmup);
void dirty_ram_xprobe_watch_set(const char* text);
int dirty_ram_xprobe_watch_get(int index, u32* out);
int dirty_ram_xprobe_watch_count();
int dirty_ram_xprobe_json(char* buf, int size);
void dirty_ram_xprobe_reset_for_tests();

// ---- Call-return ring ----
inline constexpr u32 PSX_CALLRET_RING = 64;
inline constexpr u32 PSX_CALLRET_WORDS = 24;
extern u32 g_callret_ring[PSX_CALLRET_RING][PSX_CALLRET_WORDS];
extern u64 g_callret_seq;
extern u32 g_callret_lo, g_callret_hi;  // JALR addresses watched: [lo, hi)
bool callret_armed();
// The JALR at pc to target is about to be handed over; returns the ring slot, or -1 when not
// watched. callret_end closes the slot with its end code.
int callret_begin(const CPUState* cpu, u32 pc, u32 target);
void callret_end(int slot, const CPUState* cpu, u32 code);

// ---- Instruction-log freeze and marker ----
// Latest-record logs: one record each and the number written. Only the instruction log has a
// writer (the marker); the flow and block logs are kept for the debug commands that read them.
struct PsxInsnLogEntry {
    u64 seq;
    u32 pc, insn, next_pc, target, before_s0, after_s0, sp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, at, k0, k1;
    u32 current_tcb, task_ptr, task_mode, task_submode, frame;
    u8 transferred;
};
struct PsxFlowLogEntry {
    u64 seq;
    u32 pc, target, ra, a0, a1, a2, a3, sp, frame;
};
struct PsxBlockLogEntry {
    u64 seq;
    u32 target, ra, a0, a1, a2, a3, sp, t0, t1, t2, frame;
};
extern PsxInsnLogEntry g_dirty_ram_insn_log;
extern u64 g_dirty_ram_insn_log_seq;
extern PsxFlowLogEntry g_dirty_ram_flow_log;
extern u64 g_dirty_ram_flow_log_seq;
extern PsxBlockLogEntry g_dirty_ram_block_log;
extern u64 g_dirty_ram_block_log_seq;
extern u32 g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count, g_insn_log_frozen;
// A native-candidate dispatch of the physical address.
void interp_diag_note_native_candidate(u32 physical_address);
u32 dirty_ram_log_marker(u32 pc, u32 word, int kind);

// ---- Watch settings and captures (set and read by the debug commands) ----
// Freeze on a target, with the snapshot it would take.
extern u32 g_insn_freeze_on_target;
extern int g_freeze_snap_valid;
extern u32 g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb, g_freeze_snap_gpr[32];
// Instruction-log address gate.
extern u32 g_insn_gate_lo, g_insn_gate_hi;
// Loads into the return-address register of a watched value.
extern u32 g_ra_load_watch;
extern int g_ra_load_snap_valid;
extern u32 g_ra_load_snap_pc, g_ra_load_snap_insn, g_ra_load_snap_before_ra, g_ra_load_snap_srcaddr,
    g_ra_load_snap_gpr[32];
// Changes of s3 inside [lo, hi), except at excl.
extern u32 g_s3_smear_lo, g_s3_smear_hi, g_s3_smear_excl;
extern int g_s3_smear_valid;
extern u32 g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old, g_s3_smear_new, g_s3_smear_tgt, g_s3_smear_frame;
