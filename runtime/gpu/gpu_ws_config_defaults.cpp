// PLACEHOLDER until interface placement and the background layers are built: these switches
// are told their configuration and keep none of it.
#include "runtime/gpu/gpu_ws_config.h"

void gpu_ws_set_auto_ui_squash(int) {}
void gpu_ws_set_auto_ui_in_place(int) {}
void gpu_ws_set_clear_reveal(int) {}
void gpu_ws_bg2d_configure(const GpuWsBg2d*) {}
