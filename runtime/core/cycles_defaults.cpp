// PLACEHOLDER until the cycle core exists: a plain settable counter, nothing batched.
// The real guest-time module replaces these lines and deletes this file.
#include "runtime/core/cycles.h"

u64 psx_cycle_count = 0;
u64 psx_get_cycle_count() { return psx_cycle_count; }
