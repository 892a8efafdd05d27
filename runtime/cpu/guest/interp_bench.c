/* Compute-bound guest program for the interpreter benchmark: the test kernels in a loop. Its data
   starts on a page of its own, as a linked game's would: stores into a page code runs from mark
   that code as modified, which is the self-modifying-code path, not compute. */
#include "compute_kernels.h"

static ck_u16 s_buf[256] __attribute__((aligned(4096)));
static struct ck_packed s_packed[20];
static ck_i32 s_sort[200];

int main(void) { return (int)ck_bench_rounds(400, 18, 2000, 27, s_buf, sizeof s_buf, s_packed, s_sort); }
