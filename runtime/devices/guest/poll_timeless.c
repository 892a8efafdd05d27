/* Long stretches of nothing but reads of the interrupt lines, their mask and the GPU status while
   the three root counters, the vertical blank, delayed DMA completions and the SPU's sample
   frames come due: the devices'
   nearest needs are kept across many services and reached one after the other. The lines are
   acknowledged only every few thousand polls; a counter 2 interrupt starts a GPU block transfer.
   The host test records every register read with its cycle.

   RESULTS: R_POLLS polls made, R_IRQ_SEEN the lines seen raised (ORed), R_VBLANKS vertical blanks
   seen, R_TIMER_IRQS counter interrupts seen, R_DMA_DONE transfers completed. */
#include "psx_hw.h"

enum { R_POLLS, R_IRQ_SEEN, R_VBLANKS, R_TIMER_IRQS, R_DMA_DONE };

#define VBLANKS 3
#define MAX_POLLS 400000
#define ACK_POLLS 2048
#define BLOCK_WORDS 16
#define BLOCKS 8

static hw_u32 s_words[BLOCK_WORDS * BLOCKS]; /* GP0 no-ops */

int main(void) {
  hw_u32 irq_seen = 0, vblanks = 0, timer_irqs = 0, dma_done = 0, polls = 0;
  I_MASK = 0;
  DMA_DPCR |= DMA_ENABLE(2);
  DMA_DICR = 0x00800000u | (1u << (16 + 2));
  RC_TARGET(0) = 0x9000; /* dot clock: every 184,320 cycles */
  RC_MODE(0) = RC_CLOCK_SRC | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  RC_TARGET(1) = 90; /* scanlines */
  RC_MODE(1) = RC_CLOCK_SRC | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  RC_TARGET(2) = 7000; /* system clock / 8 */
  RC_MODE(2) = RC_DIV8 | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  SPU_REG(0x1AA) = 0x8040u; /* SPU on, its interrupt enabled: the sample frames are timed */
  IRQ_ACK(0x7FFu);

  hw_u32 seen = 0; /* lines raised since the last acknowledge */
  while (vblanks < VBLANKS && polls < MAX_POLLS) {
    ++polls;
    const hw_u32 stat = I_STAT;
    (void)GPU_STAT;
    (void)I_MASK;
    /* Lines are acknowledged only now and then: several events come due in between, each first
       seen at a read of its own. */
    if ((polls & (ACK_POLLS - 1)) == 0) {
      IRQ_ACK(stat);
      if (stat & IRQ_DMA) DMA_DICR = DMA_DICR;
      seen = 0;
    }
    const hw_u32 fresh = stat & ~seen;
    if (!fresh) continue;
    seen |= fresh;
    irq_seen |= fresh;
    if (fresh & IRQ_VBLANK) ++vblanks;
    timer_irqs += !!(fresh & IRQ_TIMER0) + !!(fresh & IRQ_TIMER1) + !!(fresh & IRQ_TIMER2);
    if (fresh & IRQ_DMA) ++dma_done;
    if ((fresh & IRQ_TIMER2) && !(DMA_CHCR(2) & CHCR_BUSY)) {
      DMA_MADR(2) = (hw_u32)s_words;
      DMA_BCR(2) = (BLOCKS << 16) | BLOCK_WORDS;
      DMA_CHCR(2) = CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM;
    }
  }
  RESULTS[R_POLLS] = polls;
  RESULTS[R_IRQ_SEEN] = irq_seen;
  RESULTS[R_VBLANKS] = vblanks;
  RESULTS[R_TIMER_IRQS] = timer_irqs;
  RESULTS[R_DMA_DONE] = dma_done;
  return 0;
}
