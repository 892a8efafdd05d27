// PLACEHOLDER guest time until the cycle core lands: the count only moves when a caller sets it.
// The real cycle core replaces this file.
#include "runtime/core/cycles.h"

u64 psx_cycle_count = 0;
u32 psx_in_device_service = 0;
u32 g_psx_cyc_batch = 0;
u32* g_psx_cyc_local_acc = nullptr;
u32 g_psx_guest_time_frozen = 0;

u64 psx_get_cycle_count() {
    return psx_cycle_count + g_psx_cyc_batch + (g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0);
}
