/* DMA and root counters driven through their registers as a game does: an ordering table
   cleared by channel 6, an image sent to VRAM by a channel 2 block transfer and read back
   through GPUREAD, drawing packets linked into the table and sent by a channel 2 linked-list
   walk, and root counter 2 (system clock / 8, reset and interrupt at the target) polled until
   it reaches its target while counter 0 measures the time on the system clock.

   Every observation goes into RESULTS (the R_ indices below); main returns 0, or the F_ code
   of the first step that timed out or went wrong. */
#include "psx_hw.h"

enum {
  R_OTC_CHCR, R_OTC_MADR, R_OTC_DICR, R_OTC_ISTAT, R_OT_GOOD,
  R_BLOCK_GPUSTAT, R_BLOCK_CHCR, R_BLOCK_MADR, R_BLOCK_DICR, R_READBACK0, R_READBACK1,
  R_LIST_CHCR, R_LIST_MADR, R_LIST_DICR, R_LIST_ISTAT,
  R_RC_POLLS, R_RC_ELAPSED, R_RC_MODE_AT_TARGET, R_RC_MODE_AFTER, R_RC_COUNT_AFTER, R_RC_ISTAT,
  R_OT_ADDRESS, R_PIXELS_ADDRESS,
};

enum {
  F_OK, F_OTC_BUSY, F_OT_CONTENT, F_GPU_NOT_READY, F_BLOCK_BUSY, F_READBACK_NOT_READY,
  F_LIST_BUSY, F_RC_TIMEOUT,
};

#define OT_LEN 16
#define POLL_TRIES 100000

static hw_u32 s_ot[OT_LEN];
static hw_u32 s_pixels[32];    /* 16 x 4 pixels of 15-bit colour */
static hw_u32 s_env[4];        /* header + drawing area and offset */
static hw_u32 s_fill[4];       /* header + fill rectangle */
static hw_u32 s_rect[4];       /* header + flat rectangle */

/* Pixel k of the 16 x 4 image, row by row. */
static hw_u32 image_pixel(hw_u32 k) { return (k * 0x0843u + 0x0101u) & 0x7FFFu; }

static hw_u32 xy(hw_u32 x, hw_u32 y) { return (y << 16) | (x & 0xFFFFu); }
static hw_u32 addr24(const volatile void* p) { return (hw_u32)p & 0x00FFFFFFu; }

/* Links a packet of `words` payload words in front of ordering-table slot `slot`. */
static void ot_insert(hw_u32* packet, hw_u32 words, int slot) {
  packet[0] = (words << 24) | (s_ot[slot] & 0x00FFFFFFu);
  s_ot[slot] = addr24(packet);
}

static int clear_ordering_table(void) {
  DMA_MADR(6) = (hw_u32)&s_ot[OT_LEN - 1];
  DMA_BCR(6) = OT_LEN;
  DMA_CHCR(6) = CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT;
  if (!HW_WAIT(!(DMA_CHCR(6) & CHCR_BUSY), POLL_TRIES)) return F_OTC_BUSY;
  RESULTS[R_OTC_CHCR] = DMA_CHCR(6);
  RESULTS[R_OTC_MADR] = DMA_MADR(6);
  RESULTS[R_OTC_DICR] = DMA_DICR;
  RESULTS[R_OTC_ISTAT] = I_STAT;

  hw_u32 good = 0;
  for (int i = 0; i < OT_LEN; ++i) {
    const hw_u32 want = i == 0 ? 0x00FFFFFFu : addr24(&s_ot[i - 1]);
    if (s_ot[i] == want) ++good;
  }
  RESULTS[R_OT_GOOD] = good;
  if (good != OT_LEN) return F_OT_CONTENT;

  /* Acknowledge the channel's flag and the interrupt line. */
  DMA_DICR = DMA_DICR | (1u << (24 + 6));
  IRQ_ACK(IRQ_DMA);
  return F_OK;
}

