/* What an MDEC-out transfer costs with nothing decoded, timed on root counter 2 at the system
   clock: sync mode 0 transfers of 1 and 32 words right after an MDEC reset.

   Every observation goes into RESULTS; main returns 0, or F_MDEC_BUSY when a transfer never
   ended. */
#include "psx_hw.h"

enum {
  R_MDEC_OUT = 0, /* 1 word, 32 words */
  R_END = R_MDEC_OUT + 2,
};

enum { F_OK, F_MDEC_BUSY };

#define POLL_TRIES 200000
#define MDEC_CTRL HW32(0x1F801824u)

static volatile hw_u32 s_buffer[32]; /* written by the DMA behind the compiler's back */

/* Starts channel `ch` and polls it to the end; the counter's value goes to *out. */
static int time_transfer(volatile hw_u32* out, int ch, hw_u32 bcr, hw_u32 chcr) {
  DMA_MADR(ch) = (hw_u32)s_buffer;
  DMA_BCR(ch) = bcr;
  RC_MODE(2) = 0;
  DMA_CHCR(ch) = chcr;
  if (!HW_WAIT(!(DMA_CHCR(ch) & CHCR_BUSY), POLL_TRIES)) return 0;
  *out = RC_COUNT(2);
  return 1;
}

int main(void) {
  static const hw_u32 k_words[2] = {1, 32};
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  DMA_DPCR = DMA_ENABLE(1);
  MDEC_CTRL = 0x80000000u; /* reset: nothing decoded */
  for (int i = 0; i < 2; ++i)
    if (!time_transfer(RESULTS + R_MDEC_OUT + i, 1, k_words[i], CHCR_TRIGGER | CHCR_BUSY)) return F_MDEC_BUSY;
  return F_OK;
}
