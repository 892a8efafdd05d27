// Placeholder answers for execution-core entry points whose modules are not written yet.
// Each answers "off" or "not handled"; the real module replaces its group and deletes it here.
#include <cstring>

#include "psx_cpu.h"
#include "runtime/core/bios_backend.h"
#include "runtime/core/bus.h"
#include "runtime/core/cycle_scale.h"
#include "runtime/core/irq.h"

// Precise slices: never slicing.
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }



// Guest cycle scale: the live scale stays 1; only the carried fraction is kept.
void psx_guest_cycle_scale_snapshot(psx_gcs_snapshot* out) {
    if (!out) return;
    out->frac = g_psx_gcs_frac;
    out->gate_open = 0;
    out->ram_open = 0;
}
void psx_guest_cycle_scale_restore(const psx_gcs_snapshot* in) {
    if (!in) return;
    g_psx_gcs_frac = g_psx_gcs_recip_q16 == PSX_GCS_ONE ? 0 : (in->frac & 0xFFFFu);
}
void psx_idle_skip_resync_after_restore(u64) {}

