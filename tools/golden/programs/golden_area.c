/* Primitives that overshoot the drawing area on every side, one area each, and a fill outside
   the last area (the shapes in golden_raster.h).

   RESULTS: none; main returns 0, or 1 when the GPU never took a command. */
#include "golden_gp0.h"

static void area(const int* a) {
  gp0_cmd(0xE3000000u | (hw_u32)a[1] << 10 | (hw_u32)a[0]);
  gp0_cmd(0xE4000000u | (hw_u32)a[3] << 10 | (hw_u32)a[2]);
}

int main(void) {
  gr_start();
  const hw_u32 colour = gr_rgb(GR_AREA_COLOUR_R, GR_AREA_COLOUR_G, GR_AREA_COLOUR_B);
  const int* b;
  area(gr_area[0]);
  b = gr_area_prim[0];
  gp0_cmd(0x60000000u | colour);
  gp0_arg(gr_xy(b[0], b[1]));
  gp0_arg(gr_xy(b[2], b[3]));

  area(gr_area[1]);
  b = gr_area_prim[1];
  gp0_cmd(0x20000000u | colour);
  gp0_arg(gr_xy(b[0], b[1]));
  gp0_arg(gr_xy(b[0] + 2 * b[2], b[1]));
  gp0_arg(gr_xy(b[0], b[1] + 2 * b[3]));

  area(gr_area[2]);
  b = gr_area_prim[2];
  gp0_cmd(0xE1000000u | GR_TEXPAGE);
  gp0_cmd(0x65000000u);
  gp0_arg(gr_xy(b[0], b[1]));
  gp0_arg(gr_uv(0, 0, 0));
  gp0_arg(gr_xy(b[2], b[3]));

  area(gr_area[3]);
  b = gr_area_prim[3];
  gp0_cmd(0x28000000u | colour);
  gp0_arg(gr_xy(b[0], b[1]));
  gp0_arg(gr_xy(b[0] + b[2], b[1]));
  gp0_arg(gr_xy(b[0], b[1] + b[3]));
  gp0_arg(gr_xy(b[0] + b[2], b[1] + b[3]));

  area(gr_area[4]);
  b = gr_area_prim[4];
  gp0_cmd(0x40000000u | colour);
  gp0_arg(gr_xy(b[0], b[1]));
  gp0_arg(gr_xy(b[0] + b[2] - 1, b[1] + b[3] - 1));

  gp0_cmd(0x02000000u | colour);
  gp0_arg(gr_xy(gr_area_fill[0], gr_area_fill[1]));
  gp0_arg(gr_xy(gr_area_fill[2], gr_area_fill[3]));
  return gr_end();
}
