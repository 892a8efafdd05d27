// PLACEHOLDER serial port until it lands: no transfer, no interrupt.
#include "runtime/devices/sio.h"

u32 sio_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
int sio_card_protocol_active() { return 0; }
u32 sio_get_seq() { return 0; }
void sio_card_handoff_on_imask(u32, u32) {}
