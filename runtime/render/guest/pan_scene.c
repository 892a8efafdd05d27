/* A textured 3-D scene the camera pans across at 30 Hz, for frame generation in the running
   program: a wall of textured quads far off and a row of pillars nearer, each vertex projected by
   the GTE (RTPT) and its SXY words sent as the triangles' vertices, so the renderer can find where
   every vertex came from. A new picture is drawn every second vertical blank (polled in I_STAT,
   interrupts off) into the buffer not shown, then shown; the camera turns a little between
   pictures, back and forth. Each picture prints its number through the BIOS console. */
#include "../../devices/guest/psx_hw.h"
#include "../../gpu/guest/gte_world.h"

extern int bios_printf(const char* format, ...);

/* One picture into the buffer at VRAM y = top, the camera at yaw; far to near. */
static void ps_draw(int top, int yaw) {
  gw_gp0(0xE1000000u | 10u | 2u << 7); /* texture page, drawing to the display area allowed */
  gw_gp0(0xE2000000u);
  gw_gp0(0xE3000000u | (hw_u32)top << 10);
  gw_gp0(0xE4000000u | (hw_u32)(top + 239) << 10 | 319u);
  gw_gp0(0xE5000000u | (hw_u32)top << 11);
  gw_gp0(0x02201008u); /* the frame's clear */
  gw_gp0(gw_xy(0, top));
  gw_gp0(gw_xy(320, 240));
  gw_camera(yaw);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 14; ++col) gw_quad(-3500 + 500 * col, -1000 + 500 * row, 3000, 500, 500, 0x808080u);
  for (int k = 0; k < 5; ++k) gw_quad(-1300 + 600 * k, -400, 1500, 200, 800, 0x808080u);
}

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  /* The GTE on (COP2 usable). */
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tlui $t1, 0x4000\n\tor $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0",
                   "t1");
  I_MASK = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x06C60260u; /* horizontal range */
  GPU_GP1 = 0x07042018u; /* vertical range */
  GPU_GP1 = 0x08000001u; /* 320 x 240, 15-bit */
  gw_upload_texture();
  int yaw = 0, step = 64;
  for (hw_u32 frame = 0;; ++frame) {
    const int top = (frame & 1u) ? 256 : 0;
    ps_draw(top, yaw);
    for (int vb = 0; vb < 2; ++vb) {
      I_STAT = ~1u;
      while (!(I_STAT & 1u)) {
      }
    }
    GPU_GP1 = 0x05000000u | (hw_u32)top << 10; /* show the finished picture */
    if (frame == 0) GPU_GP1 = 0x03000000u; /* display on */
    yaw += step;
    if (yaw >= 1200 || yaw <= -1200) step = -step;
    bios_printf("frame %u\n", frame);
  }
}
