/* One console line per frame with the buttons of the pad in port 1: each vertical blank (polled
   in I_STAT, interrupts off) it reads the pad the way the BIOS pad driver does (0x01, 0x42, then
   three bytes out while the id, 0x5A and the two button bytes come back) and prints the frame
   counter and the active-low button word, or ffff when the pad did not answer. */
#include "../../devices/guest/pad_read.h"

extern int bios_printf(const char* format, ...);

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x03000000u; /* display on */
  pad_port_reset();
  for (hw_u32 frame = 0;; ++frame) {
    IRQ_ACK(IRQ_VBLANK);
    while (!(I_STAT & IRQ_VBLANK)) {
    }
    bios_printf("frame %u pad %04x\n", frame, pad_read_buttons());
  }
}
