// DMA controller: registers, timing and the execution context the memory bus reads.
#pragma once

#include "psx_types.h"

extern i32 g_dma_exec_depth;    // above 0 while DMA moves words
extern i32 g_dma_cur_ch;        // channel being served, -1 when idle
extern u32 g_dma_cur_madr;
extern u32 g_dma_cur_bcr;
extern u32 g_dma_initiator_pc;  // guest PC of the store that started the transfer

u32 dma_read(u32 address);
void dma_write(u32 address, u32 value);
void dma_write_masked(u32 address, u32 value, u32 mask);
void dma_advance(u32 cycles);
u32 dma_cycles_to_internal_event();
u32 dma_cycles_to_deliverable_irq(u32 interrupt_mask);
u32 dma_cycles_to_irq(u32 interrupt_mask);
