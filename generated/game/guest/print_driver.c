/* A guest driver linked at 0x80100000, above the game text, booted with it from one executable:
   it prints "x=%d\n" with 42 through the game's print entry 0x80017398 (its formatter and console
   routines, then the kernel's write on descriptor 1), leaves the entry's result at 0x80180000 and
   calls 0x80001F00, where the test ends the run. */
typedef int (*print_entry)(const char*, int);

int main(void) {
  volatile unsigned* results = (volatile unsigned*)0x80180000u;
  /* The boot enters with interrupts off; the console's flush may wait on them, as a game's does
     after its start-up (system call 2). */
  __asm__ volatile("li $a0, 2\n\tsyscall" ::: "a0", "v0", "memory");
  results[0] = ((print_entry)0x80017398u)("x=%d\n", 42);
  results[1] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}
