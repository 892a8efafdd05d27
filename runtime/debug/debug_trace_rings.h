// The records of the server's memory-write, read and register-access stores. The stores are the
// server's allocated rings (debug_probes.h); each has one append function, the only way records
// get in, and it reports false while the store is absent.
#pragma once

#include "psx_types.h"

struct DebugWtraceEntry {
    u64 seq;
    u32 addr, old, nw, ra, func, pc, cpu_pc;
    u32 sp, v0, v1, a0, a1, a2, a3, t0, t1, s0, s1, s2, s3, s4, s5;
    u32 frame;
    u8 w;
    i8 dma_ch;
};
static_assert(sizeof(DebugWtraceEntry) == 104, "the write trace's record size");

struct DebugWtraceAllEntry {
    u64 seq;
    u32 addr, nw, pc, ra, frame;
    u8 w;
};
static_assert(sizeof(DebugWtraceAllEntry) == 32, "the all-writes ring's record size");

struct DebugWtraceTransEntry {
    u64 seq;
    u32 addr, old, nw, pc, func, ra, sp, s0, s1, s2, s3, stk20, stk40, frame;
    u8 w;
};
static_assert(sizeof(DebugWtraceTransEntry) == 72, "the transition ring's record size");

struct DebugMmioTraceEntry {
    u64 seq;
    u32 addr, val, func, pc, cpu_pc, ra, sp, a0, a1, a2, a3, sr, epc, i_stat, i_mask, frame;
    u8 w;
};
static_assert(sizeof(DebugMmioTraceEntry) == 80, "the register-access rings' record size");

// Each stores a copy under the next number (its seq is overwritten). The boot store keeps the
// first writes only: once full, a write just raises its total.
bool debug_wtrace_append(const DebugWtraceEntry& e);
bool debug_wtrace_boot_append(const DebugWtraceEntry& e);
bool debug_wtrace_all_append(const DebugWtraceAllEntry& e);
bool debug_wtrace_trans_append(const DebugWtraceTransEntry& e);
bool debug_mmio_trace_append(const DebugMmioTraceEntry& e);
bool debug_mmio_rtrace_append(const DebugMmioTraceEntry& e);

// The GP1 trace's record: the written value with the writer's context.
struct DebugGp1TraceEntry {
    u64 seq;
    u32 val, func, pc, cpu_pc, ra, sp, a0, a1, sr, epc, frame;
    u32 spare[7];
};
static_assert(sizeof(DebugGp1TraceEntry) == 80, "the GP1 trace's record size");
bool debug_gp1_trace_append(const DebugGp1TraceEntry& e);
