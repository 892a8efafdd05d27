// Placeholder answers for execution-core entry points whose modules are not written yet.
// Each answers "off" or "not handled"; the real module replaces its group and deletes it here.
#include <cstring>

#include "psx_cpu.h"
#include "runtime/core/bios_backend.h"
#include "runtime/core/bus.h"
#include "runtime/core/cycle_scale.h"
#include "runtime/core/data_shards.h"
#include "runtime/core/dirty_ram.h"
#include "runtime/core/irq.h"
#include "runtime/core/icache.h"
#include "runtime/core/ls_shadow.h"
#include "runtime/core/mod_arena.h"

// Precise slices: never slicing.
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }

// BIOS back-end modules: the active image is not a known retail one.
bool psx_bios_image_is_scph1001() { return false; }

// Instruction cache: isolated stores are absorbed.
void psx_icache_isc_store(u32, u32, u32) {}

// Load/store shadow: never recording or replaying.
u32 g_ls_mode = 0;
u32 g_ls_replay_active = 0;
i32 g_ls_suppress_record = 0;
u32 ls_read_hook(u32, u32, u32 value) { return value; }
void ls_write_hook(u32, u32, u32) {}
void ls_shadow_record_unreplayable() {}
void ls_note_exception_entry() {}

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

// Native-code validity evidence: the storage the bus updates; no queries yet.
u32 dirty_ram_bitmap[64];
u32 g_dirty_ram_code_gen = 1;
const u8* text_ref_image = nullptr;
u32 text_ref_lo = 0;
u32 text_ref_hi = 0;
u32 text_modified_bitmap[64];
u32 overlay_watch_bitmap[64];
u32 overlay_page_gen[PSX_RAM_PAGES];
u8 g_dirty_ram_exec_page_bitmap[PSX_RAM_PAGES / 8];
u8 g_dirty_ram_exec_pc_bitmap[PSX_WORD_BITMAP_BYTES];
u8 g_dirty_ram_dispatch_pc_bitmap[PSX_WORD_BITMAP_BYTES];
u8 g_dirty_ram_dispatch_seg_bitmap[3 * PSX_WORD_BITMAP_BYTES];

void dirty_ram_reset_for_boot() {
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    std::memset(overlay_watch_bitmap, 0, sizeof overlay_watch_bitmap);
    std::memset(overlay_page_gen, 0, sizeof overlay_page_gen);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    ++g_dirty_ram_code_gen;
}
void psx_kernel_bless_reset_for_boot() {}
void psx_kernel_bless_note_store(u32) {}
void dirty_ram_ld_delay_discard() {}
void dirty_ram_irq_ambient_resync_after_restore() {}

// Host-frame services: no boot turbo, no dirty-RAM counting.
#include "runtime/core/core_services.h"
int psx_bios_hle_boot_turbo_active() { return 0; }
u64 psx_dirty_ram_instr_count() { return 0; }
void dirty_ram_mark_executable_range(u32, u32) {}
