/* The SPU driven as a sound driver does: a looping two-block sine (56 samples) uploaded through
   the data port FIFO and a manual-write transfer, a four-block one-shot sample uploaded by DMA
   channel 4, both voices keyed on, the envelope watched through the ADSR-volume register and
   ENDX read as the one-shot ends; after about 2,700 output frames (four wraps of root counter 2
   at the system clock / 8) voice 0 is keyed off and its release watched down to 0.

   Voice 0 plays at pitch 0x2000 (two samples per output frame: one period each 28 frames) at
   full volume; voice 1 plays silently (volume 0), so the output is voice 0 alone.
   RESULTS: the R_ indices below; main returns 0, or the F_ code of the first step that timed
   out. */
#include "psx_hw.h"

enum {
  R_FIFO_STAT, R_DMA_STAT, R_DMA_CHCR, R_DMA_MADR, R_ENDX_AFTER_KEY_ON, R_ENV_POLLS, R_ENV_TOP,
  R_ENDX_AT_END, R_ENV1_AT_END, R_ENV1_STOPPED, R_WRAPS, R_ENV_RELEASING, R_RELEASE_POLLS, R_ENV_AFTER_RELEASE,
  R_ENDX_FINAL, R_ADSR_LO, R_ADSR_HI, R_ONE_SHOT_ADDRESS,
};

enum { F_OK, F_FIFO_TIMEOUT, F_DMA_MODE_TIMEOUT, F_DMA_BUSY, F_ATTACK_TIMEOUT, F_END_TIMEOUT, F_STOP_TIMEOUT, F_WRAP_TIMEOUT,
       F_RELEASE_START_TIMEOUT, F_RELEASE_TIMEOUT };

/* Registers (offsets from 0x1F801C00). */
#define V_VOL_L 0
#define V_VOL_R 1
#define V_PITCH 2
#define V_START 3
#define V_ADSR_LO 4
#define V_ADSR_HI 5
#define V_ENV 6
#define SPU_MAIN_L SPU_REG(0x180)
#define SPU_MAIN_R SPU_REG(0x182)
#define SPU_KON_LO SPU_REG(0x188)
#define SPU_KOFF_LO SPU_REG(0x18C)
#define SPU_ENDX_LO SPU_REG(0x19C)
#define SPU_TRANSFER_ADDR SPU_REG(0x1A6)
#define SPU_FIFO SPU_REG(0x1A8)
#define SPU_CTRL SPU_REG(0x1AA)
#define SPU_TRANSFER_CTRL SPU_REG(0x1AC)
#define SPU_STAT SPU_REG(0x1AE)

#define CTRL_ON 0xC000u /* enabled, unmuted */
#define CTRL_MANUAL_WRITE 0x0010u
#define CTRL_DMA_WRITE 0x0020u
#define STAT_BUSY 0x0400u

#define SINE_ADDR 0x1000u
#define ONE_SHOT_ADDR 0x2000u
#define TRIES 200000

/* Shift 0, filter 0; loop start on the first block, end + repeat on the second. */
static const hw_u8 k_sine[32] = {
    0x00, 0x04, 0x10, 0x32, 0x43, 0x55, 0x66, 0x76, 0x77, 0x77, 0x67, 0x66, 0x55, 0x34, 0x23, 0x01,
    0x00, 0x03, 0xF0, 0xDE, 0xCD, 0xBB, 0xAA, 0x9A, 0x99, 0x99, 0xA9, 0xAA, 0xBB, 0xDC, 0xED, 0x0F,
};

static hw_u32 s_one_shot[16];

static int wait_mode_applied(hw_u16 ctrl) {
  return HW_WAIT((SPU_STAT & 0x3Fu) == (ctrl & 0x3Fu) && !(SPU_STAT & STAT_BUSY), TRIES);
}

static int upload_sine(void) {
  SPU_CTRL = CTRL_ON;
  SPU_TRANSFER_ADDR = SINE_ADDR >> 3;
  for (int i = 0; i < 32; i += 2) SPU_FIFO = (hw_u16)(k_sine[i] | k_sine[i + 1] << 8);
  SPU_CTRL = CTRL_ON | CTRL_MANUAL_WRITE;
  if (!wait_mode_applied(CTRL_ON | CTRL_MANUAL_WRITE)) return F_FIFO_TIMEOUT;
  RESULTS[R_FIFO_STAT] = SPU_STAT;
  SPU_CTRL = CTRL_ON;
  return F_OK;
}

