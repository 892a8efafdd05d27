/* The DMA controller's registers and transfer times as a program sees them.

   Register masks: each channel is disabled in DPCR while its registers are written, so a start
   bit stays as written; every CHCR6 bit alone, all ones and zero are written to channel 6 and
   read back, and all ones to the other channels' CHCR, MADR and BCR and to DICR.

   Transfer times: root counter 2 counts the system clock from the mode write that restarts it;
   the channel is started and its CHCR polled until bit 24 clears, and the count read then is
   the transfer's time (plus the last poll). Without chopping the CPU waits while the DMA runs,
   so the first poll finds it done; chopped, the polls run in the CPU windows. Each case also
   notes how many polls saw the channel busy, DICR just before the first poll and after the
   poll that saw it done, and I_STAT then. A first case that starts nothing gives the count the
   program's own steps add.

   Every observation goes into RESULTS; main returns 0, or the F_ code of the first step that
   timed out. */
#include "psx_hw.h"

#define CHCR_CHOP 0x00000100u

enum {
  R_CHCR6_BIT = 0,       /* 32 words: CHCR6 after writing bit n alone */
  R_CHCR6_ONES = 32,
  R_CHCR6_ZERO,
  R_CHCR_ONES,           /* 6 words: channels 0-5 */
  R_MADR_ONES = R_CHCR_ONES + 6,  /* 7 words */
  R_BCR_ONES = R_MADR_ONES + 7,   /* 7 words */
  R_DICR_LOW = R_BCR_ONES + 7,    /* after 0x00FF7FFF */
  R_DICR_FORCE,          /* after 0x00008000 */
  R_DICR_ZERO,
  R_CASES,               /* R_CASE_WORDS words per case, in the order of the case table */
};

enum { C_ELAPSED, C_POLLS, C_DICR_BUSY, C_DICR_DONE, C_ISTAT_DONE, C_CHCR_DONE, C_MADR_DONE, C_WORDS };
#define R_CASE_WORDS C_WORDS

enum {
  T_OTC_16, T_OTC_1024, T_OTC_CHOP_BITS, T_GPU_WRITE_BLOCKS, T_GPU_WRITE_CHOP_16_64,
  T_GPU_WRITE_CHOP_128_8, T_GPU_READ_64K, T_SPU_WRITE, T_SPU_READ, T_PIO_READ, T_BASELINE,
};

enum { F_OK, F_BUSY, F_GPU_NOT_READY, F_SPU_MODE };

#define POLL_TRIES 200000
#define OT_WORDS 1024
#define GPU_READ_WORDS 16384 /* 64 KiB: a 256 x 128 rectangle */

static hw_u32 s_buffer[GPU_READ_WORDS];

static hw_u32 xy(hw_u32 x, hw_u32 y) { return (y << 16) | (x & 0xFFFFu); }
static volatile hw_u32* case_slot(int t) { return RESULTS + R_CASES + R_CASE_WORDS * t; }

static void check_registers(void) {
  DMA_DPCR = 0; /* no channel may start while its CHCR is written */
  for (int i = 0; i < 32; ++i) {
    DMA_CHCR(6) = 1u << i;
    RESULTS[R_CHCR6_BIT + i] = DMA_CHCR(6);
  }
  DMA_CHCR(6) = 0xFFFFFFFFu;
  RESULTS[R_CHCR6_ONES] = DMA_CHCR(6);
  DMA_CHCR(6) = 0;
  RESULTS[R_CHCR6_ZERO] = DMA_CHCR(6);
  for (int ch = 0; ch < 6; ++ch) {
    DMA_CHCR(ch) = 0xFFFFFFFFu;
    RESULTS[R_CHCR_ONES + ch] = DMA_CHCR(ch);
    DMA_CHCR(ch) = 0;
  }
  for (int ch = 0; ch < 7; ++ch) {
    DMA_MADR(ch) = 0xFFFFFFFFu;
    RESULTS[R_MADR_ONES + ch] = DMA_MADR(ch);
    DMA_BCR(ch) = 0xFFFFFFFFu;
    RESULTS[R_BCR_ONES + ch] = DMA_BCR(ch);
  }
  DMA_DICR = 0x00FF7FFFu;
  RESULTS[R_DICR_LOW] = DMA_DICR;
  DMA_DICR = 0x00008000u;
  RESULTS[R_DICR_FORCE] = DMA_DICR;
  DMA_DICR = 0;
  RESULTS[R_DICR_ZERO] = DMA_DICR;
}

/* Starts channel `ch` and polls it to the end on counter 2's system clock. */
static int time_transfer(int t, int ch, hw_u32 madr, hw_u32 bcr, hw_u32 chcr) {
  volatile hw_u32* r = case_slot(t);
  DMA_DICR = (1u << 23) | (1u << (16 + ch)) | 0x7F000000u; /* flags cleared, this one enabled */
  IRQ_ACK(IRQ_DMA);
  DMA_MADR(ch) = madr;
  DMA_BCR(ch) = bcr;
  RC_MODE(2) = 0; /* system clock, free running, restarted at 0 */
  DMA_CHCR(ch) = chcr;
  /* Read before the first poll: when that poll sees the channel busy, so was it here. */
  const hw_u32 dicr_busy = DMA_DICR;
  hw_u32 polls = 0, c;
  while ((c = DMA_CHCR(ch)) & CHCR_BUSY) {
    if (++polls > POLL_TRIES) return F_BUSY;
  }
  const hw_u32 elapsed = RC_COUNT(2);
  r[C_ELAPSED] = elapsed;
  r[C_POLLS] = polls;
  r[C_DICR_BUSY] = dicr_busy;
  r[C_DICR_DONE] = DMA_DICR;
  r[C_ISTAT_DONE] = I_STAT;
  r[C_CHCR_DONE] = c;
  r[C_MADR_DONE] = DMA_MADR(ch);
  return F_OK;
}

