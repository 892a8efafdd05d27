// Interrupt controller and exception-delivery queries used by devices.
#pragma once

#include "psx_types.h"

// Sets bit `line` of I_STAT and refreshes the CPU's interrupt-pending bit.
int psx_irq_raise(int line, int aux);
int psx_get_in_exception();
u32 psx_compiled_irq_resume_pc();
u32 psx_last_irq_check_pc();
