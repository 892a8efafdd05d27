// Placeholder answers of the GPU until it exists: commands are ignored, status reads 0.
#include "runtime/gpu/gpu.h"

void gpu_write_gp0(u32) {}
void gpu_write_gp1(u32) {}
u32 gpu_read_gpustat() { return 0; }
u32 gpu_read_gpuread() { return 0; }
void gpu_set_gp0_source(u32) {}
