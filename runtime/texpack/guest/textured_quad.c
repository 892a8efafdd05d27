/* A game's textured draw in its simplest form, for the texture-pack runs of the program: each
   frame (vertical blank polled in I_STAT, interrupts off) a quad over the whole 320 x 240 screen
   is drawn with a 16 x 16 texture of 4 bits and its 16-colour palette, which the first 120 frames
   upload into VRAM through the GPU's command port (a state saved later holds the texture only in
   its VRAM); then the frame counter goes to the BIOS console. The texture's colours are greens and
   greys, never magenta. */
#include "../../devices/guest/psx_hw.h"

extern int bios_printf(const char* format, ...);

#define TQ_TRIES 100000

static void tq_gp0(hw_u32 w) {
  HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, TQ_TRIES);
  GPU_GP0 = w;
}

/* A data word of a CPU-to-VRAM transfer: the command-ready bit stays clear until the last. */
static void tq_data(hw_u32 w) { GPU_GP0 = w; }

static hw_u32 tq_xy(int x, int y) { return (hw_u32)(hw_u16)y << 16 | (hw_u16)x; }

/* The texture at VRAM (640, 0): 4 words a line, texel (u, v) is palette index 1 + (u + v) % 15. */
static void tq_upload_texture(void) {
  tq_gp0(0xA0000000u);
  tq_gp0(tq_xy(640, 0));
  tq_gp0(tq_xy(4, 16));
  for (int v = 0; v < 16; ++v)
    for (int w = 0; w < 4; w += 2) {
      hw_u32 pair = 0;
      for (int half = 0; half < 2; ++half) {
        hw_u32 word = 0;
        for (int t = 0; t < 4; ++t) word |= (hw_u32)(1 + ((w + half) * 4 + t + v) % 15) << (4 * t);
        pair |= word << (16 * half);
      }
      tq_data(pair);
    }
}

/* The palette at (0, 480): entry 0 unused, then greens of rising brightness over grey. */
static void tq_upload_palette(void) {
  tq_gp0(0xA0000000u);
  tq_gp0(tq_xy(0, 480));
  tq_gp0(tq_xy(16, 1));
  for (int i = 0; i < 16; i += 2) {
    hw_u32 pair = 0;
    for (int half = 0; half < 2; ++half) {
      const hw_u32 k = (hw_u32)(i + half);
      const hw_u32 c = k ? (4u | (8u + k) << 5 | 4u << 10) : 0u;
      pair |= c << (16 * half);
    }
    tq_data(pair);
  }
}

static void tq_frame(hw_u32 frame) {
  tq_gp0(0xE3000000u);
  tq_gp0(0xE4000000u | 239u << 10 | 319u);
  tq_gp0(0xE5000000u);
  tq_gp0(0xE2000000u); /* no texture window */
  if (frame < 120) {
    tq_upload_palette();
    tq_upload_texture();
  }
  const hw_u32 clut = (480u << 6 | 0u) << 16;
  const hw_u32 page = 10u << 16; /* x 640, y 0, 4-bit */
  tq_gp0(0x2D808080u); /* textured quad, opaque, raw texels */
  tq_gp0(tq_xy(0, 0));
  tq_gp0(clut | 0u << 8 | 0u);
  tq_gp0(tq_xy(320, 0));
  tq_gp0(page | 0u << 8 | 16u); /* the far edge's coordinate: texels 0..15 are drawn */
  tq_gp0(tq_xy(0, 240));
  tq_gp0(16u << 8 | 0u);
  tq_gp0(tq_xy(320, 240));
  tq_gp0(16u << 8 | 16u);
}

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x05000000u; /* display from (0, 0) */
  GPU_GP1 = 0x06C60260u;
  GPU_GP1 = 0x07042018u;
  GPU_GP1 = 0x08000001u; /* 320 x 240, 15-bit */
  GPU_GP1 = 0x03000000u; /* display on */
  for (hw_u32 frame = 0;; ++frame) {
    I_STAT = ~1u;
    while (!(I_STAT & 1u)) {
    }
    tq_frame(frame);
    bios_printf("frame %u\n", frame);
  }
}
