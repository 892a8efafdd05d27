/* The DMA controller's starts, block transfers and ends as a program sees them.

   - Channel 6 written with the start bit, the trigger bit, both, and both with a sync mode:
     the first table entry and CHCR6 after each.
   - GPU uploads of 2,048 words in sync mode 1 by block size, timed on root counter 2 at the
     system clock from the CHCR write to the poll that finds bit 24 clear, and the polls that
     found it set.
   - An SPU write of 16 blocks of 16 words timed the same way.
   - A linked list whose node links to itself: CHCR2, DICR and I_STAT a while after its start;
     then the program stops it and sends a list of one node, which ends.
   - Addresses past 0x1FFFFF and 0xFFFFFF: channel 5 reading RAM, and a clear of three
     ordering-table entries that starts in RAM's first mirror.
   - MDEC output of 16 words drained by channel 1 as one block of 32.
   - A CD-ROM transfer with no sector to read.

   Every observation goes into RESULTS; main returns 0, or the F_ code of the first step that
   timed out. */
#include "psx_hw.h"

enum {
  R_OTC = 0,                /* 4 cases: first entry, CHCR6 */
  R_GPU = R_OTC + 8,        /* 7 block sizes: elapsed, polls */
  R_BASELINE = R_GPU + 14,  /* elapsed with nothing started */
  R_SPU,                    /* elapsed, polls */
  R_LOOP = R_SPU + 2,       /* CHCR2, DICR, I_STAT a while after the start; CHCR2, DICR after the next list */
  R_WRAP = R_LOOP + 5,      /* MADR5 after 0x1FFFF8 and 0xFFFFF8; RAM words 8, 4, 0 after the clear; MADR6 */
  R_MDEC = R_WRAP + 6,      /* CHCR1, MADR1 past the buffer, words equal to the CPU's read, words after them */
  R_CD = R_MDEC + 4,        /* CHCR3, MADR3 past the buffer */
  R_END = R_CD + 2,
};

enum { F_OK, F_BUSY, F_GPU_NOT_READY, F_SPU_MODE, F_LIST_BUSY, F_MDEC_BUSY, F_CD_BUSY };

#define POLL_TRIES 200000
#define GPU_WORDS 2048 /* 64 x 64 pixels */

static volatile hw_u32 s_buffer[GPU_WORDS]; /* written by the DMA behind the compiler's back */
static volatile hw_u32 s_node[2];

static hw_u32 xy(hw_u32 x, hw_u32 y) { return (y << 16) | (x & 0xFFFFu); }

/* Starts channel `ch`, polls it to the end on counter 2's system clock; elapsed and polls go
   to out[0] and out[1]. */
static int time_transfer(volatile hw_u32* out, int ch, hw_u32 madr, hw_u32 bcr, hw_u32 chcr) {
  DMA_MADR(ch) = madr;
  DMA_BCR(ch) = bcr;
  RC_MODE(2) = 0; /* system clock, free running, restarted at 0 */
  DMA_CHCR(ch) = chcr;
  hw_u32 polls = 0;
  while (DMA_CHCR(ch) & CHCR_BUSY) {
    if (++polls > POLL_TRIES) return F_BUSY;
  }
  out[0] = RC_COUNT(2);
  out[1] = polls;
  return F_OK;
}

static void otc_cases(void) {
  static const hw_u32 k_chcr[4] = {
      CHCR_BUSY | CHCR_DECREMENT,                /* start bit alone */
      CHCR_TRIGGER | CHCR_DECREMENT,             /* trigger bit alone */
      CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT, /* both */
      CHCR_TRIGGER | CHCR_BUSY | CHCR_BLOCK,     /* both, with sync mode 1 written */
  };
  for (int i = 0; i < 4; ++i) {
    s_buffer[3] = 0x11111111u;
    DMA_MADR(6) = (hw_u32)&s_buffer[3];
    DMA_BCR(6) = 4u;
    DMA_CHCR(6) = k_chcr[i];
    for (volatile int k = 0; k < 100; ++k) {
    }
    RESULTS[R_OTC + 2 * i] = s_buffer[3];
    RESULTS[R_OTC + 2 * i + 1] = DMA_CHCR(6);
    DMA_CHCR(6) = 0;
  }
}

static int gpu_ready(void) { return HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, POLL_TRIES); }

