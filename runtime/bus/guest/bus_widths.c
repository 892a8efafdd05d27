/* Store and load widths at the I/O ports. Each case stores one CPU register with SB, SH or SW
   at a byte offset inside a register word (the CPU register holding a value of the case's
   choice in all 32 bits), then reads the register back as a word, as both halfwords and as all
   four bytes. The expansion regions are read the same way with nothing attached.

   Case k's reads go into RESULTS[8 * k + slot] (the S_ slots below); main returns 0, or F_IRQ
   when the root counters did not raise their interrupts. The table of cases is repeated by the
   host test (bus_widths_guest_test.cpp), which holds the values the console reads back. */
#include "../../devices/guest/psx_hw.h"

enum { S_WORD, S_HALF0, S_HALF2, S_BYTE0, S_BYTE1, S_BYTE2, S_BYTE3, S_SLOTS = 8 };
enum { F_OK, F_IRQ };

/* What a case reads back: all seven loads, the byte at offset 0 only (the CD-ROM's index
   register: its other bytes pop FIFOs), the halfword at offset 0 only (a 16-bit SPU port), or
   the word, halfword and byte at offset 0 (the CD-ROM's index register at every width), or
   the halfwords and bytes without the word (two 16-bit registers side by side). */
enum { R_ALL, R_BYTE0, R_HALF0, R_AT0, R_HALVES };
/* Set-up before the store: a word stored at `pre_at`, or the three root counters' interrupts
   raised in the interrupt status. */
enum { P_NONE, P_WORD, P_TIMER_IRQS };

typedef struct {
  hw_u32 at;      /* register word stored to (physical) */
  hw_u32 read_at; /* register word read back (physical) */
  hw_u8 width;    /* 1, 2 or 4; 0 reads only */
  hw_u8 offset;   /* byte offset of the store inside the word */
  hw_u8 reads;
  hw_u8 prep;
  hw_u32 value;   /* the whole CPU register stored */
  hw_u32 pre_at;
  hw_u32 pre_value;
} Case;

#define MEM_EXP3_DELAY 0x1F80100Cu
#define RAM_SIZE 0x1F801060u
#define ISTAT 0x1F801070u
#define IMASK 0x1F801074u
#define MADR4 0x1F8010C0u
#define BCR4 0x1F8010C4u
#define CHCR4 0x1F8010C8u
#define DPCR 0x1F8010F0u
#define DICR 0x1F8010F4u
#define RC1_TARGET 0x1F801118u
#define RC2_COUNT 0x1F801120u
#define RC2_MODE 0x1F801124u
#define RC2_TARGET 0x1F801128u
#define CDROM_INDEX 0x1F801800u
#define GP0 0x1F801810u
#define GP1 0x1F801814u
#define MDEC0 0x1F801820u
#define MDEC1 0x1F801824u
#define SPU_MAIN_VOL_L 0x1F801D80u
#define SPU_VOICE0_ADSR 0x1F801C08u
#define JOY_MODE 0x1F801048u
#define SIO1_MODE 0x1F801058u

