// The dispatch trace hook: diagnostic rings fed by every dispatch, the armed function trace, the
// decision that the game proper has started, and the bail ledger and return-address tripwire that
// the dispatchers feed.
#pragma once

#include "psx_types.h"

struct CPUState;

struct PsxDispTailEntry {
    u64 cycle;
    u32 pc;
    u32 ra;
    u32 sp;
};
struct PsxSpDomEntry {
    u64 seq;
    u64 cycle;
    u32 prev_sp;
    u32 new_sp;
    u32 pc;
    u32 ra;
    u32 tcb;
    u32 frame;
};
struct PsxFnTraceEntry {
    u32 frame;
    u32 pc;
    u32 ra;
    u32 a0;
    u32 a1;
    u32 a2;
    u32 a3;
    u32 s3;
    u32 sp;
};
inline constexpr u32 PSX_DISP_TAIL_ENTRIES = 128;
inline constexpr u32 PSX_SPDOM_ENTRIES = 512;
inline constexpr u32 PSX_FNTRACE_ENTRIES = 4194304;
inline constexpr u32 PSX_FNTRACE_ARM_MAX = 32;

extern PsxDispTailEntry g_disp_tail[PSX_DISP_TAIL_ENTRIES];
extern u64 g_disp_tail_seq;
extern PsxSpDomEntry g_spdom_ring[PSX_SPDOM_ENTRIES];
extern u64 g_spdom_seq;
extern PsxFnTraceEntry g_fntrace_ring[PSX_FNTRACE_ENTRIES];
extern u64 g_fntrace_seq;
extern u32 g_insn_log_frozen;
extern u32 g_fntrace_game_started;  // read through fntrace_is_game_started

void fntrace_record(CPUState* cpu, u32 pc);
// Whether a dispatch at pc would only write the tail ring: nothing armed, listening or noted.
bool fntrace_call_is_plain(CPUState* cpu, u32 pc);
void fntrace_set_game_range(u32 entry);
// Asked on every dispatch: one load.
inline bool fntrace_is_game_started() { return g_fntrace_game_started != 0; }
void fntrace_restore_game_started(int flag);
void fntrace_maybe_mark_game_started(CPUState* cpu, u32 pc);
void fntrace_mark_game_started(CPUState* cpu);
void fntrace_arm(u32 address);
void fntrace_arm_clear();
u32 fntrace_arm_count();
u32 fntrace_arm_get(u32 index);
void fntrace_arm_from_env(const char* variable);
void fntrace_clear();

u32 parity_rw_cb(CPUState* cpu, u32 address);
u32 parity_host_frame();
u64 parity_host_cycle();

// ---- Bail ledger: the bails of dispatched calls by call site and wild pc, the first latched ----
extern u32 g_bail_first_wild_pc;
extern u32 g_bail_first_site_ra;
extern u32 g_bail_first_site_sp;
extern u32 g_bail_first_guest_sp;
extern u32 g_bail_first_frame;
extern u32 g_bail_first_in_exc;
extern u32 g_bail_first_latched;
void psx_bail_record(u32 site, u32 sp, u32 wild_pc, u32 ra);
void psx_bail_ledger_top(u32* site, u32* wild_pc, u32* sp, u32* ra, u64* count, u32* distinct);
void psx_bail_ledger_reset();

// ---- Return-address tripwire: the first return address found set to 1 ----
extern u32 g_ra_tw_latched;
extern u32 g_ra_tw_site;
extern u32 g_ra_tw_prev_ra;
extern u32 g_ra_tw_pc;
extern u32 g_ra_tw_frame;
extern u32 g_ra_tw_in_exc;
extern u32 g_ra_tw_sp;
void psx_ra_tripwire(CPUState* cpu, u32 previous_ra, u32 pc, u32 site);

// Back to the state before the first dispatch (tests and re-boot): rings, arming, game start.
void fntrace_reset();
