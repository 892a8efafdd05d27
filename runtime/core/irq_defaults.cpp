// Placeholder interrupt controller until its module lands: raising only sets the I_STAT bit, and
// no exception handler ever runs. The real module replaces these lines and deletes them here.
#include "runtime/core/irq.h"

u32 i_stat = 0;
u32 i_mask = 0;

void psx_irq_raise(int line, int) { i_stat |= (1u << (static_cast<unsigned>(line) & 31u)) & 0x7FFu; }

u32 psx_get_in_exception() { return 0; }
u32 psx_compiled_irq_resume_pc() { return 0; }
u32 psx_last_irq_check_pc() { return 0; }
