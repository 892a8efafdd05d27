/* The ROM's file and device I/O on the kernel's call tables, the CD file system, the kernel's
   CD-ROM driver and the real drive. The program sets up what the boot would have made for it
   (handler list table, current-TCB pointer and a TCB, an empty notification table) and puts
   into the call tables the kernel services the image does not hold yet: notification open, test
   and enable (B 0x08, 0x0B, 0x0C), an error report that logs (A 0xA1), a console installer
   (A 0x99) that adds the program's own console device "tty" through B 0x47, an empty card
   installer (A 0x97), and, while the image's table A has none, a string compare (A 0x17) and a
   cache flush that does nothing (A 0x44). The host test has put the exception vector stub at
   0x80, the call gates at 0xA0/0xB0/0xC0 and call table A at 0x200, and left the rest of RAM 0,
   the device and FCB tables included, as a booted machine has them.

   Then, as a program on a booted machine would: the device installation through C 0x12 with
   console selection 0, the drive start 0xBFC02FB8, and through the B table open (0x32), read
   (0x34), seek (0x33) and close (0x36) of the file named at PARAMS[P_NAME], an open of a file
   the disc does not hold, a directory search through the first and next directory entry
   routines, console output through B 0x3D, a write to descriptor 1 (0x35), a read of
   descriptor 0 (0x34) and, once the image holds the formatter, formatted output through A 0x3F.

   main returns 0, or the F_ code of the first step that failed; RESULTS holds the R_ values, the
   console device's output lies at CONSOLE_LOG. */
#include "../../runtime/devices/guest/psx_hw.h"

#define PARAMS ((volatile hw_u32*)0x8017F000u)
#define CONSOLE_LOG ((volatile hw_u8*)0x80181000u)
#define ENTRY_NAMES ((volatile hw_u8*)0x80182000u) /* 32 bytes an entry */
#define ENTRY_MAX 8
#define LOG_MAX 0x1000u
#define IO_ERROR KERNEL_WORD(0x4BF0)
#define CONSOLE_COLUMN KERNEL_WORD(0x64F8)

enum { P_DEST, P_DEST2, P_DEST3, P_NAME = 4 /* the name's bytes from word 4 on */ };
enum {
  R_INSTALL, R_TTY_SLOT, R_CD_SLOT, R_TTY_OPENS, R_START, R_FD, R_READ, R_POS_AFTER_READ, R_SEEK, R_READ2,
  R_KEEP, R_SEEK_TAIL, R_READ_TAIL, R_POS_AFTER_TAIL, R_READ_END, R_ERROR_END, R_CLOSE, R_STATUS_AFTER_CLOSE,
  R_READ_CLOSED, R_ERROR_CLOSED, R_MISSING, R_ERROR_MISSING, R_PUTC, R_COLUMN, R_WRITE, R_INPUT, R_INPUT_BYTES,
  R_CONTROLS, R_LOG_LEN, R_FCB0, R_FCB1, R_ENTRIES, R_FIRST, R_SEARCH_FCB, R_PRINTF, R_REPORTS,
  R_REPORT /* a0, a1 of each report */
};
enum { F_OK, F_INSTALL, F_START, F_OPEN, F_READ, F_SEEK, F_TAIL, F_CLOSE, F_CONSOLE, F_REPORTED };

#include "kernel_standins.h"

hw_u32 rom_call(hw_u32 address, hw_u32 a0, hw_u32 a1, hw_u32 a2);
hw_u32 kernel_a(hw_u32 fn, hw_u32 a0, hw_u32 a1, hw_u32 a2);
hw_u32 kernel_b(hw_u32 fn, hw_u32 a0, hw_u32 a1, hw_u32 a2);
hw_u32 kernel_c(hw_u32 fn, hw_u32 a0, hw_u32 a1, hw_u32 a2);

/* ---- kernel services the image does not hold yet ---- */

/* A(0x17): 0 for equal texts. */
static int string_compare(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return (unsigned char)*a - (unsigned char)*b;
}

/* A(0x44) */
static hw_u32 cache_flush(void) { return 0; }

/* A(0x97): no card device here; its result is the installation's. */
static hw_u32 card_install(void) { return 0x97; }

/* ---- the console device "tty": a character device whose transfers go to CONSOLE_LOG and come
   from the scripted input ---- */

static hw_u32 s_log_len, s_tty_opens, s_controls, s_input_pos;
static const char s_input[] = "hi";

static hw_u32 tty_init(void) { return 0; }

