/* Long stretches in which no device has anything timed but the root counters, the vertical blank,
   the SPU's sample frames and a delayed DMA completion, broken now and then by a drive command, a
   serial byte or a GPU block transfer. The program polls the status registers throughout; the host
   test records every register read with its cycle. The program itself only counts what it saw.

   RESULTS: R_LOOPS polls made, R_IRQ_SEEN the interrupt lines seen raised (ORed), R_GPU_DMA
   block transfers completed, R_CD_ANSWERS drive answers, R_VBLANKS vertical blanks seen. */
#include "psx_hw.h"

enum { R_LOOPS, R_IRQ_SEEN, R_GPU_DMA, R_CD_ANSWERS, R_VBLANKS };

#define LOOPS 12000
#define BLOCK_WORDS 16
#define BLOCKS 4

static hw_u32 s_words[BLOCK_WORDS * BLOCKS]; /* GP0 no-ops */

static void start_gpu_block(void) {
  DMA_MADR(2) = (hw_u32)s_words;
  DMA_BCR(2) = (BLOCKS << 16) | BLOCK_WORDS;
  DMA_CHCR(2) = CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM;
}

int main(void) {
  hw_u32 irq_seen = 0, gpu_dma = 0, cd_answers = 0, vblanks = 0, gpu_busy = 0;
  I_MASK = 0;
  DMA_DPCR |= DMA_ENABLE(2);
  DMA_DICR = 0x00800000u | (1u << (16 + 2));
  RC_TARGET(0) = 0x7000;
  RC_MODE(0) = RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  RC_TARGET(2) = 9000;
  RC_MODE(2) = RC_DIV8 | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  CD_INDEX = 1;
  CD_REG2 = 0x1F;
  SIO_MODE = 0x000D;
  SIO_BAUD = 0x0088;
  SPU_REG(0x1AA) = 0x8040u; /* SPU on, its interrupt enabled: the sample frames are timed */

  hw_u32 i;
  for (i = 0; i < LOOPS; ++i) {
    const hw_u32 stat = I_STAT;
    if (stat) {
      irq_seen |= stat;
      if (stat & IRQ_VBLANK) ++vblanks;
      IRQ_ACK(stat);
    }
    (void)RC_COUNT(0);
    (void)RC_COUNT(2);
    (void)GPU_STAT;
    const hw_u32 dicr = DMA_DICR;
    if (dicr & 0x7F000000u) DMA_DICR = dicr;
    if (gpu_busy && !(DMA_CHCR(2) & CHCR_BUSY)) {
      gpu_busy = 0;
      ++gpu_dma;
    }
    if (i % 700 == 350 && !gpu_busy) {
      start_gpu_block();
      gpu_busy = 1;
    }
    CD_INDEX = 1;
    if (CD_REG3 & 7u) {
      (void)CD_REG1;
      CD_INDEX = 1;
      CD_REG3 = 0x07;
      ++cd_answers;
    }
    if (i % 1500 == 100) {
      CD_INDEX = 0;
      CD_REG1 = 0x01; /* GetStat */
    }
    if (i % 2500 == 1200) {
      SIO_CTRL = 0x1003;
      SIO_DATA = 0x01;
    }
    if (i % 2500 == 1300) SIO_CTRL = 0x0040; /* reset: the port goes quiet again */
  }
  RESULTS[R_LOOPS] = i;
  RESULTS[R_IRQ_SEEN] = irq_seen;
  RESULTS[R_GPU_DMA] = gpu_dma;
  RESULTS[R_CD_ANSWERS] = cd_answers;
  RESULTS[R_VBLANKS] = vblanks;
  return 0;
}
