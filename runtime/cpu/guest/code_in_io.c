/* Code in the I/O ports, run on the real devices: a register pair that holds "jr ra; nop" is
   called like a routine, and a jump to an I/O word no register answers. The exceptions go to the
   handler of cpu_exceptions.S. Results at 0x80180000, per case four words: exceptions taken,
   CAUSE, EPC, and 1 when the program went on after the call. */
#define RESULTS ((volatile unsigned*)0x80180000)
#define IO(a) ((volatile unsigned*)(a))

extern unsigned exc_vector_stub[4];
volatile unsigned exc_record[5];

/* Calls fn; the handler resumes at the call's return address, as the code's own return does. */
static unsigned call_io(unsigned fn) {
  unsigned back = 0;
  __asm__ volatile(
      ".set push\n\t"
      ".set noreorder\n\t"
      "lui $t0, %%hi(exc_record)\n\t"
      "addiu $t0, $t0, %%lo(exc_record)\n\t"
      "lui $t1, %%hi(1f)\n\t"
      "addiu $t1, $t1, %%lo(1f)\n\t"
      "sw $t1, 16($t0)\n\t"
      "jalr %1\n\t"
      "nop\n"
      "1:\n\t"
      "ori %0, $zero, 1\n\t"
      ".set pop\n\t"
      : "+r"(back)
      : "r"(fn)
      : "t0", "t1", "ra", "memory");
  return back;
}

static void run_case(unsigned i, unsigned fn) {
  for (unsigned k = 0; k < 4; ++k) exc_record[k] = 0;
  const unsigned back = call_io(fn);
  RESULTS[4 * i + 0] = exc_record[3];
  RESULTS[4 * i + 1] = exc_record[0];
  RESULTS[4 * i + 2] = exc_record[1];
  RESULTS[4 * i + 3] = back;
}

int main(void) {
  for (unsigned k = 0; k < 4; ++k) ((volatile unsigned*)0x80000080u)[k] = exc_vector_stub[k];
  /* DMA channel 0: BCR holds jr ra, CHCR 0 (a stopped channel) its delay slot. */
  *IO(0x1F801088u) = 0;
  *IO(0x1F801084u) = 0x03E00008u;
  run_case(0, 0x1F801084u);
  *IO(0x1F801084u) = 0;
  /* DMA control: DPCR holds jr ra, DICR 0 its delay slot. */
  const unsigned dpcr = *IO(0x1F8010F0u);
  *IO(0x1F8010F4u) = 0;
  *IO(0x1F8010F0u) = 0x03E00008u;
  run_case(1, 0xBF8010F0u);
  *IO(0x1F8010F0u) = dpcr;
  /* After the interrupt controller's two registers no register answers. */
  run_case(2, 0x1F801078u);
  return 0;
}
