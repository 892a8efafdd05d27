/* A program that loads its code at run time and then keeps the interpreter busy in it, as a game
   does in an overlay: it reads DATA.BIN from the disc to 0x80100000, then every frame calls it
   2,000 times and prints what the last call returned. */
#define main cd_read_file_main
#include "../../cdrom/guest/cd_read_file.c"
#undef main

extern int bios_printf(const char* format, ...);

int main(void) {
  const int failed = cd_read_file_main();
  if (failed) {
    bios_printf("load failed: %d\n", failed);
    for (;;) {
    }
  }
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x03000000u; /* display on */
  int (*const overlay)(int) = (int (*)(int))FILE_DEST;
  for (hw_u32 frame = 0;; ++frame) {
    I_STAT = ~1u;
    int v = 0;
    for (int i = 0; i < 2000; ++i) v = overlay(v);
    while (!(I_STAT & 1u)) {
    }
    bios_printf("frame %u %x\n", frame, v);
  }
}