static int gpu_cases(void) {
  static const hw_u32 k_sizes[7] = {1, 2, 4, 16, 32, 64, 128};
  for (int i = 0; i < GPU_WORDS; ++i) s_buffer[i] = 0x7C1F03E0u ^ (hw_u32)i;
  for (int i = 0; i < 7; ++i) {
    GPU_GP1 = 0x04000002u; /* DMA direction: CPU to GP0 */
    if (!gpu_ready()) return F_GPU_NOT_READY;
    GPU_GP0 = 0xA0000000u;
    GPU_GP0 = xy(0, 256);
    GPU_GP0 = xy(64, 64);
    const hw_u32 bs = k_sizes[i];
    const int r = time_transfer(RESULTS + R_GPU + 2 * i, 2, (hw_u32)s_buffer, ((GPU_WORDS / bs) << 16) | bs,
                                CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM);
    if (r != F_OK) return r;
  }
  /* The same steps with CHCR written without bit 24. */
  volatile hw_u32 base[2];
  const int r = time_transfer(base, 2, (hw_u32)s_buffer, 1u, CHCR_BLOCK | CHCR_FROM_RAM);
  RESULTS[R_BASELINE] = base[0];
  return r;
}

#define SPU_TRANSFER_ADDR SPU_REG(0x1A6)
#define SPU_CTRL SPU_REG(0x1AA)
#define SPU_STAT SPU_REG(0x1AE)

static int spu_mode(hw_u16 mode) {
  SPU_CTRL = 0xC000u | mode;
  return HW_WAIT((SPU_STAT & 0x3Fu) == (mode & 0x3Fu) && !(SPU_STAT & 0x0400u), POLL_TRIES);
}

static int spu_case(void) {
  SPU_TRANSFER_ADDR = 0x1000u >> 3;
  if (!spu_mode(0x0020u)) return F_SPU_MODE; /* DMA write */
  const int r = time_transfer(RESULTS + R_SPU, 4, (hw_u32)s_buffer, (16u << 16) | 16u,
                              CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM);
  if (!spu_mode(0)) return F_SPU_MODE;
  return r;
}

static int list_case(void) {
  DMA_DICR = (1u << 23) | (1u << 18) | 0x7F000000u;
  IRQ_ACK(IRQ_DMA);
  GPU_GP1 = 0x04000002u;
  s_node[0] = (hw_u32)&s_node[0] & 0xFFFFFFu; /* no payload, links to itself */
  DMA_MADR(2) = (hw_u32)&s_node[0];
  DMA_BCR(2) = 0;
  DMA_CHCR(2) = CHCR_BUSY | CHCR_LIST | CHCR_FROM_RAM;
  for (volatile int k = 0; k < 2000; ++k) {
  }
  RESULTS[R_LOOP] = DMA_CHCR(2);
  RESULTS[R_LOOP + 1] = DMA_DICR;
  RESULTS[R_LOOP + 2] = I_STAT;
  DMA_CHCR(2) = 0; /* stopped */
  s_node[1] = 0x00FFFFFFu;
  DMA_MADR(2) = (hw_u32)&s_node[1];
  DMA_CHCR(2) = CHCR_BUSY | CHCR_LIST | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(2) & CHCR_BUSY), POLL_TRIES)) return F_LIST_BUSY;
  RESULTS[R_LOOP + 3] = DMA_CHCR(2);
  RESULTS[R_LOOP + 4] = DMA_DICR;
  DMA_DICR = 0x7F000000u;
  IRQ_ACK(IRQ_DMA);
  return F_OK;
}

static int wrap_cases(void) {
  static const hw_u32 k_madr[2] = {0x001FFFF8u, 0x00FFFFF8u};
  for (int i = 0; i < 2; ++i) {
    DMA_MADR(5) = k_madr[i];
    DMA_BCR(5) = 4u;
    DMA_CHCR(5) = CHCR_TRIGGER | CHCR_BUSY | CHCR_FROM_RAM; /* read and dropped */
    if (!HW_WAIT(!(DMA_CHCR(5) & CHCR_BUSY), POLL_TRIES)) return F_BUSY;
    RESULTS[R_WRAP + i] = DMA_MADR(5);
  }
  /* Three entries from 0x200008, RAM's first mirror of word 8, down to word 0. */
  volatile hw_u32* low = (volatile hw_u32*)0xA0000000u;
  const hw_u32 saved[3] = {low[0], low[1], low[2]};
  DMA_MADR(6) = 0x00200008u;
  DMA_BCR(6) = 3u;
  DMA_CHCR(6) = CHCR_TRIGGER | CHCR_BUSY | CHCR_DECREMENT;
  if (!HW_WAIT(!(DMA_CHCR(6) & CHCR_BUSY), POLL_TRIES)) return F_BUSY;
  RESULTS[R_WRAP + 2] = low[2];
  RESULTS[R_WRAP + 3] = low[1];
  RESULTS[R_WRAP + 4] = low[0];
  RESULTS[R_WRAP + 5] = DMA_MADR(6);
  low[0] = saved[0];
  low[1] = saved[1];
  low[2] = saved[2];
  return F_OK;
}

