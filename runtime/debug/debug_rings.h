// The debug server's own trace rings that the commands read: thread switches, context restores,
// function entries and exits, call focus, saved registers and the probe trace. Record n lies in
// slot n mod capacity and carries its own number; each ring has one append function, the only
// way records get in.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/common/text_out.h"
#include "runtime/debug/debug_json.h"

// A reply text built in one heap buffer of the size its command gives; sent as one line.
struct DebugReplyText {
    explicit DebugReplyText(size_t size);
    ~DebugReplyText();
    DebugReplyText(const DebugReplyText&) = delete;
    DebugReplyText& operator=(const DebugReplyText&) = delete;
    bool ok() const { return out.buf != nullptr; }
    void send() const;
    TextOut out;
};

struct DebugRestoreRecord {
    u64 seq;
    u32 kind;  // 1 restore_escape, 2 rfe_escape, 3 restore_resume, 4 rfe_resume
    u32 jmp, target, cpu_pc, func, store_pc, byte_seq, ra, sp, v0, v1, a0, a1, a2, a3, s0, s1, sr, epc, istat,
        imask, frame;
    u8 in_exc;
};
struct DebugFnEntryRecord {
    u64 seq, exit_seq;
    u32 func, ra, a0, a1, a2, a3, t1, s0, s1, s2, s3, depth, frame;
};
struct DebugFnExitRecord {
    u64 seq, entry_seq;
    u32 func, v0, v1, depth, frame;
};
// The call-focus record's 50 words, in the order of the dump's keys.
struct DebugCallFocusRecord {
    u64 seq;
    u32 w[50];
};
struct DebugSregRecord {
    u64 seq;
    u32 tcb, func, ra, sp, s0, s1, s2, s3, s4, s5, s6, s7, prev_s0, prev_s1, prev_s2, prev_s3, a0, a1, a2, a3;
    u32 stk10, stk14, stk18, stk1c, stk20, stk28, stk40, task_ptr, task_state, task_mode, task_submode, frame;
    u8 reason;
};
struct DebugProbeRecord {
    u64 seq;
    u32 pc, func, store_pc, byte_seq, ra, sp, v0, v1, a0, a1, a2, a3, sr, epc, istat, imask, frame;
    u8 in_exc;
};

inline constexpr u32 k_thread_trace_ring = 65536, k_restore_trace_ring = 65536, k_sreg_trace_ring = 262144,
                     k_probe_trace_ring = 65536;
extern DebugThreadSwitchRecord s_thread_trace[k_thread_trace_ring];
extern u64 s_thread_trace_seq;
extern DebugRestoreRecord s_restore_trace[k_restore_trace_ring];
extern u64 s_restore_trace_seq;
extern DebugSregRecord s_sreg_trace[k_sreg_trace_ring];
extern u64 s_sreg_trace_seq;
extern u8 s_sreg_last[1280];
extern DebugProbeRecord s_probe_trace[k_probe_trace_ring];
extern u64 s_probe_trace_seq;

// Each stores a copy of the record under the next number (its seq is overwritten).
void debug_thread_trace_append(const DebugThreadSwitchRecord& r);
void debug_restore_trace_append(const DebugRestoreRecord& r);
void debug_sreg_trace_append(const DebugSregRecord& r);
void debug_probe_trace_append(const DebugProbeRecord& r);
// The function and call-focus rings are allocated at the server's start; false while absent.
bool debug_fn_entry_append(const DebugFnEntryRecord& r);
bool debug_fn_exit_append(const DebugFnExitRecord& r);
bool debug_call_focus_append(const DebugCallFocusRecord& r);

// ---- PC probe and cycle watch ----
struct DebugPcProbeSample {
    u32 pc, frame, t0, fp, v0, mode, depth, ot_base, ot_index;
};
extern DebugPcProbeSample s_pc_probe_samples[64];
// Re-arms the PC probe on the addresses of `list` with a sample maximum of 1..64; armed when
// at least one address was taken.
void debug_pc_probe_arm(const char* list, int sample_max);
struct DebugCycWatchHit {
    u32 hit_index, pc;
    u64 cycles;
};
static_assert(sizeof(DebugCycWatchHit) == 16);
DebugCycWatchHit debug_cyc_watch_hit(u32 index);
// Arms the cycle watch (end 0: a single address) with 1..1,024 hits, and puts its evaluator on
// the dispatch hook; disarming takes it off again.
void debug_cyc_watch_arm(u32 anchor, u32 end, int max_hits);
void debug_cyc_watch_disarm();
// The evaluator: one dispatch to `pc` at guest cycle `cycle`.
void debug_cyc_watch_note(u32 pc, u64 cycle);
