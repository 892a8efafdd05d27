// Widescreen hooks of interpreted code: the points at which the step lets the widescreen engine
// supply an instruction's outcome. The step consults them only while g_interp_ws_live is set
// (some widescreen site or automatic mode can touch interpreted code).
#pragma once

#include "psx_cpu.h"

extern u32 g_interp_ws_live;

// Branch decision of a REGIMM branch, BEQ, BNE, BLEZ or BGTZ at pc; returns the final decision.
int interp_ws_branch(CPUState* cpu, u32 pc, u32 word, int decision);
// ALU result of ADDI, ADDIU, SLTI, SLTIU, ORI, LUI, SUB, SUBU, AND, SLT or SLTU at pc, computed
// before the destination is written; non-zero when *result was replaced.
int interp_ws_result(CPUState* cpu, u32 pc, u32 word, u32* result);
// Value of an LH, LHU or LW at pc (after extension); returns the value to write.
u32 interp_ws_load(CPUState* cpu, u32 pc, u32 word, u32 value);
// Half stored by an SH at pc; returns the half to store.
u32 interp_ws_store_half(u32 pc, u32 word, u32 half);
// Backdrop preload for ADDI, ADDIU, ADDU and OR: non-zero when the hook executed the
// instruction itself.
int interp_ws_backdrop_preload(CPUState* cpu, u32 pc, u32 word);
