// Placeholder answers of the serial port until it exists: no pad, no card, never due.
#include "runtime/devices/sio.h"

u32 sio_read(u32) { return 0; }
void sio_write(u32, u32) {}
void sio_tick(i32) {}
void sio_advance(i32) {}
u32 sio_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
void sio_card_handoff_on_imask(u32, u32) {}
void card_data_writes_check(u32, u32, u32) {}
