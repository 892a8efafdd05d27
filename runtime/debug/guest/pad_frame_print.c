/* One console line per frame with the buttons of the pad in port 1: each vertical blank (polled
   in I_STAT, interrupts off) it reads the pad the way the BIOS pad driver does (0x01, 0x42, then
   three bytes out while the id, 0x5A and the two button bytes come back) and prints the frame
   counter and the active-low button word, or ffff when the pad did not answer. */
#include "../../devices/guest/psx_hw.h"

#define STAT_TX_READY 0x0001u
#define STAT_RX_READY 0x0002u
#define CTRL_TX_ENABLE 0x0001u
#define CTRL_SELECT 0x0002u
#define CTRL_ACK 0x0010u
#define CTRL_RESET 0x0040u
#define CTRL_ACK_IRQ 0x1000u
#define TRIES 20000
#define ACK_TRIES 400

extern int bios_printf(const char* format, ...);

static int xfer(hw_u8 tx, hw_u8* rx) {
  if (!HW_WAIT(SIO_STAT & STAT_TX_READY, TRIES)) return 1;
  SIO_DATA = tx;
  if (!HW_WAIT(SIO_STAT & STAT_RX_READY, TRIES)) return 1;
  *rx = SIO_DATA;
  if (HW_WAIT(I_STAT & IRQ_SIO, ACK_TRIES)) {
    SIO_CTRL = SIO_CTRL | CTRL_ACK;
    IRQ_ACK(IRQ_SIO);
  }
  return 0;
}

static hw_u32 read_pad(void) {
  static const hw_u8 k_tx[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
  hw_u8 rx[5] = {0, 0, 0, 0xFF, 0xFF};
  SIO_CTRL = CTRL_ACK_IRQ | CTRL_SELECT | CTRL_TX_ENABLE;
  for (volatile int i = 0; i < 20; ++i) {
  }
  for (int j = 0; j < 5; ++j)
    if (xfer(k_tx[j], &rx[j])) break;
  SIO_CTRL = 0;
  return rx[2] == 0x5A ? ((hw_u32)rx[4] << 8 | rx[3]) : 0xFFFFu;
}

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x03000000u; /* display on */
  SIO_CTRL = CTRL_RESET;
  SIO_MODE = 0x000D;
  SIO_BAUD = 0x0088;
  SIO_CTRL = 0;
  for (hw_u32 frame = 0;; ++frame) {
    IRQ_ACK(IRQ_VBLANK);
    while (!(I_STAT & IRQ_VBLANK)) {
    }
    bios_printf("frame %u pad %04x\n", frame, read_pad());
  }
}
