/* A game-like frame for the widescreen tests: a 320 x 240 display, an ordering table cleared by
   DMA channel 6 and sent by a channel 2 linked-list walk. The walk starts at the top slot: a
   full-screen red backdrop quad first, a grey world quad in the middle, then, in slot 0, the HUD:
   a green 16 x 16 box at the left edge and a blue one at the right edge.

   RESULTS: R_DONE is 1 after the list ran; main returns 0, or the F_ code of the first step that
   timed out. */
#include "../../devices/guest/psx_hw.h"

enum { R_DONE };
enum { F_OK, F_OTC_BUSY, F_NOT_READY, F_LIST_BUSY };

#define OT_LEN 8
#define TRIES 100000

static hw_u32 s_ot[OT_LEN];
static hw_u32 s_backdrop[6], s_world[6], s_hud_left[4], s_hud_right[4];

static hw_u32 xy(int x, int y) { return ((hw_u32)(y & 0x7FF) << 16) | (hw_u32)(x & 0x7FF); }

static void quad(hw_u32* p, hw_u32 colour, int x0, int y0, int x1, int y1) {
  p[1] = 0x28000000u | colour;
  p[2] = xy(x0, y0);
  p[3] = xy(x1, y0);
  p[4] = xy(x0, y1);
  p[5] = xy(x1, y1);
}

static void box(hw_u32* p, hw_u32 colour, int x, int y) {
  p[1] = 0x60000000u | colour;
  p[2] = xy(x, y);
  p[3] = (16u << 16) | 16u;
}

/* Puts a packet of n words at the head of slot s. */
static void link(int s, hw_u32* p, hw_u32 n) {
  p[0] = (n << 24) | (s_ot[s] & 0x00FFFFFFu);
  s_ot[s] = (hw_u32)p & 0x00FFFFFFu;
}

int main(void) {
  I_MASK = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x08000001u; /* 320 wide, NTSC, 15-bit */
  GPU_GP1 = 0x06000000u | ((0x260u + 320u * 8u) << 12) | 0x260u;
  GPU_GP1 = 0x07000000u | (256u << 10) | 16u;
  GPU_GP1 = 0x05000000u; /* display start 0, 0 */
  GPU_GP1 = 0x03000000u; /* display on */
  DMA_DPCR = DMA_DPCR | DMA_ENABLE(2) | DMA_ENABLE(6);

  DMA_MADR(6) = (hw_u32)&s_ot[OT_LEN - 1];
  DMA_BCR(6) = OT_LEN;
  DMA_CHCR(6) = CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT;
  if (!HW_WAIT(!(DMA_CHCR(6) & CHCR_BUSY), TRIES)) return F_OTC_BUSY;

  quad(s_backdrop, 0x0000F8u, 0, 0, 320, 240);
  quad(s_world, 0x808080u, 120, 80, 200, 160);
  box(s_hud_left, 0x00F800u, 2, 100);
  box(s_hud_right, 0xF80000u, 302, 100);
  link(OT_LEN - 2, s_backdrop, 5);
  link(3, s_world, 5);
  link(0, s_hud_right, 3);
  link(0, s_hud_left, 3);

  GPU_GP0 = 0xE3000000u;                         /* draw area 0, 0 .. */
  GPU_GP0 = 0xE4000000u | (239u << 10) | 319u;   /* .. 319, 239 */
  GPU_GP0 = 0xE5000000u;                         /* offset 0, 0 */
  GPU_GP1 = 0x04000002u;                         /* DMA direction: CPU to GP0 */
  if (!HW_WAIT((GPU_STAT & (GPUSTAT_CMD_READY | GPUSTAT_DMA_READY)) == (GPUSTAT_CMD_READY | GPUSTAT_DMA_READY),
               TRIES))
    return F_NOT_READY;
  DMA_MADR(2) = (hw_u32)&s_ot[OT_LEN - 1];
  DMA_BCR(2) = 0;
  DMA_CHCR(2) = CHCR_BUSY | CHCR_LIST | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(2) & CHCR_BUSY), TRIES)) return F_LIST_BUSY;
  RESULTS[R_DONE] = 1;
  return F_OK;
}
