/* The exceptions the CPU raises for an instruction, and the load-delay slot of kernel-area code.
   Results go to the block at 0x80180000:
   [0..] per exception case five words: CAUSE, EPC, SR (after the exception's push), the number of
         exceptions taken (0 or 1), and the SR the case ran with;
   [0x100..] per load case two words: v0 as the instruction after the load read it, as the one
         after that read it; first the loads run from the kernel's area, then from the program. */
#define RESULTS ((volatile unsigned*)0x80180000)

extern unsigned exc_vector_stub[4];
volatile unsigned exc_record[5];
extern unsigned kload_template[], kload_template_end[];

void case_cop1(void);
void case_cop3(void);
void case_mfc2(void);
void case_swc0(void);
void case_mfc0(void);
void case_slot(void);
void case_reserved(void);
void case_scratchpad(void);

static void set_sr(unsigned v) { __asm__ volatile("mtc0 %0, $12\n\tnop\n\tnop" : : "r"(v)); }

struct ExcCase {
  void (*run)(void);
  unsigned sr;
};

/* CU bits 28-31, KUc bit 1. Interrupts stay off (IEc clear). */
static const struct ExcCase k_exc_cases[] = {
    {case_cop1, 0x00000000u},       /* coprocessor 1 unusable */
    {case_cop1, 0x20000000u},       /* CU1 set: nothing happens */
    {case_cop3, 0x00000000u},       /* coprocessor 3 unusable */
    {case_mfc2, 0x00000000u},       /* the GTE unusable without CU2, kernel mode or not */
    {case_mfc2, 0x40000000u},       /* CU2 set */
    {case_swc0, 0x00000000u},       /* SWC0 asks CU0 even in kernel mode */
    {case_mfc0, 0x00000002u},       /* MFC0 in user mode without CU0 */
    {case_mfc0, 0x00000000u},       /* MFC0 in kernel mode: always usable */
    {case_slot, 0x00000000u},       /* coprocessor 3 in a branch delay slot */
    {case_reserved, 0x40000000u},   /* a reserved primary opcode */
    {case_scratchpad, 0x40000000u}, /* an instruction fetch from the scratchpad */
};

/* The load under test in the template's second word: rt v0, base a0. */
static const unsigned k_loads[] = {
    0x8C820000u, /* lw v0, 0(a0) */
    0x84820002u, /* lh v0, 2(a0) */
    0x94820002u, /* lhu v0, 2(a0) */
    0x80820003u, /* lb v0, 3(a0) */
    0x90820003u, /* lbu v0, 3(a0) */
    0x88820001u, /* lwl v0, 1(a0) */
    0x98820002u, /* lwr v0, 2(a0) */
};
#define LOADS (sizeof k_loads / sizeof k_loads[0])

static volatile unsigned s_loaded = 0x89ABCDEFu;
static volatile unsigned s_pair[2];

typedef void (*LoadFn)(volatile unsigned* word, unsigned before, volatile unsigned* out);

static void run_loads(unsigned* code, volatile unsigned* out) {
  const unsigned n = (unsigned)(kload_template_end - kload_template);
  for (unsigned i = 0; i < LOADS; ++i) {
    for (unsigned k = 0; k < n; ++k) code[k] = kload_template[k];
    code[1] = k_loads[i];
    ((LoadFn)code)(&s_loaded, 0x11223344u, s_pair);
    out[2 * i] = s_pair[0];
    out[2 * i + 1] = s_pair[1];
  }
}

static unsigned s_program_copy[16];

int main(void) {
  for (unsigned k = 0; k < 4; ++k) ((volatile unsigned*)0x80000080u)[k] = exc_vector_stub[k];
  for (unsigned i = 0; i < sizeof k_exc_cases / sizeof k_exc_cases[0]; ++i) {
    for (unsigned k = 0; k < 4; ++k) exc_record[k] = 0;
    set_sr(k_exc_cases[i].sr);
    k_exc_cases[i].run();
    set_sr(0x40000000u);
    RESULTS[5 * i + 0] = exc_record[0];
    RESULTS[5 * i + 1] = exc_record[1];
    RESULTS[5 * i + 2] = exc_record[2];
    RESULTS[5 * i + 3] = exc_record[3];
    RESULTS[5 * i + 4] = k_exc_cases[i].sr;
  }
  /* The kernel's area (RAM below 64 KiB), then the program's own RAM. */
  run_loads((unsigned*)0x8000F000u, RESULTS + 0x100);
  run_loads(s_program_copy, RESULTS + 0x100 + 2 * LOADS);
  return 0;
}
