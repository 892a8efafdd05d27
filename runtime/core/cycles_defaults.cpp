// Placeholder guest time until the cycle-accounting module lands: a plain counter that nothing
// advances by itself (tests set it), and a device service that steps only the DMA controller and
// the root counters. The real module replaces these lines and deletes them here.
#include "runtime/core/cycles.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/timers.h"

u64 psx_cycle_count = 0;
u32 g_psx_render_pass_active = 0;
u32 psx_in_device_service = 0;
u32 g_psx_guest_time_frozen = 0;

namespace {
u64 s_synced_cycle = 0;
}

u64 psx_get_cycle_count() { return psx_cycle_count; }

void psx_advance_cycles(u32 n) { psx_cycle_count += n; }

void psx_devices_service_to_now() {
    // A count moved backwards (a test reset it) only resynchronises.
    if (psx_cycle_count <= s_synced_cycle) {
        s_synced_cycle = psx_cycle_count;
        return;
    }
    u64 gap = psx_cycle_count - s_synced_cycle;
    s_synced_cycle = psx_cycle_count;
    psx_in_device_service = 1;
    while (gap) {
        const u32 step = gap > 0xFFFFFFFEull ? 0xFFFFFFFEu : static_cast<u32>(gap);
        dma_advance(step);
        timers_advance(step);
        gap -= step;
    }
    psx_in_device_service = 0;
}
