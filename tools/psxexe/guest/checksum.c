/* Guest test program: fills a table in bss, folds it with initialised data and leaves the result
   in g_checksum (and as main's return value). */
#define TABLE_WORDS 256

unsigned g_table[TABLE_WORDS];
unsigned g_seed = 0x12345678u;
volatile unsigned g_checksum;
static const unsigned char k_salt[] = "halcyne";

static unsigned step(unsigned x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

int main(void) {
  unsigned x = g_seed;
  for (int i = 0; i < TABLE_WORDS; ++i) {
    x = step(x);
    g_table[i] = x;
  }
  unsigned sum = 0;
  for (int i = 0; i < TABLE_WORDS; ++i) sum = (sum * 31u) + g_table[i] / (unsigned)(i + 1);
  for (int i = 0; k_salt[i]; ++i) sum += k_salt[i];
  g_checksum = sum;
  return (int)sum;
}
