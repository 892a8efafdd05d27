/* Device registers as guest test programs reach them: through KSEG1 (uncached), the way games
   and the BIOS address the I/O block. Also the result block the host tests read, and a bounded
   wait helper: every poll loop of a guest test program gives up after a fixed number of tries,
   so a device that never answers ends the program with a failure code instead of hanging the
   interpreter. */
#ifndef HALCYNE_GUEST_PSX_HW_H
#define HALCYNE_GUEST_PSX_HW_H

typedef unsigned int hw_u32;
typedef unsigned short hw_u16;
typedef unsigned char hw_u8;

#define HW_IO(p) (0xA0000000u | (p))
#define HW32(p) (*(volatile hw_u32*)HW_IO(p))
#define HW16(p) (*(volatile hw_u16*)HW_IO(p))
#define HW8(p) (*(volatile hw_u8*)HW_IO(p))

/* Interrupt controller. */
#define I_STAT HW32(0x1F801070u)
#define I_MASK HW32(0x1F801074u)
#define IRQ_VBLANK (1u << 0)
#define IRQ_GPU (1u << 1)
#define IRQ_CDROM (1u << 2)
#define IRQ_DMA (1u << 3)
#define IRQ_TIMER0 (1u << 4)
#define IRQ_TIMER1 (1u << 5)
#define IRQ_TIMER2 (1u << 6)
#define IRQ_SIO (1u << 7)
#define IRQ_SPU (1u << 9)
/* A bit written as 0 acknowledges; the others are left alone. */
#define IRQ_ACK(bits) (I_STAT = ~(hw_u32)(bits))

/* DMA controller. */
#define DMA_MADR(ch) HW32(0x1F801080u + 16u * (ch))
#define DMA_BCR(ch) HW32(0x1F801084u + 16u * (ch))
#define DMA_CHCR(ch) HW32(0x1F801088u + 16u * (ch))
#define DMA_DPCR HW32(0x1F8010F0u)
#define DMA_DICR HW32(0x1F8010F4u)
#define DMA_ENABLE(ch) (8u << (4u * (ch)))
#define CHCR_FROM_RAM 0x00000001u
#define CHCR_DECREMENT 0x00000002u
#define CHCR_BLOCK 0x00000200u
#define CHCR_LIST 0x00000400u
#define CHCR_BUSY 0x01000000u
#define CHCR_TRIGGER 0x10000000u

/* Root counters. */
#define RC_COUNT(n) HW32(0x1F801100u + 16u * (n))
#define RC_MODE(n) HW32(0x1F801104u + 16u * (n))
#define RC_TARGET(n) HW32(0x1F801108u + 16u * (n))
#define RC_RESET_AT_TARGET (1u << 3)
#define RC_IRQ_AT_TARGET (1u << 4)
#define RC_IRQ_AT_WRAP (1u << 5)
#define RC_IRQ_REPEAT (1u << 6)
#define RC_CLOCK_SRC (1u << 8)
#define RC_DIV8 (1u << 9)
#define RC_IRQ_LINE (1u << 10)
#define RC_REACHED_TARGET (1u << 11)
#define RC_REACHED_WRAP (1u << 12)

/* GPU. */
#define GPU_GP0 HW32(0x1F801810u)
#define GPU_GPUREAD HW32(0x1F801810u)
#define GPU_GP1 HW32(0x1F801814u)
#define GPU_STAT HW32(0x1F801814u)
#define GPUSTAT_CMD_READY (1u << 26)
#define GPUSTAT_READ_READY (1u << 27)
#define GPUSTAT_DMA_READY (1u << 28)

/* Serial port 0 (pads and memory cards). */
#define SIO_DATA HW8(0x1F801040u)
#define SIO_STAT HW32(0x1F801044u)
#define SIO_MODE HW16(0x1F801048u)
#define SIO_CTRL HW16(0x1F80104Au)
#define SIO_BAUD HW16(0x1F80104Eu)

/* SPU (16-bit registers). */
#define SPU_REG(off) HW16(0x1F801C00u + (off))
#define SPU_VOICE(v, slot) HW16(0x1F801C00u + 16u * (v) + 2u * (slot))

/* CD-ROM controller. */
#define CD_INDEX HW8(0x1F801800u)
#define CD_REG1 HW8(0x1F801801u)
#define CD_REG2 HW8(0x1F801802u)
#define CD_REG3 HW8(0x1F801803u)

/* Results for the host test, at a fixed place above the program and below the stack. */
#define RESULTS ((volatile hw_u32*)0x80180000u)

/* Evaluates `cond` at most `tries` times (once per try, so reads with side effects are safe);
   1 when it held, 0 on a timeout. */
#define HW_WAIT(cond, tries)        \
  ({                                \
    hw_u32 hw_left_ = (tries);      \
    int hw_ok_ = 0;                 \
    while (hw_left_--) {            \
      if (cond) {                   \
        hw_ok_ = 1;                 \
        break;                      \
      }                             \
    }                               \
    hw_ok_;                         \
  })

#endif
