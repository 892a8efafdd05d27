/* Triangles whose right and bottom edges run through pixel centres, flat, Gouraud and textured
   (raw texels), sent through GP0 (the shapes in golden_raster.h).

   RESULTS: none; main returns 0, or 1 when the GPU never took a command. */
#include "golden_gp0.h"

int main(void) {
  gr_start();
  for (int i = 0; i < GR_TRIS; ++i) {
    const int* t = gr_tri[i];
    const int* c = gr_tri_colour[i];
    gp0_cmd(0x20000000u | gr_rgb(c[0], c[1], c[2]));
    for (int k = 0; k < 3; ++k) gp0_arg(gr_xy(t[2 * k], t[2 * k + 1]));
    gp0_cmd(0x30000000u | gr_rgb(c[0], c[1], c[2]));
    for (int k = 0; k < 3; ++k) {
      if (k) gp0_arg(gr_rgb(c[3 * k], c[3 * k + 1], c[3 * k + 2]));
      gp0_arg(gr_xy(t[2 * k], t[2 * k + 1] + GR_TRI_ROW));
    }
    int x0 = t[0], y0 = t[1];
    for (int k = 1; k < 3; ++k) {
      if (t[2 * k] < x0) x0 = t[2 * k];
      if (t[2 * k + 1] < y0) y0 = t[2 * k + 1];
    }
    gp0_cmd(0x25000000u);
    for (int k = 0; k < 3; ++k) {
      gp0_arg(gr_xy(t[2 * k], t[2 * k + 1] + 2 * GR_TRI_ROW));
      gp0_arg(gr_uv(t[2 * k] - x0 + 1, t[2 * k + 1] - y0 + 1, k == 0 ? 0u : k == 1 ? GR_TEXPAGE : 0u));
    }
  }
  return gr_end();
}
