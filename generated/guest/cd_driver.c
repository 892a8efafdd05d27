/* The kernel's CD-ROM driver on the real drive. The program sets up what the boot would have
   made: the handler list table (word 0x100), the current-TCB pointer (word 0x108) and a TCB, and
   a notification table (words 0x120/0x124) with one record per CD-ROM event spec whose routine
   logs the spec; then it installs the driver's handler records with A 0xA2. The host test has
   put the exception vector stub at 0x80, the call gates at 0xA0/0xB0/0xC0 and call table A at
   0x200.

   PARAMS[P_SCENARIO] picks what the program does after the drive initialisation (A 0x95):
   S_READ      seek (A 0x78) to PARAMS[P_MSF], then read (A 0x7E) PARAMS[P_COUNT] sectors to
               PARAMS[P_DEST] with the mode word PARAMS[P_MODE];
   S_STATUS    status request (A 0x7C) into R_STATUS_BYTE;
   S_SEEK      the seek alone (its answer may be an error);
   S_TOC       GetTN sent by hand with the command state 0x13: the driver walks the tracks.
   Every scenario then waits for PARAMS[P_EVENTS] events and, for PARAMS[P_QUIET] more tries,
   for any further one.

   main returns 0, or the F_ code of the first step that failed; RESULTS holds the R_ values. */
#include "../../runtime/devices/guest/psx_hw.h"

#define KERNEL_WORD(a) (*(volatile hw_u32*)(0x80000000u | (a)))
#define KERNEL_BYTE(a) (*(volatile hw_u8*)(0x80000000u | (a)))
#define PARAMS ((volatile hw_u32*)0x8017F000u)

enum { P_SCENARIO, P_MSF, P_COUNT, P_DEST, P_MODE, P_EVENTS, P_QUIET };
enum { S_READ, S_STATUS, S_SEEK, S_TOC };
enum { R_INIT, R_SEEK, R_REQUEST, R_STATUS_BYTE, R_STATE, R_PARKED, R_LOG_LEN, R_LOG };
enum { F_OK, F_INIT, F_SEEK_REFUSED, F_SEEK_TIMEOUT, F_REQUEST_REFUSED, F_EVENT_TIMEOUT, F_EXTRA_EVENT };

#define CD_CLASS 0xF0000003u
#define LOG_MAX 16
#define WAIT_TRIES 5000000u

hw_u32 kernel_call_a(hw_u32 fn, hw_u32 a, hw_u32 b, hw_u32 c);

static hw_u32 s_tcb[48];
static hw_u32 s_pcb[1];
static hw_u32 s_lists[8];
static hw_u32 s_notes[7 * 7];
static volatile hw_u32 s_log[LOG_MAX], s_log_len;
static volatile hw_u8 s_status_byte;
static hw_u8 s_msf[4];

/* The notification routine of every CD-ROM record, called by the kernel's event delivery. */
static void on_event(hw_u32 cls, hw_u32 spec) {
  if (cls == CD_CLASS && s_log_len < LOG_MAX) s_log[s_log_len++] = spec;
}

static void set_up_kernel(void) {
  static const hw_u32 specs[7] = {0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x8000};
  s_pcb[0] = (hw_u32)s_tcb;
  s_tcb[0] = 0x4000; /* in use */
  KERNEL_WORD(0x108) = (hw_u32)s_pcb;
  KERNEL_WORD(0x100) = (hw_u32)s_lists;
  /* The driver's two handler records on priority 0 (A 0xA2, through C 0x02). */
  kernel_call_a(0xA2, 0, 0, 0);
  for (int i = 0; i < 7; ++i) {
    hw_u32* n = &s_notes[7 * i];
    n[0] = CD_CLASS;
    n[1] = 0x2000; /* enabled */
    n[2] = specs[i];
    n[3] = 0x1000; /* call the routine */
    n[4] = (hw_u32)on_event;
  }
  KERNEL_WORD(0x120) = (hw_u32)s_notes;
  KERNEL_WORD(0x124) = sizeof s_notes;
}

static int wait_events(hw_u32 n) { return HW_WAIT(s_log_len >= n, WAIT_TRIES); }

int main(void) {
  set_up_kernel();
  const hw_u32 scenario = PARAMS[P_SCENARIO];
  int failure = F_OK;

  RESULTS[R_INIT] = kernel_call_a(0x95, 0, 0, 0);
  if (RESULTS[R_INIT] != 1) failure = F_INIT;

  if (!failure && (scenario == S_READ || scenario == S_SEEK)) {
    const hw_u32 msf = PARAMS[P_MSF];
    s_msf[0] = (hw_u8)(msf >> 16);
    s_msf[1] = (hw_u8)(msf >> 8);
    s_msf[2] = (hw_u8)msf;
    RESULTS[R_SEEK] = kernel_call_a(0x78, (hw_u32)s_msf, 0, 0);
    if (RESULTS[R_SEEK] != 1) failure = F_SEEK_REFUSED;
  }
  if (!failure && scenario == S_READ) {
    if (!wait_events(1)) failure = F_SEEK_TIMEOUT;
    if (!failure) {
      RESULTS[R_REQUEST] = kernel_call_a(0x7E, PARAMS[P_COUNT], PARAMS[P_DEST], PARAMS[P_MODE]);
      if (RESULTS[R_REQUEST] != 1) failure = F_REQUEST_REFUSED;
    }
  }
  if (!failure && scenario == S_STATUS) {
    s_status_byte = 0xEE;
    RESULTS[R_REQUEST] = kernel_call_a(0x7C, (hw_u32)&s_status_byte, 0, 0);
    if (RESULTS[R_REQUEST] != 1) failure = F_REQUEST_REFUSED;
  }
  if (!failure && scenario == S_TOC) {
    KERNEL_WORD(0x5F10) = 0x13;
    CD_INDEX = 0;
    CD_REG1 = 0x13; /* GetTN */
  }
  if (!failure && !wait_events(PARAMS[P_EVENTS])) failure = F_EVENT_TIMEOUT;
  if (!failure && HW_WAIT(s_log_len > PARAMS[P_EVENTS], PARAMS[P_QUIET])) failure = F_EXTRA_EVENT;

  RESULTS[R_STATUS_BYTE] = s_status_byte;
  RESULTS[R_STATE] = KERNEL_WORD(0x5F10);
  RESULTS[R_PARKED] = KERNEL_WORD(0x5F0C);
  RESULTS[R_LOG_LEN] = s_log_len;
  for (hw_u32 i = 0; i < s_log_len; ++i) RESULTS[R_LOG + i] = s_log[i];
  return failure;
}
