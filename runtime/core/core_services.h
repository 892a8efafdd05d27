// Execution-core services the host frame calls once per guest vblank.
#pragma once

#include "psx_types.h"

// Clears the scheduler's marker that a top-level resume is in progress.
void psx_scheduler_top_level_resume_clear();
// True while boot skipping runs and the game has not started.
int psx_bios_hle_boot_turbo_active();
// A return to the netplay lobby was requested (never in this edition).
int psx_return_to_lobby_requested();
// Dirty-RAM instructions counted so far (the host span ring stamps its low 32 bits).
u64 psx_dirty_ram_instr_count();
