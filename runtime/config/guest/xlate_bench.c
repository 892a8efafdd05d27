/* Guest program of the dispatch benchmark: a loop that hands eight Shift-JIS texts in turn to a
   kernel text routine (reached through the dispatcher, as a game's BIOS calls are), with a
   counter and a buffer in the other argument registers. Text k is ten hiragana, character j
   being 0x82, 0x9F + (7k + 3j) mod 83; the benchmark builds its table from the same rule. */
typedef int (*text_fn)(const char* text, int n, char* buf, int flags);

#define TEXTS 8
#define CHARS 10
#define CALLS 20000

static char s_texts[TEXTS][2 * CHARS + 1];
static char s_buf[64];

int main(void) {
  for (int k = 0; k < TEXTS; ++k) {
    for (int j = 0; j < CHARS; ++j) {
      s_texts[k][2 * j] = (char)0x82;
      s_texts[k][2 * j + 1] = (char)(0x9F + (7 * k + 3 * j) % 83);
    }
    s_texts[k][2 * CHARS] = 0;
  }
  text_fn print = (text_fn)0x800000A0;
  int sum = 0;
  for (int i = 0; i < CALLS; ++i) sum += print(s_texts[i & (TEXTS - 1)], i, s_buf, 0);
  return sum;
}
