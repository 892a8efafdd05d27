// Placeholder interrupt controller until its module lands: raising only sets the I_STAT bit, no
// cause word is mirrored, no vblank or SPU sample event is ever due, and no exception handler
// ever runs. The real module replaces these lines and deletes them here.
#include "runtime/core/irq.h"

void psx_irq_raise(int line, int) { i_stat |= (1u << (static_cast<unsigned>(line) & 31u)) & 0x7FFu; }
void psx_irq_refresh_cause_ip2() {}
u32 interrupts_cycles_to_vblank() { return 0xFFFFFFFFu; }
void interrupts_advance_cycles(u32) {}
void interrupts_service_scheduled_events() {}
u32 psx_spu_sample_event_cycles_to_next() { return 0xFFFFFFFFu; }
void psx_spu_sample_event_service() {}

u32 psx_get_in_exception() { return 0; }
u32 psx_compiled_irq_resume_pc() { return 0; }
u32 psx_last_irq_check_pc() { return 0; }
