/* How the drive's answer times spread when a program repeats a command: each command is sent
   RUNS times in a row, each as soon as the previous answer was acknowledged, and the cycles
   from the command byte to its interrupt (I_STAT bit 2) are measured on root counter 2 at the
   system clock. The counter is 16 bits wide; every poll adds the distance since the previous
   one, so long waits are counted whole while two polls lie less than 65,536 cycles apart.

   The rows (the S_ indices): the first responses of GetStat, Mute, Demute, Setloc and Setmode
   with the motor on at double speed; Init's first response and its completion (counted from the
   first); and, at single and at double speed, reads of the disc's data file paused right after
   their fourth sector: the ReadN's first response, the Pause's first response and the Pause's
   completion (counted from its first response).

   RESULTS: R_STATUS (0, or the F_ code of the failure) and R_FAILED_ROW, then four words per
   row at R_ROWS + 4 * S: the least, the most and the sum of the row's times, and their count. */
#include "cd_clock.h"

enum {
  S_GETSTAT, S_MUTE, S_DEMUTE, S_SETLOC, S_SETMODE, S_INIT_FIRST, S_INIT_DONE, S_READN_1X, S_PAUSE_1X,
  S_PAUSE_DONE_1X, S_READN_2X, S_PAUSE_2X, S_PAUSE_DONE_2X, S_COUNT,
};
enum { R_STATUS, R_FAILED_ROW, R_ROWS = 4 };
enum { C_MIN, C_MAX, C_SUM, C_COUNT };
enum { F_OK, F_BUSY, F_NO_IRQ, F_UNEXPECTED_INT };

#define RUNS 100
#define INIT_RUNS 10
#define READ_RUNS 4
#define TRIES 4000000
#define STATUS_BUSY 0x80u

static hw_u32 s_t0;   /* s_now when the current wait started */
static int s_row;     /* the row being measured, for the failure report */

static volatile hw_u32* row(int r) { return RESULTS + R_ROWS + 4 * r; }

static void note(int r, hw_u32 t) {
  volatile hw_u32* w = row(r);
  if (!w[C_COUNT] || t < w[C_MIN]) w[C_MIN] = t;
  if (t > w[C_MAX]) w[C_MAX] = t;
  w[C_SUM] += t;
  w[C_COUNT] += 1;
}

/* Waits for the drive's interrupt, acknowledges it and returns its flag (0 on a timeout); the
   cycles since s_t0 go to *t. */
static int wait_int(hw_u32* t) {
  hw_u32 left = TRIES;
  while (!(I_STAT & IRQ_CDROM)) {
    clock_now();
    if (!--left) return 0;
  }
  *t = clock_now() - s_t0;
  CD_INDEX = 1;
  const int flag = CD_REG3 & 7;
  while (CD_INDEX & 0x20) (void)CD_REG1;
  CD_INDEX = 1;
  CD_REG3 = 0x1F;
  IRQ_ACK(IRQ_CDROM);
  return flag;
}

/* Sends a command and waits for its first response (INT3); its time goes to *t. Returns an F_
   code. */
static int command(hw_u8 cmd, const hw_u8* params, int count, hw_u32* t) {
  if (!HW_WAIT(!(CD_INDEX & STATUS_BUSY), TRIES)) return F_BUSY;
  CD_INDEX = 0;
  for (int i = 0; i < count; ++i) CD_REG2 = params[i];
  s_t0 = clock_now();
  CD_REG1 = cmd;
  const int flag = wait_int(t);
  if (!flag) return F_NO_IRQ;
  return flag == 3 ? F_OK : F_UNEXPECTED_INT;
}

/* Waits for an interrupt with `want` flag, counted from s_t0. */
static int expect(int want, hw_u32* t) {
  const int flag = wait_int(t);
  if (!flag) return F_NO_IRQ;
  return flag == want ? F_OK : F_UNEXPECTED_INT;
}

static int repeat(int r, hw_u8 cmd, const hw_u8* params, int count) {
  s_row = r;
  for (int i = 0; i < RUNS; ++i) {
    hw_u32 t;
    const int f = command(cmd, params, count, &t);
    if (f) return f;
    note(r, t);
  }
  return F_OK;
}

static const hw_u8 k_loc[3] = {0x00, 0x02, 0x24}; /* LBA 24 */

/* A read at `mode`'s speed paused right after its fourth sector. */
static int read_and_pause(hw_u8 mode, int readn_row, int pause_row, int done_row) {
  hw_u32 t;
  int f;
  s_row = readn_row;
  if ((f = command(0x0E, &mode, 1, &t))) return f;
  if ((f = command(0x02, k_loc, 3, &t))) return f;
  if ((f = command(0x06, 0, 0, &t))) return f;
  note(readn_row, t);
  for (int s = 0; s < 4; ++s)
    if ((f = expect(1, &t))) return f;
  s_row = pause_row;
  if ((f = command(0x09, 0, 0, &t))) return f;
  note(pause_row, t);
  s_row = done_row;
  s_t0 = clock_now();
  if ((f = expect(2, &t))) return f;
  note(done_row, t);
  return F_OK;
}

static int run_rows(void) {
  const hw_u8 mode_2x = 0x80;
  int f;
  hw_u32 t;
  if ((f = command(0x0E, &mode_2x, 1, &t))) return f;
  if ((f = repeat(S_GETSTAT, 0x01, 0, 0))) return f;
  if ((f = repeat(S_MUTE, 0x0B, 0, 0))) return f;
  if ((f = repeat(S_DEMUTE, 0x0C, 0, 0))) return f;
  if ((f = repeat(S_SETLOC, 0x02, k_loc, 3))) return f;
  if ((f = repeat(S_SETMODE, 0x0E, &mode_2x, 1))) return f;
  for (int i = 0; i < INIT_RUNS; ++i) {
    s_row = S_INIT_FIRST;
    if ((f = command(0x0A, 0, 0, &t))) return f;
    note(S_INIT_FIRST, t);
    s_row = S_INIT_DONE;
    s_t0 = clock_now();
    if ((f = expect(2, &t))) return f;
    note(S_INIT_DONE, t);
  }
  for (int i = 0; i < READ_RUNS; ++i)
    if ((f = read_and_pause(0x00, S_READN_1X, S_PAUSE_1X, S_PAUSE_DONE_1X))) return f;
  for (int i = 0; i < READ_RUNS; ++i)
    if ((f = read_and_pause(0x80, S_READN_2X, S_PAUSE_2X, S_PAUSE_DONE_2X))) return f;
  return F_OK;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  CD_INDEX = 1;
  CD_REG3 = 0x1F;
  CD_REG2 = 0x1F; /* every interrupt enabled */
  for (int i = 0; i < R_ROWS + 4 * S_COUNT; ++i) RESULTS[i] = 0;
  clock_start();
  const int f = run_rows();
  RESULTS[R_STATUS] = (hw_u32)f;
  if (f) RESULTS[R_FAILED_ROW] = (hw_u32)s_row;
  return f;
}
