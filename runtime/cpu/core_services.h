// Execution-core services the host frame calls once per guest vblank.
#pragma once

#include "psx_types.h"

// True while boot skipping runs and the game has not started.
int psx_bios_hle_boot_turbo_active();
// Dirty-RAM instructions counted so far (the host span ring stamps its low 32 bits).
u64 psx_dirty_ram_instr_count();
