// Test support: a back end that records every call it receives and keeps VRAM exact for reads,
// writes, transfers, fills and copies (it does not rasterize). Tests install it with
// gr_set_backend_table(&GPU_RECORD_BACKEND) and inspect the log.
#pragma once

#include <vector>

#include "psx_types.h"
#include "runtime/gpu/gpu_render.h"

extern const GpuBackend GPU_RECORD_BACKEND;

// Slot numbers of the back-end table.
enum GrSlot : int {
    kGrInit = 1, kGrSetScale, kGrScale, kGrSetTextureFilter, kGrTextureFilter,
    kGrSetSemiTransparency, kGrSetMaskBits, kGrSetTextureWindow, kGrSetColorModulation,
    kGrSetPreciseTriangle, kGrSetPerspectiveTriangle, kGrSetDither, kGrFillRect, kGrCopyRect,
    kGrDrawFlatTriangle, kGrDrawGouraudTriangle, kGrDrawTexturedTriangle,
    kGrDrawShadedTexturedTriangle, kGrDrawFlatRect, kGrDrawTexturedRect,
    kGrDrawTexturedRectScaled, kGrDrawLine, kGrDrawShadedLine, kGrRenderDisplay,
    kGrRenderDisplayHires, kGrVramWrite, kGrVramRead, kGrVramTransferIn, kGrVramTransferOut,
    kGrSetDrawArea, kGrGetDrawArea, kGrSetDrawOffset, kGrWideConfigure, kGrWideSetView,
    kGrWideSetTarget, kGrWideDisableTarget, kGrWideClear, kGrWideClearMargins,
    kGrRenderWideDisplay, kGrWideDumpFull, kGrSetDepthTriangle, kGrHdTextureNote,
    kGrVramUploadOpen, kGrWideFeedbackRect
};

struct GrRecord {
    int slot;
    int argc;
    i64 a[20];  // integer arguments in order
    float f[3];  // float arguments, where the slot has them
};

// Calls since the last clear; vram_read calls are not logged (the GPU core reads a lot).
const std::vector<GrRecord>& gpu_record_calls();
void gpu_record_clear();
int gpu_record_count(int slot);
// The last call of a slot, or null.
const GrRecord* gpu_record_last(int slot);
