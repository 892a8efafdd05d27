// Plugin hooks that the dispatchers and the interpreter consult.
#pragma once

#include "psx_cpu.h"

// Function overrides: non-zero when an override ran in place of the guest function.
extern int (*g_psx_func_override_hook)(CPUState* cpu, u32 physical_address);
// Non-zero when any function-entry hook is registered.
extern u32 g_psx_mod_function_entry_hooks;
// Instruction and memory-address hooks.
extern u32 g_psx_mod_instruction_hooks;
void psx_mod_instruction(CPUState* cpu, u32 pc, u32 word);
u32 psx_mod_memory_address(CPUState* cpu, u32 pc, u32 word, u32 address);
// Selectable immediates.
extern u32 g_psx_mod_immediate_live;
u32 psx_mod_immediate_patch(u32 pc, u32 word);
