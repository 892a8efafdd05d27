/* A guest driver linked at 0x80100000, booted with the game text from one executable: the game's
   CD-ROM driver on the drive with the controller served by the game's own interrupt manager (the
   start-up installs the driver's callback for interrupt 2). It runs the start-up, Setloc to
   sector 16, ReadN, and for four sectors the data-ready wait and the waiting DMA routine into
   0x80110000, then Pause and the completion wait; then the start-up once more, which the test may
   make fail. The results go to 0x80180000; the call of 0x80001F00 ends the run. */
typedef int (*routine)(unsigned, unsigned, unsigned, unsigned);

#define STARTUP ((routine)0x8002931Cu)
#define ISSUE ((routine)0x80028CC4u)
#define SYNC ((routine)0x8002877Cu)
#define READY_WAIT ((routine)0x800289FCu)
#define DMA_READ ((routine)0x8002C5D8u)

static unsigned char bcd(unsigned v) { return (unsigned char)((v / 10) << 4 | (v % 10)); }

int main(void) {
  volatile unsigned* results = (volatile unsigned*)0x80180000u;
  static unsigned char params[4];
  static unsigned char response[8];
  const unsigned msf = 16 + 150;
  unsigned i;
  /* The drive's interrupts reach the game's manager only with interrupts on (system call 2). */
  __asm__ volatile("li $a0, 2\n\tsyscall" ::: "a0", "v0", "memory");
  results[0] = STARTUP(0, 0, 0, 0);
  params[0] = bcd(msf / 4500);
  params[1] = bcd((msf / 75) % 60);
  params[2] = bcd(msf % 75);
  results[1] = ISSUE(2, (unsigned)params, 0, 0);
  results[2] = ISSUE(6, 0, 0, 0);
  for (i = 0; i < 4; ++i) {
    results[3 + 2 * i] = READY_WAIT(0, (unsigned)response, 0, 0);
    results[4 + 2 * i] = DMA_READ(0x80110000u + 2048 * i, 512, 0, 0);
  }
  results[11] = ISSUE(9, 0, 0, 0);
  results[12] = SYNC(0, 0, 0, 0);
  results[13] = STARTUP(0, 0, 0, 0);
  results[14] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}
