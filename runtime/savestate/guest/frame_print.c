/* A deterministic program for the slot round trip: each frame (vertical blank polled in I_STAT,
   interrupts off) it stirs a RAM table with a generator seeded by the frame counter and prints
   the counter and a digest of the table through the BIOS console's formatted output. A state
   loaded back must go on printing exactly the lines the saving run printed after its save. */
#include "../../devices/guest/psx_hw.h"

#define TABLE_WORDS 1024

extern int bios_printf(const char* format, ...);

static hw_u32 s_table[TABLE_WORDS];
static hw_u32 s_frame;

static hw_u32 stir(hw_u32 frame) {
  hw_u32 x = 0x9E3779B9u ^ (frame * 0x85EBCA6Bu);
  if (x == 0) x = 1;
  hw_u32 h = 2166136261u;
  for (int i = 0; i < TABLE_WORDS; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s_table[i] += x;
    h = (h ^ s_table[i]) * 16777619u;
  }
  return h;
}

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x03000000u; /* display on */
  for (;;) {
    I_STAT = ~1u;
    while (!(I_STAT & 1u)) {
    }
    const hw_u32 digest = stir(s_frame);
    bios_printf("frame %u digest %x\n", s_frame, digest);
    ++s_frame;
  }
}
