/* A colour frame through the MDEC the way a movie player decodes one: both quantisation tables
   (luminance and colour different) and the scale table uploaded, then one command of four
   macroblocks fed by DMA channel 0 and drained by channel 1 in 32-word blocks, channel 1
   started first, at 24 bits (unsigned, signed) and 15 bits (bit 15 set, signed); once
   written and read by the CPU at 15 bits, the output read whenever the status shows some; and
   at 15 and 24 bits as a 32x32 frame in VRAM: channel 1 started once for each column of two
   macroblocks, each column loaded into VRAM as a 16-pixel-wide picture (24 halfwords at 24
   bits) once it is out.

   The macroblocks: one of a few known coefficients in each of its six blocks (each block
   shaped differently, so a block in the wrong place or a swapped table shows), one of extreme
   values that clamp and wrap, two of pseudo-random coefficients. The stream also holds end
   codes before a block, a block ending at scan position 63 without an end code and one ended
   by a run past 63.

   RESULTS: the R_ words below, then C_WORDS words per case. The host test reads the tables,
   the stream and each case's output from the addresses given there. main returns 0, or the
   F_ code of the first step that timed out. */
#include "psx_hw.h"

#define MDEC_DATA HW32(0x1F801820u)
#define MDEC_STAT HW32(0x1F801824u)
#define MDEC_CTRL HW32(0x1F801824u)
#define STAT_OUT_EMPTY 0x80000000u

enum { R_QUANT, R_SCALE, R_STREAM, R_STREAM_HALFWORDS, R_CASES = 4 };
enum { C_COMMAND, C_OUT, C_OUT_WORDS, C_STAT, C_CHCR0, C_CHCR1, C_WORDS };
enum { F_OK, F_DMA0_BUSY, F_DMA1_BUSY, F_CPU_OUT, F_GPU };

#define POLL_TRIES 200000
#define MACROBLOCKS 4
#define OUT_WORDS_24 (MACROBLOCKS * 192)
#define OUT_WORDS_15 (MACROBLOCKS * 128)
#define IN_WORDS_MAX 512
#define CASES 7
#define VRAM_X15 512
#define VRAM_X24 576

#define EOB 0xFE00u

/* Luminance bytes 0-63, then colour bytes 0-63, four a word. */
static hw_u32 s_quant[32];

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

/* The command word, then the stream two halfwords a word, padded with end codes to whole
   32-word blocks. */
static hw_u32 s_in[IN_WORDS_MAX];
static int s_len; /* halfwords of the stream */
static hw_u32 s_out[CASES][OUT_WORDS_24];
static hw_u32 s_rng = 0x2545F491u;

static int in_words(void) { return 1 + s_len / 2; }

static void put(hw_u32 h) {
  hw_u32* w = &s_in[1 + s_len / 2];
  if (s_len & 1)
    *w = (*w & 0xFFFFu) | (h & 0xFFFFu) << 16;
  else
    *w = h & 0xFFFFu;
  ++s_len;
}
static hw_u32 dc(hw_u32 q_scale, int v) { return q_scale << 10 | ((hw_u32)v & 0x3FFu); }
static hw_u32 ac(hw_u32 run, int v) { return run << 10 | ((hw_u32)v & 0x3FFu); }
static hw_u32 rnd(hw_u32 n) {
  s_rng = s_rng * 1103515245u + 12345u;
  return (s_rng >> 16) % n;
}

/* A block of a DC word and up to two AC pairs (run 0xFF: none), ended by an end code. */
static void block(hw_u32 q_scale, int d, hw_u32 run1, int v1, hw_u32 run2, int v2) {
  put(dc(q_scale, d));
  if (run1 != 0xFFu) put(ac(run1, v1));
  if (run2 != 0xFFu) put(ac(run2, v2));
  put(EOB);
}

/* Pseudo-random coefficients up to scan position 63 or a little short of it. */
static void random_block(int dc_only, int overshoot) {
  put(dc(1u + rnd(62), (int)rnd(1024) - 512)); /* never 0xFE00 */
  if (dc_only) {
    put(EOB);
    return;
  }
  hw_u32 k = 0;
  for (;;) {
    const hw_u32 run = rnd(4);
    if (k + run + 1 > 62) break;
    k += run + 1;
    put(ac(run, (int)rnd(1024) - 512));
  }
  if (overshoot)
    put(ac(63, 7)); /* a run past position 63 ends the block; no end code follows */
  else
    put(EOB);
}

