/* Status waits that count their tries, interpreted: one that sees the vertical blank, one that
   runs out of tries first (so a skip must stop short of its count's end), and two the poll skip
   must leave to run round by round (a count compared with a limit, a count stored every round).
   Results at 0x80180000: what each wait returned, then the stored count. */
#include "../../devices/guest/psx_hw.h"

#define OUT ((volatile hw_u32*)0x80180000u)

static volatile hw_u32 s_seen;

int main(void) {
  I_MASK = 0;
  IRQ_ACK(IRQ_VBLANK);
  OUT[0] = HW_WAIT(I_STAT & IRQ_VBLANK, 2000000u);
  /* Fewer tries than a frame takes: the wait ends on its count, at the same cycle either way. */
  IRQ_ACK(IRQ_VBLANK);
  OUT[1] = HW_WAIT(I_STAT & IRQ_VBLANK, 3000u);
  /* Counted up and compared with a limit. */
  IRQ_ACK(IRQ_VBLANK);
  hw_u32 i;
  for (i = 0; i < 2000000u; ++i)
    if (I_STAT & IRQ_VBLANK) break;
  OUT[2] = i;
  /* The count is stored each round. */
  IRQ_ACK(IRQ_VBLANK);
  hw_u32 left = 2000000u;
  while (left-- && !(I_STAT & IRQ_VBLANK)) s_seen = left;
  OUT[3] = left;
  OUT[4] = s_seen;
  /* The first wait again, after the others. */
  IRQ_ACK(IRQ_VBLANK);
  OUT[5] = HW_WAIT(I_STAT & IRQ_VBLANK, 2000000u);
  return 0;
}
