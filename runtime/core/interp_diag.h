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
struct PsxInsnLogEntry {
    u32 seq;
    u32 pc;
    u32 word;
    u32 frame;
    u8 kind;
    u8 pad[3];
    u32 regs[4];
};
extern PsxInsnLogEntry g_dirty_ram_insn_log;
extern u32 g_dirty_ram_insn_log_seq;
extern u32 g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count, g_insn_log_frozen;
// A native-candidate dispatch of the physical address.
void interp_diag_note_native_candidate(u32 physical_address);
u32 dirty_ram_log_marker(u32 pc, u32 word, int kind);
