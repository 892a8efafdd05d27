/* Waits with nothing in the loop but the status read, as pad drivers and kernels spin on a busy
   device: a pad poll on serial port 0 waiting for each answer byte and each acknowledge, then
   counter 2 interrupts awaited on the interrupt lines (masked, so only seen there), then the GPU
   awaited on its status after each of a few fills. Between the waits the program does some work
   of its own. The host test compares the run with its waits
   skipped to the one with every round made.

   RESULTS: R_PAD_RX.. the pad's five answer bytes, R_TIMER_WAITS the counter waits made, R_SUM a
   sum of what the work between them saw, R_GPU_WAITS the fills awaited. */
#include "psx_hw.h"

enum { R_PAD_RX = 0, R_GPU_WAITS = 7, R_TIMER_WAITS = 8, R_SUM = 9 };

#define STAT_TX_READY 0x0001u
#define STAT_RX_READY 0x0002u
#define CTRL_TX_ENABLE 0x0001u
#define CTRL_SELECT 0x0002u
#define CTRL_ACK 0x0010u
#define CTRL_RESET 0x0040u
#define CTRL_ACK_IRQ 0x1000u

static hw_u8 xfer(hw_u8 tx, int acked) {
  while (!(SIO_STAT & STAT_TX_READY)) {
  }
  SIO_DATA = tx;
  while (!(SIO_STAT & STAT_RX_READY)) {
  }
  const hw_u8 rx = SIO_DATA;
  if (acked) {
    while (!(I_STAT & IRQ_SIO)) {
    }
    SIO_CTRL = SIO_CTRL | CTRL_ACK;
    IRQ_ACK(IRQ_SIO);
  }
  return rx;
}

int main(void) {
  static const hw_u8 tx[5] = {0x01, 0x42, 0, 0, 0};
  hw_u32 sum = 0;
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  SIO_CTRL = CTRL_RESET;
  SIO_MODE = 0x000D;
  SIO_BAUD = 0x0088;
  SIO_CTRL = CTRL_ACK_IRQ | CTRL_SELECT | CTRL_TX_ENABLE;
  for (int i = 0; i < 5; ++i) RESULTS[R_PAD_RX + i] = xfer(tx[i], i < 4);
  SIO_CTRL = 0;

  RC_TARGET(2) = 3000;
  RC_MODE(2) = RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  hw_u32 waits = 0;
  for (int i = 0; i < 6; ++i) {
    while (!(I_STAT & IRQ_TIMER2)) {
    }
    IRQ_ACK(IRQ_TIMER2);
    ++waits;
    for (int k = 0; k < 10 * i; ++k) sum += RC_COUNT(2) + (hw_u32)k;
  }
  RESULTS[R_TIMER_WAITS] = waits;

  /* Fills of growing size, each awaited on the command-ready bit, the last one also on the DMA
     block bit; a little work between them. */
  hw_u32 fills = 0;
  for (int i = 1; i <= 4; ++i) {
    GPU_GP0 = 0x02000000u | (hw_u32)(0x10 * i);
    GPU_GP0 = 0;
    GPU_GP0 = (hw_u32)(60 * i) << 16 | (hw_u32)(64 * i);
    while (!(GPU_STAT & GPUSTAT_CMD_READY)) {
    }
    ++fills;
    for (int k = 0; k < 5 * i; ++k) sum += RC_COUNT(2);
  }
  while (!(GPU_STAT & GPUSTAT_DMA_READY)) {
  }
  RESULTS[R_GPU_WAITS] = fills;
  RESULTS[R_SUM] = sum;
  return 0;
}
