/* Macroblocks decoded by the MDEC through its registers at 15-bit depth and copied to VRAM by
   GP0 transfers (one a block), shown on the display: a flat grey block, a first horizontal and a first
   vertical frequency in every luminance block, and a coloured block. */
#include "golden_hw.h"

#define MDEC_DATA HW32(0x1F801820u)
#define MDEC_CTRL HW32(0x1F801824u)
#define MDEC_OUT_EMPTY (1u << 31)
#define END 0xFE00u

/* The console's standard scale table: row u is the cosine of frequency u over the eight
   positions, scaled to 2^15 (row 0 by 1/sqrt(2)); two halfwords a word, row by row. */
static const hw_u32 k_scale[32] = {
  0x5A825A82u, 0x5A825A82u, 0x5A825A82u, 0x5A825A82u,
  0x6A6E7D8Au, 0x18F9471Du, 0xB8E3E707u, 0x82769592u,
  0x30FC7642u, 0x89BECF04u, 0xCF0489BEu, 0x764230FCu,
  0xE7076A6Eu, 0xB8E38276u, 0x7D8A471Du, 0x959218F9u,
  0xA57E5A82u, 0x5A82A57Eu, 0xA57E5A82u, 0x5A82A57Eu,
  0x8276471Du, 0x6A6E18F9u, 0xE7079592u, 0xB8E37D8Au,
  0x89BE30FCu, 0xCF047642u, 0x7642CF04u, 0x30FC89BEu,
  0xB8E318F9u, 0x82766A6Eu, 0x95927D8Au, 0xE707471Du,};

static hw_u16 s_stream[256];
static int s_len;
static hw_u32 s_pixels[128];

static void put(hw_u16 h) { s_stream[s_len++] = h; }
/* One block: q_scale 32 (the AC steps), its DC value, then one (run, value) pair. */
static void block(int dc, int run, int ac) {
  put((hw_u16)(32u << 10 | ((hw_u32)dc & 0x3FFu)));
  if (ac) put((hw_u16)((hw_u32)run << 10 | ((hw_u32)ac & 0x3FFu)));
  put(END);
}
/* Cr, Cb and the four luminance blocks of one macroblock. */
static void macroblock(int cr, int cb, int y, int run, int ac) {
  block(cr, 0, 0);
  block(cb, 0, 0);
  for (int i = 0; i < 4; ++i) block(y, run, ac);
}

static void send_params(const hw_u32* w, int n) {
  for (int i = 0; i < n; ++i) MDEC_DATA = w[i];
}

int main(void) {
  GPU_GP1 = 0;
  I_MASK = 0;
  display_on();
  clear_screen();

  MDEC_CTRL = 0x80000000u; /* reset */
  hw_u32 quant[32];
  for (int i = 0; i < 32; ++i) quant[i] = 0x02020202u; /* every step 2, both tables */
  MDEC_DATA = 0x40000001u;
  send_params(quant, 32);
  MDEC_DATA = 0x60000000u;
  send_params(k_scale, 32);

  /* grey; horizontal frequency 1 (scan position 1); vertical frequency 1 (scan position 2,
     reached by a run of 1); a red block. */
  const int mb[4][5] = {{0, 0, 200, 0, 0}, {0, 0, 0, 0, 100}, {0, 0, 0, 1, 100}, {300, -150, 0, 0, 0}};
  for (int m = 0; m < 4; ++m) {
    s_len = 0;
    macroblock(mb[m][0], mb[m][1], mb[m][2], mb[m][3], mb[m][4]);
    if (s_len & 1) put(END);
    MDEC_DATA = 0x38000000u | (hw_u32)(s_len / 2); /* decode to 15 bits */
    for (int i = 0; i < s_len; i += 2) MDEC_DATA = s_stream[i] | (hw_u32)s_stream[i + 1] << 16;
    for (int i = 0; i < 128; ++i) {
      if (!HW_WAIT(!(MDEC_CTRL & MDEC_OUT_EMPTY), GOLDEN_TRIES)) return 1 + m;
      s_pixels[i] = MDEC_DATA;
    }
    /* The console's data port gives 15-bit pixels one 8x8 block at a time, Y1 to Y4 (top
       left, top right, bottom left, bottom right), each block row by row. */
    for (int q = 0; q < 4; ++q) {
      const hw_u32 x = 16u * (hw_u32)m + 8u + 8u * (hw_u32)(q & 1), y = 8u + 8u * (hw_u32)(q >> 1);
      const hw_u32 upload[3] = {0xA0000000u, x | y << 16, 8u << 16 | 8u};
      gp0_send(upload, 3);
      gp0_data(s_pixels + 32 * q, 32);
    }
  }
  return wait_vblank() ? 0 : 9;
}