static int send_image(void) {
  for (hw_u32 i = 0; i < 32; ++i) s_pixels[i] = image_pixel(2 * i) | image_pixel(2 * i + 1) << 16;
  GPU_GP1 = 0x04000002u; /* DMA direction: CPU to GP0 */
  if (!HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, POLL_TRIES)) return F_GPU_NOT_READY;
  GPU_GP0 = 0xA0000000u;
  GPU_GP0 = xy(320, 0);
  GPU_GP0 = xy(16, 4);
  RESULTS[R_BLOCK_GPUSTAT] = GPU_STAT;
  DMA_MADR(2) = (hw_u32)s_pixels;
  DMA_BCR(2) = (2u << 16) | 16u; /* two blocks of 16 words */
  DMA_CHCR(2) = CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(2) & CHCR_BUSY), POLL_TRIES)) return F_BLOCK_BUSY;
  RESULTS[R_BLOCK_CHCR] = DMA_CHCR(2);
  RESULTS[R_BLOCK_MADR] = DMA_MADR(2);
  RESULTS[R_BLOCK_DICR] = DMA_DICR;
  DMA_DICR = DMA_DICR | (1u << (24 + 2));
  IRQ_ACK(IRQ_DMA);

  /* The first four pixels back through the read port. */
  GPU_GP1 = 0x04000000u;
  GPU_GP0 = 0xC0000000u;
  GPU_GP0 = xy(320, 0);
  GPU_GP0 = xy(4, 1);
  if (!HW_WAIT(GPU_STAT & GPUSTAT_READ_READY, POLL_TRIES)) return F_READBACK_NOT_READY;
  RESULTS[R_READBACK0] = GPU_GPUREAD;
  RESULTS[R_READBACK1] = GPU_GPUREAD;
  return F_OK;
}

static int draw_list(void) {
  /* Drawing area over all of VRAM at offset 0; a blue fill; a red rectangle over its right
     half. The rectangle sits in a lower slot, so the walk reaches it after the fill. */
  s_env[1] = 0xE3000000u;
  s_env[2] = 0xE4000000u | (511u << 10) | 1023u;
  s_env[3] = 0xE5000000u;
  ot_insert(s_env, 3, 12);
  s_fill[1] = 0x02FF0000u;
  s_fill[2] = xy(320, 8);
  s_fill[3] = xy(16, 8);
  ot_insert(s_fill, 3, 7);
  s_rect[1] = 0x600000F8u;
  s_rect[2] = xy(328, 8);
  s_rect[3] = xy(8, 8);
  ot_insert(s_rect, 3, 3);

  GPU_GP1 = 0x04000002u;
  DMA_MADR(2) = (hw_u32)&s_ot[OT_LEN - 1];
  DMA_BCR(2) = 0;
  DMA_CHCR(2) = CHCR_BUSY | CHCR_LIST | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(2) & CHCR_BUSY), POLL_TRIES)) return F_LIST_BUSY;
  RESULTS[R_LIST_CHCR] = DMA_CHCR(2);
  RESULTS[R_LIST_MADR] = DMA_MADR(2);
  RESULTS[R_LIST_DICR] = DMA_DICR;
  RESULTS[R_LIST_ISTAT] = I_STAT;
  return F_OK;
}

static int time_counter2(void) {
  IRQ_ACK(IRQ_TIMER2);
  RC_TARGET(2) = 1000;
  RC_MODE(0) = 0; /* system clock, free running; the write restarts it at 0 */
  RC_MODE(2) = RC_DIV8 | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  hw_u32 polls = 0, mode = 0;
  while (!((mode = RC_MODE(2)) & RC_REACHED_TARGET)) {
    if (++polls > POLL_TRIES) return F_RC_TIMEOUT;
  }
  const hw_u32 elapsed = RC_COUNT(0);
  RESULTS[R_RC_POLLS] = polls;
  RESULTS[R_RC_ELAPSED] = elapsed;
  RESULTS[R_RC_MODE_AT_TARGET] = mode;
  RESULTS[R_RC_MODE_AFTER] = RC_MODE(2);
  RESULTS[R_RC_COUNT_AFTER] = RC_COUNT(2);
  RESULTS[R_RC_ISTAT] = I_STAT;
  return F_OK;
}

int main(void) {
  RESULTS[R_OT_ADDRESS] = (hw_u32)s_ot;
  RESULTS[R_PIXELS_ADDRESS] = (hw_u32)s_pixels;
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  DMA_DPCR = DMA_DPCR | DMA_ENABLE(2) | DMA_ENABLE(6);
  DMA_DICR = (1u << 23) | (1u << (16 + 2)) | (1u << (16 + 6));
  int r = clear_ordering_table();
  if (r == F_OK) r = send_image();
  if (r == F_OK) r = draw_list();
  if (r == F_OK) r = time_counter2();
  return r;
}
