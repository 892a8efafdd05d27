// Dispatcher: the state and the entry points other modules use, and the active BIOS back end's
// published records.
#pragma once

#include "psx_cpu.h"

// Guest address of the running generated function.
extern u32 g_debug_current_func_addr;

// Nesting of dispatch calls, and the call-bail flag with its counters.
extern u32 g_psx_dispatch_depth;
extern u32 g_psx_call_bail;
extern u64 g_psx_bail_first;
extern u64 g_psx_bail_resolved;

// Plain dispatch, and a nested call that returns once the guest comes back to `ret`.
void psx_dispatch(CPUState* cpu, u32 pc);
void psx_dispatch_call(CPUState* cpu, u32 target, u32 ret);

// Game tables.
int psx_game_address_in_text(u32 address);
int psx_game_is_function_entry(u32 address);
// Runs the generated game function at the address when its guest text is unchanged; 1 = ran.
int psx_dispatch_game_compiled(CPUState* cpu, u32 address);

// The active BIOS back end's records.
struct psx_bios_image_desc {
    u32 kbless_ram_lo;
    u32 kbless_ram_hi;
    u32 kbless_rom_off;
    u32 shell_entry_phys;
    u32 deliver_event_ret;
    u32 size;
    u32 crc32;
    u32 image_wordsum;
    const char* sha256;
    const char* image_id;
    u32 bundled;
};
struct psx_bios_kernel_body {
    u32 entry;
    u32 start;
    u32 end;  // exclusive
};
struct psx_bios_patch_range {
    u32 lo;
    u32 hi;
};
extern psx_bios_image_desc psx_bios_image;
extern const psx_bios_kernel_body* psx_bios_kernel_bodies;
extern u32 psx_bios_kernel_body_count;
extern const psx_bios_patch_range* psx_bios_kernel_patch_ranges;
extern u32 psx_bios_kernel_patch_range_count;

// Dispatch trace: notes the game start when the address is the game's entry.
void fntrace_maybe_mark_game_started(CPUState* cpu, u32 address);
// Segment-miss ledger: a game-text address reached through the RAM dispatcher.
void psx_segment_miss_note(u32 address, int is_function_entry, u32 ra, u32 sp, u32 frame);

// Traps: the record of a broken call contract, and counters shared with exception delivery.
void psx_bail_record(u32 expected_ra, u32 expected_sp, u32 actual_ra, u32 actual_sp);
extern u64 g_sentinel_reach_traps;
extern u64 g_async_rfe_fire_count;
