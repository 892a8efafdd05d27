/* The demo disc's program: the rasterizer's test scene drawn four times over a 320 x 240 screen
   whose background colour turns slowly, with a bar that crosses the screen, frame after frame,
   for ever. It uses the GPU ports only, so it runs as soon as the boot enters it. */
#include "../../runtime/devices/guest/psx_hw.h"
#include "../../runtime/gpu/guest/sw_scene.h"
#include "../../runtime/gpu/guest/sw_scene_port.h"

static hw_u32 s_scene[256];

int main(void) {
  const int words = sc_scene(0);
  if (words > (int)(sizeof s_scene / sizeof s_scene[0])) return 1;
  sc_scene(s_scene);
  I_MASK = 0;
  sc_display_320x240();
  for (hw_u32 frame = 0;; ++frame) {
    const hw_u32 c = frame & 63u;
    const hw_u32 shade = c < 32u ? c : 63u - c;
    sc_gp0(0xE3000000u);                  /* the whole screen */
    sc_gp0(0xE4000000u | 239u << 10 | 319u);
    sc_gp0(0xE5000000u);
    sc_gp0(0x02000000u | (shade * 2u) << 16 | (shade * 3u) << 8 | 0x20u);
    sc_gp0(sc_xy(0, 0));
    sc_gp0(sc_xy(320, 240));
    for (int k = 0; k < 4; ++k) sc_draw_at(s_scene, words, 32 + 72 * k, 96);
    sc_gp0(0x02F0F0F0u);                  /* the bar */
    sc_gp0(sc_xy((int)(frame * 4u % 304u), 200));
    sc_gp0(sc_xy(16, 16));
    for (volatile int d = 0; d < 20000; ++d) {
    }
  }
}
