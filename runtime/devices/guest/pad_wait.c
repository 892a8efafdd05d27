/* Two pads polled the way a game's pad driver does it: each byte is written to the data register,
   then the acknowledge is awaited by polling the interrupt lines, the port status and root
   counter 2 (its count, mode and target give the time-out), the answer is read, the acknowledge
   cleared, and a settle wait on counter 2 follows. Counter 2 first counts the system clock / 8
   freely, then the system clock with an interrupt at a target it resets on (its events fall
   inside the waits); the vertical blank comes and goes meanwhile.

   RESULTS: R_FRAMES exchanges made, R_ACKS acknowledged bytes, R_TIMEOUTS waits that ran out,
   R_RX_SUM the sum of the received bytes, R_T2_IRQS counter 2 interrupts seen, R_POLLS wait
   rounds. */
#include "psx_hw.h"

enum { R_FRAMES, R_ACKS, R_TIMEOUTS, R_RX_SUM, R_T2_IRQS, R_POLLS };

#define FRAMES 24
#define PAD_BYTES 9
#define CTRL_TX_ENABLE 0x0001u
#define CTRL_SELECT 0x0002u
#define CTRL_ACK 0x0010u
#define CTRL_RESET 0x0040u
#define CTRL_ACK_IRQ 0x1000u
#define CTRL_PORT2 0x2000u

static hw_u32 s_start, s_polls, s_t2_irqs;

/* Counter 2 ticks since s_start in system clocks / 8 (the driver's time-out rule: a count below
   the start wrapped at the target, or at 0x10000 without one; the system-clock mode is scaled). */
static hw_u32 elapsed(void) {
  hw_u32 now = RC_COUNT(2) & 0xFFFFu;
  if (now < s_start) now += (RC_TARGET(2) & 0xFFFFu) ? (RC_TARGET(2) & 0xFFFFu) : 0x10000u;
  const hw_u32 d = now - s_start;
  return (RC_MODE(2) & RC_DIV8) ? d : d >> 3;
}

static void mark(void) { s_start = RC_COUNT(2) & 0xFFFFu; }

static void note_lines(void) {
  const hw_u32 stat = I_STAT;
  if (stat & IRQ_TIMER2) {
    ++s_t2_irqs;
    IRQ_ACK(IRQ_TIMER2);
  }
  if (stat & IRQ_VBLANK) IRQ_ACK(IRQ_VBLANK);
}

/* Waits for the acknowledge line; 1 when it came before the time-out. */
static int wait_ack(hw_u32 limit) {
  mark();
  for (;;) {
    ++s_polls;
    note_lines();
    if (I_STAT & IRQ_SIO) return 1;
    if (elapsed() > limit) return 0;
  }
}

static void settle(hw_u32 ticks) {
  mark();
  while (elapsed() < ticks) {
    ++s_polls;
    (void)SIO_STAT;
  }
}

static void exchange(hw_u32 port, hw_u32* acks, hw_u32* timeouts, hw_u32* sum) {
  static const hw_u8 tx[PAD_BYTES] = {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0};
  SIO_CTRL = CTRL_ACK_IRQ | CTRL_SELECT | CTRL_TX_ENABLE | port;
  settle(40);
  for (int i = 0; i < PAD_BYTES; ++i) {
    while (!(SIO_STAT & 1u)) ++s_polls;
    SIO_DATA = tx[i];
    const int acked = wait_ack(i + 1 < PAD_BYTES ? 120 : 30);
    while (!(SIO_STAT & 2u)) ++s_polls;
    *sum += SIO_DATA;
    if (acked) {
      ++*acks;
      SIO_CTRL = SIO_CTRL | CTRL_ACK;
      IRQ_ACK(IRQ_SIO);
      settle(6);
    } else {
      ++*timeouts;
    }
  }
  SIO_CTRL = 0;
  settle(20);
}

int main(void) {
  hw_u32 acks = 0, timeouts = 0, sum = 0, frames;
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  SIO_CTRL = CTRL_RESET;
  SIO_MODE = 0x000D;
  SIO_BAUD = 0x0088;
  SIO_CTRL = 0;
  RC_MODE(2) = RC_DIV8;
  for (frames = 0; frames < FRAMES; ++frames) {
    if (frames == FRAMES / 2) {
      RC_TARGET(2) = 0x0F00u;
      RC_MODE(2) = RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT;
    }
    exchange(0, &acks, &timeouts, &sum);
    exchange(CTRL_PORT2, &acks, &timeouts, &sum);
  }
  RESULTS[R_FRAMES] = frames;
  RESULTS[R_ACKS] = acks;
  RESULTS[R_TIMEOUTS] = timeouts;
  RESULTS[R_RX_SUM] = sum;
  RESULTS[R_T2_IRQS] = s_t2_irqs;
  RESULTS[R_POLLS] = s_polls;
  return 0;
}
