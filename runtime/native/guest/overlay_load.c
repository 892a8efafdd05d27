/* A program that loads its code at run time the way a game loads overlays: it reads DATA.BIN from
   the disc to 0x80100000 with the drive's ports and DMA channel 3 (the file read of the CD-ROM
   tests), calls it, loads it again over itself and calls it again, printing what each call
   returned; then it prints a line every frame until it is closed. */
#define main cd_read_file_main
#include "../../cdrom/guest/cd_read_file.c"
#undef main

extern int bios_printf(const char* format, ...);

int main(void) {
  for (int pass = 1; pass <= 2; ++pass) {
    const int failed = cd_read_file_main();
    if (failed) {
      bios_printf("load %d failed: %d\n", pass, failed);
      break;
    }
    bios_printf("overlay %d returned %x\n", pass, ((int (*)(void))FILE_DEST)());
  }
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x03000000u; /* display on */
  for (hw_u32 frame = 0;; ++frame) {
    I_STAT = ~1u;
    while (!(I_STAT & 1u)) {
    }
    bios_printf("frame %u\n", frame);
  }
}
