/* The exception exit a program installs, booted from a disc: the program hands the kernel a
   register context (B 0x19), turns off the kernel's own acknowledge of the vertical blank
   (C 0x0A for root counter 3, B 0x5B for the pad service) and enables the line. Each interrupt
   then leaves the kernel's handler walk through that context: the exit routine runs on its own
   stack with v0 not 0, counts the vertical blanks it finds pending, acknowledges them itself
   and returns from the exception with B 0x17. After N of them the program gives the kernel its
   default exit back (B 0x18), stores what it saw and calls the test's end address 0x1F00.

   Before that it asks B 0x56 for table C and reads the exception entry's address from its entry 6
   and the word 0x38 bytes into it, as a game's exception-handler patch does.

   RESULTS: the R_ indices below; R_DONE is 0x600D once everything is stored. */
#include "../../runtime/devices/guest/psx_hw.h"

typedef unsigned int u32;

u32 kernel_b(u32 fn, u32 a, u32 b, u32 c);
u32 kernel_c(u32 fn, u32 a, u32 b, u32 c);

enum {
  R_OLD_COUNTER_FLAG, R_EXITS, R_VBLANKS, R_BAD_V0, R_MAIN_PASSES, R_RESTORED, R_C_TABLE, R_HANDLER,
  R_HANDLER_WORD, R_DONE,
};

#define VBLANKS 5
#define PASS_LIMIT 20000000u

static u32 s_context[12];
static u32 s_exit_stack[256];
static volatile u32 s_exits, s_vblanks, s_bad_v0;

/* The context's ra: entered by the kernel's long return with sp, fp, s0-s7 and gp from the
   buffer and v0 = the kernel's non-zero answer. Never returns: B 0x17 resumes the interrupted
   program from its saved registers. */
void exit_routine(u32 v0) {
  ++s_exits;
  if (v0 == 0) ++s_bad_v0;
  if (I_STAT & I_MASK & IRQ_VBLANK) {
    ++s_vblanks;
    IRQ_ACK(IRQ_VBLANK);
  }
  kernel_b(0x17, 0, 0, 0);
}

/* The kernel's long return leaves its answer in v0; exit_routine takes it as its argument. */
__asm__(".set push\n.set noreorder\n"
        ".globl exit_entry\nexit_entry:\n"
        "  j exit_routine\n"
        "  move $a0, $v0\n"
        ".set pop\n");
void exit_entry(void);

/* The register context B 0x19 is handed: ra, sp, fp, s0-s7, gp. */
static void fill_context(void) {
  u32 gp;
  __asm__ volatile("move %0, $gp" : "=r"(gp));
  for (int i = 0; i < 12; ++i) s_context[i] = 0;
  s_context[0] = (u32)exit_entry;
  s_context[1] = (u32)&s_exit_stack[252];
  s_context[2] = (u32)&s_exit_stack[252];
  s_context[11] = gp;
}

int main(void) {
  const u32 c_table = kernel_b(0x56, 0, 0, 0);
  RESULTS[R_C_TABLE] = c_table;
  RESULTS[R_HANDLER] = ((volatile u32*)c_table)[6];
  RESULTS[R_HANDLER_WORD] = *(volatile u32*)(RESULTS[R_HANDLER] + 0x38);
  fill_context();
  kernel_b(0x19, (u32)s_context, 0, 0);
  RESULTS[R_OLD_COUNTER_FLAG] = kernel_c(0x0A, 3, 0, 0);
  kernel_b(0x5B, 0, 0, 0);
  I_MASK |= IRQ_VBLANK;
  /* The boot enters with interrupts off (system call 2 turns them on). */
  __asm__ volatile("li $a0, 2\n\tsyscall" ::: "a0", "v0", "memory");

  u32 passes = 0;
  while (s_vblanks < VBLANKS && passes < PASS_LIMIT) ++passes;

  __asm__ volatile("li $a0, 1\n\tsyscall" ::: "a0", "v0", "memory");
  I_MASK &= ~IRQ_VBLANK;
  kernel_b(0x18, 0, 0, 0);
  RESULTS[R_RESTORED] = kernel_c(0x0A, 3, 1, 0);
  RESULTS[R_EXITS] = s_exits;
  RESULTS[R_VBLANKS] = s_vblanks;
  RESULTS[R_BAD_V0] = s_bad_v0;
  RESULTS[R_MAIN_PASSES] = passes;
  RESULTS[R_DONE] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}
