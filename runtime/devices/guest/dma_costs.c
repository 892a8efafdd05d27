/* What DMA transfers cost the bus and the CPU, timed on root counter 2 at the system clock.

   - MDEC status read before and after control writes that do not reset it, with nothing sent
     before them.
   - A loop of 1,000 RAM loads and stores with no DMA, while channel 2 walks a node that links to
     itself, while it walks two nodes linking to each other, and again after the program stopped
     the channel.
   - CD-ROM transfers of 588 and 294 words with no sector to read (their words read the empty
     data FIFO at the drive region's access time), at the BIOS's access times for the drive.
   - MDEC-out transfers in sync mode 0 of 1 and 32 words with nothing decoded.

   Every observation goes into RESULTS; main returns 0, or the F_ code of the first step that
   timed out. */
#include "psx_hw.h"

enum {
  R_MDEC_STAT = 0,               /* before, after 0x12345678, after 0 */
  R_WORK = R_MDEC_STAT + 3,      /* no DMA, self link, two nodes, stopped */
  R_CD = R_WORK + 4,             /* 588 words, 294 words */
  R_MDEC_OUT = R_CD + 2,         /* 1 word, 32 words */
  R_END = R_MDEC_OUT + 2,
};

enum { F_OK, F_CD_BUSY, F_MDEC_BUSY };

#define POLL_TRIES 200000
#define MDEC_CTRL HW32(0x1F801824u)
#define CD_DELAY HW32(0x1F801018u)
#define COMMON_DELAY HW32(0x1F801020u)

static volatile hw_u32 s_sum;
static volatile hw_u32 s_buffer[600]; /* written by the DMA behind the compiler's back */
static volatile hw_u32 s_node[2];

/* The outside programs' work: a RAM word loaded, added to and stored back, 1,000 times. */
static hw_u32 time_work(void) {
  RC_MODE(2) = 0;
  s_sum = 0;
  for (hw_u32 i = 0; i < 1000; ++i) s_sum = s_sum + i;
  return RC_COUNT(2);
}

static void work_cases(void) {
  GPU_GP1 = 0x04000002u;
  RESULTS[R_WORK] = time_work();
  s_node[0] = (hw_u32)&s_node[0] & 0xFFFFFFu; /* no payload, links to itself */
  DMA_MADR(2) = (hw_u32)&s_node[0];
  DMA_BCR(2) = 0;
  DMA_CHCR(2) = CHCR_BUSY | CHCR_LIST | CHCR_FROM_RAM;
  RESULTS[R_WORK + 1] = time_work();
  DMA_CHCR(2) = 0;
  s_node[0] = (hw_u32)&s_node[1] & 0xFFFFFFu;
  s_node[1] = (hw_u32)&s_node[0] & 0xFFFFFFu;
  DMA_MADR(2) = (hw_u32)&s_node[0];
  DMA_CHCR(2) = CHCR_BUSY | CHCR_LIST | CHCR_FROM_RAM;
  RESULTS[R_WORK + 2] = time_work();
  DMA_CHCR(2) = 0;
  RESULTS[R_WORK + 3] = time_work();
}

/* Starts channel `ch` and polls it to the end; the counter's value goes to *out. */
static int time_transfer(volatile hw_u32* out, int ch, hw_u32 bcr, hw_u32 chcr) {
  DMA_MADR(ch) = (hw_u32)s_buffer;
  DMA_BCR(ch) = bcr;
  RC_MODE(2) = 0;
  DMA_CHCR(ch) = chcr;
  if (!HW_WAIT(!(DMA_CHCR(ch) & CHCR_BUSY), POLL_TRIES)) return 0;
  *out = RC_COUNT(2);
  return 1;
}

static int cd_cases(void) {
  static const hw_u32 k_words[2] = {588, 294};
  CD_DELAY = 0x00020843u; /* the BIOS's access times */
  COMMON_DELAY = 0x00031125u;
  CD_INDEX = 0;
  CD_REG3 = 0x80u; /* want data: there is none */
  for (int i = 0; i < 2; ++i)
    if (!time_transfer(RESULTS + R_CD + i, 3, k_words[i], CHCR_TRIGGER | CHCR_BUSY)) return F_CD_BUSY;
  CD_REG3 = 0;
  return F_OK;
}

static int mdec_out_cases(void) {
  static const hw_u32 k_words[2] = {1, 32};
  MDEC_CTRL = 0x80000000u; /* reset: nothing decoded */
  for (int i = 0; i < 2; ++i)
    if (!time_transfer(RESULTS + R_MDEC_OUT + i, 1, k_words[i], CHCR_TRIGGER | CHCR_BUSY)) return F_MDEC_BUSY;
  return F_OK;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  RESULTS[R_MDEC_STAT] = MDEC_CTRL;
  MDEC_CTRL = 0x12345678u;
  RESULTS[R_MDEC_STAT + 1] = MDEC_CTRL;
  MDEC_CTRL = 0;
  RESULTS[R_MDEC_STAT + 2] = MDEC_CTRL;
  DMA_DPCR = DMA_ENABLE(1) | DMA_ENABLE(2) | DMA_ENABLE(3);
  work_cases();
  int r = cd_cases();
  if (r == F_OK) r = mdec_out_cases();
  return r;
}
