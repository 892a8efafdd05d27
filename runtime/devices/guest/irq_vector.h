/* The program's own interrupt handler (irq_handler.S) as a program uses it: installed at the
   exception vector, interrupts enabled and disabled in the status register, and the counts the
   handler keeps, one word per I_STAT line. */
#ifndef HALCYNE_GUEST_IRQ_VECTOR_H
#define HALCYNE_GUEST_IRQ_VECTOR_H

#include "psx_hw.h"

extern hw_u32 irq_vector_stub[4];
extern volatile hw_u32 irq_counts[11];

static __attribute__((unused)) hw_u32 read_sr(void) {
  hw_u32 v;
  __asm__ volatile("mfc0 %0, $12" : "=r"(v));
  return v;
}
static __attribute__((unused)) void write_sr(hw_u32 v) { __asm__ volatile("mtc0 %0, $12\n\tnop\n\tnop" : : "r"(v)); }

/* The stub at 0x80000080, the counts cleared, every line masked and acknowledged. */
static __attribute__((unused)) void irq_install(void) {
  volatile hw_u32* vector = (volatile hw_u32*)0x80000080u;
  for (int i = 0; i < 4; ++i) vector[i] = irq_vector_stub[i];
  for (int i = 0; i < 11; ++i) irq_counts[i] = 0;
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
}

/* IEc and IM2 (the interrupt controller's line) on, exception vectors in RAM (BEV clear). */
static __attribute__((unused)) void irq_enable(void) { write_sr((read_sr() & ~(1u << 22)) | (1u << 10) | 1u); }
static __attribute__((unused)) void irq_disable(void) { write_sr(read_sr() & ~1u); }

#endif
