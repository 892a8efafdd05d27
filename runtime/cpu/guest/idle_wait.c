/* Loops that only wait, for the idle skip: the program's own handler counts vertical blanks,
   and each frame main polls RAM until the count moves, then runs a delay loop that counts a
   register down. MODE (set by the host before the run) picks the loops:
     0: the RAM poll and the delay loop, for FRAMES frames;
     1: a poll that reads I_STAT every iteration (a device read) for FRAMES vertical blanks.
   RESULTS: frames done, vertical blanks counted, the delay loop's iterations in the last frame. */
#include "../../devices/guest/irq_vector.h"

#define MODE (*(volatile hw_u32*)0x80180100u)
#define FRAMES (*(volatile hw_u32*)0x80180104u)
#define DELAY (*(volatile hw_u32*)0x80180108u)

enum { R_FRAMES, R_VBLANKS, R_DELAY_DONE };

/* Counts n down to 0; returns the iterations it made. */
static hw_u32 __attribute__((noinline)) delay(hw_u32 n) {
  hw_u32 done = n;
  __asm__ volatile(
      ".set noreorder\n"
      "1: addiu %0, %0, -1\n"
      "   bnez %0, 1b\n"
      "   nop\n"
      ".set reorder\n"
      : "+r"(n));
  return done - n;
}

int main(void) {
  const hw_u32 frames = FRAMES;
  hw_u32 done = 0;
  if (MODE == 0) {
    irq_install();
    I_MASK = IRQ_VBLANK;
    irq_enable();
    for (; done < frames; ++done) {
      const hw_u32 seen = irq_counts[0];
      while (irq_counts[0] == seen) {
      }
      RESULTS[R_DELAY_DONE] = delay(DELAY);
    }
    irq_disable();
    I_MASK = 0;
    RESULTS[R_VBLANKS] = irq_counts[0];
  } else {
    I_MASK = 0;
    IRQ_ACK(0x7FFu);
    for (; done < frames; ++done) {
      while (!(I_STAT & IRQ_VBLANK)) {
      }
      IRQ_ACK(IRQ_VBLANK);
    }
  }
  RESULTS[R_FRAMES] = done;
  return 0;
}
