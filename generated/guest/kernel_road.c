/* System calls and root counter interrupts through the BIOS kernel, run in the interpreter with
   the generated kernel behind the exception vector. The host test has laid the kernel copy, the
   vector stub at 0x80, the gate at 0xC0 and a notification table (NOTES); it raises the
   system-call exception for code 3 itself when ksyscall_raised is called.

   The program makes the rest of what the boot would have made (the chain table at word 0x100,
   the current-TCB pointer at word 0x108, two TCBs), pushes the system-call handler record with
   C(0x01), then:
   1. SYSCALL 0: resumes after the instruction, EPC + 4 in the TCB;
   2. SYSCALL 7: the notification 0xF0000010/0x4000 is delivered before the thread resumes;
   3. SYSCALL 3 to the second TCB, which finds the old thread's v0 = 1 and switches back; the
      first thread resumes after its SYSCALL with v0 = 1;
   4. installs the root counters, programs timer 2, starts timer 2 and the vertical blank, enables
      interrupts and waits until both counters' notifications are signalled.

   main returns 0, or the F_ code of the first check that failed; RESULTS holds the R_ values. */
#include "../../runtime/devices/guest/psx_hw.h"

enum {
  R_TRAP, R_STEP, R_SYS0_EPC, R_SYS7_STATUS, R_T2_RAN, R_T2_OLD_V0, R_T2_POINTER, R_T2_CAME_BACK, R_BACK_V0,
  R_BACK_POINTER, R_VBLANK_STATUS, R_TIMER2_STATUS, R_WAITED, R_ISTAT,
};
enum {
  F_OK, F_SYS0_EPC, F_SYS7, F_THREAD2, F_BACK, F_COUNTERS,
};

#define KERNEL_WORD(a) (*(volatile hw_u32*)(0x80000000u | (a)))
/* The notification table the host laid: 28-byte records, the status word at +4. */
#define NOTES ((volatile hw_u32*)0x8017F000u)
#define NOTE_STATUS(i) NOTES[7 * (i) + 1]
#define NOTE_SYSCALL 0
#define NOTE_VBLANK 1
#define NOTE_TIMER2 2
#define SIGNALLED 0x4000u
/* TCB words: register r at 2 + r, EPC 34, SR 37. */
#define TCB_REG(r) (2 + (r))
#define TCB_EPC 34
#define TCB_SR 37

hw_u32 kcall_c(hw_u32 a0, hw_u32 a1, hw_u32 fn);
hw_u32 kcall(hw_u32 address, hw_u32 a0, hw_u32 a1, hw_u32 a2);
hw_u32 ksyscall(hw_u32 code, hw_u32 a1);
hw_u32 ksyscall_raised(hw_u32 code, hw_u32 a1);
hw_u32 read_gp(void);
void set_sr(hw_u32 v);

static hw_u32 s_table[8];
static hw_u32 s_pcb[1];
static hw_u32 s_tcb1[48], s_tcb2[48];
static hw_u32 s_stack2[256];

static void thread2(void) {
  RESULTS[R_T2_RAN] = 1;
  RESULTS[R_T2_OLD_V0] = s_tcb1[TCB_REG(2)];
  RESULTS[R_T2_POINTER] = s_pcb[0] == (hw_u32)s_tcb2;
  ksyscall_raised(3, (hw_u32)s_tcb1);
  RESULTS[R_T2_CAME_BACK] = 1;
  for (;;) {
  }
}

static void done(void) { ((void (*)(void))0x80001F00u)(); }

int main(void) {
  RESULTS[R_TRAP] = (hw_u32)ksyscall_raised;
  s_pcb[0] = (hw_u32)s_tcb1;
  s_tcb1[0] = s_tcb2[0] = 0x4000; /* in use */
  KERNEL_WORD(0x108) = (hw_u32)s_pcb;
  KERNEL_WORD(0x100) = (hw_u32)s_table;
  s_tcb2[TCB_REG(29)] = (hw_u32)&s_stack2[252];
  s_tcb2[TCB_REG(28)] = read_gp();
  s_tcb2[TCB_EPC] = (hw_u32)thread2;
  s_tcb2[TCB_SR] = 0;
  kcall_c(0, 0, 0x01); /* the system-call handler record at priority 0 */

  RESULTS[R_STEP] = 1;
  ksyscall(0, 0);
  RESULTS[R_SYS0_EPC] = s_tcb1[TCB_EPC];

  RESULTS[R_STEP] = 2;
  ksyscall(7, 0);
  RESULTS[R_SYS7_STATUS] = NOTE_STATUS(NOTE_SYSCALL);

  RESULTS[R_STEP] = 3;
  RESULTS[R_BACK_V0] = ksyscall_raised(3, (hw_u32)s_tcb2);
  RESULTS[R_BACK_POINTER] = s_pcb[0] == (hw_u32)s_tcb1;

  RESULTS[R_STEP] = 4;
  kcall(0x1CE0, 1, 0, 0);           /* root counters on chain 1 */
  kcall(0x1DC4, 2, 0x3000, 0x1000); /* timer 2: an interrupt at the target, again and again */
  kcall(0x1E24, 2, 0, 0);
  kcall(0x1E24, 3, 0, 0);
  set_sr(0x401);
  hw_u32 waited = 0;
  while ((NOTE_STATUS(NOTE_VBLANK) != SIGNALLED || NOTE_STATUS(NOTE_TIMER2) != SIGNALLED) && waited < 3000000) ++waited;
  set_sr(0);
  kcall(0x1E58, 2, 0, 0);
  kcall(0x1E58, 3, 0, 0);
  RESULTS[R_VBLANK_STATUS] = NOTE_STATUS(NOTE_VBLANK);
  RESULTS[R_TIMER2_STATUS] = NOTE_STATUS(NOTE_TIMER2);
  RESULTS[R_WAITED] = waited;
  RESULTS[R_ISTAT] = I_STAT;

  int fail = F_OK;
  if (RESULTS[R_SYS0_EPC] != (hw_u32)ksyscall + 4) fail = F_SYS0_EPC;
  else if (RESULTS[R_SYS7_STATUS] != SIGNALLED) fail = F_SYS7;
  else if (!RESULTS[R_T2_RAN] || RESULTS[R_T2_OLD_V0] != 1 || !RESULTS[R_T2_POINTER] || RESULTS[R_T2_CAME_BACK])
    fail = F_THREAD2;
  else if (RESULTS[R_BACK_V0] != 1 || !RESULTS[R_BACK_POINTER]) fail = F_BACK;
  else if (RESULTS[R_VBLANK_STATUS] != SIGNALLED || RESULTS[R_TIMER2_STATUS] != SIGNALLED) fail = F_COUNTERS;
  RESULTS[R_STEP] = 0x100 + fail;
  done();
  return fail;
}
