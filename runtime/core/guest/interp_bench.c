/* Compute-bound guest program for the interpreter benchmark: the test kernels in a loop. Its data
   starts on a page of its own, as a linked game's would: stores into a page code runs from mark
   that code as modified, which is the self-modifying-code path, not compute. */
#include "compute_kernels.h"

static ck_u16 s_buf[256] __attribute__((aligned(4096)));
static struct ck_packed s_packed[20];
static ck_i32 s_sort[200];

int main(void) {
  ck_u32 sum = 0;
  for (int round = 0; round < 400; ++round) {
    sum += ck_fib(18);
    sum += ck_sum_squares(2000);
    sum += ck_collatz_steps(27 + round);
    sum += ck_divmix();
    sum += ck_copy_mix((ck_u8*)s_buf, sizeof s_buf);
    sum += ck_unaligned(s_packed, 20);
    sum += ck_insertion_sort(s_sort, 200);
    sum += ck_mulhi();
  }
  return (int)sum;
}
