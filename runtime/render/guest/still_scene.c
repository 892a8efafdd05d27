/* The demo disc's picture held still, for comparing runs of the program: each frame (vertical
   blank polled in I_STAT, interrupts off) the rasterizer's test scene is drawn four times over a
   fixed background with the bar at a fixed place, and the frame counter is printed through the
   BIOS console. Every frame draws the same picture, so a screenshot does not depend on when it
   is taken. */
#include "../../devices/guest/psx_hw.h"
#include "../../gpu/guest/sw_scene.h"
#include "../../gpu/guest/sw_scene_port.h"

extern int bios_printf(const char* format, ...);

static hw_u32 s_scene[256];

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  const int words = sc_scene(0);
  if (words > (int)(sizeof s_scene / sizeof s_scene[0])) return 1;
  sc_scene(s_scene);
  I_MASK = 0;
  sc_display_320x240();
  for (hw_u32 frame = 0;; ++frame) {
    I_STAT = ~1u;
    while (!(I_STAT & 1u)) {
    }
    sc_demo_frame(s_scene, words, 24u << 16 | 36u << 8 | 0x20u, 120);
    bios_printf("frame %u\n", frame);
  }
}