#define MDEC_DATA HW32(0x1F801820u)
#define MDEC_CTRL HW32(0x1F801824u)
#define Q32 (32u << 10)
#define DC(v) (Q32 | ((hw_u32)(v) & 0x3FFu))
#define AC(run, v) (((hw_u32)(run) << 10) | ((hw_u32)(v) & 0x3FFu))
#define EOB 0xFE00u
#define PAIR(lo, hi) ((hw_u32)(lo) | (hw_u32)(hi) << 16)

/* Two monochrome blocks, 16 words of 4-bit output. */
static const hw_u32 k_mono[3] = {
    PAIR(DC(60), AC(0, 90)), PAIR(EOB, DC(-30)), PAIR(AC(1, 40), EOB),
};

static void mdec_decode(void) {
  MDEC_CTRL = 0x80000000u;             /* reset */
  MDEC_CTRL = 0x60000000u;             /* both requests */
  MDEC_DATA = 0x40000000u;             /* luminance table: every step 2 */
  for (int i = 0; i < 16; ++i) MDEC_DATA = 0x02020202u;
  MDEC_DATA = 0x60000000u;             /* scale table: flat */
  for (int i = 0; i < 32; ++i) MDEC_DATA = 0x5A825A82u;
  MDEC_DATA = 0x20000003u;             /* 4-bit monochrome, unsigned */
  for (int i = 0; i < 3; ++i) MDEC_DATA = k_mono[i];
}

static int mdec_case(void) {
  hw_u32 cpu[16];
  mdec_decode();
  for (int i = 0; i < 16; ++i) cpu[i] = MDEC_DATA;
  mdec_decode();
  for (int i = 0; i < 64; ++i) s_buffer[i] = 0xA5A5A5A5u;
  DMA_MADR(1) = (hw_u32)s_buffer;
  DMA_BCR(1) = 32u; /* one block of 32 words */
  DMA_CHCR(1) = CHCR_BUSY | CHCR_BLOCK;
  if (!HW_WAIT(!(DMA_CHCR(1) & CHCR_BUSY), POLL_TRIES)) return F_MDEC_BUSY;
  RESULTS[R_MDEC] = DMA_CHCR(1);
  RESULTS[R_MDEC + 1] = DMA_MADR(1) - ((hw_u32)s_buffer & 0xFFFFFFu);
  hw_u32 same = 0, after = 0;
  for (int i = 0; i < 16; ++i) same += s_buffer[i] == cpu[i];
  for (int i = 16; i < 64; ++i) after += s_buffer[i] != 0xA5A5A5A5u;
  RESULTS[R_MDEC + 2] = same;
  RESULTS[R_MDEC + 3] = after;
  return F_OK;
}

static int cd_case(void) {
  CD_INDEX = 0;
  CD_REG3 = 0x80u; /* want data: there is none */
  DMA_MADR(3) = (hw_u32)s_buffer;
  DMA_BCR(3) = 16u;
  DMA_CHCR(3) = CHCR_TRIGGER | CHCR_BUSY;
  if (!HW_WAIT(!(DMA_CHCR(3) & CHCR_BUSY), POLL_TRIES)) return F_CD_BUSY;
  RESULTS[R_CD] = DMA_CHCR(3);
  RESULTS[R_CD + 1] = DMA_MADR(3) - ((hw_u32)s_buffer & 0xFFFFFFu);
  CD_REG3 = 0;
  return F_OK;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  DMA_DPCR = DMA_ENABLE(1) | DMA_ENABLE(2) | DMA_ENABLE(3) | DMA_ENABLE(4) | DMA_ENABLE(5) | DMA_ENABLE(6);
  otc_cases();
  int r = gpu_cases();
  if (r == F_OK) r = spu_case();
  if (r == F_OK) r = list_case();
  if (r == F_OK) r = wrap_cases();
  if (r == F_OK) r = mdec_case();
  if (r == F_OK) r = cd_case();
  return r;
}
