/* The MDEC driven through its two ports as a program for the console drives it: each command
   (table uploads, decodes into 15-, 24-, 8- and 4-bit output, a command without function) is
   written word by word by the CPU with the status register read after every word, the output
   read back with the status read along the way, resets in the middle of a command and with
   output waiting; then decodes fed by DMA channel 0 and drained by channel 1, started in either
   order or after polling the status for the data-out request.

   RESULTS: the scalar R_ words below, and from LOG on the status words in the order the cases
   run; CASE_LEN[i] is how many status words case i logged. main returns 0, or the F_ code of
   the first step that timed out. */
#include "psx_hw.h"

#define MDEC_DATA HW32(0x1F801820u)
#define MDEC_STAT HW32(0x1F801824u)
#define MDEC_CTRL HW32(0x1F801824u)
#define CTRL_RESET 0x80000000u
#define CTRL_ENABLE_IN 0x40000000u
#define CTRL_ENABLE_OUT 0x20000000u
#define STAT_OUT_EMPTY 0x80000000u
#define STAT_OUT_REQUEST 0x08000000u

enum {
  R_CPU_WORD0,      /* first output word of the flat macroblock read by the CPU */
  R_CPU_SAME,       /* how many of its 128 words equal the first */
  R_DMA_FIRST = 4,  /* per DMA case: D_WORDS words (below) */
};
/* per DMA case: output words equal to the CPU's, both CHCRs, channel 1's MADR past the output
   buffer's start, the status, the polls for the data-out request */
enum { D_SAME, D_CHCR0, D_CHCR1, D_MADR1, D_STAT, D_POLLS, D_WORDS };
#define CASE_LEN (RESULTS + 48)
#define LOG (RESULTS + 64)

enum { F_OK, F_DMA0_BUSY, F_DMA1_BUSY, F_NO_OUT_REQUEST, F_OUT_EMPTY };

#define POLL_TRIES 100000

static int s_log;
static int s_case;

static void log_status(void) { LOG[s_log++] = MDEC_STAT; }
static void end_case(int first) { CASE_LEN[s_case++] = (hw_u32)(s_log - first); }

/* Every quantisation step 2. */
static const hw_u32 k_quant[16] = {
  0x02020202u, 0x02020202u, 0x02020202u, 0x02020202u, 0x02020202u, 0x02020202u,
  0x02020202u, 0x02020202u, 0x02020202u, 0x02020202u, 0x02020202u, 0x02020202u,
  0x02020202u, 0x02020202u, 0x02020202u, 0x02020202u,
};

/* The standard scale table: row u the cosine of frequency u over the eight positions, scaled
   to 2^15 (row 0 by 1/sqrt(2)); two halfwords a word, row by row. */
static const hw_u32 k_scale[32] = {
  0x5A825A82u, 0x5A825A82u, 0x5A825A82u, 0x5A825A82u,
  0x6A6E7D8Au, 0x18F9471Du, 0xB8E3E707u, 0x82769592u,
  0x30FC7642u, 0x89BECF04u, 0xCF0489BEu, 0x764230FCu,
  0xE7076A6Eu, 0xB8E38276u, 0x7D8A471Du, 0x959218F9u,
  0xA57E5A82u, 0x5A82A57Eu, 0xA57E5A82u, 0x5A82A57Eu,
  0x8276471Du, 0x6A6E18F9u, 0xE7079592u, 0xB8E37D8Au,
  0x89BE30FCu, 0xCF047642u, 0x7642CF04u, 0x30FC89BEu,
  0xB8E318F9u, 0x82766A6Eu, 0x95927D8Au, 0xE707471Du,
};

#define Q32 (32u << 10) /* quantisation scale 32 in a DC word */
#define DC(v) (Q32 | ((hw_u32)(v) & 0x3FFu))
#define AC(run, v) (((hw_u32)(run) << 10) | ((hw_u32)(v) & 0x3FFu))
#define EOB 0xFE00u
#define PAIR(lo, hi) ((hw_u32)(lo) | (hw_u32)(hi) << 16)

/* A colour macroblock of three halfwords a block (DC, one AC, end): the blocks end in words
   1, 2, 4, 5, 7 and 8. */
