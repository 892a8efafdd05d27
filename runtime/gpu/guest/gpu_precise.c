/* A vertex projected by RTPS whose screen position has a fraction: the GTE stores SXY2 with
   SWC2 straight into a flat triangle's packet, and the packet is sent to GP0 by a DMA
   linked-list walk, as a game sends its display list.

   RESULTS: [0] SXY2 after RTPS, [1] the packet's first vertex word, [2] the packet's address;
   main returns 0, or the F_ code of the step that timed out. */
#include "../../devices/guest/psx_hw.h"

#define MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define MFC2(reg, out) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define COP2(cmd) __asm__ volatile("nop\n\tnop\n\t.word 0x4A000000 | " #cmd)

enum { F_OK, F_NOT_READY, F_LIST_BUSY };
#define TRIES 100000

static hw_u32 xy(int x, int y) { return ((hw_u32)(unsigned short)y << 16) | (unsigned short)x; }

static hw_u32 s_node[5];

int main(void) {
  hw_u32 v;
  I_MASK = 0;
  GPU_GP1 = 0x00000000u;
  GPU_GP0 = 0xE3000000u;                          /* drawing area from (0, 0) */
  GPU_GP0 = 0xE4000000u | (511u << 10) | 1023u;   /* to (1023, 511) */
  GPU_GP0 = 0xE5000000u;                          /* offset 0 */

  /* Identity rotation, no translation, H = 1000, screen offset (160, 120). */
  CTC2(0, xy(0x1000, 0));
  CTC2(1, xy(0, 0));
  CTC2(2, xy(0x1000, 0));
  CTC2(3, xy(0, 0));
  CTC2(4, 0x1000);
  CTC2(5, 0);
  CTC2(6, 0);
  CTC2(7, 0);
  CTC2(24, 160 << 16);
  CTC2(25, 120 << 16);
  CTC2(26, 1000);
  /* V0 = (101, 51, 2000): on screen at (210.5, 145.5). */
  MTC2(0, xy(101, 51));
  MTC2(1, 2000);
  COP2(0x0180001); /* RTPS */
  MFC2(14, v);
  RESULTS[0] = v;

  s_node[0] = (4u << 24) | 0x00FFFFFFu; /* one node, the end of the list */
  s_node[1] = 0x20FFFFFFu;              /* flat triangle */
  __asm__ volatile("swc2 $14, 0(%0)" : : "r"(&s_node[2]) : "memory");
  s_node[3] = xy(260, 150);
  s_node[4] = xy(215, 190);
  RESULTS[1] = s_node[2];
  RESULTS[2] = (hw_u32)s_node;

  DMA_DPCR = DMA_DPCR | DMA_ENABLE(2);
  GPU_GP1 = 0x04000002u; /* DMA direction: CPU to GP0 */
  if (!HW_WAIT((GPU_STAT & (GPUSTAT_CMD_READY | GPUSTAT_DMA_READY)) == (GPUSTAT_CMD_READY | GPUSTAT_DMA_READY),
               TRIES))
    return F_NOT_READY;
  DMA_MADR(2) = (hw_u32)s_node & 0x00FFFFFFu;
  DMA_BCR(2) = 0;
  DMA_CHCR(2) = CHCR_BUSY | CHCR_LIST | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(2) & CHCR_BUSY), TRIES)) return F_LIST_BUSY;
  return F_OK;
}
