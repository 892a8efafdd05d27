// Interrupt controller: devices raise their lines here.
#pragma once

// Sets bit `line` of I_STAT and notes (line, aux) in the device trace; delivers nothing itself.
void psx_irq_raise(int line, int aux);
