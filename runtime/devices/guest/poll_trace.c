/* Every device's status polled in a tight loop while their events come and go: the three root
   counters on their three clocks with target, wrap and toggle interrupts (and counter 2 held at
   its target), channel 6 table clears restarted as each completes, the CD-ROM drive answering
   status commands, pad bytes exchanged on the serial port, the GPU and SPU status. Halfway the
   counters' modes are written anew. The host test records every register read with its cycle;
   the program itself only counts what it saw.

   RESULTS: R_LOOPS polls made, R_IRQ_SEEN the interrupt lines seen raised (ORed), R_OTC_DONE
   channel 6 clears completed, R_CD_ANSWERS drive answers, R_SIO_BYTES pad bytes received. */
#include "psx_hw.h"

enum { R_LOOPS, R_IRQ_SEEN, R_OTC_DONE, R_CD_ANSWERS, R_SIO_BYTES };

#define LOOPS 4000
#define OT_LEN 64

static hw_u32 s_ot[OT_LEN];

static void start_otc(void) {
  DMA_MADR(6) = (hw_u32)&s_ot[OT_LEN - 1];
  DMA_BCR(6) = OT_LEN;
  DMA_CHCR(6) = CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT;
}

static void counters_first(void) {
  RC_TARGET(0) = 120;
  RC_MODE(0) = RC_CLOCK_SRC | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  RC_TARGET(1) = 2;
  RC_MODE(1) = RC_CLOCK_SRC | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  RC_TARGET(2) = 700;
  RC_MODE(2) = RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT | (1u << 7);
}

static void counters_second(void) {
  RC_TARGET(0) = 0x9000;
  RC_MODE(0) = RC_IRQ_AT_WRAP | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  RC_MODE(1) = RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET;
  RC_TARGET(1) = 3000;
  RC_TARGET(2) = 90;
  RC_MODE(2) = RC_DIV8 | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
}

static void cd_command(hw_u8 cmd) {
  CD_INDEX = 0;
  CD_REG1 = cmd;
}

int main(void) {
  hw_u32 irq_seen = 0, otc_done = 0, cd_answers = 0, sio_bytes = 0;
  DMA_DPCR |= DMA_ENABLE(6);
  DMA_DICR = 0x00800000u | (1u << (16 + 6)); /* channel 6 completions interrupt */
  counters_first();
  start_otc();
  CD_INDEX = 1;
  CD_REG2 = 0x1F; /* drive interrupts enabled */
  cd_command(0x01);
  SIO_MODE = 0x000D;
  SIO_BAUD = 0x0088;
  SIO_CTRL = 0x1003;
  SIO_DATA = 0x01;

  hw_u32 i;
  for (i = 0; i < LOOPS; ++i) {
    const hw_u32 stat = I_STAT;
    if (stat) {
      irq_seen |= stat;
      IRQ_ACK(stat);
    }
    (void)RC_COUNT(0);
    (void)RC_COUNT(1);
    (void)RC_COUNT(2);
    if (i % 8 == 0) {
      (void)RC_MODE(0);
      (void)RC_MODE(1);
      (void)RC_MODE(2);
    }
    const hw_u32 dicr = DMA_DICR;
    if (dicr & 0x7F000000u) DMA_DICR = dicr; /* acknowledges the flags, keeps the enables */
    if (!(DMA_CHCR(6) & CHCR_BUSY)) {
      ++otc_done;
      start_otc();
    }
    (void)GPU_STAT;
    (void)SPU_REG(0x1AE);
    CD_INDEX = 1;
    const hw_u8 cd_flags = CD_REG3 & 7u;
    if (cd_flags) {
      (void)CD_REG1;
      CD_INDEX = 1;
      CD_REG3 = 0x07;
      ++cd_answers;
      cd_command(0x01);
    }
    const hw_u32 sio = SIO_STAT;
    if (sio & 2u) {
      (void)SIO_DATA;
      ++sio_bytes;
      SIO_DATA = 0x42;
    }
    if (i % 512 == 511) {
      SIO_CTRL = 0x0040; /* reset, then a new transfer */
      SIO_CTRL = 0x1003;
      SIO_DATA = 0x01;
    }
    if (i == LOOPS / 2) counters_second();
  }
  SIO_CTRL = 0;
  RESULTS[R_LOOPS] = i;
  RESULTS[R_IRQ_SEEN] = irq_seen;
  RESULTS[R_OTC_DONE] = otc_done;
  RESULTS[R_CD_ANSWERS] = cd_answers;
  RESULTS[R_SIO_BYTES] = sio_bytes;
  return 0;
}
