// Placeholder answers for execution-core entry points whose modules are not written yet.
// Each answers "off" or "not handled"; the real module replaces its group and deletes it here.
#include "psx_cpu.h"
#include "runtime/core/bios_backend.h"
#include "runtime/core/cycle_scale.h"
#include "runtime/core/data_shards.h"
#include "runtime/core/irq.h"
#include "runtime/core/mod_arena.h"

// Precise slices: never slicing.
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }

// BIOS back-end modules: the active image is not a known retail one.
bool psx_bios_image_is_scph1001() { return false; }

// Data shards: never recording.
i32 g_ds_recording = 0;
void ds_note_read(u32, u32) {}
void ds_note_write(u32, u32) {}
void ds_note_dma_write() {}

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

// Mod arenas: the render-pass journal cannot grow, so arena stores during a pass are dropped.
bool rp_mod_journal(u8*, u32, u32, u32) { return false; }
