/* Guest test of the geometry coprocessor through COP2: RTPS of one vertex, NCLIP of a screen
   triangle and AVSZ3 of three depths. Results go to the block at 0x80180000:
   [0] SXY2 [1] SZ3 [2] IR1 [3] IR2 [4] IR3 [5] FLAG after RTPS,
   [6] MAC0 after NCLIP, [7] MAC0 [8] OTZ after AVSZ3, [9] the RTPS results read back after a
   store with SWC2 (SXY2 through memory). */
#define RESULTS ((volatile unsigned*)0x80180000)

#define MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define MFC2(reg, out) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define COP2(cmd) __asm__ volatile("nop\n\tnop\n\t.word 0x4A000000 | " #cmd)

static unsigned xy(int x, int y) { return ((unsigned)(unsigned short)y << 16) | (unsigned short)x; }

static unsigned s_stored;

int main(void) {
  unsigned v;
  /* Identity rotation, no translation, H = 1000, screen offset (160, 120). */
  CTC2(0, xy(0x1000, 0));
  CTC2(1, xy(0, 0));
  CTC2(2, xy(0x1000, 0));
  CTC2(3, xy(0, 0));
  CTC2(4, 0x1000);
  CTC2(5, 0);
  CTC2(6, 0);
  CTC2(7, 0);
  CTC2(24, 160 << 16);
  CTC2(25, 120 << 16);
  CTC2(26, 1000);
  CTC2(27, 0);
  CTC2(28, 0);
  /* V0 = (100, 50, 2000). */
  MTC2(0, xy(100, 50));
  MTC2(1, 2000);
  COP2(0x0180001);  /* RTPS, sf = 1 */
  MFC2(14, v); RESULTS[0] = v;
  MFC2(19, v); RESULTS[1] = v;
  MFC2(9, v); RESULTS[2] = v;
  MFC2(10, v); RESULTS[3] = v;
  MFC2(11, v); RESULTS[4] = v;
  __asm__ volatile("cfc2 %0, $31\n\tnop" : "=r"(v));
  RESULTS[5] = v;
  __asm__ volatile("swc2 $14, 0(%0)" : : "r"(&s_stored) : "memory");
  RESULTS[9] = s_stored;

  /* A screen triangle (0,0) (10,0) (0,10): twice its area is 100. */
  MTC2(12, xy(0, 0));
  MTC2(13, xy(10, 0));
  MTC2(14, xy(0, 10));
  COP2(0x1400006);  /* NCLIP */
  MFC2(24, v); RESULTS[6] = v;

  /* AVSZ3 of three depths of 300 with ZSF3 = 0x555. */
  CTC2(29, 0x555);
  MTC2(17, 300);
  MTC2(18, 300);
  MTC2(19, 300);
  COP2(0x158002D);  /* AVSZ3 */
  MFC2(24, v); RESULTS[7] = v;
  MFC2(7, v); RESULTS[8] = v;
  return 0;
}
