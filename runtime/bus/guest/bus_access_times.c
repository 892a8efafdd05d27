/* Access times of the regions memory control governs. For each setting of the delay/size
   registers and the common delays, and for each region and load width, root counter 2 (system
   clock) times a run of 32 rounds of four loads and a run of 32 rounds of eight; the difference
   is the time of 128 loads. RESULTS[3 * k + w] holds case k's time for width w (0 word, 1
   halfword, 2 byte) in counter ticks. main returns 0. The table of cases is repeated by the
   host test (bus_access_times_guest_test.cpp). */
#include "../../devices/guest/psx_hw.h"

typedef struct {
  hw_u32 delay_size[6]; /* 1F801008h-1F80101Ch: expansion 1, expansion 3, ROM, SPU, CD-ROM, expansion 2 */
  hw_u32 com_delay;     /* 1F801020h */
  hw_u32 at;            /* the address read (KSEG1) */
} Case;

#define BIOS_SETTINGS \
  { 0x0013243Fu, 0x00003022u, 0x0013243Fu, 0x200931E1u, 0x00020843u, 0x00070777u }
#define CD_READ_SETTINGS \
  { 0x0013243Fu, 0x00003022u, 0x0013243Fu, 0x200931E1u, 0x00020943u, 0x00070777u }

/* The order is the host test's. */
static const Case k_cases[] = {
    {BIOS_SETTINGS, 0x00031125u, 0xBFC00000u},     /* ROM */
    {BIOS_SETTINGS, 0x00031125u, 0xBF000000u},     /* expansion 1 */
    {BIOS_SETTINGS, 0x00031125u, 0xBF802000u},     /* expansion 2 */
    {BIOS_SETTINGS, 0x00031125u, 0xBFA00000u},     /* expansion 3 */
    {BIOS_SETTINGS, 0x00031125u, 0xBF801800u},     /* CD-ROM status */
    {BIOS_SETTINGS, 0x00031125u, 0xBF801DACu},     /* SPU transfer control and status */
    {BIOS_SETTINGS, 0x00031125u, 0xBF801814u},     /* GPUSTAT: an I/O port */
    {CD_READ_SETTINGS, 0x0000132Cu, 0xBF801800u},  /* after the BIOS's CD reads */
    {CD_READ_SETTINGS, 0x0000132Cu, 0xBFC00000u},
};

#define CASES (sizeof k_cases / sizeof k_cases[0])
#define ROUNDS 32

#define LOAD4(op) op " $t0, 0(%1)\n" op " $t1, 0(%1)\n" op " $t2, 0(%1)\n" op " $t3, 0(%1)\n"

/* Counter ticks of ROUNDS rounds of four (eight when `twice`) loads of one width. */
static hw_u32 run(hw_u32 at, int width, int twice) {
  hw_u32 n = ROUNDS, t0, t1;
  RC_COUNT(2) = 0;
  t0 = RC_COUNT(2);
#define LOOP(ops)                                                                   \
  __asm__ volatile(".set noreorder\n1:\n" ops "addiu %0, %0, -1\nbnez %0, 1b\nnop\n.set reorder" \
                   : "+r"(n)                                                        \
                   : "r"(at)                                                        \
                   : "t0", "t1", "t2", "t3", "memory")
  if (width == 0) {
    if (twice) LOOP(LOAD4("lw") LOAD4("lw"));
    else LOOP(LOAD4("lw"));
  } else if (width == 1) {
    if (twice) LOOP(LOAD4("lhu") LOAD4("lhu"));
    else LOOP(LOAD4("lhu"));
  } else {
    if (twice) LOOP(LOAD4("lbu") LOAD4("lbu"));
    else LOOP(LOAD4("lbu"));
  }
  t1 = RC_COUNT(2);
  return (t1 - t0) & 0xFFFFu;
}

int main(void) {
  volatile hw_u32* mem_ctrl = (volatile hw_u32*)0xBF801008u;
  RC_MODE(2) = 0;
  for (hw_u32 k = 0; k < CASES; ++k) {
    const Case* c = &k_cases[k];
    for (int r = 0; r < 6; ++r) mem_ctrl[r] = c->delay_size[r];
    mem_ctrl[6] = c->com_delay;
    for (int w = 0; w < 3; ++w) RESULTS[3 * k + w] = run(c->at, w, 1) - run(c->at, w, 0);
  }
  RESULTS[3 * CASES] = 0xC0DEu;
  return 0;
}
