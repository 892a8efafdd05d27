/* Pad exchanges on serial port 0, slot 1, as the BIOS pad driver makes them, from a script the
   host test writes into RAM: a count of exchanges, then per exchange its length and the bytes
   sent. Each byte's answer is stored in RESULTS, one word per byte, 16 words per exchange; the
   device's acknowledge is awaited as interrupt 7 and cleared, and the last byte of an exchange
   (never acknowledged) ends after a bounded wait.

   main returns 0, or 1 when the port stopped answering. */
#include "../../devices/guest/pad_read.h"

#define SCRIPT ((volatile hw_u8*)0x80170000u)
#define MAX_EXCHANGES 16
#define MAX_BYTES 15

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  pad_port_reset();
  int n = SCRIPT[0];
  if (n > MAX_EXCHANGES) n = MAX_EXCHANGES;
  for (int e = 0; e < n; ++e) {
    volatile hw_u8* x = SCRIPT + 16 * (e + 1);
    int len = x[0];
    if (len > MAX_BYTES) len = MAX_BYTES;
    pad_select();
    for (int j = 0; j < len; ++j) {
      hw_u8 rx = 0;
      if (pad_xfer(x[1 + j], &rx)) return 1;
      RESULTS[16 * e + j] = rx;
    }
    pad_deselect();
    for (volatile int i = 0; i < 40; ++i) {
    }
  }
  return 0;
}
