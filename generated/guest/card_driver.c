/* The kernel's memory-card driver on the real serial port and card: run in the interpreter with
   the generated kernel behind the exception vector. The host test has laid the kernel copy, the
   vector stub at 0x80, the gates at 0xA0 and 0xC0 and call table A at 0x200, and made a card file
   for port 1 (port 2 stays empty).

   The program makes the rest of what the boot would have made (the chain table at word 0x100,
   the current-TCB pointer at word 0x108, a TCB), pushes the system-call handler record with
   C(0x01), puts counters behind the driver's kernel calls A(0xA7) to A(0xAA), sets the card side
   up with 0x4278 (which copies the bulk path's call into the exception entry's patch slot),
   sets the step delay and starts the vertical-blank service with its card part (0x435C). Then,
   through the ROM's card port starters, it starts a sector read, a
   sector write (both with the flag check off, as a fresh card answers flag bit 3 until it is
   written), a probe and a read of the empty port, and waits for each until the port's status
   byte says idle again (bit 0), keeping the status byte and the counters. Last it stops the
   service with 0x43DC and calls the host (SYNC), which ends the run.

   main returns 0, or the F_ code of the first check that failed; RESULTS holds the R_ values. */
#include "../../runtime/devices/guest/psx_hw.h"

enum {
  R_STEP,
  R_READ_STATUS,
  R_WRITE_STATUS,
  R_PROBE_STATUS,
  R_EMPTY_STATUS,
  R_A7, /* completions */
  R_A8, /* failures */
  R_A9, /* timeouts */
  R_AA, /* card notices */
  R_READ_A7,
  R_WRITE_A7,
  R_READ_BYTES /* 32 words: the sector read */
};
enum { F_OK, F_READ, F_WRITE, F_PROBE, F_EMPTY };

#define KERNEL_WORD(a) (*(volatile hw_u32*)(0x80000000u | (a)))
#define KERNEL_BYTE(a) (*(volatile hw_u8*)(0x80000000u | (a)))
#define READ_SECTOR 0x0123u
#define WRITE_SECTOR 0x0045u

hw_u32 kcall_c(hw_u32 a0, hw_u32 a1, hw_u32 fn);
hw_u32 kcall(hw_u32 address, hw_u32 a0, hw_u32 a1, hw_u32 a2);

static hw_u32 s_table[8];
static hw_u32 s_pcb[1];
static hw_u32 s_tcb[48];
static hw_u8 s_read[128];
static hw_u8 s_write[128];

static void a7(void) { ++RESULTS[R_A7]; }
static void a8(void) { ++RESULTS[R_A8]; }
static void a9(void) { ++RESULTS[R_A9]; }
static void aa(void) { ++RESULTS[R_AA]; }

/* Waits until the port is idle again; its status byte, or 0x100 when it never is. */
static hw_u32 finish(hw_u32 port) {
  for (hw_u32 waited = 0; waited < 3000000; ++waited) {
    const hw_u32 s = KERNEL_BYTE(0x4C4C + port);
    if (s & 1) return s;
  }
  return 0x100;
}

int main(void) {
  s_pcb[0] = (hw_u32)s_tcb;
  s_tcb[0] = 0x4000; /* in use */
  KERNEL_WORD(0x108) = (hw_u32)s_pcb;
  KERNEL_WORD(0x100) = (hw_u32)s_table;
  KERNEL_WORD(0x200 + 4 * 0xA7) = (hw_u32)a7;
  KERNEL_WORD(0x200 + 4 * 0xA8) = (hw_u32)a8;
  KERNEL_WORD(0x200 + 4 * 0xA9) = (hw_u32)a9;
  KERNEL_WORD(0x200 + 4 * 0xAA) = (hw_u32)aa;
  kcall_c(0, 0, 0x01); /* the system-call handler record at priority 0 */

  RESULTS[R_STEP] = 1;
  kcall(0x4278, 0, 0, 0); /* card side set up (the bulk path's call in the patch slot), pads not polled */
  KERNEL_WORD(0x4C04) = 40; /* step delay rounds */
  kcall(0x435C, 0, 0, 0);   /* the vertical-blank service with its card part */

  int fail = F_OK;
  RESULTS[R_STEP] = 2;
  /* A fresh card answers flag bit 3 until its first write: the flag check is off for the read
     and the write, through the ROM's setter of 0x4C44 (a completion turns it on again). */
  kcall(0xBFC07750, 0, 0, 0);
  if (kcall(0xBFC07760, 0x00, READ_SECTOR, (hw_u32)s_read) != 1) fail = F_READ;
  RESULTS[R_READ_STATUS] = finish(0);
  RESULTS[R_READ_A7] = RESULTS[R_A7];
  for (hw_u32 i = 0; i < 32; ++i)
    RESULTS[R_READ_BYTES + i] = s_read[4 * i] | s_read[4 * i + 1] << 8 | s_read[4 * i + 2] << 16 |
                                (hw_u32)s_read[4 * i + 3] << 24;

  RESULTS[R_STEP] = 3;
  for (hw_u32 i = 0; i < 128; ++i) s_write[i] = (hw_u8)(0xA5 ^ (i * 7));
  kcall(0xBFC07750, 0, 0, 0);
  if (!fail && kcall(0xBFC07808, 0x00, WRITE_SECTOR, (hw_u32)s_write) != 1) fail = F_WRITE;
  RESULTS[R_WRITE_STATUS] = finish(0);
  RESULTS[R_WRITE_A7] = RESULTS[R_A7];

  RESULTS[R_STEP] = 4;
  if (!fail && kcall(0xBFC078B0, 0x00, 0, 0) != 1) fail = F_PROBE;
  RESULTS[R_PROBE_STATUS] = finish(0);

  RESULTS[R_STEP] = 5;
  if (!fail && kcall(0xBFC07760, 0x10, READ_SECTOR, (hw_u32)s_read) != 1) fail = F_EMPTY;
  RESULTS[R_EMPTY_STATUS] = finish(1);

  kcall(0x43DC, 0, 0, 0);
  RESULTS[R_STEP] = 0x100 + fail;
  ((void (*)(void))0x80001F00u)(); /* the host ends the run */
  return fail;
}
