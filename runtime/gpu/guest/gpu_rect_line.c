/* Flipped textured rectangles and a shaded polyline through GP0, as a program draws them.

   A 15-bit texture of 8 x 2 texels is uploaded at (512, 0): row 0 holds red k + 1 at column k,
   row 1 green k + 1. Three raw 4 x 2 rectangles read it with the draw mode's flip bits (X, Y,
   both) at rows 10, 20 and 30; a shaded polyline from red (0x0000FF) at (0, 40) to green
   (0x00FF00) at (32, 40) and back to red at (32, 41) follows. The host reads VRAM; main returns
   0, or F_NOT_READY when the GPU did not take a command. */
#include "../../devices/guest/psx_hw.h"

enum { F_OK, F_NOT_READY };
#define TRIES 100000

static hw_u32 xy(int x, int y) { return ((hw_u32)(unsigned short)y << 16) | (unsigned short)x; }

static int ready(void) { return HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, TRIES); }

/* A raw textured 4 x 2 rectangle at (0, y) from texel (u, v) of page 8, 15-bit, with the draw
   mode's flip bits `flip` (bit 0 X, bit 1 Y). */
static int flipped_rect(int y, int u, int v, hw_u32 flip) {
  if (!ready()) return 0;
  GPU_GP0 = 0xE1000000u | 8u | 2u << 7 | flip << 12;
  GPU_GP0 = 0x65808080u;
  GPU_GP0 = xy(0, y);
  GPU_GP0 = (hw_u32)v << 8 | (hw_u32)u;
  GPU_GP0 = xy(4, 2);
  return 1;
}

int main(void) {
  I_MASK = 0;
  GPU_GP1 = 0x00000000u;
  GPU_GP0 = 0xE3000000u;                        /* drawing area from (0, 0) */
  GPU_GP0 = 0xE4000000u | (511u << 10) | 1023u; /* to (1023, 511) */
  GPU_GP0 = 0xE5000000u;                        /* offset 0 */

  if (!ready()) return F_NOT_READY;
  GPU_GP0 = 0xA0000000u;
  GPU_GP0 = xy(512, 0);
  GPU_GP0 = xy(8, 2);
  for (hw_u32 k = 0; k < 8; k += 2) GPU_GP0 = (k + 1) | (k + 2) << 16;
  for (hw_u32 k = 0; k < 8; k += 2) GPU_GP0 = (k + 1) << 5 | (k + 2) << 21;

  if (!flipped_rect(10, 4, 0, 1)) return F_NOT_READY;
  if (!flipped_rect(20, 4, 1, 2)) return F_NOT_READY;
  if (!flipped_rect(30, 4, 1, 3)) return F_NOT_READY;

  if (!ready()) return F_NOT_READY;
  GPU_GP0 = 0xE1000000u;
  GPU_GP0 = 0x580000FFu;
  GPU_GP0 = xy(0, 40);
  GPU_GP0 = 0x0000FF00u;
  GPU_GP0 = xy(32, 40);
  GPU_GP0 = 0x000000FFu;
  GPU_GP0 = xy(32, 41);
  GPU_GP0 = 0x55555555u;
  if (!ready()) return F_NOT_READY;
  return F_OK;
}
