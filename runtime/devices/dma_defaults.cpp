// PLACEHOLDER DMA controller until it lands: no completion ever due.
#include "runtime/devices/dma.h"

u32 dma_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