static void build_stream(void) {
  s_len = 0;
  /* Macroblock 0: each block its own shape. */
  block(8, 40, 0, 20, 0, -15);        /* Cr: DC, horizontal and vertical frequency 1 */
  put(EOB);
  put(EOB);                           /* end codes before a DC word are skipped */
  block(8, -30, 3, 25, 0xFF, 0);      /* Cb: DC and scan position 4 */
  block(10, 100, 0, 60, 0xFF, 0);     /* Y1: a horizontal cosine */
  block(10, -50, 1, 60, 0xFF, 0);     /* Y2: a vertical cosine */
  block(10, 20, 3, -40, 0, 30);       /* Y3: positions 4 and 5 */
  put(dc(10, 0));                     /* Y4: position 63 alone, no end code after it */
  put(ac(62, 50));
  put(EOB);                           /* skipped before the next block's DC word */
  /* Macroblock 1: values that clamp and wrap. */
  block(63, 400, 0, 500, 0xFF, 0);    /* Cr: red term beyond the luminance range */
  block(63, -400, 0, -500, 0xFF, 0);  /* Cb */
  block(63, 300, 0, 511, 0, -512);    /* Y1 */
  block(63, -300, 1, -512, 0xFF, 0);  /* Y2 */
  block(1, 511, 0xFF, 0, 0xFF, 0);    /* Y3: DC only, the largest */
  block(1, -512, 0xFF, 0, 0xFF, 0);   /* Y4: DC only, the smallest */
  /* Macroblock 2: pseudo-random, Cb DC only. Macroblock 3: pseudo-random, Y4 ended by a run
     past 63. */
  for (int i = 0; i < 12; ++i) random_block(i == 1, i == 11);
  /* Whole 32-word blocks for channel 0, the command word included. */
  if (s_len & 1) put(EOB);
  while ((in_words() & 31) != 0) {
    put(EOB);
    put(EOB);
  }
}

static void upload_tables(void) {
  for (int i = 0; i < 64; ++i) {
    const hw_u32 luma = 2u + (hw_u32)(i * 5 % 13);
    const hw_u32 chroma = i == 10 ? 0u : 3u + (hw_u32)(i * 7 % 11); /* one step of 0 */
    s_quant[i / 4] |= luma << (8 * (i % 4));
    s_quant[16 + i / 4] |= chroma << (8 * (i % 4));
  }
  MDEC_DATA = 0x40000001u;
  for (int i = 0; i < 32; ++i) MDEC_DATA = s_quant[i];
  MDEC_DATA = 0x60000000u;
  for (int i = 0; i < 32; ++i) MDEC_DATA = k_scale[i];
}

static void reset_and_enable(void) {
  MDEC_CTRL = 0x80000000u;
  MDEC_CTRL = 0x60000000u; /* both DMA requests */
}

static void record(int c, hw_u32 command, int out_words) {
  volatile hw_u32* r = RESULTS + R_CASES + C_WORDS * c;
  r[C_COMMAND] = command;
  r[C_OUT] = (hw_u32)s_out[c];
  r[C_OUT_WORDS] = (hw_u32)out_words;
  r[C_STAT] = MDEC_STAT;
  r[C_CHCR0] = DMA_CHCR(0);
  r[C_CHCR1] = DMA_CHCR(1);
}

static int dma_case(int c, hw_u32 command, int out_words) {
  reset_and_enable();
  for (int i = 0; i < out_words; ++i) s_out[c][i] = 0xDEADBEEFu;
  s_in[0] = command | (hw_u32)(in_words() - 1);
  DMA_MADR(1) = (hw_u32)s_out[c];
  DMA_BCR(1) = (hw_u32)(out_words / 32) << 16 | 32u;
  DMA_CHCR(1) = CHCR_BUSY | CHCR_BLOCK;
  DMA_MADR(0) = (hw_u32)s_in;
  DMA_BCR(0) = (hw_u32)(in_words() / 32) << 16 | 32u;
  DMA_CHCR(0) = CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(1) & CHCR_BUSY), POLL_TRIES)) return F_DMA1_BUSY;
  if (!HW_WAIT(!(DMA_CHCR(0) & CHCR_BUSY), POLL_TRIES)) return F_DMA0_BUSY;
  record(c, s_in[0], out_words);
  return F_OK;
}

