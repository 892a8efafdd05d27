// Placeholder until the overlay loader exists: no shard is loaded, no shadow run is ever in
// progress and no fingerprint is logged.
#include <cstring>

#include "psx_cpu.h"
#include "runtime/native/overlay_loader.h"

int psx_overlay_shadow_diff_active() { return 0; }

u32 g_overlay_region_floor = 0x98000;

int overlay_loader_dispatch(CPUState*, u32) { return 0; }
int overlay_loader_call_native(CPUState*, u32) { return 0; }
bool overlay_loader_is_candidate(u32) { return false; }
void overlay_loader_resync_validation_after_restore() {}
u32 psx_overlay_resident_crc_at(u32, u32* out) {
    if (out) *out = 0;
    return 0;
}
bool overlay_fp_enabled() { return false; }
void overlay_regs_snap(OverlayRegsSnap* record, const CPUState* cpu) {
    if (!record || !cpu) return;
    std::memcpy(record->gpr, cpu->gpr, sizeof record->gpr);
    record->hi = cpu->hi;
    record->lo = cpu->lo;
}
void overlay_fp_log(u32, const OverlayRegsSnap*, const CPUState*, int) {}
void overlay_capture_before_dma(u32, u32) {}
void overlay_capture_on_dma(u32, u32, const u8*) {}
