/* The interpreter's guest test program: each kernel stores its result in the result block at
   0x80180000 (one word per kernel, in the order of the host test), and main returns their
   combined checksum. */
#include "compute_kernels.h"

#define RESULTS ((volatile ck_u32*)0x80180000)

static ck_u16 s_buf[256];
static struct ck_packed s_packed[20];
static ck_i32 s_sort[200];

int main(void) {
  ck_u32 r[9];
  r[0] = ck_fib(20);
  r[1] = ck_ack(2, 20);
  r[2] = ck_sum_squares(1000);
  r[3] = ck_collatz_steps(27);
  r[4] = ck_divmix();
  r[5] = ck_copy_mix((ck_u8*)s_buf, sizeof s_buf);
  r[6] = ck_unaligned(s_packed, 20);
  r[7] = ck_insertion_sort(s_sort, 200);
  r[8] = ck_mulhi();
  ck_u32 sum = 0;
  for (int i = 0; i < 9; ++i) {
    RESULTS[i] = r[i];
    sum = sum * 33u + r[i];
  }
  return (int)sum;
}
