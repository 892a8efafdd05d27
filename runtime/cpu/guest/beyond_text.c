/* A boot executable larger than the game's text (which ends at 0x8003B800): its code after the
   padding, main included, lies past that end. It prints where its code runs, calls a routine it
   copies into its own RAM there, and then waits in a loop. */
int bios_printf(const char* format, ...);

/* Returns a0 + 0x1200 (addiu v0, a0, 0x1200; jr ra; nop). */
static const unsigned k_routine[] = {0x24821200u, 0x03E00008u, 0x00000000u};
static unsigned s_copy[4];

static __attribute__((noinline)) unsigned sum_to(unsigned n) {
  unsigned s = 0;
  for (unsigned i = 1; i <= n; ++i) s += i;
  return s;
}

int main(void) {
  bios_printf("beyond text: main at %08x\n", (unsigned)&main);
  bios_printf("beyond text: sum %u\n", sum_to(100));
  for (unsigned i = 0; i < 3; ++i) s_copy[i] = k_routine[i];
  unsigned (*copied)(unsigned) = (unsigned (*)(unsigned))s_copy;
  bios_printf("beyond text: copied code at %08x gives %x\n", (unsigned)s_copy, copied(0x34));
  for (;;) {
  }
  return 0;
}
