/* Interrupts taken through the exception vector on the real devices: the program installs its
   own handler at 0x80000080 (irq_handler.S), unmasks the vertical blank, the CD-ROM controller,
   the DMA controller and root counter 2, enables interrupts in the status register and waits,
   for each source in turn, until the handler has counted it. The handler's counts and a few
   register values go into RESULTS (the R_ indices below); main returns 0, or the F_ code of the
   first source whose interrupt never came. */
#include "irq_vector.h"

enum {
  R_VBLANKS, R_TIMER2, R_DMA, R_CDROM, R_DICR, R_CD_FLAGS, R_ISTAT_AFTER, R_SR_AFTER, R_OTHERS,
};

enum { F_OK, F_VBLANK, F_TIMER, F_DMA, F_CDROM };

#define TRIES 2000000
#define OT_LEN 8

static hw_u32 s_ot[OT_LEN];

int main(void) {
  irq_install();
  I_MASK = IRQ_VBLANK | IRQ_CDROM | IRQ_DMA | IRQ_TIMER2;
  irq_enable();

  int failed = F_OK;
  if (!HW_WAIT(irq_counts[0] >= 3, TRIES)) failed = F_VBLANK;

  /* Root counter 2 on the system clock / 8, repeated interrupts at a small target. */
  RC_TARGET(2) = 0x100;
  RC_MODE(2) = RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT | RC_DIV8;
  if (!failed && !HW_WAIT(irq_counts[6] >= 2, TRIES)) failed = F_TIMER;
  RC_MODE(2) = 0;

  /* An ordering-table clear on channel 6 with its completion interrupt. */
  DMA_DPCR |= DMA_ENABLE(6);
  DMA_DICR = (1u << 23) | (1u << (16 + 6));
  DMA_MADR(6) = (hw_u32)&s_ot[OT_LEN - 1];
  DMA_BCR(6) = OT_LEN;
  DMA_CHCR(6) = CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT;
  if (!failed && !HW_WAIT(irq_counts[3] >= 1, TRIES)) failed = F_DMA;
  RESULTS[R_DICR] = DMA_DICR;
  DMA_DICR = DMA_DICR; /* a 1 written to a flag clears it */
  DMA_DICR = 0;

  /* Getstat: the controller answers with an interrupt whether or not a disc is in. */
  CD_INDEX = 1;
  CD_REG3 = 0x1F;
  CD_REG2 = 0x1F;
  CD_INDEX = 0;
  CD_REG1 = 0x01;
  if (!failed && !HW_WAIT(irq_counts[2] >= 1, TRIES)) failed = F_CDROM;
  CD_INDEX = 1;
  RESULTS[R_CD_FLAGS] = CD_REG3 & 7;
  CD_REG3 = 0x1F;

  irq_disable();
  I_MASK = 0;
  RESULTS[R_VBLANKS] = irq_counts[0];
  RESULTS[R_TIMER2] = irq_counts[6];
  RESULTS[R_DMA] = irq_counts[3];
  RESULTS[R_CDROM] = irq_counts[2];
  RESULTS[R_ISTAT_AFTER] = I_STAT & (IRQ_VBLANK | IRQ_CDROM | IRQ_DMA | IRQ_TIMER2);
  RESULTS[R_SR_AFTER] = read_sr();
  hw_u32 others = 0;
  for (int i = 0; i < 11; ++i)
    if (i != 0 && i != 2 && i != 3 && i != 6) others += irq_counts[i];
  RESULTS[R_OTHERS] = others;
  return failed;
}
