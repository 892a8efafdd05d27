/* Guest program of the dispatch benchmark: a loop of calls to kernel routines (reached through
   the dispatcher, as a game's BIOS calls are). Every TEXT_EVERY-th call hands one of eight
   Shift-JIS texts to the text routine, with a counter and a buffer in the other argument
   registers; the other calls hand a record of binary data to a data routine. Text k is ten
   hiragana, character j being 0x82, 0x9F + (7k + 3j) mod 83; the benchmark builds its table
   from the same rule. */
#ifndef TEXT_EVERY
#define TEXT_EVERY 1
#endif

typedef int (*kernel_fn)(const void* p, int n, char* buf, int flags);

#define TEXTS 8
#define CHARS 10
#define CALLS 20000

static char s_texts[TEXTS][2 * CHARS + 1];
static unsigned s_data[16][8];
static char s_buf[64];

int main(void) {
  for (int k = 0; k < TEXTS; ++k) {
    for (int j = 0; j < CHARS; ++j) {
      s_texts[k][2 * j] = (char)0x82;
      s_texts[k][2 * j + 1] = (char)(0x9F + (7 * k + 3 * j) % 83);
    }
    s_texts[k][2 * CHARS] = 0;
  }
  for (unsigned r = 0; r < 16; ++r)
    for (unsigned w = 0; w < 8; ++w) s_data[r][w] = (r + 1) * 0x9E3779B9u ^ (w + 1) * 0x85EBCA6Bu;
  kernel_fn text = (kernel_fn)0x800000A0;
  kernel_fn data = (kernel_fn)0x800000B0;
  int sum = 0;
  for (int i = 0; i < CALLS; ++i) {
    if (i % TEXT_EVERY == 0)
      sum += text(s_texts[(i / TEXT_EVERY) & (TEXTS - 1)], i, s_buf, 0);
    else
      sum += data(s_data[i & 15], i, s_buf, 0);
  }
  return sum;
}
