/* How long the drive takes to answer: each command is written through the ports and the time
   to each of its interrupts (INT3 first responses, INT2 second responses, INT1 sectors) is
   measured on root counter 2 at the system clock, from the write of the command byte to the
   poll of I_STAT that saw interrupt 2. The same loop polls the drive's own registers, as a
   program that never takes the interrupt does: when the flag register shows the flag, when the
   status register shows response bytes, and when its busy bit clears. The counter is 16 bits
   wide; every poll adds the distance since the previous one, so waits of millions of cycles are
   counted whole as long as two polls lie less than 65,536 cycles apart.

   The steps, one result row each (the S_ indices), with the disc's data file from LBA 16 on:
   GetStat, Setmode single speed, Setloc 16, SeekL there from nowhere, Setloc 24, SeekL there
   (a near one), ReadN at single speed with four sectors, Pause while reading, Setmode double
   speed, Setloc 1,016 and ReadN with four sectors, Pause while reading, Pause when paused,
   GetID, Init, Stop, GetStat when stopped.

   RESULTS: row S at R_ROWS + ROW * S, three blocks of eight. B_IRQ: the first response's flag
   and cycles, the second response's flag and cycles from the command (0 when there is none),
   the cycles of INT1 number 1..4 from the command (reads only). B_FLAG and B_RESPONSE: the
   cycles from the command to when the flag register, and the status register's response bit,
   first showed each of those answers, in the same columns; in B_FLAG's flag columns, whether
   the busy bit was set right after the command byte and the cycles until it was seen clear.
   main returns 0, or the F_ code of the first step that failed. */
#include "cd_clock.h"

enum {
  S_GETSTAT, S_SETMODE_1X, S_SETLOC_16, S_SEEKL_FAR, S_SETLOC_24, S_SEEKL_NEAR, S_READN_1X, S_PAUSE_1X,
  S_SETMODE_2X, S_SETLOC_1016, S_READN_2X, S_PAUSE_2X, S_PAUSE_PAUSED, S_GETID, S_INIT, S_STOP,
  S_GETSTAT_STOPPED, S_COUNT,
};
enum { R_STEPS, R_FAILED_STEP, R_ROWS = 4 };
enum { C_FIRST_FLAG, C_FIRST, C_SECOND_FLAG, C_SECOND, C_SECTOR1, C_SECTOR2, C_SECTOR3, C_SECTOR4 };
enum { B_IRQ = 0, B_FLAG = 8, B_RESPONSE = 16, ROW = 24 };
enum { C_BUSY_AT_WRITE = B_FLAG + C_FIRST_FLAG, C_BUSY_CLEAR = B_FLAG + C_SECOND_FLAG };
enum { F_OK, F_BUSY, F_NO_IRQ, F_UNEXPECTED_INT };

#define TRIES 4000000
#define STATUS_RESPONSE 0x20u
#define STATUS_BUSY 0x80u

static hw_u32 s_t0;   /* s_now when the current command byte was written */
static hw_u8 s_response[16];

static hw_u8 bcd(hw_u32 v) { return (hw_u8)((v / 10) << 4 | (v % 10)); }

static volatile hw_u32* row(int step) { return RESULTS + R_ROWS + ROW * step; }

/* Waits until the drive's answer has shown everywhere: the interrupt, the flag register, the
   response bit and (for a first response) the busy bit clear, storing each one's cycles since
   the command in the step's row at `column`; then acknowledges it. Returns its flag (1-5) or 0
   on a timeout. */
static int wait_int(int step, int column, int first) {
  enum { SEEN_IRQ = 1, SEEN_FLAG = 2, SEEN_RESPONSE = 4, SEEN_IDLE = 8 };
  volatile hw_u32* r = row(step);
  const int want = first ? 15 : 7;
  int seen = 0;
  hw_u32 left = TRIES;
  CD_INDEX = 1;
  while (seen != want) {
    const hw_u32 t = clock_now() - s_t0;
    const hw_u8 status = CD_INDEX;
    if (!(seen & SEEN_IRQ) && (I_STAT & IRQ_CDROM)) {
      seen |= SEEN_IRQ;
      r[B_IRQ + column] = t;
    }
    if (!(seen & SEEN_FLAG) && (CD_REG3 & 7)) {
      seen |= SEEN_FLAG;
      r[B_FLAG + column] = t;
    }
    if (!(seen & SEEN_RESPONSE) && (status & STATUS_RESPONSE)) {
      seen |= SEEN_RESPONSE;
      r[B_RESPONSE + column] = t;
    }
    if (first && !(seen & SEEN_IDLE) && !(status & STATUS_BUSY)) {
      seen |= SEEN_IDLE;
      r[C_BUSY_CLEAR] = t;
    }
    if (!--left) return 0;
  }
  const int flag = CD_REG3 & 7;
  int n = 0;
  while ((CD_INDEX & STATUS_RESPONSE) && n < 16) s_response[n++] = CD_REG1;
  CD_INDEX = 1;
  CD_REG3 = 0x1F;
  IRQ_ACK(IRQ_CDROM);
  return flag;
}

