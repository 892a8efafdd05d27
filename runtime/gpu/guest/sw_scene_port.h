/* Sending the rasterizer's test scene (sw_scene.h) through the GPU's command port, moved to any
   place on screen: the drawing area, offset and the scene's own fill follow it; and the display
   the scene programs show it on. For guest programs; needs psx_hw.h and sw_scene.h first. */
#ifndef HALCYNE_SW_SCENE_PORT_H
#define HALCYNE_SW_SCENE_PORT_H

#define SC_PORT_TRIES 100000

static void sc_ready(void) { HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, SC_PORT_TRIES); }

static void sc_gp0(hw_u32 w) {
  sc_ready();
  GPU_GP0 = w;
}

/* The scene's packets (as sc_scene wrote them, `words` long) with its drawing offset at (x, y).
   A packet waits for the GPU once, before its first word: the data words of a CPU-to-VRAM
   transfer follow while the command-ready bit is clear. */
static __attribute__((unused)) void sc_draw_at(const hw_u32* scene, int words, int x, int y) {
  for (int i = 0; i < words;) {
    const hw_u32 n = scene[i];
    sc_ready();
    for (hw_u32 k = 1; k <= n; ++k) {
      hw_u32 w = scene[i + k];
      if ((w >> 24) == 0xE3u) w = 0xE3000000u | (hw_u32)y << 10 | (hw_u32)x;
      if ((w >> 24) == 0xE4u) w = 0xE4000000u | (hw_u32)(y + SC_H - 1) << 10 | (hw_u32)(x + SC_W - 1);
      if ((w >> 24) == 0xE5u) w = 0xE5000000u | (hw_u32)(y + SC_OFF_Y) << 11 | (hw_u32)(x + SC_OFF_X);
      if ((w >> 24) == 0x02u) { /* the scene's own fill, moved with it */
        GPU_GP0 = w;
        GPU_GP0 = sc_xy(x, y);
        GPU_GP0 = sc_xy(SC_W, SC_H);
        k += 2;
        continue;
      }
      GPU_GP0 = w;
    }
    i += 1 + (int)n;
  }
}

/* The demo disc's frame on a 320 x 240 screen: a background fill of the colour `bgr` (GP0 fill
   format), the scene four times across, and a 16 x 16 bar at (bar_x, 200). */
static __attribute__((unused)) void sc_demo_frame(const hw_u32* scene, int words, hw_u32 bgr, int bar_x) {
  sc_gp0(0xE3000000u); /* the whole screen */
  sc_gp0(0xE4000000u | 239u << 10 | 319u);
  sc_gp0(0xE5000000u);
  sc_gp0(0x02000000u | bgr);
  sc_gp0(sc_xy(0, 0));
  sc_gp0(sc_xy(320, 240));
  for (int k = 0; k < 4; ++k) sc_draw_at(scene, words, 32 + 72 * k, 96);
  sc_gp0(0x02F0F0F0u); /* the bar */
  sc_gp0(sc_xy(bar_x, 200));
  sc_gp0(sc_xy(16, 16));
}

/* A 320 x 240 15-bit display from VRAM (0, 0), switched on after a GPU reset. */
static __attribute__((unused)) void sc_display_320x240(void) {
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x05000000u; /* display from (0, 0) */
  GPU_GP1 = 0x06C60260u; /* horizontal range */
  GPU_GP1 = 0x07042018u; /* vertical range */
  GPU_GP1 = 0x08000001u; /* 320 x 240, 15-bit */
  GPU_GP1 = 0x03000000u; /* display on */
}

#endif
