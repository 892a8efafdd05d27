/* Compute kernels shared by the guest test programs and the host tests that check them: the
   same source gives the expected results on the host. Plain C that is also valid C++, with
   32-bit types only (guest programs have no 64-bit division). */
#ifndef HALCYNE_COMPUTE_KERNELS_H
#define HALCYNE_COMPUTE_KERNELS_H

typedef unsigned int ck_u32;
typedef int ck_i32;
typedef unsigned short ck_u16;
typedef short ck_i16;
typedef unsigned char ck_u8;
typedef signed char ck_i8;

#define CK_FN static __attribute__((unused))

CK_FN ck_u32 ck_fib(ck_u32 n) { return n < 2 ? n : ck_fib(n - 1) + ck_fib(n - 2); }

/* Recursion with a deeper frame: the Ackermann function A(2, n). */
CK_FN ck_u32 ck_ack(ck_u32 m, ck_u32 n) {
  if (m == 0) return n + 1;
  if (n == 0) return ck_ack(m - 1, 1);
  return ck_ack(m - 1, ck_ack(m, n - 1));
}

CK_FN ck_u32 ck_sum_squares(ck_u32 n) {
  ck_u32 s = 0;
  for (ck_u32 i = 1; i <= n; ++i) s += i * i;
  return s;
}

CK_FN ck_u32 ck_collatz_steps(ck_u32 n) {
  ck_u32 steps = 0;
  while (n != 1) {
    n = (n & 1) ? 3 * n + 1 : n / 2;
    ++steps;
  }
  return steps;
}

/* Signed and unsigned division and remainder over a spread of values. */
CK_FN ck_u32 ck_divmix(void) {
  ck_u32 acc = 0x12345678u;
  for (ck_i32 i = -40; i < 40; ++i) {
    ck_i32 d = i * 7 + 3;
    if (d == 0) continue;
    ck_i32 n = (ck_i32)(acc ^ (ck_u32)i * 2654435761u);
    acc = acc * 31u + (ck_u32)(n / d) + (ck_u32)(n % d);
    acc ^= (acc >> 7) / (ck_u32)(i + 41) + (acc % (ck_u32)(i + 41));
  }
  return acc;
}

/* Byte, halfword and word traffic: a checksum over copies at every alignment. */
CK_FN ck_u32 ck_copy_mix(ck_u8* buf, ck_u32 size) {
  for (ck_u32 i = 0; i < size; ++i) buf[i] = (ck_u8)(i * 37u + 11u);
  ck_u32 sum = 0;
  for (ck_u32 shift = 0; shift < 4; ++shift) {
    ck_u8* dst = buf + size / 2 + shift;
    for (ck_u32 i = 0; i < size / 4; ++i) dst[i] = buf[i + shift];
    for (ck_u32 i = 0; i < size / 4; ++i) sum = sum * 131u + (ck_u32)(ck_i8)dst[i];
    const ck_i16* h = (const ck_i16*)(void*)(buf + 2 * shift);
    for (ck_u32 i = 0; i < size / 8; ++i) sum += (ck_u32)h[i] ^ (ck_u32)(ck_u16)h[i];
  }
  return sum;
}

/* Unaligned words through a packed structure (LWL/LWR and SWL/SWR on the guest). */
struct ck_packed {
  ck_u8 tag;
  ck_u32 a;
  ck_u8 pad;
  ck_u32 b;
} __attribute__((packed));

CK_FN ck_u32 ck_unaligned(struct ck_packed* p, ck_u32 count) {
  for (ck_u32 i = 0; i < count; ++i) {
    p[i].tag = (ck_u8)i;
    p[i].a = 0x01020304u * (i + 1);
    p[i].pad = 0xEE;
    p[i].b = ~p[i].a ^ (i << 20);
  }
  ck_u32 s = 0;
  for (ck_u32 i = 0; i < count; ++i) s = (s << 3 | s >> 29) + p[i].a + p[i].b * 3u + p[i].tag;
  return s;
}

CK_FN ck_u32 ck_insertion_sort(ck_i32* v, ck_u32 n) {
  ck_u32 seed = 12345u;
  for (ck_u32 i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = (ck_i32)(seed >> 8) - (1 << 22);
  }
  for (ck_u32 i = 1; i < n; ++i) {
    ck_i32 x = v[i];
    ck_u32 j = i;
    while (j > 0 && v[j - 1] > x) {
      v[j] = v[j - 1];
      --j;
    }
    v[j] = x;
  }
  ck_u32 s = 0;
  for (ck_u32 i = 0; i < n; ++i) s = s * 3u + (ck_u32)v[i];
  return s;
}

/* Multiplication with both halves of the product (MULT/MULTU, MFHI). */
CK_FN ck_u32 ck_mulhi(void) {
  ck_u32 acc = 0;
  for (ck_u32 i = 0; i < 64; ++i) {
    ck_u32 a = 0x9E3779B9u * (i + 1), b = 0x85EBCA6Bu ^ (i * 0x01000193u);
    unsigned long long pu = (unsigned long long)a * b;
    long long ps = (long long)(ck_i32)a * (ck_i32)b;
    acc += (ck_u32)(pu >> 32) ^ (ck_u32)pu;
    acc ^= (ck_u32)((unsigned long long)ps >> 32) + (ck_u32)ps;
  }
  return acc;
}

/* The interpreter benchmark's work (its guest program and the host's native twin): every kernel,
   `rounds` times, on the caller's buffers. */
CK_FN ck_u32 ck_bench_rounds(ck_u32 rounds, ck_u32 fib_n, ck_u32 squares_n, ck_u32 collatz_from, ck_u16* buf,
                             ck_u32 buf_bytes, struct ck_packed* packed, ck_i32* sorted) {
  ck_u32 sum = 0;
  for (ck_u32 round = 0; round < rounds; ++round) {
    sum += ck_fib(fib_n);
    sum += ck_sum_squares(squares_n);
    sum += ck_collatz_steps(collatz_from + round);
    sum += ck_divmix();
    sum += ck_copy_mix((ck_u8*)buf, buf_bytes);
    sum += ck_unaligned(packed, 20);
    sum += ck_insertion_sort(sorted, 200);
    sum += ck_mulhi();
  }
  return sum;
}

#endif