static const hw_u32 k_macroblock[9] = {
  PAIR(DC(30), AC(0, 50)), PAIR(EOB, DC(-20)),    /* Cr, then Cb's DC */
  PAIR(AC(1, 30), EOB),                           /* Cb ends */
  PAIR(DC(40), AC(0, 100)), PAIR(EOB, DC(40)),    /* Y1 ends, Y2 begins */
  PAIR(AC(2, -60), EOB),                          /* Y2 ends */
  PAIR(DC(-40), AC(0, 80)), PAIR(EOB, DC(10)),    /* Y3 ends, Y4 begins */
  PAIR(AC(4, 20), EOB),                           /* Y4 ends */
};

/* Two monochrome blocks of three halfwords: the first ends in word 1. */
static const hw_u32 k_mono[3] = {
  PAIR(DC(60), AC(0, 90)), PAIR(EOB, DC(-30)), PAIR(AC(1, 40), EOB),
};

/* A flat macroblock (DC words only): every output pixel alike, so the order the words come
   out in does not matter. Its 15-bit decode command first, for DMA channel 0. */
static hw_u32 s_flat_in[13] = {
  0x38000006u,
  PAIR(DC(30), EOB), PAIR(DC(-20), EOB), PAIR(DC(40), EOB),
  PAIR(DC(40), EOB), PAIR(DC(40), EOB), PAIR(DC(40), EOB),
};
static hw_u32 s_out[256];

/* The command word, then each parameter word, the status read after every one. */
static void send_logged(hw_u32 command, const hw_u32* words, int n) {
  MDEC_DATA = command;
  log_status();
  for (int i = 0; i < n; ++i) {
    MDEC_DATA = words[i];
    log_status();
  }
}

/* Reads `n` output words, the status read before the first and after every `every`. */
static void read_logged(int n, int every) {
  log_status();
  for (int i = 0; i < n; ++i) {
    (void)MDEC_DATA;
    if ((i + 1) % every == 0) log_status();
  }
}

static void reset_and_enable(void) {
  MDEC_CTRL = CTRL_RESET;
  MDEC_CTRL = CTRL_ENABLE_IN | CTRL_ENABLE_OUT;
}

static void cpu_cases(void) {
  int first = s_log;
  /* Reset, then both requests enabled. */
  MDEC_CTRL = CTRL_RESET;
  log_status();
  MDEC_CTRL = CTRL_ENABLE_IN | CTRL_ENABLE_OUT;
  log_status();
  end_case(first);

  first = s_log; /* no function: its bits 25-28 and 0-15 show, nothing else happens */
  MDEC_DATA = 0x1E00ABCDu;
  log_status();
  end_case(first);

  first = s_log; /* both quantisation tables */
  send_logged(0x40000001u, k_quant, 16);
  for (int i = 0; i < 16; ++i) {
    MDEC_DATA = k_quant[i];
    log_status();
  }
  end_case(first);

  first = s_log; /* the luminance table alone, format bits set in the command */
  send_logged(0x5E000000u, k_quant, 16);
  end_case(first);

  first = s_log; /* the scale table */
  send_logged(0x60000000u, k_scale, 32);
  end_case(first);

  first = s_log; /* 15-bit colour with bit 15 set */
  send_logged(0x3A000009u, k_macroblock, 9);
  read_logged(128, 16);
  end_case(first);

  first = s_log; /* 24-bit colour, signed */
  send_logged(0x34000009u, k_macroblock, 9);
  read_logged(192, 24);
  end_case(first);

  first = s_log; /* 8-bit monochrome, two blocks */
  send_logged(0x28000003u, k_mono, 3);
  read_logged(32, 8);
  end_case(first);

  first = s_log; /* 4-bit monochrome, signed, two blocks */
  send_logged(0x24000003u, k_mono, 3);
  read_logged(16, 4);
  end_case(first);

  first = s_log; /* a reset in the middle of a command's parameters */
  send_logged(0x38000009u, k_macroblock, 2);
  MDEC_CTRL = CTRL_RESET;
  log_status();
  MDEC_CTRL = CTRL_ENABLE_IN | CTRL_ENABLE_OUT;
  end_case(first);

  first = s_log; /* a reset with output waiting */
  send_logged(0x38000009u, k_macroblock, 9);
  MDEC_CTRL = CTRL_RESET;
  log_status();
  MDEC_CTRL = CTRL_ENABLE_IN | CTRL_ENABLE_OUT;
  end_case(first);
}

static void start_in(hw_u32 words) {
  DMA_MADR(0) = (hw_u32)s_flat_in;
  DMA_BCR(0) = (1u << 16) | words;
  DMA_CHCR(0) = CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM;
}

