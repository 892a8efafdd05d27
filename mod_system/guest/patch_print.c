/* A boot executable that prints two words of its own data and ends: one a mod patches in RAM at
   game start, one a mod overlays on the disc the executable is loaded from. */
extern int bios_printf(const char* format, ...);

volatile unsigned int g_patched_word = 0x11111111u;
volatile unsigned int g_overlaid_word = 0x22222222u;

int main(void) {
  bios_printf("mod words %x %x\n", g_patched_word, g_overlaid_word);
  void (*volatile end)(void) = 0;
  end();
  return 0;
}
