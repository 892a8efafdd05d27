// Serial port: what the interrupt controller asks of it.
#pragma once

#include "psx_types.h"

u32 sio_cycles_to_irq(u32 interrupt_mask);
// Non-zero while a memory-card or pad transaction is in progress.
int sio_card_protocol_active();
// The port's trace sequence number: it changes whenever a transfer makes progress.
u32 sio_get_seq();
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask);