static void start_out(hw_u32 at, hw_u32 blocks) {
  DMA_MADR(1) = (hw_u32)&s_out[at];
  DMA_BCR(1) = (blocks << 16) | 32u;
  DMA_CHCR(1) = CHCR_BUSY | CHCR_BLOCK;
}

static int wait_channel(int ch) {
  if (!HW_WAIT(!(DMA_CHCR(ch) & CHCR_BUSY), POLL_TRIES)) return ch ? F_DMA1_BUSY : F_DMA0_BUSY;
  return F_OK;
}

static void record_dma(int c, hw_u32 polls, int words) {
  volatile hw_u32* r = RESULTS + R_DMA_FIRST + D_WORDS * c;
  hw_u32 same = 0;
  for (int i = 0; i < words; ++i) same += s_out[i] == RESULTS[R_CPU_WORD0];
  r[D_SAME] = same;
  r[D_CHCR0] = DMA_CHCR(0);
  r[D_CHCR1] = DMA_CHCR(1);
  r[D_MADR1] = DMA_MADR(1) - ((hw_u32)s_out & 0x00FFFFFFu);
  r[D_STAT] = MDEC_STAT;
  r[D_POLLS] = polls;
}

static void clear_out(void) {
  for (int i = 0; i < 256; ++i) s_out[i] = 0xDEADBEEFu;
}

static int dma_cases(void) {
  DMA_DPCR = DMA_DPCR | DMA_ENABLE(0) | DMA_ENABLE(1);

  /* The flat macroblock read by the CPU: what each DMA case must deliver. */
  reset_and_enable();
  for (int i = 0; i < 7; ++i) MDEC_DATA = s_flat_in[i];
  hw_u32 same = 0;
  for (int i = 0; i < 128; ++i) {
    const hw_u32 w = MDEC_DATA;
    if (i == 0) RESULTS[R_CPU_WORD0] = w;
    same += w == RESULTS[R_CPU_WORD0];
  }
  RESULTS[R_CPU_SAME] = same;

  int r;
  /* Channel 1 first, then channel 0. */
  reset_and_enable();
  clear_out();
  start_out(0, 4);
  start_in(7);
  if ((r = wait_channel(1)) != F_OK || (r = wait_channel(0)) != F_OK) return r;
  record_dma(0, 0, 128);

  /* Channel 0 first, then channel 1. */
  reset_and_enable();
  clear_out();
  start_in(7);
  start_out(0, 4);
  if ((r = wait_channel(1)) != F_OK || (r = wait_channel(0)) != F_OK) return r;
  record_dma(1, 0, 128);

  /* Channel 0, then the status polled for the data-out request before channel 1 starts. */
  reset_and_enable();
  clear_out();
  start_in(7);
  hw_u32 polls = 0;
  while (!(MDEC_STAT & STAT_OUT_REQUEST))
    if (++polls > POLL_TRIES) return F_NO_OUT_REQUEST;
  start_out(0, 4);
  if ((r = wait_channel(1)) != F_OK || (r = wait_channel(0)) != F_OK) return r;
  record_dma(2, polls, 128);

  /* Two macroblocks in one command: channel 1 first for both. */
  for (int i = 1; i < 7; ++i) s_flat_in[i + 6] = s_flat_in[i];
  s_flat_in[0] = 0x3800000Cu;
  reset_and_enable();
  clear_out();
  start_out(0, 8);
  start_in(13);
  if ((r = wait_channel(1)) != F_OK || (r = wait_channel(0)) != F_OK) return r;
  record_dma(3, 0, 256);

  /* Two macroblocks in one command, channel 1 started for one macroblock at a time while
     channel 0 is still running. */
  reset_and_enable();
  clear_out();
  start_in(13);
  start_out(0, 4);
  if ((r = wait_channel(1)) != F_OK) return r;
  start_out(128, 4);
  if ((r = wait_channel(1)) != F_OK || (r = wait_channel(0)) != F_OK) return r;
  record_dma(4, 0, 256);

  /* A command owing more words than channel 0 sends: the macroblock that did arrive is
     decoded and read all the same, and the command still waits for the rest. */
  s_flat_in[0] = 0x38000100u;
  reset_and_enable();
  clear_out();
  start_out(0, 4);
  start_in(7);
  if ((r = wait_channel(1)) != F_OK || (r = wait_channel(0)) != F_OK) return r;
  record_dma(5, 0, 128);
  s_flat_in[0] = 0x38000006u;
  reset_and_enable();
  return F_OK;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  cpu_cases();
  return dma_cases();
}
