// Guest cycle scale and idle skip: the hooks the interrupt controller and the check call.
#pragma once

struct CPUState;
#include "psx_types.h"

void psx_guest_cycle_scale_vblank();
bool psx_idle_skip_is_enabled();
void psx_idle_note_check(CPUState* cpu, u32 pc);