/* Written and read by the CPU: the output taken whenever the status shows some. */
static int cpu_case(int c, hw_u32 command, int out_words) {
  reset_and_enable();
  s_in[0] = command | (hw_u32)(in_words() - 1);
  int got = 0;
  for (int i = 0; i < in_words(); ++i) {
    MDEC_DATA = s_in[i];
    while (got < out_words && !(MDEC_STAT & STAT_OUT_EMPTY)) s_out[c][got++] = MDEC_DATA;
  }
  if (got != out_words) return F_CPU_OUT;
  record(c, s_in[0], out_words);
  return F_OK;
}

static int gp0(hw_u32 w) {
  if (!HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, POLL_TRIES)) return 0;
  GPU_GP0 = w;
  return 1;
}

/* The frame as a movie player shows it: columns of two macroblocks, each loaded into VRAM at
   (x + column * width, 0) once channel 1 has brought it out. */
static int frame_case(int c, hw_u32 command, int column_words, hw_u32 x, hw_u32 width) {
  reset_and_enable();
  s_in[0] = command | (hw_u32)(in_words() - 1);
  for (int col = 0; col < 2; ++col) {
    hw_u32* out = &s_out[c][col * column_words];
    DMA_MADR(1) = (hw_u32)out;
    DMA_BCR(1) = (hw_u32)(column_words / 32) << 16 | 32u;
    DMA_CHCR(1) = CHCR_BUSY | CHCR_BLOCK;
    if (col == 0) {
      DMA_MADR(0) = (hw_u32)s_in;
      DMA_BCR(0) = (hw_u32)(in_words() / 32) << 16 | 32u;
      DMA_CHCR(0) = CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM;
    }
    if (!HW_WAIT(!(DMA_CHCR(1) & CHCR_BUSY), POLL_TRIES)) return F_DMA1_BUSY;
    if (!gp0(0xA0000000u) || !gp0(x + (hw_u32)col * width) || !gp0(32u << 16 | width)) return F_GPU;
    for (int i = 0; i < column_words; ++i) GPU_GP0 = out[i];
  }
  if (!HW_WAIT(!(DMA_CHCR(0) & CHCR_BUSY), POLL_TRIES)) return F_DMA0_BUSY;
  record(c, s_in[0], 2 * column_words);
  return F_OK;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  DMA_DPCR = DMA_DPCR | DMA_ENABLE(0) | DMA_ENABLE(1);
  reset_and_enable();
  upload_tables();
  build_stream();
  RESULTS[R_QUANT] = (hw_u32)s_quant;
  RESULTS[R_SCALE] = (hw_u32)k_scale;
  RESULTS[R_STREAM] = (hw_u32)&s_in[1];
  RESULTS[R_STREAM_HALFWORDS] = (hw_u32)(2 * (in_words() - 1));

  int r;
  if ((r = dma_case(0, 0x30000000u, OUT_WORDS_24)) != F_OK) return r; /* 24-bit */
  if ((r = dma_case(1, 0x34000000u, OUT_WORDS_24)) != F_OK) return r; /* 24-bit signed */
  if ((r = dma_case(2, 0x3A000000u, OUT_WORDS_15)) != F_OK) return r; /* 15-bit, bit 15 */
  if ((r = dma_case(3, 0x3C000000u, OUT_WORDS_15)) != F_OK) return r; /* 15-bit signed */
  if ((r = cpu_case(4, 0x38000000u, OUT_WORDS_15)) != F_OK) return r; /* 15-bit by the CPU */
  if ((r = frame_case(5, 0x38000000u, OUT_WORDS_15 / 2, VRAM_X15, 16)) != F_OK) return r;
  if ((r = frame_case(6, 0x30000000u, OUT_WORDS_24 / 2, VRAM_X24, 24)) != F_OK) return r;
  reset_and_enable();
  return F_OK;
}
