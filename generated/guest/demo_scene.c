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
    sc_demo_frame(s_scene, words, (shade * 2u) << 16 | (shade * 3u) << 8 | 0x20u, (int)(frame * 4u % 304u));
    for (volatile int d = 0; d < 20000; ++d) {
    }
  }
}