static int gpu_ready(void) { return HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, POLL_TRIES); }

/* A 64 x 32 upload (1,024 words) to VRAM at (0, 256). */
static int gpu_upload_header(void) {
  GPU_GP1 = 0x04000002u; /* DMA direction: CPU to GP0 */
  if (!gpu_ready()) return F_GPU_NOT_READY;
  GPU_GP0 = 0xA0000000u;
  GPU_GP0 = xy(0, 256);
  GPU_GP0 = xy(64, 32);
  return F_OK;
}

static int run_gpu_cases(void) {
  for (int i = 0; i < 1024; ++i) s_buffer[i] = 0x7C1F03E0u ^ (hw_u32)i;
  static const struct {
    int t;
    hw_u32 bcr, chcr;
  } k_writes[] = {
      {T_GPU_WRITE_BLOCKS, (64u << 16) | 16u, CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM},
      /* Chopping: 16-word DMA windows (2^4) with 64-cycle CPU windows (2^6) between them. */
      {T_GPU_WRITE_CHOP_16_64, 1024u, CHCR_TRIGGER | CHCR_BUSY | (6u << 20) | (4u << 16) | CHCR_CHOP | CHCR_FROM_RAM},
      /* 128-word DMA windows (2^7) with 8-cycle CPU windows (2^3). */
      {T_GPU_WRITE_CHOP_128_8, 1024u, CHCR_TRIGGER | CHCR_BUSY | (3u << 20) | (7u << 16) | CHCR_CHOP | CHCR_FROM_RAM},
  };
  for (unsigned k = 0; k < sizeof k_writes / sizeof k_writes[0]; ++k) {
    int r = gpu_upload_header();
    if (r == F_OK) r = time_transfer(k_writes[k].t, 2, (hw_u32)s_buffer, k_writes[k].bcr, k_writes[k].chcr);
    if (r != F_OK) return r;
  }

  /* 256 x 128 back from VRAM at (0, 256): 256 blocks of 64 words. */
  if (!gpu_ready()) return F_GPU_NOT_READY;
  GPU_GP1 = 0x04000003u; /* DMA direction: GPUREAD to CPU */
  GPU_GP0 = 0xC0000000u;
  GPU_GP0 = xy(0, 256);
  GPU_GP0 = xy(256, 128);
  return time_transfer(T_GPU_READ_64K, 2, (hw_u32)s_buffer, (256u << 16) | 64u, CHCR_BUSY | CHCR_BLOCK);
}

#define SPU_TRANSFER_ADDR SPU_REG(0x1A6)
#define SPU_CTRL SPU_REG(0x1AA)
#define SPU_STAT SPU_REG(0x1AE)
#define SPU_CTRL_ON 0xC000u

static int spu_mode(hw_u16 mode) {
  SPU_CTRL = SPU_CTRL_ON | mode;
  return HW_WAIT((SPU_STAT & 0x3Fu) == (mode & 0x3Fu) && !(SPU_STAT & 0x0400u), POLL_TRIES);
}

static int run_spu_cases(void) {
  SPU_TRANSFER_ADDR = 0x1000u >> 3;
  if (!spu_mode(0x0020u)) return F_SPU_MODE; /* DMA write */
  int r = time_transfer(T_SPU_WRITE, 4, (hw_u32)s_buffer, (16u << 16) | 16u, CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM);
  if (r != F_OK) return r;
  if (!spu_mode(0)) return F_SPU_MODE;
  SPU_TRANSFER_ADDR = 0x1000u >> 3;
  if (!spu_mode(0x0030u)) return F_SPU_MODE; /* DMA read */
  r = time_transfer(T_SPU_READ, 4, (hw_u32)(s_buffer + 4096), (16u << 16) | 16u, CHCR_BUSY | CHCR_BLOCK);
  if (!spu_mode(0)) return F_SPU_MODE;
  return r;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  check_registers();
  DMA_DPCR = DMA_ENABLE(2) | DMA_ENABLE(4) | DMA_ENABLE(5) | DMA_ENABLE(6);

  /* The same steps with CHCR written without bit 24: nothing starts, and the count is what the
     program itself adds to every case. */
  int r = time_transfer(T_BASELINE, 6, (hw_u32)&s_buffer[15], 16u, CHCR_TRIGGER | CHCR_DECREMENT);
  if (r == F_OK) r = time_transfer(T_OTC_16, 6, (hw_u32)&s_buffer[15], 16u, CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT);
  if (r == F_OK)
    r = time_transfer(T_OTC_1024, 6, (hw_u32)&s_buffer[OT_WORDS - 1], OT_WORDS, CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT);
  /* Channel 6 keeps no chopping bits: this clears 16 entries in the time of an unchopped one. */
  if (r == F_OK)
    r = time_transfer(T_OTC_CHOP_BITS, 6, (hw_u32)&s_buffer[15], 16u,
                      CHCR_TRIGGER | CHCR_BUSY | (7u << 20) | (0u << 16) | CHCR_CHOP | CHCR_DECREMENT);
  if (r == F_OK) r = run_gpu_cases();
  if (r == F_OK) r = run_spu_cases();
  /* Channel 5 from RAM: 64 words read and dropped. */
  if (r == F_OK) r = time_transfer(T_PIO_READ, 5, (hw_u32)s_buffer, 64u, CHCR_TRIGGER | CHCR_BUSY | CHCR_FROM_RAM);
  return r;
}
