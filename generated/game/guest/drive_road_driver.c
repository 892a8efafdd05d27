/* A guest driver linked at 0x80100000, booted with the game text from one executable: the drive
   layer's road on the drive with the controller served by the game's own interrupt manager. It
   starts the command layer (which starts the drive layer and the CD-ROM driver) and waits for the
   layer to bring the drive up, starts the read monitor with a client of its own, and queues a read
   of eight sectors at double speed as the game does (pause, set-mode, set-location, ReadN). The
   client moves each new sector into RAM through the layer's waiting data routine; after the
   eighth it stops the monitor, which queues the pause. With the option word set the monitor's
   auto-restart is on, so a read cut short by the lid resumes once the layer has the drive up. The results go to 0x80180000; the call of
   0x80001F00 ends the run. */
typedef int (*routine)(unsigned, unsigned, unsigned, unsigned);
typedef int (*routine5)(unsigned, unsigned, unsigned, unsigned, unsigned);

#define COMMAND_LAYER_START ((routine)0x8001B690u)
#define MONITOR_START ((routine)0x80023BACu)
#define MONITOR_STOP ((routine)0x80023C30u)
#define MONITOR_ACTIVE ((routine)0x800240E4u)
#define MONITOR_AUTO_RESTART ((routine)0x80023C94u)
#define READ_REQUEST ((routine5)0x8001BB24u)
#define SECTOR_DATA ((routine)0x800241CCu)

#define SECTORS 8u
#define FIRST_LBA 24u
#define DEST 0x80110000u

enum { R_START, R_READY, R_MONITOR, R_REQUEST, R_SECTORS, R_CODES, R_DATA_FAILS, R_STOP, R_ACTIVE, R_STATE, R_DONE = 14,
       R_OPTION /* set by the test: 1 turns the monitor's auto-restart on */ };

static volatile unsigned* const results = (volatile unsigned*)0x80180000u;

static unsigned char bcd(unsigned v) { return (unsigned char)((v / 10) << 4 | (v % 10)); }

/* The monitor's client: code 1 for a new sector, anything else is recorded. */
static void client(unsigned code, unsigned result, unsigned buffer) {
  (void)result;
  (void)buffer;
  if ((code & 0xFF) != 1) {
    results[R_CODES] |= 1u << (code & 0x1F);
    return;
  }
  if (results[R_SECTORS] >= SECTORS) return;
  if (!SECTOR_DATA(DEST + 2048u * results[R_SECTORS], 512, 0, 0)) ++results[R_DATA_FAILS];
  if (++results[R_SECTORS] == SECTORS) results[R_STOP] = MONITOR_STOP(0, 0, 0, 0);
}

int main(void) {
  volatile unsigned* state = (volatile unsigned*)0x80035C74u;
  static unsigned char location[4];
  const unsigned msf = FIRST_LBA + 150;
  unsigned i;
  /* The drive's interrupts reach the game's manager only with interrupts on (system call 2). */
  __asm__ volatile("li $a0, 2\n\tsyscall" ::: "a0", "v0", "memory");
  results[R_START] = COMMAND_LAYER_START(0, 0, 0, 0);
  for (i = 0; i < 50000000u && *state != 1; ++i) {
  }
  results[R_READY] = *state;
  results[R_MONITOR] = MONITOR_START((unsigned)client, 0xFFFFFFFFu, 0, 0);
  if (results[R_OPTION] == 1) MONITOR_AUTO_RESTART(1, 0, 0, 0);
  location[0] = bcd(msf / 4500);
  location[1] = bcd((msf / 75) % 60);
  location[2] = bcd(msf % 75);
  results[R_REQUEST] = READ_REQUEST(0x80, (unsigned)location, 6, 0, 0xFFFFFFFFu);
  for (i = 0; i < 200000000u && results[R_SECTORS] < SECTORS; ++i) {
  }
  /* The pause the stop queued goes out once the layer is idle again. */
  for (i = 0; i < 50000000u && *state != 1; ++i) {
  }
  results[R_ACTIVE] = MONITOR_ACTIVE(0, 0, 0, 0);
  results[R_STATE] = *state;
  results[R_DONE] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}