static int upload_one_shot(void) {
  /* Four blocks of flat nibbles 1, 2, 3, 4; the last one ends the sample. */
  hw_u8* b = (hw_u8*)s_one_shot;
  for (int blk = 0; blk < 4; ++blk) {
    b[blk * 16] = 0x00;
    b[blk * 16 + 1] = blk == 3 ? 0x01 : 0x00;
    for (int i = 2; i < 16; ++i) b[blk * 16 + i] = (hw_u8)((blk + 1) * 0x11);
  }
  SPU_CTRL = CTRL_ON;
  SPU_TRANSFER_CTRL = 0x0004; /* normal transfer */
  SPU_TRANSFER_ADDR = ONE_SHOT_ADDR >> 3;
  SPU_CTRL = CTRL_ON | CTRL_DMA_WRITE;
  if (!wait_mode_applied(CTRL_ON | CTRL_DMA_WRITE)) return F_DMA_MODE_TIMEOUT;
  RESULTS[R_DMA_STAT] = SPU_STAT;
  DMA_MADR(4) = (hw_u32)s_one_shot;
  DMA_BCR(4) = (1u << 16) | 16u;
  DMA_CHCR(4) = CHCR_BUSY | CHCR_BLOCK | CHCR_FROM_RAM;
  if (!HW_WAIT(!(DMA_CHCR(4) & CHCR_BUSY), TRIES)) return F_DMA_BUSY;
  RESULTS[R_DMA_CHCR] = DMA_CHCR(4);
  RESULTS[R_DMA_MADR] = DMA_MADR(4);
  SPU_CTRL = CTRL_ON;
  return F_OK;
}

static void set_voice(int v, hw_u16 volume, hw_u16 pitch, hw_u32 address) {
  SPU_VOICE(v, V_VOL_L) = volume;
  SPU_VOICE(v, V_VOL_R) = volume;
  SPU_VOICE(v, V_PITCH) = pitch;
  SPU_VOICE(v, V_START) = (hw_u16)(address >> 3);
  SPU_VOICE(v, V_ADSR_LO) = 0x00FF; /* fastest attack, sustain level at the top */
  SPU_VOICE(v, V_ADSR_HI) = 0x0004; /* sustain held, linear release of shift 4 */
}

static int play(void) {
  SPU_MAIN_L = 0x3FFF;
  SPU_MAIN_R = 0x3FFF;
  set_voice(0, 0x3FFF, 0x2000, SINE_ADDR);
  set_voice(1, 0x0000, 0x1000, ONE_SHOT_ADDR);
  SPU_KON_LO = 0x0003;
  RESULTS[R_ENDX_AFTER_KEY_ON] = SPU_ENDX_LO;

  hw_u32 polls = 0;
  while (SPU_VOICE(0, V_ENV) != 0x7FFF)
    if (++polls > TRIES) return F_ATTACK_TIMEOUT;
  RESULTS[R_ENV_POLLS] = polls;
  RESULTS[R_ENV_TOP] = SPU_VOICE(0, V_ENV);

  /* Voice 1 plays 4 x 28 samples, one a frame. Its flag latches as the last block is decoded;
     the voice stops when it needs the block after it. */
  if (!HW_WAIT(SPU_ENDX_LO & 2u, TRIES)) return F_END_TIMEOUT;
  RESULTS[R_ENDX_AT_END] = SPU_ENDX_LO;
  RESULTS[R_ENV1_AT_END] = SPU_VOICE(1, V_ENV);
  if (!HW_WAIT(SPU_VOICE(1, V_ENV) == 0, TRIES)) return F_STOP_TIMEOUT;
  RESULTS[R_ENV1_STOPPED] = 1;

  /* Let voice 0 play on: four wraps of counter 2, the SPU read meanwhile. */
  RC_MODE(2) = RC_DIV8;
  hw_u32 wraps = 0;
  for (hw_u32 tries = 0; wraps < 4; ++tries) {
    if (tries > 4 * TRIES) return F_WRAP_TIMEOUT;
    if (RC_MODE(2) & RC_REACHED_WRAP) ++wraps;
    (void)SPU_VOICE(0, V_ENV);
  }
  RESULTS[R_WRAPS] = wraps;

  SPU_KOFF_LO = 0x0001;
  hw_u16 env = 0;
  if (!HW_WAIT((env = SPU_VOICE(0, V_ENV)) != 0x7FFF, TRIES)) return F_RELEASE_START_TIMEOUT;
  RESULTS[R_ENV_RELEASING] = env;
  polls = 0;
  while ((env = SPU_VOICE(0, V_ENV)) != 0)
    if (++polls > TRIES) return F_RELEASE_TIMEOUT;
  RESULTS[R_RELEASE_POLLS] = polls;
  RESULTS[R_ENV_AFTER_RELEASE] = env;
  RESULTS[R_ENDX_FINAL] = SPU_ENDX_LO;
  RESULTS[R_ADSR_LO] = SPU_VOICE(0, V_ADSR_LO);
  RESULTS[R_ADSR_HI] = SPU_VOICE(0, V_ADSR_HI);
  return F_OK;
}

int main(void) {
  RESULTS[R_ONE_SHOT_ADDRESS] = (hw_u32)s_one_shot;
  I_MASK = 0;
  DMA_DPCR = DMA_DPCR | DMA_ENABLE(4);
  SPU_CTRL = 0;
  int r = upload_sine();
  if (r == F_OK) r = upload_one_shot();
  if (r == F_OK) r = play();
  return r;
}
