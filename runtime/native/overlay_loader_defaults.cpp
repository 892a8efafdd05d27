// Placeholder until the overlay loader exists: no shadow run is ever in progress.
#include "runtime/native/overlay_loader.h"

int psx_overlay_shadow_diff_active() { return 0; }
void overlay_capture_before_dma(u32, u32) {}
void overlay_capture_on_dma(u32, u32, const u8*) {}
