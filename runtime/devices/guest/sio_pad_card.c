/* Serial port 0 driven as the BIOS pad and card drivers do: the port is reset and set up, the
   pad in slot 1 is polled (0x01 0x42 ...) and sector 0 of the card in slot 1 is read (0x81 0x52
   ...). Each byte is written to the data register, its answer read once the receive FIFO has
   it, and the device's acknowledge awaited as interrupt 7, then cleared through CTRL bit 4 and
   I_STAT. The last byte of each exchange is not acknowledged by the device: the wait for it ends
   after a bounded number of polls.

   RESULTS: the pad's answer bytes, one per word, and their acknowledge mask; the card's answer
   bytes in CARD_RX; its acknowledge mask in four words; the program's own check of the frame.
   main returns 0, or the F_ code of the first step that timed out. */
#include "psx_hw.h"

enum {
  R_PAD_RX = 0,         /* 9 words */
  R_PAD_ACKS = 9,
  R_CARD_ACKS = 10,     /* 5 words, bit i of word i / 32 */
  R_CARD_FRAME_OK = 15, /* status bytes, sector echo and end byte as the protocol has them */
  R_CARD_SUM = 16,      /* the checksum the program computed over MSB, LSB and data */
  R_CARD_SUM_OK = 17,
};
#define CARD_RX ((volatile hw_u8*)(RESULTS + 64))

enum { F_OK, F_TX_TIMEOUT, F_RX_TIMEOUT };

#define STAT_TX_READY 0x0001u
#define STAT_RX_READY 0x0002u
#define CTRL_TX_ENABLE 0x0001u
#define CTRL_SELECT 0x0002u
#define CTRL_ACK 0x0010u
#define CTRL_RESET 0x0040u
#define CTRL_ACK_IRQ 0x1000u

#define CARD_BYTES 140
#define ACK_TRIES 400
#define TRIES 20000

static int xfer(hw_u8 tx, hw_u8* rx, int* acked) {
  if (!HW_WAIT(SIO_STAT & STAT_TX_READY, TRIES)) return F_TX_TIMEOUT;
  SIO_DATA = tx;
  if (!HW_WAIT(SIO_STAT & STAT_RX_READY, TRIES)) return F_RX_TIMEOUT;
  *rx = SIO_DATA;
  *acked = HW_WAIT(I_STAT & IRQ_SIO, ACK_TRIES);
  if (*acked) {
    SIO_CTRL = SIO_CTRL | CTRL_ACK;
    IRQ_ACK(IRQ_SIO);
  }
  return F_OK;
}

static void select_slot1(void) {
  SIO_CTRL = CTRL_ACK_IRQ | CTRL_SELECT | CTRL_TX_ENABLE;
  for (volatile int i = 0; i < 20; ++i) {
  }
}

static void release(void) { SIO_CTRL = 0; }

static int poll_pad(void) {
  static const hw_u8 tx[9] = {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0};
  hw_u32 acks = 0;
  select_slot1();
  for (int i = 0; i < 9; ++i) {
    hw_u8 rx = 0;
    int acked = 0;
    const int r = xfer(tx[i], &rx, &acked);
    if (r) return r;
    RESULTS[R_PAD_RX + i] = rx;
    if (acked) acks |= 1u << i;
  }
  release();
  RESULTS[R_PAD_ACKS] = acks;
  return F_OK;
}

static int read_card_sector0(void) {
  hw_u8 tx[CARD_BYTES];
  for (int i = 0; i < CARD_BYTES; ++i) tx[i] = 0;
  tx[0] = 0x81;
  tx[1] = 0x52;
  tx[4] = 0x00; /* sector MSB */
  tx[5] = 0x00; /* sector LSB */
  hw_u32 acks[5] = {0, 0, 0, 0, 0};
  select_slot1();
  for (int i = 0; i < CARD_BYTES; ++i) {
    hw_u8 rx = 0;
    int acked = 0;
    const int r = xfer(tx[i], &rx, &acked);
    if (r) return r;
    CARD_RX[i] = rx;
    if (acked) acks[i >> 5] |= 1u << (i & 31);
  }
  release();
  for (int i = 0; i < 5; ++i) RESULTS[R_CARD_ACKS + i] = acks[i];

  /* Answer: ID (0x5A 0x5D), confirm (0x5C 0x5D), sector echo, 128 data bytes, checksum, end. */
  const int frame_ok = CARD_RX[2] == 0x5A && CARD_RX[3] == 0x5D && CARD_RX[6] == 0x5C && CARD_RX[7] == 0x5D &&
                       CARD_RX[8] == tx[4] && CARD_RX[9] == tx[5] && CARD_RX[139] == 0x47;
  hw_u8 sum = CARD_RX[8] ^ CARD_RX[9];
  for (int i = 0; i < 128; ++i) sum ^= CARD_RX[10 + i];
  RESULTS[R_CARD_FRAME_OK] = (hw_u32)frame_ok;
  RESULTS[R_CARD_SUM] = sum;
  RESULTS[R_CARD_SUM_OK] = sum == CARD_RX[138];
  return F_OK;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  SIO_CTRL = CTRL_RESET;
  SIO_MODE = 0x000D; /* 8 bits, baud factor 1 */
  SIO_BAUD = 0x0088;
  SIO_CTRL = 0;
  int r = poll_pad();
  if (r == F_OK) r = read_card_sector0();
  return r;
}
