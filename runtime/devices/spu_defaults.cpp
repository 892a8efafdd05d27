// Placeholder answers of the SPU until it exists: transfer words are dropped and read as 0.
#include "runtime/devices/spu.h"

void spu_dma_write(u32) {}
u32 spu_dma_read() { return 0; }