/* The order is the host test's. */
static const Case k_cases[] = {
    /* memory control, RAM size */
    {MEM_EXP3_DELAY, MEM_EXP3_DELAY, 1, 0, R_ALL, P_WORD, 0x0013243Fu, MEM_EXP3_DELAY, 0x00003022u},
    {MEM_EXP3_DELAY, MEM_EXP3_DELAY, 1, 2, R_ALL, P_WORD, 0x00000013u, MEM_EXP3_DELAY, 0x0013243Fu},
    {MEM_EXP3_DELAY, MEM_EXP3_DELAY, 2, 2, R_ALL, P_WORD, 0xABCD0013u, MEM_EXP3_DELAY, 0x0013243Fu},
    {MEM_EXP3_DELAY, MEM_EXP3_DELAY, 1, 1, R_ALL, P_WORD, 0x00000030u, MEM_EXP3_DELAY, 0x00003022u},
    {RAM_SIZE, RAM_SIZE, 1, 0, R_ALL, P_WORD, 0x00000B88u, RAM_SIZE, 0x00000888u},
    {RAM_SIZE, RAM_SIZE, 2, 0, R_ALL, P_WORD, 0x00000B88u, RAM_SIZE, 0x00000888u},
    /* interrupt mask and status */
    {IMASK, IMASK, 1, 1, R_ALL, P_WORD, 0x00000005u, IMASK, 0x0FFu},
    {IMASK, IMASK, 2, 2, R_ALL, P_WORD, 0x00000300u, IMASK, 0x7FFu},
    {IMASK, IMASK, 1, 0, R_ALL, P_WORD, 0x00000701u, IMASK, 0},
    {ISTAT, ISTAT, 1, 1, R_ALL, P_TIMER_IRQS, 0x000000FFu, 0, 0},
    {ISTAT, ISTAT, 2, 2, R_ALL, P_TIMER_IRQS, 0x0000FFFFu, 0, 0},
    {ISTAT, ISTAT, 1, 0, R_ALL, P_TIMER_IRQS, 0xFFFFFFAFu, 0, 0},
    {ISTAT, ISTAT, 4, 0, R_ALL, P_TIMER_IRQS, 0xFFFFFFBFu, 0, 0},
    /* DMA: channel 4's registers (no transfer starts), the controller's two */
    {MADR4, MADR4, 1, 0, R_ALL, P_WORD, 0x12345678u, MADR4, 0},
    {MADR4, MADR4, 1, 1, R_ALL, P_WORD, 0x00345678u, MADR4, 0},
    {MADR4, MADR4, 2, 2, R_ALL, P_WORD, 0x000000ABu, MADR4, 0x00FFFFFFu},
    {BCR4, BCR4, 2, 2, R_ALL, P_WORD, 0x00001234u, BCR4, 0x0000FFFFu},
    {BCR4, BCR4, 1, 3, R_ALL, P_WORD, 0x00000089u, BCR4, 0x00FFFFFFu},
    {CHCR4, CHCR4, 1, 1, R_ALL, P_WORD, 0x00000002u, CHCR4, 0x00000001u},
    {DPCR, DPCR, 1, 3, R_ALL, P_WORD, 0x00000007u, DPCR, 0x00654321u},
    {DICR, DICR, 1, 2, R_ALL, P_WORD, 0x00000080u, DICR, 0x0000003Fu},
    {DICR, DICR, 2, 0, R_ALL, P_WORD, 0x00800000u, DICR, 0},
    /* root counters: counter 1's target; counter 2 stopped (its count), then running */
    {RC1_TARGET, RC1_TARGET, 1, 0, R_ALL, P_WORD, 0x00001234u, RC1_TARGET, 0},
    {RC1_TARGET, RC1_TARGET, 1, 1, R_ALL, P_WORD, 0x00000012u, RC1_TARGET, 0x00000034u},
    {RC1_TARGET, RC1_TARGET, 2, 2, R_ALL, P_WORD, 0x00004321u, RC1_TARGET, 0x00001234u},
    {RC2_COUNT, RC2_COUNT, 1, 0, R_ALL, P_WORD, 0x00001234u, RC2_MODE, 0x00000001u},
    {RC2_MODE, RC2_MODE, 1, 0, R_ALL, P_WORD, 0x00000248u, RC2_TARGET, 0x0000FFFFu},
    /* GPU: a draw-mode command and a display mode through the two ports, seen in GPUSTAT */
    {GP0, GP1, 2, 0, R_ALL, P_NONE, 0xE1000123u, 0, 0},
    {GP0, GP1, 1, 3, R_ALL, P_NONE, 0x000000E1u, 0, 0},
    {GP1, GP1, 1, 0, R_ALL, P_NONE, 0x08000001u, 0, 0},
    {GP1, GP1, 2, 2, R_ALL, P_NONE, 0x00000800u, 0, 0},
    /* MDEC: the control word after a reset; a command word, seen in the status */
    {MDEC1, MDEC1, 1, 0, R_ALL, P_WORD, 0x40000000u, MDEC1, 0x80000000u},
    {MDEC0, MDEC1, 1, 0, R_ALL, P_WORD, 0x60000000u, MDEC1, 0x80000000u},
    {MDEC0, MDEC1, 2, 2, R_ALL, P_WORD, 0x00006000u, MDEC1, 0x80000000u},
    /* the 8-bit CD-ROM and 16-bit SPU ports take the low bits */
    {CDROM_INDEX, CDROM_INDEX, 1, 0, R_BYTE0, P_NONE, 0x12345601u, 0, 0},
    {SPU_MAIN_VOL_L, SPU_MAIN_VOL_L, 2, 0, R_HALF0, P_NONE, 0x12343FFFu, 0, 0},
    {SPU_MAIN_VOL_L, SPU_MAIN_VOL_L + 2, 2, 2, R_HALF0, P_NONE, 0x12340FFFu, 0, 0},
    /* the registers' widths: the CD-ROM's bytes repeated, the SPU's 16-bit bus, the serial
       ports' 16-bit registers, the upper halves of I_MASK and a root counter, DICR bit 6 */
    {CDROM_INDEX, CDROM_INDEX, 2, 0, R_AT0, P_NONE, 0x12345678u, 0, 0},
    {CDROM_INDEX, CDROM_INDEX, 4, 0, R_AT0, P_NONE, 0x12345678u, 0, 0},
    {CDROM_INDEX, CDROM_INDEX, 1, 0, R_AT0, P_NONE, 0x12345679u, 0, 0},
    {SPU_VOICE0_ADSR, SPU_VOICE0_ADSR, 4, 0, R_ALL, P_NONE, 0x12345678u, 0, 0},
    {SPU_VOICE0_ADSR, SPU_VOICE0_ADSR, 1, 0, R_ALL, P_WORD, 0xABCD1234u, SPU_VOICE0_ADSR, 0},
    {SPU_VOICE0_ADSR, SPU_VOICE0_ADSR, 1, 3, R_ALL, P_WORD, 0x000000EFu, SPU_VOICE0_ADSR, 0},
    {JOY_MODE, JOY_MODE, 1, 0, R_ALL, P_NONE, 0x12345678u, 0, 0},
    {JOY_MODE, JOY_MODE, 2, 2, R_HALVES, P_WORD, 0x00000020u, JOY_MODE, 0x0000000Du},
    {SIO1_MODE, SIO1_MODE, 4, 0, R_ALL, P_NONE, 0x12345678u, 0, 0},
    {SIO1_MODE, SIO1_MODE, 2, 2, R_HALVES, P_WORD, 0x00000023u, SIO1_MODE, 0x0000004Eu},
    {SIO1_MODE, SIO1_MODE, 1, 2, R_ALL, P_WORD, 0x00000040u, SIO1_MODE, 0x0000004Eu},
    {IMASK, IMASK, 1, 0, R_ALL, P_NONE, 0x12345678u, 0, 0},
    {RC1_TARGET, RC1_TARGET, 2, 0, R_ALL, P_NONE, 0x12345678u, 0, 0},
    {DICR, DICR, 4, 0, R_ALL, P_NONE, 0x0000007Fu, 0, 0},
    /* expansion regions 1, 2 and 3 with nothing attached; stores there are dropped */
    {0x1F000000u, 0x1F000000u, 0, 0, R_ALL, P_NONE, 0, 0, 0},
    {0x1F802000u, 0x1F802000u, 0, 0, R_ALL, P_NONE, 0, 0, 0},
    {0x1F802040u, 0x1F802040u, 1, 1, R_ALL, P_NONE, 0, 0, 0},
    {0x1F802080u, 0x1F802080u, 0, 0, R_ALL, P_NONE, 0, 0, 0},
    {0x1F803FFCu, 0x1F803FFCu, 4, 0, R_ALL, P_NONE, 0, 0, 0},
    {0x1FA00000u, 0x1FA00000u, 4, 0, R_ALL, P_NONE, 0, 0, 0},
    {0x1FBFFFFCu, 0x1FBFFFFCu, 2, 2, R_ALL, P_NONE, 0, 0, 0},
};

