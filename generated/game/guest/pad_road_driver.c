/* A guest driver linked at 0x80100000, booted with the game text from one executable: the game's
   controller set-up as its program loop makes it (the glue hands the driver its two buffers, the
   start puts the pad element on the kernel's priority-2 chain), then interrupts on and a wait
   while the kernel's interrupt dispatch runs the element on every vertical blank. The test ends
   the wait through the stop word. The results go to 0x80180000; the call of 0x80001F00 ends the
   run. */
typedef int (*routine)(unsigned, unsigned, unsigned, unsigned);

#define GLUE_SET_UP ((routine)0x8001CA98u)
#define PORTS_START ((routine)0x8001CD18u)

enum { R_SET_UP, R_START, R_DONE = 14, R_STOP /* set by the test */ };

int main(void) {
  volatile unsigned* results = (volatile unsigned*)0x80180000u;
  unsigned i;
  results[R_SET_UP] = GLUE_SET_UP(0x80120000u, 0x80120100u, 0, 0);
  results[R_START] = PORTS_START(0, 0, 0, 0);
  __asm__ volatile("li $a0, 2\n\tsyscall" ::: "a0", "v0", "memory");
  for (i = 0; i < 400000000u && results[R_STOP] == 0; ++i) {
  }
  results[R_DONE] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}
