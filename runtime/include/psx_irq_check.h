// The interrupt check at a transfer of generated code, with the check's quick way in place.
// Included by every generated file after psx_cpu.h.
#pragma once

#include "psx_cpu.h"
#include "runtime/core/exceptions.h"

// psx_check_interrupts_at, its common answer inline: when nothing is to be delivered or looked
// after and neither a netplay hook nor the idle skip asks to be called, the check commits the
// batch and counts its fast way here exactly as the out-of-line check would (the resume address
// that check records for its duration is read by nothing on that way). Everything else goes to
// the out-of-line check, which asks the same questions again.
__attribute__((always_inline)) inline void psx_check_interrupts_at_quick(CPUState* cpu, u32 resume_pc) {
    if (__builtin_expect(g_psx_state_hooks.netplay_active == nullptr && g_idle_skip_enabled == 0, 1) &&
        psx_check_interrupts_quick(cpu))
        return;
    psx_check_interrupts_at(cpu, resume_pc);
}