/* Open marks the FCB for the open-file scan, as a console device that polls its port does. */
static hw_u32 tty_open(hw_u32* fcb) {
  fcb[0] |= 0x1000u;
  ++s_tty_opens;
  return 0;
}

/* a1 = 1 read, 2 write: FCB +0x08 the buffer, +0x0C the byte count. */
static hw_u32 tty_action(hw_u32* fcb, hw_u32 what) {
  volatile hw_u8* p = (volatile hw_u8*)fcb[2];
  const hw_u32 n = fcb[3];
  for (hw_u32 i = 0; i < n; ++i) {
    if (what == 2) {
      if (s_log_len < LOG_MAX) CONSOLE_LOG[s_log_len++] = p[i];
    } else {
      p[i] = s_input[s_input_pos % 2];
      ++s_input_pos;
    }
  }
  return n;
}

static hw_u32 tty_control(hw_u32* fcb, hw_u32 code) {
  (void)fcb;
  if (code == 0x6602u) ++s_controls;
  return 0;
}

static hw_u32 tty_refuse(void) { return 0xFFFFFFFFu; }

static const char s_tty_name[] = "tty";
static const char s_tty_text[] = "console";
static hw_u32 s_tty_dcb[20];

/* A(0x99) */
static hw_u32 console_install(void) {
  for (int i = 4; i < 20; ++i) s_tty_dcb[i] = (hw_u32)tty_refuse;
  s_tty_dcb[0] = (hw_u32)s_tty_name;
  s_tty_dcb[1] = 1; /* a character device */
  s_tty_dcb[2] = 0;
  s_tty_dcb[3] = (hw_u32)s_tty_text;
  s_tty_dcb[4] = (hw_u32)tty_init;
  s_tty_dcb[5] = (hw_u32)tty_open;
  s_tty_dcb[6] = (hw_u32)tty_action;
  s_tty_dcb[7] = (hw_u32)tty_init; /* close: 0 */
  s_tty_dcb[8] = (hw_u32)tty_control;
  return kernel_b(0x47, (hw_u32)s_tty_dcb, 0, 0);
}

static void set_up_kernel(void) {
  set_up_kernel_standins();
  /* The image's own once its table holds them (0x2AFC is the empty entry). */
  if (KERNEL_WORD(0x200 + 4 * 0x17) == 0x2AFCu) KERNEL_WORD(0x200 + 4 * 0x17) = (hw_u32)string_compare;
  if (KERNEL_WORD(0x200 + 4 * 0x44) == 0x2AFCu) KERNEL_WORD(0x200 + 4 * 0x44) = (hw_u32)cache_flush;
  KERNEL_WORD(0x200 + 4 * 0x97) = (hw_u32)card_install;
  KERNEL_WORD(0x200 + 4 * 0x99) = (hw_u32)console_install;
}

/* The device table slot whose name is `name`, or 0xFF. */
static hw_u32 slot_of(const char* name) {
  for (hw_u32 s = 0; s < 10; ++s) {
    const hw_u32 n = KERNEL_WORD(0x5F18 + 80 * s);
    if (n && string_compare((const char*)n, name) == 0) return s;
  }
  return 0xFF;
}

static const char s_missing[] = "cdrom:\\NOPE.BIN;1";
static const char s_pattern[] = "cdrom:*";
static hw_u8 s_entry[64];
static const char s_line[] = "road\tok\n";
static const char s_direct[] = "xyz";
static const char s_format[] = "n=%d %s\n";
static const char s_ok[] = "ok";

