// Placeholder dispatcher until it is built: nothing is dispatched, the game has no generated
// functions, no BIOS back end is active (so kernel-bless stays off) and no ledger is kept.
// The real module replaces these lines and deletes them here.
#include "runtime/core/dispatch.h"

u32 g_debug_current_func_addr = 0;

u32 g_psx_dispatch_depth = 0;
u32 g_psx_call_bail = 0;
u64 g_psx_bail_first = 0;
u64 g_psx_bail_resolved = 0;

void psx_dispatch(CPUState*, u32) {}
void psx_dispatch_call(CPUState*, u32, u32) {}

int psx_game_address_in_text(u32 a) {
    u32 p = a & 0x1FFFFFFFu;
    return p >= 0x10000u && p <= 0x3B7FFu;
}
int psx_game_is_function_entry(u32) { return 0; }
int psx_dispatch_game_compiled(CPUState*, u32) { return 0; }

psx_bios_image_desc psx_bios_image = {};
const psx_bios_kernel_body* psx_bios_kernel_bodies = nullptr;
u32 psx_bios_kernel_body_count = 0;
const psx_bios_patch_range* psx_bios_kernel_patch_ranges = nullptr;
u32 psx_bios_kernel_patch_range_count = 0;

void fntrace_maybe_mark_game_started(CPUState*, u32) {}
void psx_segment_miss_note(u32, int, u32, u32, u32) {}

void psx_bail_record(u32, u32, u32, u32) {}
u64 g_sentinel_reach_traps = 0;
u64 g_async_rfe_fire_count = 0;
