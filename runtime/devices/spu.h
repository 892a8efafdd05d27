// SPU: the transfer port that DMA channel 4 feeds.
#pragma once

#include "psx_types.h"

void spu_dma_write(u32 word);
u32 spu_dma_read();
