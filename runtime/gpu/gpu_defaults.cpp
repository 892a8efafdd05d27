// PLACEHOLDER GPU vblank until the GPU lands: no field, no host frame.
#include "runtime/gpu/gpu.h"

void gpu_vblank_tick() {}
void gpu_vblank_flush_present() {}
void gpu_vblank_clear_deferred_present() {}
