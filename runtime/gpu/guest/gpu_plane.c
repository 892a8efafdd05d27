/* Triangles whose colours and texel coordinates the console takes from each triangle's plane,
   sent to GP0 one word at a time: a 32 x 32 15-bit texture whose texel (u, v) holds u in red and
   v in green is uploaded at (64, 0); then a quad 16 pixels wide whose u runs over one texel, a
   textured triangle with sloped edges and a Gouraud triangle (the shapes in gpu_plane.h).

   RESULTS: none; main returns 0, or 1 when the GPU never took a word. */
#include "../../devices/guest/psx_hw.h"
#include "gpu_plane.h"

#define TRIES 100000

static int put(hw_u32 w) {
  if (!HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, TRIES)) return 1;
  GPU_GP0 = w;
  return 0;
}

static hw_u32 xy(int x, int y) { return ((hw_u32)y << 16) | ((hw_u32)x & 0xFFFFu); }
static hw_u32 uv(int u, int v, int high) { return ((hw_u32)high << 16) | ((hw_u32)v << 8) | (hw_u32)u; }

int main(void) {
  int e = 0;
  I_MASK = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  e |= put(0xE3000000u);                           /* drawing area from (0, 0) */
  e |= put(0xE4000000u | (511u << 10) | 1023u);    /* to (1023, 511) */
  e |= put(0xE5000000u);                           /* no offset */
  e |= put(0xA0000000u);                           /* the texture */
  e |= put(xy(GP_PAGE_X, 0));
  e |= put(xy(32, 32));
  for (int v = 0; v < 32; ++v)
    for (int u = 0; u < 32; u += 2) GPU_GP0 = GP_TEXEL(u, v) | (hw_u32)GP_TEXEL(u + 1, v) << 16; /* data words */

  /* The one-texel quad, raw texels. */
  e |= put(0x2D000000u);
  for (int i = 0; i < 4; ++i) {
    e |= put(xy(gp_quad[i][0], gp_quad[i][1]));
    e |= put(uv(gp_quad[i][2], gp_quad[i][3], i == 1 ? GP_TEXPAGE : 0));
  }
  /* The sloped textured triangle, raw texels. */
  e |= put(0x25000000u);
  for (int i = 0; i < 3; ++i) {
    e |= put(xy(gp_tex_tri[i][0], gp_tex_tri[i][1]));
    e |= put(uv(gp_tex_tri[i][2], gp_tex_tri[i][3], i == 1 ? GP_TEXPAGE : 0));
  }
  /* The Gouraud triangle, 24-bit colours 0xBBGGRR from 5-bit channels. */
  for (int i = 0; i < 3; ++i) {
    const hw_u32 c = (hw_u32)gp_gouraud[i][2] << 3 | (hw_u32)gp_gouraud[i][3] << 11 | (hw_u32)gp_gouraud[i][4] << 19;
    e |= put((i == 0 ? 0x30000000u : 0u) | c);
    e |= put(xy(gp_gouraud[i][0], gp_gouraud[i][1]));
  }
  if (!HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, TRIES)) e = 1;
  return e;
}
