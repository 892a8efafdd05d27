/* GP0 words of the golden rasterizer programs: each command waits for the GPU before its first
   word; a failed wait is remembered and ends the program with 1. */
#ifndef HALCYNE_GOLDEN_GP0_H
#define HALCYNE_GOLDEN_GP0_H

#include "golden_hw.h"
#include "golden_raster.h"

static int s_gp0_failed;

static __attribute__((unused)) void gp0_cmd(hw_u32 w) {
  if (!HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, GOLDEN_TRIES)) s_gp0_failed = 1;
  GPU_GP0 = w;
}
static __attribute__((unused)) void gp0_arg(hw_u32 w) { GPU_GP0 = w; }

static __attribute__((unused)) hw_u32 gr_xy(int x, int y) { return ((hw_u32)y << 16) | ((hw_u32)x & 0xFFFFu); }
static __attribute__((unused)) hw_u32 gr_rgb(int r, int g, int b) {
  return (hw_u32)r << 3 | (hw_u32)g << 11 | (hw_u32)b << 19;
}
/* u, v with the CLUT (first vertex, 0) or texture page (second vertex) in the high half. */
static __attribute__((unused)) hw_u32 gr_uv(int u, int v, hw_u32 high) { return high << 16 | (hw_u32)v << 8 | (hw_u32)u; }

/* GPU reset, drawing area over all of VRAM, no offset, and the texture uploaded. */
static __attribute__((unused)) void gr_start(void) {
  I_MASK = 0;
  GPU_GP1 = 0x00000000u;
  gp0_cmd(0xE3000000u);
  gp0_cmd(0xE4000000u | (511u << 10) | 1023u);
  gp0_cmd(0xE5000000u);
  gp0_cmd(0xA0000000u);
  gp0_arg(gr_xy(GR_PAGE_X, 0));
  gp0_arg(gr_xy(32, 32));
  for (int v = 0; v < 32; ++v)
    for (int u = 0; u < 32; u += 2) gp0_arg((hw_u32)GR_TEXEL(u, v) | (hw_u32)GR_TEXEL(u + 1, v) << 16);
}

static __attribute__((unused)) int gr_end(void) {
  if (!HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, GOLDEN_TRIES)) s_gp0_failed = 1;
  return s_gp0_failed;
}

#endif
