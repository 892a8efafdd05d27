// GPU emulation: the ports and notes that the DMA controller reaches.
#pragma once

#include "psx_types.h"

void gpu_write_gp0(u32 word);
void gpu_set_gp0_source(u32 address);  // 0xFFFFFFFF: the next word is not from guest memory
u32 gpu_read_gpuread();
// A new linked-list node begins; a node with 0 words advances the ordering-table rank.
void gpu_set_gp0_linked_list_node(u32 node_address, u32 word_count);
void gpu_timeline_note(u8 kind, i32 a, i32 b);
