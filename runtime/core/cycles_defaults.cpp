// Placeholder guest time until the cycle-accounting module lands: a plain counter that nothing
// advances by itself (tests set it). The real module replaces these lines and deletes them here.
#include "runtime/core/cycles.h"

u64 psx_cycle_count = 0;
u32 g_psx_render_pass_active = 0;

u64 psx_get_cycle_count() { return psx_cycle_count; }
