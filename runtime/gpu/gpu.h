// GPU: the vblank entry points the interrupt controller calls.
#pragma once

void gpu_vblank_tick();
void gpu_vblank_flush_present();
void gpu_vblank_clear_deferred_present();
