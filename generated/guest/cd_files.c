/* The ROM's CD file system on the kernel's CD-ROM driver and the real drive. The program sets up
   what the boot would have made for it (the handler list table at word 0x100, the current-TCB
   pointer at word 0x108 and a TCB, an empty notification table at words 0x120/0x124), puts its
   own notification open, test and enable routines into call table B (0x08, 0x0B, 0x0C) and an
   error report that logs into call table A (0xA1), since the image holds none of these yet.
   The host test has put the exception vector stub at 0x80, the call gates at 0xA0/0xB0/0xC0 and
   call table A at 0x200.

   Then, as the boot does, the drive start 0xBFC02FB8 (the CD events, the drive initialisation,
   the volume mount), and through the CD device's routines: CD open 0xBFC035B4 of the name at
   PARAMS[P_NAME], CD read 0xBFC036E0 of PARAMS[P_COUNT] bytes to PARAMS[P_DEST], and a second
   read of one sector from where the first one left the position.

   main returns 0, or the F_ code of the first step that failed; RESULTS holds the R_ values. */
#include "../../runtime/devices/guest/psx_hw.h"

#define PARAMS ((volatile hw_u32*)0x8017F000u)

enum { P_DEST, P_COUNT, P_NAME = 4 /* the name's bytes from word 4 on */ };
enum {
  R_START, R_OPEN, R_OPEN_ERROR, R_SIZE, R_LBA, R_SIGNATURE, R_READ, R_READ_ERROR, R_POSITION, R_AGAIN, R_AGAIN_ERROR,
  R_AGAIN_POSITION, R_VOLUME_SIGNATURE, R_OPENED, R_REPORTS, R_REPORT /* a0, a1 of each report */
};
enum { F_OK, F_START, F_OPEN, F_READ, F_AGAIN, F_REPORTED };

#include "kernel_standins.h"

hw_u32 rom_call(hw_u32 address, hw_u32 a0, hw_u32 a1, hw_u32 a2);

static hw_u32 s_fcb[11];

int main(void) {
  set_up_kernel_standins();
  int failure = F_OK;

  RESULTS[R_START] = rom_call(0xBFC02FB8u, 0, 0, 0);
  RESULTS[R_OPENED] = s_opened;
  RESULTS[R_VOLUME_SIGNATURE] = KERNEL_WORD(0x5E34);
  if (RESULTS[R_START] != 1) failure = F_START;

  if (!failure) {
    for (int i = 0; i < 11; ++i) s_fcb[i] = 0;
    RESULTS[R_OPEN] = rom_call(0xBFC035B4u, (hw_u32)s_fcb, (hw_u32)&PARAMS[P_NAME], 1);
    RESULTS[R_OPEN_ERROR] = s_fcb[6];
    RESULTS[R_SIZE] = s_fcb[8];
    RESULTS[R_LBA] = s_fcb[9];
    RESULTS[R_SIGNATURE] = s_fcb[1];
    if (RESULTS[R_OPEN] != 0) failure = F_OPEN;
  }
  if (!failure) {
    RESULTS[R_READ] = rom_call(0xBFC036E0u, (hw_u32)s_fcb, PARAMS[P_DEST], PARAMS[P_COUNT]);
    RESULTS[R_READ_ERROR] = s_fcb[6];
    RESULTS[R_POSITION] = s_fcb[4];
    if (RESULTS[R_READ] != PARAMS[P_COUNT]) failure = F_READ;
  }
  if (!failure) {
    s_fcb[6] = 0;
    RESULTS[R_AGAIN] = rom_call(0xBFC036E0u, (hw_u32)s_fcb, PARAMS[P_DEST], 2048);
    RESULTS[R_AGAIN_ERROR] = s_fcb[6];
    RESULTS[R_AGAIN_POSITION] = s_fcb[4];
    if (RESULTS[R_AGAIN] != 0xFFFFFFFFu) failure = F_AGAIN;
  }
  RESULTS[R_REPORTS] = s_reports;
  if (!failure && s_reports) failure = F_REPORTED;
  return failure;
}