/* Sends a command and records its first response in the step's row; returns the flag or a
   negative F_ code. */
static int command(int step, hw_u8 cmd, const hw_u8* params, int count) {
  if (!HW_WAIT(!(CD_INDEX & STATUS_BUSY), TRIES)) return -F_BUSY;
  CD_INDEX = 0;
  for (int i = 0; i < count; ++i) CD_REG2 = params[i];
  s_t0 = clock_now();
  CD_REG1 = cmd;
  row(step)[C_BUSY_AT_WRITE] = (CD_INDEX & STATUS_BUSY) ? 1u : 0u;
  const int flag = wait_int(step, C_FIRST, 1);
  if (!flag) return -F_NO_IRQ;
  row(step)[C_FIRST_FLAG] = (hw_u32)flag;
  RESULTS[R_STEPS] = (hw_u32)step + 1;
  return flag;
}

/* A command with one answer. */
static int simple(int step, hw_u8 cmd, const hw_u8* params, int count) {
  const int f = command(step, cmd, params, count);
  if (f < 0) return -f;
  return f == 3 ? F_OK : F_UNEXPECTED_INT;
}

/* A command with a second response; INT1s of a read still running are skipped. */
static int two_part(int step, hw_u8 cmd) {
  int f = command(step, cmd, 0, 0);
  if (f < 0) return -f;
  if (f != 3) return F_UNEXPECTED_INT;
  for (int tries = 0; tries < 4; ++tries) {
    f = wait_int(step, C_SECOND, 0);
    if (f == 1) continue;
    if (!f) return F_NO_IRQ;
    row(step)[C_SECOND_FLAG] = (hw_u32)f;
    return f == 2 ? F_OK : F_UNEXPECTED_INT;
  }
  return F_UNEXPECTED_INT;
}

static int setloc(int step, hw_u32 lba) {
  const hw_u32 m = lba + 150;
  const hw_u8 loc[3] = {bcd(m / 4500), bcd((m / 75) % 60), bcd(m % 75)};
  return simple(step, 0x02, loc, 3);
}

static int setmode(int step, hw_u8 mode) { return simple(step, 0x0E, &mode, 1); }

/* ReadN and its first four sectors (their data stays in the drive). */
static int read4(int step) {
  const int f = command(step, 0x06, 0, 0);
  if (f < 0) return -f;
  if (f != 3) return F_UNEXPECTED_INT;
  for (int s = 0; s < 4; ++s) {
    const int g = wait_int(step, C_SECTOR1 + s, 0);
    if (g != 1) return g ? F_UNEXPECTED_INT : F_NO_IRQ;
  }
  return F_OK;
}

static int run_steps(void) {
  int r;
  if ((r = simple(S_GETSTAT, 0x01, 0, 0))) return r;
  if ((r = setmode(S_SETMODE_1X, 0x00))) return r;
  if ((r = setloc(S_SETLOC_16, 16))) return r;
  if ((r = two_part(S_SEEKL_FAR, 0x15))) return r;
  if ((r = setloc(S_SETLOC_24, 24))) return r;
  if ((r = two_part(S_SEEKL_NEAR, 0x15))) return r;
  if ((r = read4(S_READN_1X))) return r;
  if ((r = two_part(S_PAUSE_1X, 0x09))) return r;
  if ((r = setmode(S_SETMODE_2X, 0x80))) return r;
  if ((r = setloc(S_SETLOC_1016, 1016))) return r;
  if ((r = read4(S_READN_2X))) return r;
  if ((r = two_part(S_PAUSE_2X, 0x09))) return r;
  if ((r = two_part(S_PAUSE_PAUSED, 0x09))) return r;
  if ((r = two_part(S_GETID, 0x1A))) return r;
  if ((r = two_part(S_INIT, 0x0A))) return r;
  if ((r = two_part(S_STOP, 0x08))) return r;
  if ((r = simple(S_GETSTAT_STOPPED, 0x01, 0, 0))) return r;
  return F_OK;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  CD_INDEX = 1;
  CD_REG3 = 0x1F;
  CD_REG2 = 0x1F; /* every interrupt enabled */
  for (int i = 0; i < R_ROWS + ROW * S_COUNT; ++i) RESULTS[i] = 0;
  clock_start();
  const int r = run_steps();
  if (r) RESULTS[R_FAILED_STEP] = RESULTS[R_STEPS];
  return r;
}
