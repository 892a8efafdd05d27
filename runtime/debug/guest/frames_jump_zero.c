/* 120 vertical blanks (polled in I_STAT, interrupts off), then a jump to address 0: the run ends
   in a fatal halt after the machine has run a known stretch of frames. */
#include "../../devices/guest/psx_hw.h"

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x03000000u; /* display on */
  for (int frame = 0; frame < 120; ++frame) {
    IRQ_ACK(IRQ_VBLANK);
    while (!(I_STAT & IRQ_VBLANK)) {
    }
  }
  void (*volatile end)(void) = 0;
  end();
  return 0;
}
