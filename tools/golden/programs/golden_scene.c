/* The rasterizer's shared test scene, drawn every frame for 120 frames through GP0 and shown on
   the display: the golden program that loads the machine most (GPU commands, the software
   rasterizer, vertical-blank waits). */
#include "golden_hw.h"
#include "../../../runtime/gpu/guest/sw_scene.h"

#define FRAMES 120

static hw_u32 s_packets[256];

int main(void) {
  GPU_GP1 = 0;  /* reset */
  I_MASK = 0;
  display_on();
  const int words = sc_scene(0);
  if (words > (int)(sizeof s_packets / sizeof s_packets[0])) return 1;
  sc_scene(s_packets);
  for (int frame = 0; frame < FRAMES; ++frame) {
    clear_screen();
    for (int i = 0; i < words; i += 1 + (int)s_packets[i]) gp0_send(&s_packets[i + 1], (int)s_packets[i]);
    if (!wait_vblank()) return 2;
  }
  return 0;
}
