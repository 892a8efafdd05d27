/* Lines, flat and shaded, in every direction, sent through GP0 (the shapes in golden_raster.h).

   RESULTS: none; main returns 0, or 1 when the GPU never took a command. */
#include "golden_gp0.h"

int main(void) {
  gr_start();
  for (int i = 0; i < GR_LINES; ++i) {
    const int* l = gr_line[i];
    if (i % 2 == 0) {
      gp0_cmd(0x40000000u | gr_rgb(l[4], l[5], l[6]));
      gp0_arg(gr_xy(l[0], l[1]));
      gp0_arg(gr_xy(l[2], l[3]));
    } else {
      gp0_cmd(0x50000000u | gr_rgb(l[4], l[5], l[6]));
      gp0_arg(gr_xy(l[0], l[1]));
      gp0_arg(gr_rgb(l[7], l[8], l[9]));
      gp0_arg(gr_xy(l[2], l[3]));
    }
  }
  return gr_end();
}
