/* Interrupts through the BIOS kernel's exception path. The program sets up what the boot would
   have made (the handler list table at word 0x100, the current-TCB pointer at word 0x108 and a
   TCB), pushes two handler records, starts root counter 1 with an interrupt at its target, and
   enables interrupts. The host test has put the exception vector stub at 0x80.

   Root counter 1 interrupts a loop that holds a pattern in every register; its handler counts,
   and the first time it also starts root counter 2 and waits inside the handler until counter
   2's interrupt is pending. That interrupt must be taken only after the handler has returned
   (its record is walked before counter 1's, so it cannot be the same exception's). At the end
   every register, HI, LO and SR must be what the loop set.

   main returns 0, or the F_ code of the first check that failed; RESULTS holds the R_ values. */
#include "../../runtime/devices/guest/psx_hw.h"

enum {
  R_T1_COUNT, R_T2_COUNT, R_T1_ARG, R_REG_MISMATCH, R_HI, R_LO, R_SR, R_LOG_LEN, R_LOG,
};
enum {
  F_OK, F_FEW_INTERRUPTS, F_REGISTERS, F_HILO, F_SR, F_NESTED_ORDER, F_TIMER2_TIMEOUT, F_HANDLER_ARG,
};
enum { EV_T1_ENTER = 1, EV_T2_PENDING_IN_T1, EV_T1_LEAVE, EV_T2 };

#define KERNEL_WORD(a) (*(volatile hw_u32*)(0x80000000u | (a)))
#define PASSES 40000
#define T1_TARGET 4000

void regs_survive(hw_u32 passes, hw_u32* dump);

static hw_u32 s_tcb[48];
static hw_u32 s_pcb[1];
static hw_u32 s_lists[8];
static hw_u32 s_rec_t1[4], s_rec_t2[4];
static volatile hw_u32 s_t1_count, s_t2_count, s_t1_arg;
static volatile hw_u32 s_log[8], s_log_len;
static hw_u32 s_dump[35];

static void log_event(hw_u32 e) {
  if (s_log_len < 8) s_log[s_log_len++] = e;
}

static hw_u32 test_t1(void) { return I_STAT & I_MASK & IRQ_TIMER1; }
static hw_u32 test_t2(void) { return I_STAT & I_MASK & IRQ_TIMER2; }

static void handle_t1(hw_u32 answer) {
  IRQ_ACK(IRQ_TIMER1);
  s_t1_arg = answer;
  if (s_t1_count++ == 0) {
    log_event(EV_T1_ENTER);
    RC_TARGET(2) = 40;
    RC_MODE(2) = RC_IRQ_AT_TARGET; /* system clock, once */
    if (HW_WAIT(I_STAT & IRQ_TIMER2, 100000) && s_t2_count == 0) log_event(EV_T2_PENDING_IN_T1);
    log_event(EV_T1_LEAVE);
  }
}

static void handle_t2(hw_u32 answer) {
  (void)answer;
  IRQ_ACK(IRQ_TIMER2);
  RC_MODE(2) = 0;
  ++s_t2_count;
  log_event(EV_T2);
}

static void set_sr(hw_u32 v) { __asm__ volatile("mtc0 %0, $12" : : "r"(v)); }

static hw_u32 pattern(int r) { return ((hw_u32)r << 24) | (hw_u32)r; }

int main(void) {
  s_pcb[0] = (hw_u32)s_tcb;
  s_tcb[0] = 0x4000; /* in use */
  KERNEL_WORD(0x108) = (hw_u32)s_pcb;
  KERNEL_WORD(0x100) = (hw_u32)s_lists;
  s_rec_t2[1] = (hw_u32)handle_t2;
  s_rec_t2[2] = (hw_u32)test_t2;
  s_rec_t1[1] = (hw_u32)handle_t1;
  s_rec_t1[2] = (hw_u32)test_t1;
  s_lists[0] = (hw_u32)s_rec_t2; /* priority 0 */
  s_lists[2] = (hw_u32)s_rec_t1; /* priority 1 */

  RC_TARGET(1) = T1_TARGET;
  RC_MODE(1) = RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
  I_STAT = 0;
  I_MASK = IRQ_TIMER1 | IRQ_TIMER2;
  set_sr(0x401);

  regs_survive(PASSES, s_dump);

  set_sr(0);
  RC_MODE(1) = 0;
  I_MASK = 0;

  hw_u32 mismatch = 0;
  for (int r = 1; r < 32; ++r) {
    hw_u32 want = r == 25 ? 0 : r == 28 ? (hw_u32)s_dump : pattern(r);
    if (r == 26) continue; /* k0 belongs to the exception vector */
    if (s_dump[r] != want) mismatch |= 1u << r;
  }
  RESULTS[R_T1_COUNT] = s_t1_count;
  RESULTS[R_T2_COUNT] = s_t2_count;
  RESULTS[R_T1_ARG] = s_t1_arg;
  RESULTS[R_REG_MISMATCH] = mismatch;
  RESULTS[R_HI] = s_dump[32];
  RESULTS[R_LO] = s_dump[33];
  RESULTS[R_SR] = s_dump[34];
  RESULTS[R_LOG_LEN] = s_log_len;
  for (hw_u32 i = 0; i < s_log_len; ++i) RESULTS[R_LOG + i] = s_log[i];

  if (s_t1_count < 5) return F_FEW_INTERRUPTS;
  if (mismatch) return F_REGISTERS;
  if (s_dump[32] != 0x4849A5A5u || s_dump[33] != 0x4C4F5A5Au) return F_HILO;
  if (s_dump[34] != 0x401) return F_SR;
  if (s_t1_arg != IRQ_TIMER1) return F_HANDLER_ARG;
  if (s_t2_count != 1) return F_TIMER2_TIMEOUT;
  if (s_log_len != 4 || s_log[0] != EV_T1_ENTER || s_log[1] != EV_T2_PENDING_IN_T1 || s_log[2] != EV_T1_LEAVE ||
      s_log[3] != EV_T2)
    return F_NESTED_ORDER;
  return F_OK;
}
