/* A deterministic walk over the machine for the save-state tests: every round reads the root
   counters, GPUSTAT, the SPU envelope and I_STAT into a running digest, draws a rectangle and a
   triangle into VRAM in a colour taken from the digest, uploads a block to SPU RAM by DMA
   channel 4, writes the scratchpad, and multiplies and divides. A save taken between two rounds
   and loaded again must give the same digests as the run that went on.

   RESULTS: R_ROUNDS (rounds done), R_FINAL, then one digest per round from R_DIGEST; main returns 0, or the F_ code of
   the first step that timed out. */
#include "../../devices/guest/psx_hw.h"

enum { R_ROUNDS, R_FINAL, R_DIGEST };
enum { F_OK, F_SPU_MODE, F_SPU_DMA, F_GPU_READY };

#define ROUNDS 48
#define TRIES 200000

#define SPU_KON_LO SPU_REG(0x188)
#define SPU_MAIN_L SPU_REG(0x180)
#define SPU_MAIN_R SPU_REG(0x182)
#define SPU_TRANSFER_ADDR SPU_REG(0x1A6)
#define SPU_CTRL SPU_REG(0x1AA)
#define SPU_TRANSFER_CTRL SPU_REG(0x1AC)
#define SPU_STAT SPU_REG(0x1AE)
#define SCRATCH ((volatile hw_u32*)0x1F800000u)

static hw_u32 s_block[64];

/* A looping one-block sample: loop start and end + repeat on the same block. */
static void voice_setup(void) {
  SPU_CTRL = 0xC000u;
  SPU_MAIN_L = 0x3FFFu;
  SPU_MAIN_R = 0x3FFFu;
  SPU_VOICE(0, 0) = 0x3FFFu;
  SPU_VOICE(0, 1) = 0x3FFFu;
  SPU_VOICE(0, 2) = 0x1000u;
  SPU_VOICE(0, 3) = 0x1000u / 8u;
  SPU_VOICE(0, 4) = 0x00FFu;
  SPU_VOICE(0, 5) = 0x0000u;
}

static int spu_dma(hw_u32 address) {
  SPU_CTRL = 0xC000u;
  if (!HW_WAIT((SPU_STAT & 0x3Fu) == 0, TRIES)) return F_SPU_MODE;
  SPU_TRANSFER_CTRL = 0x0004u;
  SPU_TRANSFER_ADDR = (hw_u16)(address / 8u);
  SPU_CTRL = 0xC020u;
  if (!HW_WAIT((SPU_STAT & 0x3Fu) == 0x20u, TRIES)) return F_SPU_MODE;
  DMA_MADR(4) = (hw_u32)s_block;
  DMA_BCR(4) = (16u << 16) | 4u; /* 4 blocks of 16 words */
  DMA_CHCR(4) = CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(4) & CHCR_BUSY), TRIES)) return F_SPU_DMA;
  return F_OK;
}

static int draw(hw_u32 round, hw_u32 h) {
  if (!HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, TRIES)) return F_GPU_READY;
  const hw_u32 x = (round * 20u) & 1023u, y = (round * 9u) & 511u;
  GPU_GP0 = 0x02000000u | (h & 0xFFFFFFu); /* fill rectangle */
  GPU_GP0 = (y << 16) | (x & ~15u);
  GPU_GP0 = (8u << 16) | 32u;
  GPU_GP0 = 0x20000000u | ((h >> 8) & 0xFFFFFFu); /* flat triangle */
  GPU_GP0 = ((y + 20u) << 16) | x;
  GPU_GP0 = ((y + 20u) << 16) | (x + 30u);
  GPU_GP0 = ((y + 40u) << 16) | (x + 10u);
  return F_OK;
}

/* The host test runs to this function's entry to stop between two rounds. */
__attribute__((noinline)) void state_walk_round(hw_u32 round) { RESULTS[R_ROUNDS] = round; }

int main(void) {
  I_MASK = 0;
  GPU_GP1 = 0x00000000u;
  GPU_GP1 = 0x03000000u; /* display on */
  GPU_GP0 = 0xE1000400u; /* drawing to the display area allowed */
  GPU_GP0 = 0xE3000000u;
  GPU_GP0 = 0xE4000000u | (511u << 10) | 1023u;
  GPU_GP0 = 0xE5000000u;
  DMA_DPCR = DMA_DPCR | DMA_ENABLE(2) | DMA_ENABLE(4);
  RC_MODE(2) = RC_DIV8; /* free running at the system clock / 8 */
  RC_MODE(1) = RC_CLOCK_SRC;
  voice_setup();
  SPU_KON_LO = 1u;

  hw_u32 h = 0x811C9DC5u;
  for (hw_u32 round = 0; round < ROUNDS; ++round) {
    h = (h ^ RC_COUNT(0)) * 16777619u;
    h = (h ^ RC_COUNT(1)) * 16777619u;
    h = (h ^ RC_COUNT(2)) * 16777619u;
    h = (h ^ GPU_STAT) * 16777619u;
    h = (h ^ SPU_VOICE(0, 6)) * 16777619u;
    h = (h ^ I_STAT) * 16777619u;
    for (int i = 0; i < 64; ++i) s_block[i] = h + (hw_u32)i * 0x9E3779B9u;
    int r = spu_dma(0x2000u + (round & 7u) * 256u);
    if (r != F_OK) return r;
    r = draw(round, h);
    if (r != F_OK) return r;
    SCRATCH[round & 255u] = h;
    volatile hw_u32 q = h / (round + 3u);
    h ^= q * (round | 1u);
    for (volatile int spin = 0; spin < 200; ++spin) {
    }
    RESULTS[R_DIGEST + round] = h;
    state_walk_round(round + 1u);
  }
  RESULTS[R_FINAL] = h;
  return F_OK;
}
