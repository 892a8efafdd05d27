/* The demo disc's program, drawn as games draw: two display buffers (VRAM y 0 and 256), each
   picture drawn into the one not shown and shown once finished, every second vertical blank
   (30 pictures a second, polled in I_STAT with interrupts off). A picture is a background whose
   colour turns slowly, a wall of textured quads far off with a row of blue pillars nearer and a small
   yellow block that slides to and fro between them, all projected by the GTE (RTPT) under a camera that
   turns back and forth; over them the rasterizer's test scene four times across and a bar that
   crosses the screen. It uses the GPU and GTE only, so it runs as soon as the boot enters it. */
#include "../../runtime/devices/guest/psx_hw.h"
#include "../../runtime/gpu/guest/sw_scene.h"
#include "../../runtime/gpu/guest/sw_scene_port.h"
#include "../../runtime/gpu/guest/gte_world.h"

static hw_u32 s_scene[256];

/* Two words at fixed places a debugger (or a test, over the debug server) reads and writes: the
   number of the picture being drawn, and a picture at which the scene holds still, drawing the
   same picture into both buffers from then on as a paused game does (0: never). */
#define DM_PICTURE (*(volatile hw_u32*)0x800F0000u)
#define DM_HOLD_AT (*(volatile hw_u32*)0x800F0004u)

/* The rasterizer's test scene at (x, y) of the buffer at VRAM y = top: its drawing area, offset
   and fill follow it, and its absolute VRAM places (texture page, uploads, the copy) move down
   with the buffer, so neither buffer draws into the other. */
static void dm_scene_at(const hw_u32* scene, int words, int x, int y, int top) {
  for (int i = 0; i < words;) {
    const hw_u32 n = scene[i];
    sc_ready();
    for (hw_u32 k = 1; k <= n; ++k) {
      hw_u32 w = scene[i + k];
      const hw_u32 op = w >> 24;
      if (op == 0xE1u && top) w |= 1u << 4; /* texture page y 256 */
      if (op == 0xE3u) w = 0xE3000000u | (hw_u32)(top + y) << 10 | (hw_u32)x;
      if (op == 0xE4u) w = 0xE4000000u | (hw_u32)(top + y + SC_H - 1) << 10 | (hw_u32)(x + SC_W - 1);
      if (op == 0xE5u) w = 0xE5000000u | (hw_u32)(top + y + SC_OFF_Y) << 11 | (hw_u32)(x + SC_OFF_X);
      if (op == 0x02u) { /* the scene's own fill, moved with it */
        GPU_GP0 = w;
        GPU_GP0 = sc_xy(x, top + y);
        GPU_GP0 = sc_xy(SC_W, SC_H);
        k += 2;
        continue;
      }
      if (op == 0xA0u) { /* an upload: the CLUT stays below both buffers, the texels move down */
        const hw_u32 at = scene[i + k + 1];
        const int ux = (int)(at & 0xFFFFu), uy = (int)(at >> 16);
        GPU_GP0 = w;
        GPU_GP0 = sc_xy(ux, uy < 256 ? uy + top : uy);
        k += 1;
        continue;
      }
      if (op == 0x80u) { /* the copy: both corners move down */
        const hw_u32 from = scene[i + k + 1], to = scene[i + k + 2];
        GPU_GP0 = w;
        GPU_GP0 = sc_xy((int)(from & 0xFFFFu), (int)(from >> 16) + top);
        GPU_GP0 = sc_xy((int)(to & 0xFFFFu), (int)(to >> 16) + top);
        k += 2;
        continue;
      }
      GPU_GP0 = w;
    }
    i += 1 + (int)n;
  }
}

/* One picture into the buffer at VRAM y = top: the camera at yaw, the block at block_x, the
   background `bgr` (GP0 fill format) and the bar at bar_x. */
static void dm_draw(const hw_u32* scene, int words, int top, int yaw, int block_x, hw_u32 bgr, int bar_x) {
  sc_gp0(0xE1000000u | 10u | 2u << 7); /* the world's page */
  sc_gp0(0xE2000000u);
  sc_gp0(0xE3000000u | (hw_u32)top << 10);
  sc_gp0(0xE4000000u | (hw_u32)(top + 239) << 10 | 319u);
  sc_gp0(0xE5000000u | (hw_u32)top << 11);
  sc_gp0(0x02000000u | bgr); /* the frame's clear */
  sc_gp0(sc_xy(0, top));
  sc_gp0(sc_xy(320, 240));
  gw_camera(yaw);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 14; ++col) gw_quad(-3500 + 500 * col, -1000 + 500 * row, 3000, 500, 500, 0x808080u);
  gw_quad(block_x, 300, 2200, 300, 300, 0x10E0F0u); /* the block, yellow, below the test scenes */
  for (int k = 0; k < 5; ++k) gw_quad(-1300 + 600 * k, -400, 1500, 200, 800, 0xC06060u); /* the pillars, blue */
  for (int k = 0; k < 4; ++k) dm_scene_at(scene, words, 32 + 72 * k, 96, top);
  sc_gp0(0xE3000000u | (hw_u32)top << 10); /* the bar over the whole screen */
  sc_gp0(0xE4000000u | (hw_u32)(top + 239) << 10 | 319u);
  sc_gp0(0xE5000000u | (hw_u32)top << 11);
  sc_gp0(0x02F0F0F0u);
  sc_gp0(sc_xy(bar_x, top + 200));
  sc_gp0(sc_xy(16, 16));
}

static void dm_wait_vblank(void) {
  I_STAT = ~1u;
  while (!(I_STAT & 1u)) {
  }
}

int main(void) {
  const int words = sc_scene(0);
  if (words > (int)(sizeof s_scene / sizeof s_scene[0])) return 1;
  sc_scene(s_scene);
  /* Interrupts off (the vertical blank is polled), the GTE on (COP2 usable). */
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tlui $t1, 0x4000\n\tor $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0",
                   "t1");
  I_MASK = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x05000000u; /* display from (0, 0) */
  GPU_GP1 = 0x06C60260u; /* horizontal range */
  GPU_GP1 = 0x07042018u; /* vertical range */
  GPU_GP1 = 0x08000001u; /* 320 x 240, 15-bit */
  gw_upload_texture();
  int yaw = 0, step = 64, block_x = -600, block_step = 40;
  DM_HOLD_AT = 0;
  for (hw_u32 frame = 0, picture = 0;; ++frame) {
    DM_PICTURE = picture;
    const int top = (frame & 1u) ? 256 : 0;
    const hw_u32 c = picture & 63u;
    const hw_u32 shade = c < 32u ? c : 63u - c;
    dm_draw(s_scene, words, top, yaw, block_x, (shade * 2u) << 16 | (shade * 3u) << 8 | 0x20u,
            (int)(picture * 8u % 304u));
    dm_wait_vblank();
    dm_wait_vblank();
    GPU_GP1 = 0x05000000u | (hw_u32)top << 10; /* show the finished picture */
    if (frame == 0) GPU_GP1 = 0x03000000u;      /* display on */
    if (DM_HOLD_AT && picture == DM_HOLD_AT) continue;
    ++picture;
    yaw += step;
    if (yaw >= 1200 || yaw <= -1200) step = -step;
    block_x += block_step;
    if (block_x >= 600 || block_x <= -600) block_step = -block_step;
  }
}
