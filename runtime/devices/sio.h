// Serial port (pads and memory cards): the entry points the memory bus and the cycle core call.
#pragma once

#include "psx_types.h"

u32 sio_read(u32 address);               // 16-bit register value
void sio_write(u32 address, u32 value);  // low 16 bits used; data uses the low byte
void sio_tick(i32 cycles);
void sio_advance(i32 cycles);
u32 sio_cycles_to_irq(u32 interrupt_mask);
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask);
// Memory-card data-write watch: every guest RAM store (masked offset, value, width 1/2/4).
void card_data_writes_check(u32 ram_offset, u32 value, u32 width);
