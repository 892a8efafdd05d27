/* The kernel's pad driver on the real serial port: run in the interpreter with the generated
   kernel behind the exception vector. The host test has laid the kernel copy, the vector stub at
   0x80, the gates at 0xA0 and 0xC0 and call table A at 0x200, and plugged the pads.

   The program makes the rest of what the boot would have made (the chain table at word 0x100,
   the current-TCB pointer at word 0x108, a TCB), pushes the system-call handler record with
   C(0x01) and puts a message counter in call table A (0x3F). Then it sets the driver up with
   0x44C8 (mode 0x20000001, the report area REPORT), which starts the vertical-blank service, and
   for every phase: calls the host (SYNC, a0 = the phase), which changes the pads; puts a marker
   in the report area and waits until the service has written the report over it; keeps the
   report. Last it stops the service with 0x4234.

   main returns 0, or the F_ code of the first check that failed; RESULTS holds the R_ values. */
#include "../../runtime/devices/guest/psx_hw.h"

enum { R_STEP, R_SETUP, R_MESSAGES, R_FORMAT, R_STOP, R_PHASES, R_REPORT /* one a phase */ };
enum { F_OK, F_SETUP, F_WAIT };

#define KERNEL_WORD(a) (*(volatile hw_u32*)(0x80000000u | (a)))
#define PHASES 6
#define MARKER 0x12345678u

hw_u32 kcall_c(hw_u32 a0, hw_u32 a1, hw_u32 fn);
hw_u32 kcall(hw_u32 address, hw_u32 a0, hw_u32 a1, hw_u32 a2);

static hw_u32 s_table[8];
static hw_u32 s_pcb[1];
static hw_u32 s_tcb[48];
static volatile hw_u32 s_report[1];
static hw_u32 s_messages;

/* A(0x3F): counts the messages, keeps the first format's address. */
static void message(hw_u32 format) {
  if (s_messages++ == 0) RESULTS[R_FORMAT] = format;
}

static void sync(hw_u32 phase) { ((void (*)(hw_u32))0x80001F00u)(phase); }

int main(void) {
  s_pcb[0] = (hw_u32)s_tcb;
  s_tcb[0] = 0x4000; /* in use */
  KERNEL_WORD(0x108) = (hw_u32)s_pcb;
  KERNEL_WORD(0x100) = (hw_u32)s_table;
  KERNEL_WORD(0x200 + 4 * 0x3F) = (hw_u32)message;
  kcall_c(0, 0, 0x01); /* the system-call handler record at priority 0 */

  int fail = F_OK;
  RESULTS[R_STEP] = 1;
  RESULTS[R_SETUP] = kcall(0x44C8, 0x20000001u, (hw_u32)s_report, 0);
  RESULTS[R_MESSAGES] = s_messages;
  if (RESULTS[R_SETUP] != 2) fail = F_SETUP;

  for (hw_u32 phase = 0; phase < PHASES && !fail; ++phase) {
    RESULTS[R_STEP] = 2 + phase;
    sync(phase);
    s_report[0] = MARKER;
    hw_u32 waited = 0;
    while (s_report[0] == MARKER && waited < 4000000) ++waited;
    if (s_report[0] == MARKER) fail = F_WAIT;
    RESULTS[R_REPORT + phase] = s_report[0];
    RESULTS[R_PHASES] = phase + 1;
  }
  RESULTS[R_STOP] = kcall(0x4234, 0, 0, 0);
  RESULTS[R_STEP] = 0x100 + fail;
  sync(0xFFFFFFFFu);
  return fail;
}
