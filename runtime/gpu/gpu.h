// GPU ports: the entry points the memory bus reaches.
#pragma once

#include "psx_types.h"

void gpu_write_gp0(u32 word);
void gpu_write_gp1(u32 word);
u32 gpu_read_gpustat();
u32 gpu_read_gpuread();
void gpu_set_gp0_source(u32 source);
