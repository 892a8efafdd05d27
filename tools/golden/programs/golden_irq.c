/* Interrupts through the program's own handler at the exception vector (irq_handler.S of the
   device programs), shown as bars: for 30 frames the handler counts the vertical blank and root
   counter 2 (a repeated target interrupt), then each count is drawn as a bar 4 pixels a count
   (the timer's bar at 1 pixel a count), vertical blanks on top. */
#include "golden_hw.h"
#include "../../../runtime/devices/guest/irq_vector.h"

#define FRAMES 30

static void bar(int row, hw_u32 length, hw_u32 colour) {
  const hw_u32 rect[3] = {0x60000000u | colour, (hw_u32)(16 + 24 * row) << 16 | 8u,
                          16u << 16 | (length > 240u ? 240u : length)};
  gp0_send(rect, 3);
}

int main(void) {
  GPU_GP1 = 0;
  display_on();
  clear_screen();
  irq_install();
  RC_TARGET(2) = 0x4000;
  RC_MODE(2) = RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT | RC_DIV8;
  I_MASK = IRQ_VBLANK | IRQ_TIMER2;
  irq_enable();
  if (!HW_WAIT(irq_counts[0] >= FRAMES, 50000000u)) return 1;
  irq_disable();
  I_MASK = 0;
  RC_MODE(2) = 0;
  bar(0, 4u * irq_counts[0], 0x00FFFFu);
  bar(1, irq_counts[6], 0xFF8000u);
  return 0;
}
