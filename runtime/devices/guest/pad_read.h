/* Pad exchanges on serial port 0, slot 1, made the way the BIOS pad driver makes them: the port
   reset to 8 data bits at 250 kHz, the slot selected, each byte sent once the transmitter is
   ready, its answer read, and the device's acknowledge (interrupt 7) awaited for a bounded time
   and cleared (the last byte of an exchange is never acknowledged). Header-only: each guest
   program compiles its own copy. */
#ifndef HALCYNE_GUEST_PAD_READ_H
#define HALCYNE_GUEST_PAD_READ_H

#include "psx_hw.h"

#define PAD_STAT_TX_READY 0x0001u
#define PAD_STAT_RX_READY 0x0002u
#define PAD_CTRL_TX_ENABLE 0x0001u
#define PAD_CTRL_SELECT 0x0002u
#define PAD_CTRL_ACK 0x0010u
#define PAD_CTRL_RESET 0x0040u
#define PAD_CTRL_ACK_IRQ 0x1000u
#define PAD_TRIES 20000
#define PAD_ACK_TRIES 400

/* The pad's answer to a read: the id byte (0x41 digital, 0x73 analog), the active-low buttons
   and, from an analog pad, the sticks (0x80 at centre otherwise). */
typedef struct {
  hw_u32 id;
  hw_u32 buttons;
  hw_u32 rx, ry, lx, ly;
} pad_state;

static inline void pad_port_reset(void) {
  SIO_CTRL = PAD_CTRL_RESET;
  SIO_MODE = 0x000D;
  SIO_BAUD = 0x0088;
  SIO_CTRL = 0;
}

static inline void pad_select(void) {
  SIO_CTRL = PAD_CTRL_ACK_IRQ | PAD_CTRL_SELECT | PAD_CTRL_TX_ENABLE;
  for (volatile int i = 0; i < 20; ++i) {
  }
}

static inline void pad_deselect(void) { SIO_CTRL = 0; }

/* One byte out and its answer in; 1 when the port stopped answering. */
static inline int pad_xfer(hw_u8 tx, hw_u8* rx) {
  if (!HW_WAIT(SIO_STAT & PAD_STAT_TX_READY, PAD_TRIES)) return 1;
  SIO_DATA = tx;
  if (!HW_WAIT(SIO_STAT & PAD_STAT_RX_READY, PAD_TRIES)) return 1;
  *rx = SIO_DATA;
  if (HW_WAIT(I_STAT & IRQ_SIO, PAD_ACK_TRIES)) {
    SIO_CTRL = SIO_CTRL | PAD_CTRL_ACK;
    IRQ_ACK(IRQ_SIO);
  }
  return 0;
}

/* The read command (0x01, 0x42, then zeros while the id, 0x5A and the data come back). 0 when
   the pad did not answer; the buttons then read 0xFFFF and the sticks centred. */
static inline int pad_read(pad_state* out) {
  hw_u8 rx[9] = {0, 0, 0, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};
  pad_select();
  int n = 0;
  for (; n < 9; ++n) {
    if (pad_xfer(n == 0 ? 0x01 : n == 1 ? 0x42 : 0x00, &rx[n])) break;
    /* A digital pad's answer ends after its two button bytes. */
    if (n == 4 && (rx[1] >> 4) != 0x7) {
      ++n;
      break;
    }
  }
  pad_deselect();
  const int ok = n >= 5 && rx[2] == 0x5A;
  out->id = ok ? rx[1] : 0;
  out->buttons = ok ? ((hw_u32)rx[4] << 8 | rx[3]) : 0xFFFFu;
  const int sticks = ok && n >= 9;
  out->rx = sticks ? rx[5] : 0x80;
  out->ry = sticks ? rx[6] : 0x80;
  out->lx = sticks ? rx[7] : 0x80;
  out->ly = sticks ? rx[8] : 0x80;
  return ok;
}

/* The active-low buttons alone, 0xFFFF when the pad did not answer. */
static inline hw_u32 pad_read_buttons(void) {
  pad_state p;
  pad_read(&p);
  return p.buttons;
}

#endif
