// BIOS high-level emulation: the dispatch hook and its configuration.
#pragma once

#include "psx_types.h"

struct CPUState;

// Null, or the hook the dispatcher asks first; non-zero = answered (continue at ra).
extern int (*g_psx_bios_hle_hook)(CPUState* cpu, u32 phys_pc);
void psx_bios_hle_configure(int call_hle, int boot_skip);

// What the high-level emulation will do this run, from the requests and what the active image
// and the game offer.
struct PsxBiosHlePlanIn {
    int call_hle;           // kernel calls answered by the host
    int keep_intro;         // play the real intro even when the shell could be skipped
    int fast_boot;          // skip the shell
    int has_deliver_event;  // the image has the deliver-event anchor
    int has_shell_entry;    // the image has the shell entry anchor
    int game_entry_known;
};
struct PsxBiosHlePlan {
    int call_hle;
    int boot_skip;
    int call_tier_unavailable;
    int boot_skip_unavailable;
};
PsxBiosHlePlan psx_bios_hle_plan(const PsxBiosHlePlanIn& in);
int psx_bios_hle_boot_skip_enabled();
// "DazeDUDE LLE" style name of the back end that serves the BIOS this run.
const char* psx_bios_hle_backend_name();
