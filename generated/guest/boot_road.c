/* The boot executable of the boot road test: entered by the BIOS's boot sequence from a disc,
   it reads a data file through B 0x32-0x36, checks the argument text the boot left at 0x180,
   stores what it found and calls the test's end address 0x1F00.

   RESULTS: the R_ indices below; R_DONE is 0x600D once everything is stored. */
#include "../../runtime/devices/guest/psx_hw.h"

typedef unsigned int u32;

u32 kernel_b(u32 fn, u32 a, u32 b, u32 c);

enum { R_ENTRY_SP, R_ARGS, R_FD, R_READ, R_SUM, R_CLOSE, R_FIRST, R_DONE };

static unsigned char s_buf[4096];

static const char k_args[] = "alpha beta";

int main(void) {
  u32 sp;
  __asm__ volatile("move %0, $sp" : "=r"(sp));
  RESULTS[R_ENTRY_SP] = sp;
  /* The boot enters with interrupts off; the CD file calls wait on interrupts, so the program's
     start-up turns them on, as a game's does (system call 2). */
  __asm__ volatile("li $a0, 2\n\tsyscall" ::: "a0", "v0", "memory");
  const volatile char* args = (const volatile char*)0x80000180u;
  u32 same = 1;
  for (u32 i = 0; i < sizeof k_args; ++i)
    if (args[i] != k_args[i]) same = 0;
  RESULTS[R_ARGS] = same;
  const u32 fd = kernel_b(0x32, (u32) "cdrom:\\DATA.BIN;1", 1, 0);
  RESULTS[R_FD] = fd;
  const u32 n = kernel_b(0x34, fd, (u32)s_buf, sizeof s_buf);
  RESULTS[R_READ] = n;
  u32 sum = 0;
  for (u32 i = 0; i < n && i < sizeof s_buf; ++i) sum = sum * 31u + s_buf[i];
  RESULTS[R_SUM] = sum;
  RESULTS[R_FIRST] = s_buf[0];
  RESULTS[R_CLOSE] = kernel_b(0x36, fd, 0, 0);
  RESULTS[R_DONE] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}