#define CASES (sizeof k_cases / sizeof k_cases[0])

/* The register is stored as it is, whatever its upper bits: the compiler cannot narrow it. */
static void store(hw_u32 address, hw_u32 v, int width) {
  if (width == 1)
    __asm__ volatile("sb %0, 0(%1)" : : "r"(v), "r"(address) : "memory");
  else if (width == 2)
    __asm__ volatile("sh %0, 0(%1)" : : "r"(v), "r"(address) : "memory");
  else if (width == 4)
    __asm__ volatile("sw %0, 0(%1)" : : "r"(v), "r"(address) : "memory");
}

/* Interrupt status bits 4-6: each counter at the system clock interrupts once at target 4. */
static int raise_timer_irqs(void) {
  for (hw_u32 n = 0; n < 3; ++n) {
    RC_MODE(n) = 0;
    RC_TARGET(n) = 4;
    RC_MODE(n) = RC_IRQ_AT_TARGET;
  }
  return HW_WAIT((I_STAT & 0x70u) == 0x70u, 10000);
}

int main(void) {
  const hw_u32 dpcr = DMA_DPCR;
  for (hw_u32 k = 0; k < CASES; ++k) {
    const Case* c = &k_cases[k];
    volatile hw_u32* out = &RESULTS[S_SLOTS * k];
    if (c->prep == P_WORD) store(HW_IO(c->pre_at), c->pre_value, 4);
    if (c->prep == P_TIMER_IRQS && !raise_timer_irqs()) return F_IRQ;
    store(HW_IO(c->at + c->offset), c->value, c->width);

    const hw_u32 r = HW_IO(c->read_at);
    if (c->reads == R_BYTE0) {
      out[S_BYTE0] = *(volatile hw_u8*)r;
    } else if (c->reads == R_HALF0) {
      out[S_HALF0] = *(volatile hw_u16*)r;
    } else if (c->reads == R_AT0) {
      out[S_WORD] = *(volatile hw_u32*)r;
      out[S_HALF0] = *(volatile hw_u16*)r;
      out[S_BYTE0] = *(volatile hw_u8*)r;
    } else {
      if (c->reads == R_ALL) out[S_WORD] = *(volatile hw_u32*)r;
      out[S_HALF0] = *(volatile hw_u16*)r;
      out[S_HALF2] = *(volatile hw_u16*)(r + 2);
      for (hw_u32 b = 0; b < 4; ++b) out[S_BYTE0 + b] = *(volatile hw_u8*)(r + b);
    }

    /* Leave nothing running or pending for the next case. */
    I_MASK = 0;
    I_STAT = 0;
    for (hw_u32 n = 0; n < 3; ++n) RC_MODE(n) = 0;
    HW32(MDEC1) = 0x80000000u;
    CD_INDEX = 0;
  }
  DMA_DPCR = dpcr;
  RESULTS[S_SLOTS * CASES] = 0xC0DEu; /* the end of the table, for the host's count */
  return F_OK;
}
