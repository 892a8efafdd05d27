/* A still picture with one block that changes colour every frame, for temporal blending and
   dynamic resolution in the running program. Each vertical blank (polled in I_STAT, interrupts
   off) a new picture is drawn into the buffer not shown, then shown: a checker of two dark
   colours with two flat triangles over it on the left, and on the right a block that is yellow
   in even pictures and cyan in odd ones. Only the block has full green, so a blend of two
   pictures shows there as green with red and blue between none and full, and the rest as in
   every picture. Each picture prints its number through the BIOS console. */
#include "../../devices/guest/psx_hw.h"

extern int bios_printf(const char* format, ...);

#define BS_TRIES 100000

static void bs_gp0(hw_u32 w) {
  HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, BS_TRIES);
  GPU_GP0 = w;
}

static hw_u32 bs_xy(int x, int y) { return (hw_u32)(hw_u16)y << 16 | (hw_u16)x; }

/* 24-bit command colours. */
#define BS_RED 0x2010F0u    /* 240, 16, 32 */
#define BS_BLUE 0xF02010u   /* 16, 32, 240 */
#define BS_GREY 0x605850u   /* 80, 88, 96 */
#define BS_YELLOW 0x00FFFFu /* 255, 255, 0 */
#define BS_CYAN 0xFFFF00u   /* 0, 255, 255 */

static void bs_fill(hw_u32 colour, int x, int y, int w, int h) {
  bs_gp0(0x02000000u | colour);
  bs_gp0(bs_xy(x, y));
  bs_gp0(bs_xy(w, h));
}

static void bs_triangle(hw_u32 colour, int x0, int y0, int x1, int y1, int x2, int y2) {
  bs_gp0(0x20000000u | colour);
  bs_gp0(bs_xy(x0, y0));
  bs_gp0(bs_xy(x1, y1));
  bs_gp0(bs_xy(x2, y2));
}

/* Picture k into the buffer at VRAM y = top. */
static void bs_draw(int top, hw_u32 k) {
  bs_gp0(0xE1000400u); /* drawing to the display area allowed */
  bs_gp0(0xE3000000u | (hw_u32)top << 10);
  bs_gp0(0xE4000000u | (hw_u32)(top + 239) << 10 | 319u);
  bs_gp0(0xE5000000u | (hw_u32)top << 11);
  bs_fill(0x101010u, 0, top, 320, 240);
  for (int row = 0; row < 15; ++row)
    for (int col = 0; col < 13; ++col) bs_fill((row ^ col) & 1 ? BS_RED : BS_BLUE, 16 * col, top + 16 * row, 16, 16);
  bs_triangle(BS_GREY, 20, 30, 180, 60, 60, 200);
  bs_triangle(BS_RED, 120, 120, 200, 230, 10, 220);
  bs_fill(k & 1u ? BS_CYAN : BS_YELLOW, 224, top + 40, 80, 160);
}

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x06C60260u; /* horizontal range */
  GPU_GP1 = 0x07042018u; /* vertical range */
  GPU_GP1 = 0x08000001u; /* 320 x 240, 15-bit */
  for (hw_u32 frame = 0;; ++frame) {
    const int top = (frame & 1u) ? 256 : 0;
    bs_draw(top, frame);
    I_STAT = ~1u;
    while (!(I_STAT & 1u)) {
    }
    GPU_GP1 = 0x05000000u | (hw_u32)top << 10; /* show the finished picture */
    if (frame == 0) GPU_GP1 = 0x03000000u;     /* display on */
    bios_printf("frame %u\n", frame);
  }
}
