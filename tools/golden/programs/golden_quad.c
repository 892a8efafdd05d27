/* Quads, flat, Gouraud and textured (raw texels), sent through GP0 (the shapes in
   golden_raster.h).

   RESULTS: none; main returns 0, or 1 when the GPU never took a command. */
#include "golden_gp0.h"

int main(void) {
  gr_start();
  for (int i = 0; i < GR_QUADS; ++i) {
    const int* q = gr_quad[i];
    const int* c = gr_quad_colour[i];
    gp0_cmd(0x28000000u | gr_rgb(c[0], c[1], c[2]));
    for (int k = 0; k < 4; ++k) gp0_arg(gr_xy(q[2 * k], q[2 * k + 1] + GR_QUAD_ROW0));
    gp0_cmd(0x38000000u | gr_rgb(c[0], c[1], c[2]));
    for (int k = 0; k < 4; ++k) {
      if (k) gp0_arg(gr_rgb(c[3 * k], c[3 * k + 1], c[3 * k + 2]));
      gp0_arg(gr_xy(q[2 * k], q[2 * k + 1] + GR_QUAD_ROW0 + GR_TRI_ROW));
    }
    gp0_cmd(0x2D000000u);
    for (int k = 0; k < 4; ++k) {
      gp0_arg(gr_xy(q[2 * k], q[2 * k + 1] + GR_QUAD_ROW0 + 2 * GR_TRI_ROW));
      gp0_arg(gr_uv(gr_quad_uv[i][2 * k], gr_quad_uv[i][2 * k + 1], k == 0 ? 0u : k == 1 ? GR_TEXPAGE : 0u));
    }
  }
  return gr_end();
}
