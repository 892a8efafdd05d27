/* The rasterizer's test scene (sw_scene.h) drawn as a game draws a frame: the GPU is reset
   through GP1, an ordering table is cleared by DMA channel 6, the scene's packets are linked
   into it in place (their count words become the node headers; packet k goes to slot
   OT_LEN - 1 - k, so the walk from the top slot meets them in order, across empty slots), and
   the table is sent by a DMA channel 2 linked-list walk. Afterwards a row of the white line is
   read back through GPUREAD.

   RESULTS: the R_ indices below, the read-back pixels from R_READBACK; main returns 0, or the
   F_ code of the first step that timed out. */
#include "../../devices/guest/psx_hw.h"
#include "sw_scene.h"

enum { R_PACKETS, R_OTC_CHCR, R_LIST_CHCR, R_LIST_MADR, R_GPUSTAT, R_DICR, R_OT_ADDRESS, R_READBACK };
enum { F_OK, F_OTC_BUSY, F_NOT_READY, F_LIST_BUSY, F_READ_NOT_READY, F_TOO_MANY_PACKETS };

#define OT_LEN 24
#define TRIES 100000
#define READBACK_WORDS 8 /* 16 pixels of row 44 */

static hw_u32 s_ot[OT_LEN];
static hw_u32 s_packets[256];

static int link_scene(void) {
  const int words = sc_scene(0);
  if (words > (int)(sizeof s_packets / sizeof s_packets[0])) return F_TOO_MANY_PACKETS;
  sc_scene(s_packets);
  int slot = OT_LEN - 1, count = 0;
  for (int i = 0; i < words;) {
    const hw_u32 n = s_packets[i];
    if (slot < 1 || n > 255) return F_TOO_MANY_PACKETS;
    hw_u32* node = &s_packets[i];
    *node = (n << 24) | (s_ot[slot] & 0x00FFFFFFu);
    s_ot[slot] = (hw_u32)node & 0x00FFFFFFu;
    --slot;
    ++count;
    i += 1 + (int)n;
  }
  RESULTS[R_PACKETS] = (hw_u32)count;
  return F_OK;
}

int main(void) {
  RESULTS[R_OT_ADDRESS] = (hw_u32)s_ot;
  I_MASK = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x01000000u; /* command buffer reset */
  DMA_DPCR = DMA_DPCR | DMA_ENABLE(2) | DMA_ENABLE(6);
  DMA_DICR = (1u << 23) | (1u << (16 + 2));

  DMA_MADR(6) = (hw_u32)&s_ot[OT_LEN - 1];
  DMA_BCR(6) = OT_LEN;
  DMA_CHCR(6) = CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT;
  if (!HW_WAIT(!(DMA_CHCR(6) & CHCR_BUSY), TRIES)) return F_OTC_BUSY;
  RESULTS[R_OTC_CHCR] = DMA_CHCR(6);

  int r = link_scene();
  if (r != F_OK) return r;

  GPU_GP1 = 0x04000002u; /* DMA direction: CPU to GP0 */
  if (!HW_WAIT((GPU_STAT & (GPUSTAT_CMD_READY | GPUSTAT_DMA_READY)) == (GPUSTAT_CMD_READY | GPUSTAT_DMA_READY),
               TRIES))
    return F_NOT_READY;
  DMA_MADR(2) = (hw_u32)&s_ot[OT_LEN - 1];
  DMA_BCR(2) = 0;
  DMA_CHCR(2) = CHCR_BUSY | CHCR_LIST | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(2) & CHCR_BUSY), TRIES)) return F_LIST_BUSY;
  RESULTS[R_LIST_CHCR] = DMA_CHCR(2);
  RESULTS[R_LIST_MADR] = DMA_MADR(2);
  RESULTS[R_DICR] = DMA_DICR;

  GPU_GP1 = 0x04000000u;
  if (!HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, TRIES)) return F_NOT_READY;
  RESULTS[R_GPUSTAT] = GPU_STAT;
  GPU_GP0 = 0xC0000000u;
  GPU_GP0 = sc_xy(0, 44);
  GPU_GP0 = sc_xy(2 * READBACK_WORDS, 1);
  for (int i = 0; i < READBACK_WORDS; ++i) {
    if (!HW_WAIT(GPU_STAT & GPUSTAT_READ_READY, TRIES)) return F_READ_NOT_READY;
    RESULTS[R_READBACK + i] = GPU_GPUREAD;
  }
  return F_OK;
}
