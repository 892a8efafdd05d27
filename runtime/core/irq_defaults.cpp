// Placeholder interrupt controller until its module lands: raising only sets the I_STAT bit, and
// no exception handler ever runs. The real module replaces these lines and deletes them here.
#include "runtime/core/irq.h"

u32 i_stat = 0;
u32 i_mask = 0;

void psx_irq_raise(int line, int) { i_stat |= (1u << (static_cast<unsigned>(line) & 31u)) & 0x7FFu; }

u32 psx_get_in_exception() { return 0; }
u32 psx_compiled_irq_resume_pc() { return 0; }
u32 psx_last_irq_check_pc() { return 0; }

// Exception delivery: the check never delivers, RFE only raises its flag, and no handler frame
// exists to unwind to.
#include "psx_cpu.h"
#include "runtime/debug/debug_server.h"

u32 g_rfe_escape_pending = 0;
void psx_check_interrupts(CPUState*) {}
bool psx_interrupts_checked_at_current_cycle(u32) { return false; }
u32 psx_rfe_mark_escape() {
    g_rfe_escape_pending = 1;
    return psx_get_in_exception();
}
void psx_rfe_escape_check(CPUState*) { g_rfe_escape_pending = 0; }
void psx_exception_longjmp() { psx_fatal_halt("exception return outside a handler"); }
u32 cycles_to_next_event() { return 0xFFFFFFFFu; }
