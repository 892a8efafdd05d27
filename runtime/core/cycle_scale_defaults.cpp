// PLACEHOLDER cycle scale and idle skip until they land: scale 1, idle skipping off.
#include "runtime/core/cycle_scale.h"

void psx_guest_cycle_scale_vblank() {}
bool psx_idle_skip_is_enabled() { return false; }
void psx_idle_note_check(CPUState*, u32) {}
