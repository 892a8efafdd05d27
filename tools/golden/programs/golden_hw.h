/* What the golden-frame programs share: the device registers, a GP0 packet sender that waits
   for the GPU (and one for transfer data), a vertical-blank wait and the display set-up of a 256 x 240 NTSC picture at the
   top left of VRAM. */
#ifndef HALCYNE_GOLDEN_HW_H
#define HALCYNE_GOLDEN_HW_H

#include "../../../runtime/devices/guest/psx_hw.h"

#define GOLDEN_TRIES 2000000

/* A packet waits for the GPU once, before its first word. */
static __attribute__((unused)) void gp0_send(const hw_u32* words, int n) {
  HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, GOLDEN_TRIES);
  for (int i = 0; i < n; ++i) GPU_GP0 = words[i];
}

/* The data words of a CPU-to-VRAM transfer: the command-ready bit stays clear until the last. */
static __attribute__((unused)) void gp0_data(const hw_u32* words, int n) {
  for (int i = 0; i < n; ++i) GPU_GP0 = words[i];
}

static __attribute__((unused)) void gp0_word(hw_u32 w) { gp0_send(&w, 1); }

/* The vertical blank through I_STAT, with interrupts masked. */
static __attribute__((unused)) int wait_vblank(void) {
  IRQ_ACK(IRQ_VBLANK);
  return HW_WAIT(I_STAT & IRQ_VBLANK, GOLDEN_TRIES);
}

/* 256 x 240, 15-bit, NTSC, non-interlaced, from VRAM (0, 0), on the standard screen ranges. */
static __attribute__((unused)) void display_on(void) {
  GPU_GP1 = 0x08000000u;                                  /* display mode */
  GPU_GP1 = 0x05000000u;                                  /* display area start (0, 0) */
  GPU_GP1 = 0x06000000u | (0x260u + 256u * 10u) << 12 | 0x260u;
  GPU_GP1 = 0x07000000u | (16u + 240u) << 10 | 16u;
  GPU_GP1 = 0x03000000u;                                  /* display enabled */
}

/* Drawing area over the whole picture, offset 0, and a black background. */
static __attribute__((unused)) void clear_screen(void) {
  const hw_u32 env[] = {0xE3000000u, 0xE4000000u | 239u << 10 | 255u, 0xE5000000u,
                        0x02000000u, 0x00000000u, 240u << 16 | 256u};
  gp0_send(env, 6);
}

#endif
