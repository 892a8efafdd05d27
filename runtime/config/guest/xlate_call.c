/* Passes a Shift-JIS string in a0 to a kernel text routine (reached through the dispatcher, as a
   game's calls to the BIOS are) and returns the string's own address, so the caller can check
   that the game's copy was left as it was. */
typedef void (*text_fn)(const char* text, int flags);

/* "こんにちは" */
static const char s_text[] = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";

int main(void) {
  text_fn print = (text_fn)0x800000A0;
  print(s_text, 0);
  return (int)s_text;
}
