// PLACEHOLDER until the interrupt controller exists: raising a line is not handled.
// The real interrupt controller replaces these lines and deletes this file.
#include "runtime/core/irq.h"

void psx_irq_raise(int, int) {}
