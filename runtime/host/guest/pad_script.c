/* Pad exchanges on serial port 0, slot 1, as the BIOS pad driver makes them, from a script the
   host test writes into RAM: a count of exchanges, then per exchange its length and the bytes
   sent. Each byte's answer is stored in RESULTS, one word per byte, 16 words per exchange; the
   device's acknowledge is awaited as interrupt 7 and cleared, and the last byte of an exchange
   (never acknowledged) ends after a bounded wait.

   main returns 0, or 1 when the port stopped answering. */
#include "../../devices/guest/psx_hw.h"

#define SCRIPT ((volatile hw_u8*)0x80170000u)
#define MAX_EXCHANGES 16
#define MAX_BYTES 15

#define STAT_TX_READY 0x0001u
#define STAT_RX_READY 0x0002u
#define CTRL_TX_ENABLE 0x0001u
#define CTRL_SELECT 0x0002u
#define CTRL_ACK 0x0010u
#define CTRL_RESET 0x0040u
#define CTRL_ACK_IRQ 0x1000u
#define TRIES 20000
#define ACK_TRIES 400

static int xfer(hw_u8 tx, hw_u8* rx) {
  if (!HW_WAIT(SIO_STAT & STAT_TX_READY, TRIES)) return 1;
  SIO_DATA = tx;
  if (!HW_WAIT(SIO_STAT & STAT_RX_READY, TRIES)) return 1;
  *rx = SIO_DATA;
  if (HW_WAIT(I_STAT & IRQ_SIO, ACK_TRIES)) {
    SIO_CTRL = SIO_CTRL | CTRL_ACK;
    IRQ_ACK(IRQ_SIO);
  }
  return 0;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  SIO_CTRL = CTRL_RESET;
  SIO_MODE = 0x000D;
  SIO_BAUD = 0x0088;
  SIO_CTRL = 0;
  int n = SCRIPT[0];
  if (n > MAX_EXCHANGES) n = MAX_EXCHANGES;
  for (int e = 0; e < n; ++e) {
    volatile hw_u8* x = SCRIPT + 16 * (e + 1);
    int len = x[0];
    if (len > MAX_BYTES) len = MAX_BYTES;
    SIO_CTRL = CTRL_ACK_IRQ | CTRL_SELECT | CTRL_TX_ENABLE;
    for (volatile int i = 0; i < 20; ++i) {
    }
    for (int j = 0; j < len; ++j) {
      hw_u8 rx = 0;
      if (xfer(x[1 + j], &rx)) return 1;
      RESULTS[16 * e + j] = rx;
    }
    SIO_CTRL = 0;
    for (volatile int i = 0; i < 40; ++i) {
    }
  }
  return 0;
}
