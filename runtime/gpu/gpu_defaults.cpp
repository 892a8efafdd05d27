// Placeholder answers of the GPU until it exists: words are ignored, GPUREAD reads 0.
#include "runtime/gpu/gpu.h"

void gpu_write_gp0(u32) {}
void gpu_set_gp0_source(u32) {}
u32 gpu_read_gpuread() { return 0; }
void gpu_set_gp0_linked_list_node(u32, u32) {}
void gpu_timeline_note(u8, i32, i32) {}
