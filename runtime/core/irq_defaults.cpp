// Placeholders for the interrupt controller until it is built: raises are dropped, the guest is
// never inside an exception and no resume PC is known.
#include "runtime/core/irq.h"

int psx_irq_raise(int, int) { return 0; }
int psx_get_in_exception() { return 0; }
u32 psx_compiled_irq_resume_pc() { return 0; }
u32 psx_last_irq_check_pc() { return 0; }