int main(void) {
  set_up_kernel();
  int failure = F_OK;

  RESULTS[R_INSTALL] = kernel_c(0x12, 0, 0, 0);
  RESULTS[R_TTY_SLOT] = slot_of("tty");
  RESULTS[R_CD_SLOT] = slot_of("cdrom");
  RESULTS[R_TTY_OPENS] = s_tty_opens;
  RESULTS[R_FCB0] = KERNEL_WORD(0x6238);
  RESULTS[R_FCB1] = KERNEL_WORD(0x6238 + 44);
  if (RESULTS[R_INSTALL] != 0x97 || RESULTS[R_CD_SLOT] == 0xFF || RESULTS[R_TTY_SLOT] == 0xFF) failure = F_INSTALL;

  if (!failure) {
    RESULTS[R_START] = rom_call(0xBFC02FB8u, 0, 0, 0);
    if (RESULTS[R_START] != 1) failure = F_START;
  }
  hw_u32 fd = 0xFFFFFFFFu;
  if (!failure) {
    fd = kernel_b(0x32, (hw_u32)&PARAMS[P_NAME], 1, 0);
    RESULTS[R_FD] = fd;
    if (fd >= 16) failure = F_OPEN;
  }
  if (!failure) {
    RESULTS[R_READ] = kernel_b(0x34, fd, PARAMS[P_DEST], 4096);
    RESULTS[R_POS_AFTER_READ] = kernel_b(0x33, fd, 0, 1);
    if (RESULTS[R_READ] != 4096) failure = F_READ;
  }
  if (!failure) {
    RESULTS[R_SEEK] = kernel_b(0x33, fd, 2048, 0);
    RESULTS[R_READ2] = kernel_b(0x34, fd, PARAMS[P_DEST2], 2048);
    RESULTS[R_KEEP] = kernel_b(0x33, fd, 12345, 2);
    if (RESULTS[R_SEEK] != 2048 || RESULTS[R_READ2] != 2048) failure = F_SEEK;
  }
  if (!failure) {
    RESULTS[R_SEEK_TAIL] = kernel_b(0x33, fd, 8192, 0);
    RESULTS[R_READ_TAIL] = kernel_b(0x34, fd, PARAMS[P_DEST3], 4096);
    RESULTS[R_POS_AFTER_TAIL] = kernel_b(0x33, fd, 0, 1);
    IO_ERROR = 0;
    RESULTS[R_READ_END] = kernel_b(0x34, fd, PARAMS[P_DEST3], 2048);
    RESULTS[R_ERROR_END] = IO_ERROR;
    if (RESULTS[R_SEEK_TAIL] != 8192 || (int)RESULTS[R_READ_TAIL] <= 0) failure = F_TAIL;
  }
  if (!failure) {
    RESULTS[R_CLOSE] = kernel_b(0x36, fd, 0, 0);
    RESULTS[R_STATUS_AFTER_CLOSE] = KERNEL_WORD(0x6238 + 44 * fd);
    IO_ERROR = 0;
    RESULTS[R_READ_CLOSED] = kernel_b(0x34, fd, PARAMS[P_DEST3], 2048);
    RESULTS[R_ERROR_CLOSED] = IO_ERROR;
    if (RESULTS[R_CLOSE] != fd) failure = F_CLOSE;
  }
  if (!failure) {
    IO_ERROR = 0;
    RESULTS[R_MISSING] = kernel_b(0x32, (hw_u32)s_missing, 1, 0);
    RESULTS[R_ERROR_MISSING] = IO_ERROR;
  }
  if (!failure) {
    /* The search runs in the directory the last open left in the cache. */
    hw_u32 n = 0;
    hw_u32 more = rom_call(0xBFC03F00u, (hw_u32)s_pattern, (hw_u32)s_entry, 0);
    RESULTS[R_FIRST] = more != 0;
    RESULTS[R_SEARCH_FCB] = KERNEL_WORD(0x4BF4);
    while (more && n < ENTRY_MAX) {
      for (int i = 0; i < 32; ++i) ENTRY_NAMES[32 * n + i] = i < 31 ? s_entry[i] : 0;
      ++n;
      more = rom_call(0xBFC03FB0u, (hw_u32)s_entry, 0, 0);
    }
    RESULTS[R_ENTRIES] = n;
  }
  if (!failure) {
    CONSOLE_COLUMN = 0;
    for (const char* c = s_line; *c; ++c) RESULTS[R_PUTC] = kernel_b(0x3D, (hw_u32)(unsigned char)*c, 0, 0);
    RESULTS[R_COLUMN] = CONSOLE_COLUMN;
    RESULTS[R_WRITE] = kernel_b(0x35, 1, (hw_u32)s_direct, 3);
    hw_u32 in = 0;
    RESULTS[R_INPUT] = kernel_b(0x34, 0, (hw_u32)&in, 2);
    RESULTS[R_INPUT_BYTES] = in;
    /* The formatted output A 0x3F once the image holds its formatter (the ROM is 0 elsewhere). */
    if (*(volatile hw_u32*)0xBFC088F0u != 0)
      RESULTS[R_PRINTF] = kernel_a(0x3F, (hw_u32)s_format, 42, (hw_u32)s_ok);
    RESULTS[R_CONTROLS] = s_controls;
    RESULTS[R_LOG_LEN] = s_log_len;
    if (RESULTS[R_WRITE] != 3 || RESULTS[R_INPUT] != 2) failure = F_CONSOLE;
  }
  RESULTS[R_REPORTS] = s_reports;
  return failure;
}
