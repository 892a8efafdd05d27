// BIOS high-level emulation: six kernel event services answered on the host, the boot-shell
// skip with its boot turbo, the kernel-call ring, and the plan that turns launch settings into
// the two switches.
#pragma once

#include "psx_types.h"

struct CPUState;

// Null, or the hook the dispatcher asks first; non-zero = answered (continue at ra).
extern int (*g_psx_bios_hle_hook)(CPUState* cpu, u32 phys_pc);
// The hook: the physical address the dispatcher is about to run.
int bios_hle_dispatch(CPUState* cpu, u32 phys_pc);
// Kernel-call HLE needs the image's deliver-event anchor, boot skip its shell entry; the hook is
// installed when either is on. Forgets an earlier shell skip.
void psx_bios_hle_configure(int call_hle, int boot_skip);

struct PsxBiosHlePlanIn {
    u32 call_hle;           // kernel calls answered by the host
    u32 keep_intro;         // play the real intro even when the shell could be skipped
    u32 fast_boot;          // the settings want the shell skipped
    u32 has_deliver_event;  // the image has the deliver-event anchor
    u32 has_shell_entry;    // the image has the shell entry anchor
    u32 game_entry_known;   // game-start detection is configured
};
struct PsxBiosHlePlan {
    u32 call_hle;
    u32 boot_skip;
    u32 call_tier_unavailable;
    u32 boot_skip_unavailable;
};
PsxBiosHlePlan* psx_bios_hle_plan(PsxBiosHlePlan* out, const PsxBiosHlePlanIn* in);

int psx_bios_hle_enabled();
int psx_bios_hle_boot_skip_enabled();
// Boot skip on and the game not started yet: the host frame runs unpaced.
int psx_bios_hle_boot_turbo_active();
// "HLE (LLE fallback)" with kernel-call HLE, else "LLE (recompiled BIOS)".
const char* psx_bios_hle_backend_name();

// ---- Kernel-call ring ----
struct PsxHleRingEntry {
    u64 seq;         // of the first occurrence
    u64 cycle;       // of the first occurrence
    u64 cycle_last;  // of the latest repeat
    u32 vec;         // 0xA0, 0xB0, 0xC0, or the shell entry of a boot skip
    u32 fn;          // t1
    u32 a0, a1, a2, a3;
    u32 ra;
    u32 v0;      // host result, 0 when passed on
    u32 repeat;  // occurrences folded in
    u32 tcb;     // current thread control block
    u8 route;    // PSX_HLE_ROUTE_*
    u8 exc;      // a guest exception handler was running
};
static_assert(sizeof(PsxHleRingEntry) == 72);
inline constexpr u8 PSX_HLE_ROUTE_GUEST = 0;
inline constexpr u8 PSX_HLE_ROUTE_HOST = 1;
inline constexpr u8 PSX_HLE_ROUTE_SHELL_SKIPPED = 2;
inline constexpr u32 PSX_HLE_RING_ENTRIES = 16384;

u64 psx_hle_ring_seq();
// The entry of that sequence number; null when not written yet or already overwritten.
const PsxHleRingEntry* psx_hle_ring_entry(u64 seq);
