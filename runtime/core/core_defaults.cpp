// Placeholder answers for execution-core entry points whose modules are not written yet.
// Each answers "off" or "not handled"; the real module replaces its group and deletes it here.
#include <cstring>

#include "psx_cpu.h"
#include "runtime/core/bios_backend.h"
#include "runtime/core/bus.h"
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
// List pointers and views follow the used part of the GPU-DMA arena.
bool rp_mod_journal(u8*, u32, u32, u32) { return false; }

namespace {
bool gpu_dma_arena_offset(u32 address, u32 len, u32* offset) {
    const u32 r = (address & 0x1FFFFFFFu) - 0x800000u;
    const u32 used = mod_gpu_dma_memory_used;
    if (len == 0 || r > 0x7FFFFFu || used > PSX_MOD_GPU_DMA_BYTES || r > used || used - r < len)
        return false;
    *offset = r;
    return true;
}
}  // namespace

u32 psx_mod_gpu_dma_resolve_address(u32 address) {
    const u32 a = address & 0xFFFFFCu;
    u32 off = 0;
    if (gpu_dma_arena_offset(a, 4, &off)) return a;
    return a & g_psx_ram_mask & 0x7FFFFFu;
}

bool psx_mod_gpu_dma_memory_contains(u32 address, u32 len) {
    u32 off = 0;
    return gpu_dma_arena_offset(address, len, &off);
}

const u8* psx_mod_gpu_dma_read_view(u32 address, u32 len) {
    u32 off = 0;
    return gpu_dma_arena_offset(address, len, &off) ? mod_gpu_dma_memory + off : nullptr;
}

// Host-frame services: no boot turbo.
#include "runtime/core/core_services.h"
int psx_bios_hle_boot_turbo_active() { return 0; }
